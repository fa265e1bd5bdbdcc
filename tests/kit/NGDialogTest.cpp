/*
 * Shows in-window dialogs of styles 0 to 3 inside a plain content view and checks their layout,
 * their count and the calls they send out. Two things leave a dialog: on/off switches for the
 * editor's interactions, which the fake services record, and button calls, which a delegate
 * records. Animations are instant and the dispatch clock is manual, so delayed work runs when a
 * test advances the clock. Sizes and titles are read after showInView, and a custom size is set
 * before it. The last test covers the dialog's button class by itself.
 */
#include "FakeEditorServices.h"
#include "kit/NGButton.h"
#include "kit/NGDialog.h"
#include "kit/NGDialogButton.h"
#include "kit/NGDialogDelegate.h"
#include "kit/NGView.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Event.h"
#include <QLineEdit> // TextField.h needs the editor class complete
#include "platform/appkit/TextField.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Titles are compared with the bundle's own strings, so the expectations hold in whatever language
// the bundle resolves to. SetUp must have chosen the bundle first.
std::string localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromLatin1(key)).toStdString();
}

class InWindowDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        Animator::setInstant(true);
        Dispatch::setManualClock(true);
    }
    void TearDown() override
    {
        // Work still queued by a test, such as a fading hide, runs here while the clock is manual
        // and content_ and services_ still exist. Switching the clock back first would leave that
        // work pending past the fixture.
        Dispatch::advanceClock(std::chrono::seconds(1));
        Dispatch::setManualClock(false);
        Animator::setInstant(false);
    }

    // One entry for each call, in order: true when interactions are disabled, false when they are
    // given back.
    const std::vector<bool>& switches() const { return services_->disabledInteractionsCalls; }

    // Declared before content_, so it is destroyed after it and the services outlast the views.
    ScopedEditorServices services_;
    View content_{Rect(0, 0, 1000, 700)};
};

// Keeps the order of the calls as well as their number. The close cross also arrives as "cancel".
struct RecordingDelegate : NGDialogDelegate
{
    void destructiveButtonClickInDialog(NGDialog*) override { calls.push_back("cancel"); }
    void okButtonClickInDialog(NGDialog*) override { calls.push_back("ok"); }
    std::vector<std::string> calls;
};

TEST_F(InWindowDialog, InteractionsAreDisabledWhileAnyDialogIsShown)
{
    auto first = NGDialog::initWithStyle(1);
    auto second = NGDialog::initWithStyle(1);
    first->showInView(&content_, "");
    // The second dialog raises the count to 2 but sends no second true. The matching false comes
    // when the last dialog is hidden, not the first.
    second->showInView(&content_, "");
    EXPECT_EQ(switches(), std::vector<bool>{true});
    EXPECT_EQ(NGDialog::countOfDialogs(), 2);

    first->hideDialogWithoutAnimation();
    EXPECT_EQ(switches(), std::vector<bool>{true});
    second->hideDialogWithoutAnimation();
    EXPECT_EQ(switches(), (std::vector<bool>{true, false}));
    EXPECT_EQ(NGDialog::countOfDialogs(), 0);

    // Hiding again gives up nothing more.
    second->hideDialogWithoutAnimation();
    EXPECT_EQ(NGDialog::countOfDialogs(), 0);
    EXPECT_EQ(switches().size(), 2u);
}

TEST_F(InWindowDialog, ATemporaryHideKeepsTheInteractionsDisabled)
{
    auto dialog = NGDialog::initWithStyle(0);
    dialog->showInView(&content_, "");
    // hideView takes the dialog out of the count and out of its superview, yet sends no false.
    // Showing it again sends another true, and the final hide sends a single false, so true and
    // false calls need not pair up.
    dialog->hideView();
    EXPECT_EQ(NGDialog::countOfDialogs(), 0);
    EXPECT_EQ(dialog->view()->superview(), nullptr);
    EXPECT_EQ(switches(), std::vector<bool>{true});

    dialog->showInView(&content_, "");
    EXPECT_EQ(NGDialog::countOfDialogs(), 1);
    EXPECT_EQ(switches(), (std::vector<bool>{true, true}));
    dialog->hideDialogWithoutAnimation();
    EXPECT_EQ(switches(), (std::vector<bool>{true, true, false}));
}

