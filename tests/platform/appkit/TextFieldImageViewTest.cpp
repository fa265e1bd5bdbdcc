#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

PicturePtr solid(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return Picture::fromQImage(image);
}

TEST(ImageView, ScalingPlacesTheImage)
{
    struct Case
    {
        ImageScaling scaling;
        Size image;
        Rect expected; // in a 40 × 20 view
    };
    const Case cases[] = {
        {ImageScaling::ProportionallyDown, {10, 10}, Rect(15, 5, 10, 10)},
        {ImageScaling::ProportionallyDown, {80, 20}, Rect(0, 5, 40, 10)},
        {ImageScaling::ProportionallyUpOrDown, {10, 10}, Rect(10, 0, 20, 20)},
        {ImageScaling::AxesIndependently, {10, 10}, Rect(0, 0, 40, 20)},
        {ImageScaling::None, {80, 20}, Rect(-20, 0, 80, 20)},
    };
    for (const Case& c : cases) {
        ImageView view(Rect(0, 0, 40, 20), solid(int(c.image.width), int(c.image.height)));
        view.setImageScaling(c.scaling);
        EXPECT_EQ(view.imageRect(), c.expected) << int(c.scaling);
    }
}

struct EditRecorder : TextFieldDelegate
{
    std::vector<std::string> calls;
    void controlTextDidBeginEditing(TextField*) override { calls.push_back("begin"); }
    void controlTextDidChange(TextField* field) override { calls.push_back("change:" + field->stringValue()); }
    void controlTextDidEndEditing(TextField*) override { calls.push_back("end"); }
};

void type(QWidget* widget, Qt::Key key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

TEST(TextField, EditingFollowsTheEditorAndEndsWithTheAction)
{
    Window window(Rect(0, 0, 200, 60));
    auto* field = new TextField(Rect(10, 10, 100, 22));
    window.contentView()->addSubview(field);
    field->setStringValue("4");
    EditRecorder recorder;
    field->setDelegate(&recorder);
    std::vector<std::string> actions;
    field->setAction([&](Control* sender) { actions.push_back(sender->stringValue()); });

    field->beginEditing();
    ASSERT_TRUE(field->isEditing());
    QLineEdit* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "4");
    type(editor, Qt::Key_2, "2"); // replaces the selection
    type(editor, Qt::Key_5, "5");
    EXPECT_EQ(field->stringValue(), "25");
    EXPECT_TRUE(actions.empty()); // not continuous
    type(editor, Qt::Key_Return, "\r");
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(actions, std::vector<std::string>{"25"});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin", "change:2", "change:25", "end"}));

    field->beginEditing();
    type(field->currentEditor(), Qt::Key_9, "9");
    field->abortEditing();
    EXPECT_EQ(actions.size(), 1u);
}

TEST(TextField, LabelsDoNotEditAndDrawTheirText)
{
    TextField* label = TextField::labelWithString("Brush", Rect(0, 0, 80, 20));
    std::unique_ptr<TextField> owner(label);
    label->beginEditing();
    EXPECT_FALSE(label->isEditing());
    label->setTextColor(Color::whiteColor());
    QImage image(80, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    label->render(&image);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            inked += qGray(image.pixel(x, y)) > 128;
    EXPECT_GT(inked, 20);
}

} // namespace
