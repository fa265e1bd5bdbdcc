/*
 * Drives the editable text view the way a user would, with typed characters, key and mouse events
 * and changes of first responder in a small window. Typing passes through a filter chosen by the
 * style, and losing first responder commits the text, which may rewrite it, change the start value
 * and post a notification. The delegate supplies slider limits and records each text it is told
 * about, while the fixture counts the posts. The clock is manual, so selecting the text when
 * editing begins and the delayed slider post wait for advanceClock.
 */
#include "kit/NGTextView.h"

#include "kit/ResignFirstResponderMonitor.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

struct RecordingDelegate : NGTextViewTextDelegate
{
    // Empty until a test supplies slider limits; sliderBox fills it.
    std::optional<Dictionary> params;
    std::vector<std::string> changes;

    void textDidChangeInTextView(NGTextView* view) override { changes.push_back(view->string()); }
    std::optional<Dictionary> getParamsDictionaryForSlider() override { return params; }
};

class NGTextViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        Dispatch::setManualClock(true);
        view = new NGTextView(Rect(10, 40, 120, 23));
        window.contentView()->addSubview(view);
        view->setTextDelegate(&delegate);
        // Observes posts from this view alone, so posted is not raised by another sender.
        posts = NotificationCenter::defaultCenter().addObserver(NGTextViewStartIntValueUserDidChange,
                                                                Value::fromQObject(view),
                                                                [this](const Notification&) { ++posted; });
    }
    void TearDown() override { Dispatch::setManualClock(false); }

    // The old text ends up selected, so what is typed next replaces it: after 500, typing 640
    // gives 640 and not 500640. A failed assertion in here leaves this helper only, and the test
    // goes on.
    void beginEditing()
    {
        ASSERT_TRUE(window.makeFirstResponder(view));
        Dispatch::advanceClock(0s); // the whole text is selected on the next pass
    }
    // One insertion per character, so the filter judges each by itself: of "12a" only the a is
    // refused.
    void type(const std::string& text)
    {
        for (char c : text)
            view->insertText(std::string(1, c));
    }
    // Sent to the inner editor, so the key takes the editor's own event path instead of calling
    // insertText.
    void press(Qt::Key key, const QString& text)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(view->editor(), &event);
    }
    // The limits are in place before the style is set and editing begins, so they are there
    // whenever the view asks for them.
    void sliderBox(double minValue, double maxValue, bool showNegative)
    {
        delegate.params = Dictionary{{"kMinValue", float(minValue)},
                                     {"kMaxValue", float(maxValue)},
                                     {"kShowNegativeValue", showNegative}};
        view->setStyle(NGTextView::SliderValue);
        beginEditing();
    }

    Window window{Rect(0, 0, 300, 100)};
    NGTextView* view = nullptr;
    RecordingDelegate delegate;
    NotificationCenter::ObserverToken posts;
    int posted = 0;
};

TEST_F(NGTextViewTest, IntegerFieldFiltersDigitsAndCommitsChangedValuesOnce)
{
    view->setStyle(NGTextView::Integer);
    view->setString("0");
    beginEditing();
    EXPECT_EQ(view->string(), "1"); // below the minimum: the minimum is shown

    type("12a");
    EXPECT_EQ(view->string(), "12");
    view->selectAll();
    // The field holds five digits, so the 6 is refused while typing. A value such as 60000 fits in
    // five digits and is judged against the maximum only at the commit.
    type("123456");
    EXPECT_EQ(view->string(), "12345");

    view->selectAll();
    type("60000"); // above the maximum of 50000: the start value comes back
    ASSERT_TRUE(window.makeFirstResponder(nullptr));
    EXPECT_EQ(view->string(), "500");
    EXPECT_EQ(view->startIntValue(), 500);
    EXPECT_EQ(posted, 0);

    beginEditing();
    type("640");
    press(Qt::Key_Return, QStringLiteral("\r")); // ends editing: the window takes first responder
    EXPECT_EQ(window.firstResponder(), &window);
    EXPECT_EQ(view->string(), "640");
    EXPECT_EQ(view->startIntValue(), 640);
    EXPECT_EQ(view->stringValue(), "640");
    EXPECT_EQ(posted, 1);

    beginEditing();
    press(Qt::Key_Tab, QStringLiteral("\t")); // unchanged: nothing posted
    EXPECT_EQ(window.firstResponder(), &window);
    EXPECT_EQ(view->string(), "640");
    EXPECT_EQ(posted, 1);
}