TEST_F(InWindowDialog, StyleTwoLaysOutCancelDoneAndTheCloseCross)
{
    auto dialog = NGDialog::initWithStyle(2);
    dialog->showInView(&content_, "Delete?");
    NGView* panel = dialog->dialogCenterView();
    EXPECT_EQ(panel->type(), 2);
    EXPECT_EQ(panel->frame().size, Size(500, 245));
    // The cross keeps its distance from the panel's top edge: 245 - 24 = 221 here, and 300 - 24 =
    // 276 for the resized panel below. Its x stays 13.
    EXPECT_EQ(dialog->closeButton()->frame(), Rect(13, 221, 13, 15));
    for (View* control : std::initializer_list<View*>{dialog->destructiveButton(), dialog->okButton(),
                                                      dialog->closeButton(), dialog->messageTextField()})
        EXPECT_EQ(control->superview(), panel);
    EXPECT_EQ(dialog->okButton()->title(), localized("Done"));
    EXPECT_EQ(dialog->destructiveButton()->title(), localized("Cancel"));
    // The message keeps 65 at either side: 500 - 2 * 65 = 370.
    EXPECT_EQ(dialog->messageTextField()->frame(), Rect(65, 179, 370, 20));
    EXPECT_EQ(dialog->messageTextField()->stringValue(), "Delete?");
    // Both buttons lie inside the panel, Cancel left of Done.
    const Rect cancel = dialog->destructiveButton()->frame();
    const Rect done = dialog->okButton()->frame();
    EXPECT_LT(cancel.maxX(), done.minX());
    EXPECT_LE(done.maxX(), 500);

    auto sized = NGDialog::initWithStyle(2);
    sized->setDialogSize(Size(600, 300));
    sized->showInView(&content_, "");
    EXPECT_EQ(sized->closeButton()->frame().origin, Point(13, 276));
    EXPECT_EQ(sized->dialogCenterView()->frame().size, Size(600, 300));
}

TEST_F(InWindowDialog, StyleThreeLaysOutCancelOkAndTheMessage)
{
    auto dialog = NGDialog::initWithStyle(3);
    dialog->showInView(&content_, "Sure?");
    EXPECT_EQ(dialog->dialogCenterView()->type(), 3);
    EXPECT_EQ(dialog->dialogCenterView()->frame().size, Size(350, 200));
    EXPECT_EQ(dialog->destructiveButton()->frame().origin, Point(65, 55));
    EXPECT_EQ(dialog->okButton()->frame().origin, Point(180, 55));
    EXPECT_EQ(dialog->okButton()->title(), localized("Ok"));
    // The side margins are 65 again, 350 - 2 * 65 = 220, and Cancel starts at the same x as the
    // message.
    EXPECT_EQ(dialog->messageTextField()->frame(), Rect(65, 86, 220, 49));
    // Both spellings of the accessor must return the same button.
    EXPECT_EQ(dialog->destrurctiveButton(), dialog->destructiveButton());
}

TEST_F(InWindowDialog, SmallPanelsSitAboveTheCentre)
{
    struct Case
    {
        double viewHeight;
        double expectedY;
    };
    // A panel 200 high is centred at (700 - 200) / 2 = 250 and then raised by 40. In the 250 high
    // view it stays at the centred 25, since 40 more would put its top at 265, beyond the view.
    // Across, (1000 - 300) / 2 = 350 in both cases.
    for (const Case& c : {Case{700, 250 + 40}, Case{250, 25}}) {
        View target(Rect(0, 0, 1000, c.viewHeight));
        auto dialog = NGDialog::initWithStyle(1);
        dialog->setDialogSize(Size(300, 200));
        dialog->showInView(&target, "");
        EXPECT_EQ(dialog->dialogCenterView()->frame(), Rect(350, c.expectedY, 300, 200)) << c.viewHeight;
        // The dialog's own view covers the whole target; the panel is the smaller view inside it.
        EXPECT_EQ(dialog->view()->frame(), Rect(0, 0, 1000, c.viewHeight));
        // Taken down without a fade, so nothing of the dialog is left in target when this round
        // destroys it.
        dialog->hideDialogWithoutAnimation();
    }
}

TEST_F(InWindowDialog, StylesZeroAndOneIgnoreTheMessage)
{
    auto zero = NGDialog::initWithStyle(0);
    zero->showInView(&content_, "ignored");
    // The assertion stops the test before front() could be called on an empty list.
    ASSERT_EQ(zero->dialogCenterView()->subviews().size(), 1u);
    EXPECT_EQ(zero->dialogCenterView()->subviews().front(), zero->closeButton());
    EXPECT_EQ(zero->dialogCenterView()->frame().size, Size(400, 245));

    auto one = NGDialog::initWithStyle(1);
    auto* content = new View(Rect(10, 10, 50, 50));
    // A view added to the dialog lands in the centre panel, not in the covering view.
    one->addSubview(content);
    one->showInView(&content_, "ignored");
    ASSERT_EQ(one->dialogCenterView()->subviews().size(), 1u);
    EXPECT_EQ(one->dialogCenterView()->subviews().front(), content);
    EXPECT_EQ(one->view()->superview(), &content_);
    // The first dialog is still shown, so being last in the list means the newer one lies in front
    // of it.
    EXPECT_EQ(content_.subviews().back(), one->view());
}

