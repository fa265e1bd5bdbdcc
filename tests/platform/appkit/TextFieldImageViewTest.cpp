/*
 * Checks how an image view places its picture, how a text field runs an editing session, and how a
 * text view filters edits and takes part in event monitoring and focus. Typing is simulated by
 * sending Qt key events to the inner editor widget, so the path under test runs from that widget
 * back to the wrapper and its delegate. The two delegate types only record what they are told,
 * apart from the verdict of DigitsOnly, and the tests compare those records in order.
 */
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>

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
        // Except when the axes stretch independently, the image keeps its proportions and is
        // centred. An 80 × 20 image scaled down shrinks by 40 / 80 to 40 × 10 and sits at y 5. A
        // 10 × 10 image scaled up grows by the smaller of 4 and 2 to 20 × 20. Without scaling, 80
        // × 20 starts at x (40 - 80) / 2 = -20 and overhangs both sides.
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
    // The field's value is read during the callback, so the record shows whether the field was
    // already up to date when the delegate was told.
    void controlTextDidChange(TextField* field) override { calls.push_back("change:" + field->stringValue()); }
    void controlTextDidEndEditing(TextField*) override { calls.push_back("end"); }
};

void type(QWidget* widget, Qt::Key key, const QString& text)
{
    // The text must be passed along with the key, since a hand-built event carries only what it is
    // given. sendEvent delivers before it returns and does not take ownership, so the event can
    // live on the stack.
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
    // Keeps the value as it stood when the action was sent, so later edits cannot alter the
    // record.
    field->setAction([&](Control* sender) { actions.push_back(sender->stringValue()); });

    field->beginEditing();
    ASSERT_TRUE(field->isEditing());
    QLineEdit* editor = field->currentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "4");
    type(editor, Qt::Key_2, "2"); // replaces the selection
    type(editor, Qt::Key_5, "5");
    // The field follows the editor on every key, before editing ends.
    EXPECT_EQ(field->stringValue(), "25");
    EXPECT_TRUE(actions.empty()); // not continuous
    // Return closes the session, and only then is the action sent, once, with the final text.
    type(editor, Qt::Key_Return, "\r");
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(actions, std::vector<std::string>{"25"});
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"begin", "change:2", "change:25", "end"}));

    field->beginEditing();
    // The editor is fetched again for the second session instead of reusing the earlier pointer.
    type(field->currentEditor(), Qt::Key_9, "9");
    field->abortEditing();
    // Aborting sends no action, so the count stays at the one from the first session.
    EXPECT_EQ(actions.size(), 1u);
}

TEST(TextField, LabelsDoNotEditAndDrawTheirText)
{
    TextField* label = TextField::labelWithString("Brush", Rect(0, 0, 80, 20));
    // The label is never added to a superview, so the test has to free it.
    std::unique_ptr<TextField> owner(label);
    label->beginEditing();
    EXPECT_FALSE(label->isEditing());
    // White on the black image makes the text countable by brightness alone.
    label->setTextColor(Color::whiteColor());
    QImage image(80, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    label->render(&image);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x)
            inked += qGray(image.pixel(x, y)) > 128;
    // Asks only for more than 20 bright pixels out of 80 * 20 = 1600, so the result does not hang
    // on exact glyph shapes.
    EXPECT_GT(inked, 20);
}

} // namespace

namespace {

// Accepts digits only, as an integer field does.
struct DigitsOnly : TextViewDelegate
{
    std::vector<std::string> changes;
    std::vector<std::pair<TextRange, std::string>> asked;
    std::optional<bool> textViewShouldChangeTextInRange(TextView*, TextRange range, const std::string& text) override
    {
        // Recorded before the verdict, so refused edits show up here too, though not in changes.
        asked.emplace_back(range, text);
        // An empty text contains no offending character and is accepted, which is what lets
        // deletions through.
        return text.find_first_not_of("0123456789") == std::string::npos;
    }
    void textDidChange(TextView* view) override { changes.push_back(view->string()); }
};

TEST(TextView, EveryEditPassesTheFilterFirst)
{
    Window window(Rect(0, 0, 200, 60));
    auto* view = new TextView(Rect(10, 10, 120, 23));
    window.contentView()->addSubview(view);
    // Set before the delegate is attached, so the records start with the first key typed.
    view->setString("12");
    DigitsOnly filter;
    view->setDelegate(&filter);
    QWidget* editor = view->editor();

    type(editor, Qt::Key_3, "3");
    type(editor, Qt::Key_A, "a"); // refused
    EXPECT_EQ(view->string(), "123");
    ASSERT_EQ(filter.asked.size(), 2u);
    // A range is a start and a length: {2, 0} is an insertion after the two existing characters,
    // replacing nothing.
    EXPECT_EQ(filter.asked[0].first, (TextRange{2, 0}));

    view->setSelectedRange({0, 2});
    type(editor, Qt::Key_Backspace, "\b");
    EXPECT_EQ(view->string(), "3");
    // Deleting the selection is asked as replacing the two characters from 0 with an empty text.
    EXPECT_EQ(filter.asked.back().first, (TextRange{0, 2}));
    EXPECT_EQ(filter.asked.back().second, "");

    // The text is judged as a whole, so the 9 is dropped along with the x.
    view->insertText("x9"); // as typed: refused
    view->insertText("45");
    EXPECT_EQ(view->string(), "453"); // at the insertion point left by the deletion
    // Three entries for five edits: the refused "a" and "x9" left no change report.
    EXPECT_EQ(filter.changes, (std::vector<std::string>{"123", "3", "453"}));

    view->setString("7"); // from code: no filter, no change report
    EXPECT_EQ(filter.changes.size(), 3u);
}

TEST(TextView, ClicksOnTheTextPassTheMonitors)
{
    Window window(Rect(0, 0, 200, 60));
    auto* view = new TextView(Rect(10, 10, 120, 23));
    window.contentView()->addSubview(view);
    int seen = 0;
    const auto token = EventMonitor::addLocalMonitorForEventsMatchingMask(
        eventMaskFor(EventType::LeftMouseDown), [&](const Event& e) -> std::optional<Event> {
            ++seen;
            // Handing the event back passes it on instead of swallowing it.
            return e;
        });
    // In a Qt scroll area mouse events arrive at the viewport, not at the outer widget, so the
    // press has to be sent there.
    QWidget* viewport = static_cast<QAbstractScrollArea*>(view->editor())->viewport();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), viewport->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    // The monitor holds a reference to the local counter and must be gone before the test returns.
    EventMonitor::removeMonitor(token);
    EXPECT_EQ(seen, 1);
}

TEST(TextView, FirstResponderFollowsTheWindow)
{
    Window window(Rect(0, 0, 200, 60));
    auto* view = new TextView(Rect(10, 10, 120, 23));
    window.contentView()->addSubview(view);
    EXPECT_TRUE(window.makeFirstResponder(view));
    EXPECT_EQ(window.firstResponder(), view);
    EXPECT_TRUE(window.makeFirstResponder(nullptr));
    // With no view given, the window itself becomes first responder, so the result is not null.
    EXPECT_EQ(window.firstResponder(), &window);
}

} // namespace