TEST_F(NGTextViewTest, IntegerLimitsNeverCrossAndPullTheStartValueIn)
{
    view->setMaxIntValue(20000);
    EXPECT_EQ(view->startIntValue(), 500);
    EXPECT_EQ(view->string(), "");
    // The start value 500 no longer fits, so it is pulled down to 100 and the text is rewritten.
    // The earlier limit of 20000 left both alone.
    view->setMaxIntValue(100);
    EXPECT_EQ(view->startIntValue(), 100);
    EXPECT_EQ(view->string(), "100");

    view->setMinIntValue(100); // not below the maximum: ignored
    EXPECT_EQ(view->minIntValue(), 1);
    // A maximum equal to the minimum of 1 is ignored, as the limits must stay apart.
    view->setMaxIntValue(1);
    EXPECT_EQ(view->maxIntValue(), 100);
    view->setMinIntValue(150 - 100);
    EXPECT_EQ(view->startIntValue(), 100);
    // A start value out of range is ignored, not clamped: clamping 20 would give 50.
    view->setStartIntValue(20); // outside [50, 100]
    EXPECT_EQ(view->startIntValue(), 100);
}

TEST_F(NGTextViewTest, SignedSliderBoxShowsSignsAndClampsToItsLimits)
{
    sliderBox(-50, 50, true);
    type("7");
    EXPECT_EQ(view->string(), "+7");
    type("-"); // a sign only leads
    EXPECT_EQ(view->string(), "+7");

    view->selectAll();
    // With everything selected the minus is the leading character, so it is accepted on its own
    // until a digit follows.
    type("-");
    EXPECT_EQ(view->string(), "-");
    type("5");
    EXPECT_EQ(view->string(), "-5");
    type("0"); // -50 is the limit itself
    EXPECT_EQ(view->string(), "-50");

    view->selectAll();
    type("999");
    // Typing past the maximum leaves the limit itself, written without a plus sign.
    EXPECT_EQ(view->string(), "50");
    EXPECT_EQ(posted, 0);
    // The clock has stood still since editing began, so all the typing above shares this one
    // delayed post.
    Dispatch::advanceClock(100ms);
    EXPECT_EQ(posted, 1); // once, although two more nines were refused

    view->selectAll();
    // Inserting nothing over the selection empties the field. The commit then writes 0.
    view->insertText("");
    ASSERT_TRUE(window.makeFirstResponder(nullptr));
    EXPECT_EQ(view->string(), "0");
    EXPECT_EQ(delegate.changes.back(), "0"); // the commit's rewrite reached the delegate
}

TEST_F(NGTextViewTest, UnsignedSliderBoxDropsLeadingZerosAndCommitsPlainNumbers)
{
    sliderBox(0, 100, false);
    view->selectAll();
    type("0");
    type("0");
    EXPECT_EQ(view->string(), "0");
    // The digit replaces the lone zero, giving +5 and not +05. The plus is shown only while
    // editing, and the commit writes a plain 5.
    type("5");
    EXPECT_EQ(view->string(), "+5");
    type("-");
    EXPECT_EQ(view->string(), "+5");
    ASSERT_TRUE(window.makeFirstResponder(nullptr));
    EXPECT_EQ(view->string(), "5");
}

TEST_F(NGTextViewTest, SliderBoxPostsAtCommitOnlyWhenItsStartValueLiesWithinTheLimits)
{
    struct Case
    {
        double minValue, maxValue;
        int expectedPosts;
    };
    // A fresh view starts at 500, which lies outside -50 to 50 but inside 10 to 1000. The clock
    // never reaches the 100 ms of the typing post, so a counted post comes from the commit.
    for (const Case& c : {Case{-50, 50, 0}, Case{10, 1000, 1}}) {
        posted = 0;
        sliderBox(c.minValue, c.maxValue, false);
        type("20");
        ASSERT_TRUE(window.makeFirstResponder(nullptr));
        EXPECT_EQ(view->string(), "20");
        EXPECT_EQ(posted, c.expectedPosts) << c.minValue << " to " << c.maxValue;
    }
}

TEST_F(NGTextViewTest, PasswordModeMasksTheTextAndKeepsItAside)
{
    view->setSequired(true);
    beginEditing();
    type("abc");
    EXPECT_EQ(QString::fromStdString(view->string()), QStringLiteral("●●●"));
    EXPECT_EQ(view->originalPassword(), QStringLiteral("abc"));
    EXPECT_EQ(view->cryptedPassword(), "YWJj\n");

    // Location 1, length 1 selects the middle dot. The edit is carried over to the same place in
    // the kept password, turning abc into aXc.
    view->setSelectedRange({1, 1});
    type("X");
    EXPECT_EQ(view->originalPassword(), QStringLiteral("aXc"));
    view->selectAll();
    type(std::string(40, 'z')); // the 32nd character is refused and not kept either
    EXPECT_EQ(view->originalPassword().size(), 31);

    view->setOriginalPassword(QStringLiteral("abcdefgh"));
    // The line break is part of the value: the first six letters encode to YWJjZGVm, and gh
    // follows on its own line as Z2g=.
    EXPECT_EQ(view->cryptedPassword(), "YWJjZGVm\nZ2g=");
    view->setCryptedPassword("YWJjZGVm\nZ2g=");
    EXPECT_EQ(view->originalPassword(), QStringLiteral("abcdefgh"));
    EXPECT_EQ(QString::fromStdString(view->string()), QString(8, QChar(0x25CF)));

    // Text that cannot be decoded empties the password instead of keeping the old one, and an
    // empty password has no encoded form.
    view->setCryptedPassword("not base64!");
    EXPECT_TRUE(view->originalPassword().isEmpty());
    EXPECT_EQ(view->cryptedPassword(), std::nullopt);
    view->setCryptedPassword("/w=="); // a lone 0xff byte is not UTF-8
    EXPECT_TRUE(view->originalPassword().isEmpty());
}