TEST_F(InWindowDialog, KeysAndClicksReachTheDelegateWithoutHiding)
{
    RecordingDelegate delegate;
    auto dialog = NGDialog::initWithStyle(2);
    dialog->setDelegate(&delegate);
    dialog->showInView(&content_, "");
    Dispatch::advanceClock(std::chrono::milliseconds(1)); // the close cross initialises

    const Event escape = Event::keyEvent(EventType::KeyDown, "\x1b", "\x1b", 53);
    const Event enter = Event::keyEvent(EventType::KeyDown, "\r", "\r", 36);
    EXPECT_TRUE(dialog->view()->performKeyEquivalent(escape));
    EXPECT_TRUE(dialog->view()->performKeyEquivalent(enter));
    dialog->closeButton()->performClick();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"cancel", "ok", "cancel"}));
    // The three calls only inform the delegate. The dialog stays up until someone hides it.
    EXPECT_EQ(dialog->view()->superview(), &content_);

    // With the controls disabled, Escape is reported as not handled and the cross does nothing, so
    // the call list stays at three.
    dialog->setDisableControls(true);
    EXPECT_FALSE(dialog->view()->performKeyEquivalent(escape));
    dialog->closeButton()->performClick();
    EXPECT_EQ(delegate.calls.size(), 3u);
}

TEST_F(InWindowDialog, AFadingHideOutlivesItsOwner)
{
    bool ended = false;
    // Observes the dialog without keeping it alive, so expired() tells when the last owner has let
    // go.
    std::weak_ptr<NGDialog> watch;
    {
        auto dialog = NGDialog::initWithStyle(1);
        watch = dialog;
        dialog->showInView(&content_, "");
        // The handler runs after this block has ended, which is why ended is declared outside it.
        // From here the pending hide alone keeps the dialog alive, still attached and still
        // counted.
        dialog->hideDialogWithEndHandler([&] { ended = true; });
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(watch.lock()->view()->superview(), &content_);
    EXPECT_EQ(NGDialog::countOfDialogs(), 1);
    // The hide takes 300 ms on the dispatch clock, and instant animation does not shorten it. At
    // 299 the handler has not run; at 301 it has, and the dialog is detached, uncounted and
    // destroyed.
    Dispatch::advanceClock(std::chrono::milliseconds(299));
    EXPECT_FALSE(ended);
    Dispatch::advanceClock(std::chrono::milliseconds(2));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(content_.subviews().empty());
    EXPECT_EQ(NGDialog::countOfDialogs(), 0);
    EXPECT_EQ(switches(), (std::vector<bool>{true, false}));
}

TEST_F(InWindowDialog, DialogButtonsGetTheirFacesFromTheSizeType)
{
    NGDialogButton button(Rect(0, 0, 120, 31));
    button.setTitle("Ok");
    // There is no face until a size type is set, while the title already has its white, centred,
    // raised style.
    EXPECT_FALSE(button.image());
    const TextAttributes title = button.attributedTitle().attributesAtIndex(0);
    EXPECT_EQ(*title.foregroundColor, Color::whiteColor());
    EXPECT_EQ(title.paragraphStyle->alignment, TextAlignment::Center);
    EXPECT_DOUBLE_EQ(title.baselineOffset, 2.0);

    struct Case
    {
        int type;
        Size size;
    };
    // The face's height comes from the type, not from the frame: type 1 gives 45 although the
    // button is 31 high. Its width is the button's 120.
    for (const Case& c : {Case{0, {120, 31}}, Case{1, {120, 45}}}) {
        button.setButtonSizeType(c.type);
        ASSERT_TRUE(button.image() && button.alternateImage());
        EXPECT_EQ(button.image()->size(), c.size);
        // The pressed face is the same parts at 0.6.
        const QImage normal = button.image()->representations().front();
        const QImage pressed = button.alternateImage()->representations().front();
        const QPoint middle(normal.width() / 2, normal.height() / 2);
        // An alpha of 255 should become 153; the tolerance of 2 absorbs rounding.
        EXPECT_NEAR(qAlpha(pressed.pixel(middle)), qAlpha(normal.pixel(middle)) * 0.6, 2) << c.type;
    }
}

} // namespace