TEST_F(NGTextViewTest, PlainFieldsTakeSignsAndLimitTheirLength)
{
    struct Case
    {
        NGTextView::Style style;
        int longest;
    };
    // The four characters typed first count towards the limit, so 27 of the hundred x's fit where
    // the limit is 31, and 71 where it is 75.
    for (const Case& c : {Case{NGTextView::Plain, 31}, Case{NGTextView::SearchBar, 31}, Case{NGTextView::LongText, 75}}) {
        view->setStyle(c.style);
        view->setString("");
        type("a-b+");
        EXPECT_EQ(view->string(), "a-b+");
        type(std::string(100, 'x'));
        EXPECT_EQ(int(view->string().size()), c.longest) << c.style;
    }
}

TEST_F(NGTextViewTest, SearchBarClearButtonFollowsTheText)
{
    view->setStyle(NGTextView::SearchBar);
    ASSERT_NE(view->closeButton(), nullptr);
    EXPECT_TRUE(view->closeButton()->isHidden());
    beginEditing();
    EXPECT_TRUE(view->isSelected());
    type("sky");
    EXPECT_FALSE(view->closeButton()->isHidden());

    // Clearing by the button counts as a text change: the delegate hears of the empty string and
    // the button hides itself again.
    view->closeButton()->performClick();
    EXPECT_EQ(view->string(), "");
    EXPECT_TRUE(view->closeButton()->isHidden());
    EXPECT_EQ(delegate.changes.back(), "");
    ASSERT_TRUE(window.makeFirstResponder(nullptr));
    EXPECT_FALSE(view->isSelected());
}

TEST_F(NGTextViewTest, AClickElsewhereEndsEditingAndAClickInsideDoesNot)
{
    view->setStyle(NGTextView::Integer);
    ResignFirstResponderMonitor monitor(&window);
    beginEditing();
    // Hides the fixture's key helper of the same name. It sends a mouse press straight to one
    // widget, with the position in that widget's coordinates.
    auto press = [](QWidget* widget, QPointF at) {
        QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    };
    // A scroll area receives its mouse events through the viewport, so that is where the inside
    // click goes.
    press(static_cast<QAbstractScrollArea*>(view->editor())->viewport(), QPointF(3, 3));
    EXPECT_EQ(window.firstResponder(), view);
    // The view spans x from 10 to 130, so 250 is outside it. Nothing but this click ends the
    // editing.
    press(window.contentView(), QPointF(250, 90));
    EXPECT_EQ(window.firstResponder(), &window);
    EXPECT_EQ(view->string(), "1"); // committed: the minimum shown while editing
    EXPECT_EQ(view->startIntValue(), 1);
}

TEST_F(NGTextViewTest, FramesDrawnByStyle)
{
    // Renders onto a transparent image without child widgets, so an opaque pixel was painted by
    // the view itself. The point tested is next to the left edge, halfway down the 23 high view.
    auto opaqueAt = [this](int x, int y) {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return qAlpha(image.pixel(x, y)) > 0;
    };
    view->setStyle(NGTextView::Plain);
    EXPECT_TRUE(opaqueAt(1, 11));
    view->setStyle(NGTextView::SliderValue);
    EXPECT_FALSE(opaqueAt(1, 11));
}

// Leading spaces and a sign are accepted, reading stops at the first character that is no digit,
// and text without a leading number gives 0. Numbers too large for an int stop at its limits
// instead of wrapping.
TEST(NGTextViewIntValue, ReadsTheLeadingNumber)
{
    struct Case
    {
        const char* text;
        int value;
    };
    for (const Case& c : {Case{"", 0}, Case{"+7", 7}, Case{"-50x", -50}, Case{"  12 3", 12}, Case{"x1", 0},
                          Case{"99999999999", 2147483647}, Case{"-99999999999", -2147483647 - 1}})
        EXPECT_EQ(NGTextView::intValueOfString(QString::fromUtf8(c.text)), c.value) << c.text;
}

} // namespace
