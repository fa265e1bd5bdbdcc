/*
 * Drives a real drawing toolbar panel through its buttons, keys and notifications and compares the
 * delegate calls, button states, undo stack and stored precision with fixed expectations. A
 * fixture points the bundle and the user defaults at test data, then makePanel builds the panel
 * with a recording delegate and an undo manager attached. Tests wrap an action in callsOf to get
 * just the calls it caused, and in step to close the undo group it opened. The order matters:
 * stored values and language must be in place before makePanel, because the panel takes them up
 * while its view is built.
 */
#include "editor/DrawingToolbarController.h"

#include "canvas/CIMicroPaintView.h"
#include "kit/NGButton.h"
#include "kit/NGTextView.h"
#include "kit/TKDisablingView.h"
#include "kit/TKSlider.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/TKAbstractButton.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// QString::number writes at most six significant digits and drops trailing zeros, so 60.0 becomes
// "60" and 0.5 stays "0.5". The expected strings in the tests rely on that form.
std::string number(double value)
{
    return QString::number(value).toStdString();
}

std::string flag(bool value)
{
    return value ? "YES" : "NO";
}

// Records the delegate calls of the drawing tab, one line each, in order.
struct RecordingDelegate : DrawingToolbarControllerDelegate
{
    // Grows until callsOf clears it, so a test may still look at the last entry after callsOf has
    // returned its copy.
    Calls calls;
    // The answer given to the panel when it asks whether the mask is empty; a test flips it to
    // stand for a canvas without a mask.
    bool maskClear = false;
    // Help requests are kept apart from `calls`, one entry per click, so they do not show up in
    // the call sequences the tests compare.
    std::vector<std::vector<Dictionary>> helpShown;

    void drawingToolbarControllerSetTool(DrawingToolbarController*, int tool) override
    {
        calls.push_back("setTool " + std::to_string(tool));
    }
    void drawingToolbarControllerSetMode(DrawingToolbarController*, int mode) override
    {
        calls.push_back("setMode " + std::to_string(mode));
    }
    void drawingToolbarControllerEraseMask(DrawingToolbarController*, bool value) override
    {
        calls.push_back("eraseMask " + flag(value));
    }
    void drawingToolbarControllerMoveImage(DrawingToolbarController*, bool value) override
    {
        calls.push_back("moveImage " + flag(value));
    }
    void drawingToolbarControllerLassoStateChange(DrawingToolbarController*, bool value) override
    {
        calls.push_back("lasso " + flag(value));
    }
    void drawingToolbarControllerPoligonalLassoStateChange(DrawingToolbarController*, bool value) override
    {
        calls.push_back("poligonalLasso " + flag(value));
    }
    void drawingToolbarControllerShowMask(DrawingToolbarController*, bool value) override
    {
        calls.push_back("showMask " + flag(value));
    }
    void invertMaskForDrawingToolbarController(DrawingToolbarController*) override { calls.push_back("invertMask"); }
    void clearMaskForDrawingToolbarController(DrawingToolbarController*) override { calls.push_back("clearMask"); }
    bool isMaskClear() override { return maskClear; }
    void drawingToolbarControllerBrushSizeDidChange(DrawingToolbarController*, double value) override
    {
        calls.push_back("size " + number(value));
    }
    void drawingToolbarControllerSoftnessDidChange(DrawingToolbarController*, double value) override
    {
        calls.push_back("softness " + number(value));
    }
    void drawingToolbarControllerOpacityDidChange(DrawingToolbarController*, double value) override
    {
        calls.push_back("opacity " + number(value));
    }
    void applyEraseDrawingToolbarControllerWithMethod(DrawingToolbarController*, int method) override
    {
        calls.push_back("erase " + std::to_string(method));
    }
    void drawingToolbarControllerEraseQualityDidChange(DrawingToolbarController*, double value) override
    {
        calls.push_back("quality " + number(value));
    }
    void addImageForErasingDrawingToolbarController(DrawingToolbarController*) override
    {
        calls.push_back("addImage");
    }
    void fastHelpClick(const std::vector<Dictionary>& callouts) override { helpShown.push_back(callouts); }
};

// Counts the posts of one notification.
class PostCounter
{
public:
    // The observer captures `this`, so a counter has to stay at its address while it is
    // registered. Tests create it after makePanel, which keeps posts made during set-up out of the
    // count.
    explicit PostCounter(std::string_view name)
        : token_(NotificationCenter::defaultCenter().addObserver(name, {}, [this](const Notification&) { ++count; }))
    {
    }
    int count = 0;

private:
    NotificationCenter::ObserverToken token_;
};

// The position-based key codes of the keys the panel answers to.
constexpr std::uint16_t kSlashKey = 0x2C;
constexpr std::uint16_t kLeftBracketKey = 0x21;
constexpr std::uint16_t kRightBracketKey = 0x1E;
constexpr std::uint16_t kXKey = 0x07;

// A panel whose view is built, with its delegate and undo manager, the stored precision given
// (or none).
class DrawingToolbarControllerTest : public ::testing::Test
{
protected:
    // Runs before any panel exists. The fresh defaults store keeps a precision written by one test
    // from being read by the next, and instant animation lets a test check the result right after
    // the call that causes it.
    void SetUp() override
    {
        Animator::setInstant(true);
        UserDefaults::useTemporaryStoreForTesting();
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
    }
    // The panel goes first, while the bundle, the delegate and the undo manager it was given are
    // still in place; only then are the process-wide settings put back for the next test.
    void TearDown() override
    {
        panel.reset();
        Bundle::setMainBundleForTesting(QString());
        Animator::setInstant(false);
    }

    // Builds the panel in the order the tests depend on: the precision is stored before the
    // controller is constructed, and the delegate and undo manager are attached before view()
    // builds the controls, so calls made during set-up are recorded. A null value stores nothing,
    // which gives the case of a first start. A second call replaces the earlier panel.
    void makePanel(const Value& storedPrecision = {})
    {
        if (!storedPrecision.isNull())
            UserDefaults::standardUserDefaults().setObjectForKey(storedPrecision,
                                                                 DrawingToolbarControllerEraseQualityTag);
        panel = std::make_unique<DrawingToolbarController>();
        panel->setDelegate(&delegate);
        panel->setUndoManager(&undo);
        panel->view();
    }

    // The calls that `action` makes, in order.
    template <class Action>
    Calls callsOf(Action action)
    {
        // Clearing first drops whatever earlier actions or the set-up left behind, so the result
        // holds this action's calls alone. An empty result therefore means that the action told
        // the delegate nothing.
        delegate.calls.clear();
        action();
        return delegate.calls;
    }

    // One user step as the undo manager sees it: the registrations of one event-loop turn.
    template <class Action>
    void step(Action action)
    {
        // Without the end-of-turn hooks two clicks in a row would not be parted as they are in a
        // running event loop, and one undo could not be expected to take back just one of them.
        action();
        Dispatch::runEndOfTurnHooks();
    }

    // The position and the typed text are passed separately, so a test can pair the slash position
    // with "-", as another keyboard layout would.
    void key(std::uint16_t keyCode, const std::string& typed)
    {
        panel->keyDown(Event::keyEvent(EventType::KeyDown, typed, typed, keyCode));
    }

    // A null button counts as off. EXPECT_FALSE(on(...)) thus also passes when the button does not
    // exist, which is why tests about a missing button compare the pointer with nullptr instead.
    static bool on(const Control* control) { return control && control->state() == OnState; }

    // Reads the same key that makePanel writes, so it shows whether a choice has reached the
    // defaults or is still pending in the panel.
    std::int64_t storedTag() const
    {
        return UserDefaults::standardUserDefaults().integerForKey(DrawingToolbarControllerEraseQualityTag);
    }

    // Members are destroyed in reverse order, so the undo manager and the delegate, declared
    // before the panel, outlive it. The panel is given plain addresses of both.
    UndoManager undo;
    RecordingDelegate delegate;
    std::unique_ptr<DrawingToolbarController> panel;
};

// ---- Set-up and the stored precision ---------------------------------------------------------

TEST_F(DrawingToolbarControllerTest, SetUpChoosesShapeshiftTheBrushAndTheStoredPrecisionWithoutAnUndoStep)
{
    makePanel();
    // makePanel does not clear the list, so these four calls are the ones made while the view was
    // built. Quality 0.5 belongs to precision tag 1, the default.
    EXPECT_EQ(delegate.calls, (Calls{"size 60", "softness 0", "opacity 1", "quality 0.5"}));
    EXPECT_EQ(panel->selectedTabIndex(), 0u);
    EXPECT_EQ(panel->selectedMethodName(), QStringLiteral("shapeshift1"));
    EXPECT_EQ(panel->selectedButton(), panel->eraseMethodButton(1));
    EXPECT_TRUE(on(panel->drawMaskButton()));
    EXPECT_EQ(panel->currentSizeSlider(), panel->brushSizeSlider());
    // The key and button tests count on this range: 400 - 10 = 390, and a thirtieth of that is the
    // step of 13.
    EXPECT_EQ(panel->brushSizeSlider()->minValue(), 10);
    EXPECT_EQ(panel->brushSizeSlider()->maxValue(), 400);
    EXPECT_FALSE(panel->eraseButton()->pushed());
    EXPECT_TRUE(panel->imagesCountTextView()->isHidden());
    EXPECT_FALSE(undo.canUndo());
    // Nothing was stored beforehand, so a 1 here shows that set-up writes the default tag back.
    EXPECT_EQ(storedTag(), 1);
}

// A stored precision outside 0 to 2 (or not a whole number) reads as absent: the panel starts
// at tag 1 with one precision button on, instead of turning all three off.
TEST_F(DrawingToolbarControllerTest, StoredPrecisionIsValidated)
{
    struct Case
    {
        Value stored;
        std::int64_t tag;
    };
    // The rows cover both sides of the range: -1 and 3 lie just outside and fall back to 1, while
    // 0 and 2 are kept. The text "2" is read as the number 2, but 1.5 and "x" are not whole
    // numbers and fall back.
    const Case cases[] = {
        {Value(), 1},  {Value(0), 0},   {Value(2), 2},   {Value(7), 1},
        {Value(-1), 1}, {Value(3), 1},  {Value(1.5), 1}, {Value(QStringLiteral("2")), 2},
        {Value(QStringLiteral("x")), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored));
        // Set-up writes the tag it settled on, so without a fresh store a case would start from
        // the value left by the case before it.
        UserDefaults::useTemporaryStoreForTesting();
        makePanel(c.stored);
        EXPECT_EQ(panel->precisionButtonController().selectedButtonTag(), c.tag);
        // Looks at the three buttons one by one, so a wrong tag shows up as well as two buttons on
        // at once or none.
        for (int tag = 0; tag < DrawingToolbarController::kPrecisionCount; ++tag)
            EXPECT_EQ(on(panel->precisionButton(tag)), tag == c.tag) << tag;
        EXPECT_EQ(panel->currentQualityValue(), DrawingToolbarController::qualityForPrecisionTag(c.tag));
        // The repaired tag is stored in place of the bad one: a stored 7 reads 1 from here on.
        EXPECT_EQ(storedTag(), c.tag);
        EXPECT_EQ(panel->previousSelectedSegment(), c.tag);
        EXPECT_FALSE(undo.canUndo());
    }
}

// ---- Tools ----------------------------------------------------------------------------------

TEST_F(DrawingToolbarControllerTest, ToolChoicesTellTheDelegateInOrder)
{
    makePanel();
    // The part shared by choosing the brush and choosing the lasso: the brush values are told
    // again, and the hand and the mask eraser are reported off. `with` puts a head before it and
    // the closing lasso call after it.
    const Calls brushTail{"size 60", "softness 0", "opacity 1", "moveImage NO", "eraseMask NO"};
    const auto with = [&](const Calls& head, const std::string& last) {
        Calls all = head;
        all.insert(all.end(), brushTail.begin(), brushTail.end());
        all.push_back(last);
        return all;
    };
    const Calls enter{"setTool 5", "setMode 0"};

    // Expands to setTool 5, setMode 0, the five calls of brushTail and lasso YES, eight calls in
    // all. The lasso state comes last, after the modes that could conflict with it are off.
    EXPECT_EQ(callsOf([&] { panel->lassoButton()->performClick(); }), with(enter, "lasso YES"));
    EXPECT_EQ(panel->eraseCloneTabIndex(), 1);
    EXPECT_TRUE(on(panel->freeLassoButton()));

    // Changing the kind of lasso stays within the same tool, so neither setTool, setMode nor the
    // brush values are sent again.
    EXPECT_EQ(callsOf([&] { panel->poligonalLassoButton()->performClick(); }),
              (Calls{"moveImage NO", "eraseMask NO", "poligonalLasso YES"}));
    EXPECT_FALSE(on(panel->freeLassoButton()));
    EXPECT_EQ(callsOf([&] { panel->freeLassoButton()->performClick(); }),
              (Calls{"moveImage NO", "eraseMask NO", "lasso YES"}));

    // Written out in full because the eraser reports eraseMask YES where brushTail has NO.
    EXPECT_EQ(callsOf([&] { panel->eraseMaskButton()->performClick(); }),
              (Calls{"setTool 5", "setMode 0", "size 60", "softness 0", "opacity 1", "moveImage NO", "eraseMask YES",
                     "lasso NO"}));
    EXPECT_EQ(panel->eraseCloneTabIndex(), 0);
    EXPECT_FALSE(on(panel->lassoButton()));
    EXPECT_EQ(panel->freeLassoButton(), nullptr) << "the lasso kinds count only while the lasso is on";

    EXPECT_EQ(callsOf([&] { panel->drawMaskButton()->performClick(); }), with(enter, "lasso NO"));
    EXPECT_TRUE(on(panel->drawMaskButton()));
    EXPECT_FALSE(on(panel->eraseMaskButton()));
}

TEST_F(DrawingToolbarControllerTest, HandToolTurnsToolsOffAndBringsTheRememberedOneBack)
{
    makePanel();
    panel->lassoButton()->performClick();
    // Turning the hand on reports the other modes off before moveImage YES, so the delegate does
    // not see two modes on at the same time.
    EXPECT_EQ(callsOf([&] { panel->setMoveImage(true); }), (Calls{"eraseMask NO", "lasso NO", "moveImage YES"}));
    for (Button* tool : {panel->lassoButton(), panel->drawMaskButton(), panel->eraseMaskButton()})
        EXPECT_FALSE(on(tool));
    EXPECT_TRUE(callsOf([&] { panel->setMoveImage(true); }).empty()) << "the same state again changes nothing";

    // The lasso was on when the hand took over, so it is the tool that returns, and the hand is
    // reported off before it.
    EXPECT_EQ(callsOf([&] { panel->setMoveImage(false); }), (Calls{"moveImage NO", "eraseMask NO", "lasso YES"}));
    EXPECT_TRUE(on(panel->lassoButton()));

    // Choosing a tool turns the hand off first.
    panel->setMoveImage(true);
    // No setMoveImage(false) is needed before the click: the tool choice itself ends the hand
    // mode, as the next check shows.
    panel->eraseMaskButton()->performClick();
    EXPECT_FALSE(panel->moveImage());
    EXPECT_TRUE(on(panel->eraseMaskButton()));
    EXPECT_EQ(delegate.calls.back(), "lasso NO");
}

// Undo of a tool choice clicks the tool chosen before it again, with its inner page and mode;
// redo goes forward again.
TEST_F(DrawingToolbarControllerTest, ToolChoiceIsOneUndoStep)
{
    makePanel();
    // Two steps give two undo entries, brush to lasso and lasso to eraser. The undos below walk
    // back through the lasso to the brush the panel started with, and the redos return the same
    // way.
    step([&] { panel->lassoButton()->performClick(); });
    step([&] { panel->eraseMaskButton()->performClick(); });

    undo.undo();
    EXPECT_TRUE(on(panel->lassoButton()));
    EXPECT_EQ(panel->eraseCloneTabIndex(), 1);
    EXPECT_EQ(delegate.calls.back(), "lasso YES");
    undo.undo();
    EXPECT_TRUE(on(panel->drawMaskButton()));
    EXPECT_EQ(panel->eraseCloneTabIndex(), 0);
    // Both entries are used up; the brush chosen during set-up left none of its own.
    EXPECT_FALSE(undo.canUndo());

    undo.redo();
    EXPECT_TRUE(on(panel->lassoButton()));
    undo.redo();
    EXPECT_TRUE(on(panel->eraseMaskButton()));
    EXPECT_EQ(delegate.calls.back(), "lasso NO");
}

// ---- Mask commands and keys -----------------------------------------------------------------

TEST_F(DrawingToolbarControllerTest, MaskCommandsTellTheDelegateAndPost)
{
    makePanel();
    // Counted over the whole test: it reads 1 after the two show-mask clicks and the inversion,
    // and 2 once the mask has been cleared.
    PostCounter reseted(retouchApplyButtonsReseted);
    PostCounter resetErase(kResetEraseDictionary);
    EXPECT_EQ(callsOf([&] { panel->showMaskButton()->performClick(); }), (Calls{"showMask YES"}));
    EXPECT_EQ(callsOf([&] { panel->showMaskButton()->performClick(); }), (Calls{"showMask NO"}));
    EXPECT_EQ(callsOf([&] { panel->invertMaskButton()->performClick(); }), (Calls{"invertMask"}));
    EXPECT_EQ(reseted.count, 1);
    EXPECT_EQ(callsOf([&] { panel->clearMaskButton()->performClick(); }), (Calls{"clearMask"}));
    EXPECT_EQ(reseted.count, 2);
    // Inverting and clearing both reset the apply buttons, yet this notification has been posted
    // just once by the end.
    EXPECT_EQ(resetErase.count, 1);
}

TEST_F(DrawingToolbarControllerTest, KeysWorkByKeyPositionAndFollowTheTab)
{
    makePanel();
    // "/" on a layout that types another character there still toggles the mask.
    EXPECT_EQ(callsOf([&] { key(kSlashKey, "-"); }), (Calls{"showMask YES"}));
    EXPECT_TRUE(on(panel->showMaskButton()));
    EXPECT_EQ(callsOf([&] { key(kSlashKey, "/"); }), (Calls{"showMask NO"}));

    // One step is a thirtieth of the range 10 to 400.
    EXPECT_EQ(callsOf([&] { key(kRightBracketKey, "]"); }), (Calls{"size 73"}));
    // 390 / 30 = 13, so the right bracket goes from 60 to 73 and the left one back to 60.
    EXPECT_EQ(callsOf([&] { key(kLeftBracketKey, "["); }), (Calls{"size 60"}));
    // From 10 a step down would give -3. The value stays at 10, and the delegate is still told, so
    // a key press at the limit is not silent.
    panel->brushSizeSlider()->setDoubleValue(10);
    EXPECT_EQ(callsOf([&] { key(kLeftBracketKey, "["); }), (Calls{"size 10"})) << "clamped at the minimum";

    // "x" from the lasso goes to the brush, then to the eraser, then back.
    panel->lassoButton()->performClick();
    // The key leads to the brush from any tool other than the brush, and from the brush to the
    // mask eraser, so the lasso is not returned to.
    key(kXKey, "x");
    EXPECT_TRUE(on(panel->drawMaskButton()));
    key(kXKey, "x");
    EXPECT_TRUE(on(panel->eraseMaskButton()));
    EXPECT_EQ(delegate.calls.back(), "lasso NO");
    key(kXKey, "x");
    EXPECT_TRUE(on(panel->drawMaskButton()));

    // The adjust tab has no brush: the size keys still report its size of 10, "x" does nothing.
    panel->selectAdjustMode(nullptr);
    // The 10 is the value left by the clamping check above. The key reports it without adding a
    // step, since currentSizeSlider is null on this tab.
    EXPECT_EQ(callsOf([&] { key(kRightBracketKey, "]"); }), (Calls{"size 10"}));
    EXPECT_TRUE(callsOf([&] { key(kXKey, "x"); }).empty());
    EXPECT_TRUE(callsOf([&] { panel->keyDownWithCharacter(QStringLiteral("q")); }).empty());
}

// Pressing the minus and plus beside the brush size, as the window system delivers the press:
// to the button under the pointer, which hands it on to the slider.
TEST_F(DrawingToolbarControllerTest, SizeButtonsStepTheBrushSize)
{
    makePanel();
    // The events need global positions, so the view is put into a window. It is a local and goes
    // at the end of the test, before TearDown destroys the panel.
    Window window(Rect(0, 0, 400, 800));
    window.contentView()->addSubview(panel->view());
    // Sends a press and a release at the centre of the button. The release names the left button
    // as the cause but lists no button as held, as Qt does for a real one. sendEvent returns after
    // delivery, so callsOf catches what follows.
    const auto press = [](View* button) {
        const QPointF centre(button->width() / 2.0, button->height() / 2.0);
        QMouseEvent down(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, centre, button->mapToGlobal(centre), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &up);
    };
    // The slider reports on the press and again on the release.
    EXPECT_EQ(callsOf([&] { press(panel->brushSizeSlider()->increaseButton()); }), (Calls{"size 73", "size 73"}));
    // Two reports but one step of 13: the release repeats the value and does not add to it.
    EXPECT_EQ(panel->brushSizeSlider()->doubleValue(), 73);
    EXPECT_EQ(callsOf([&] { press(panel->brushSizeSlider()->decreaseButton()); }), (Calls{"size 60", "size 60"}));
}

TEST_F(DrawingToolbarControllerTest, CanvasBrushSizeIsShownOnlyWithinTheSliderRange)
{
    makePanel();
    // The cases run on one panel, so a refused size leaves the value of the case before: 5 is
    // below 10 and the slider keeps 60, and 401 is above 400 and it keeps 400. Both ends of the
    // range are accepted.
    const struct
    {
        double size;
        Calls calls;
        double shown;
    } cases[] = {{5, {}, 60}, {10, {"size 10"}, 10}, {400, {"size 400"}, 400}, {401, {}, 400}};
    for (const auto& c : cases) {
        EXPECT_EQ(callsOf([&] { panel->setBrushSize(c.size); }), c.calls) << c.size;
        EXPECT_EQ(panel->brushSizeSlider()->doubleValue(), c.shown) << c.size;
    }
    // 100 lies within the range, so the tab is the reason that it is ignored here.
    panel->selectAdjustMode(nullptr);
    EXPECT_TRUE(callsOf([&] { panel->setBrushSize(100); }).empty());
}

// ---- Tabs -----------------------------------------------------------------------------------

TEST_F(DrawingToolbarControllerTest, TabSwitchIsOneUndoStepAndTurnsShowMaskOff)
{
    makePanel();
    EXPECT_TRUE(callsOf([&] { panel->selectDrawingMode(nullptr); }).empty());
    EXPECT_FALSE(undo.canUndo()) << "selecting the current tab registers nothing";

    // Show mask is on when the tab changes, so the switch has something to turn off; it leads the
    // expected calls with showMask NO.
    panel->showMaskButton()->performClick();
    step([&] {
        // Mode 3 goes with the adjust tab, mode 0 with the drawing tab. The three calls that turn
        // the hand, eraser and lasso off come twice, and the exact list pins that down.
        EXPECT_EQ(callsOf([&] { panel->selectAdjustMode(nullptr); }),
                  (Calls{"showMask NO", "setTool 5", "setMode 3", "moveImage NO", "eraseMask NO", "lasso NO",
                         "moveImage NO", "eraseMask NO", "lasso NO"}));
    });
    EXPECT_EQ(panel->selectedTabIndex(), 1u);
    EXPECT_FALSE(on(panel->showMaskButton()));
    // Lookups of controls that belong to the drawing tab give null while another tab is shown, so
    // callers must check before using them.
    EXPECT_EQ(panel->drawMaskButton(), nullptr);
    EXPECT_EQ(panel->currentSizeSlider(), nullptr);

    const Calls back = callsOf([&] { undo.undo(); });
    EXPECT_EQ(panel->selectedTabIndex(), 0u);
    EXPECT_EQ(panel->currentSizeSlider(), panel->brushSizeSlider());
    EXPECT_TRUE(on(panel->drawMaskButton()));
    // An ASSERT, because the lines below index into the list. Besides the first two calls just the
    // presence of the quality call is fixed, so the order of the others may change.
    ASSERT_GE(back.size(), 3u);
    EXPECT_EQ(back[0], "setTool 5");
    EXPECT_EQ(back[1], "setMode 0");
    EXPECT_NE(std::find(back.begin(), back.end(), "quality 0.5"), back.end()) << "the precision is told again";
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(panel->selectedTabIndex(), 1u);
}

// Switching back to the drawing tab always starts with the brush, whatever was chosen before.
TEST_F(DrawingToolbarControllerTest, DrawingModeStartsWithTheBrush)
{
    makePanel();
    // Picks something other than the brush first; without it the brush would be on anyway and the
    // test would prove nothing.
    panel->lassoButton()->performClick();
    panel->selectRetouchMode(nullptr);
    // The second call carries the mode. Using at() makes a list that is too short fail the test by
    // an exception.
    EXPECT_EQ(callsOf([&] { panel->selectDrawingMode(nullptr); }).at(1), "setMode 0");
    EXPECT_TRUE(on(panel->drawMaskButton()));
    EXPECT_FALSE(on(panel->lassoButton()));
    EXPECT_EQ(panel->eraseCloneTabIndex(), 0);
}

// ---- Erase methods --------------------------------------------------------------------------

TEST_F(DrawingToolbarControllerTest, MethodNameCombinesMethodAndPrecision)
{
    makePanel();
    // The name is the method's word followed by the precision tag: method 2 with tag 2 gives
    // "twister2". The last row keeps the tag of the row before, so there just the method part
    // changes.
    const struct
    {
        int method;
        int tag;
        const char* name;
    } cases[] = {{0, 0, "wormhole0"}, {1, 1, "shapeshift1"}, {2, 2, "twister2"}, {0, 2, "wormhole2"}};
    for (const auto& c : cases) {
        panel->eraseMethodButton(c.method)->performClick();
        panel->precisionButton(c.tag)->performClick();
        EXPECT_EQ(panel->selectedMethodName(), QString::fromLatin1(c.name));
    }
    panel->setSelectedButton(nullptr);
    EXPECT_EQ(panel->selectedMethodName(), QString()) << "no method button on";
}

TEST_F(DrawingToolbarControllerTest, MethodChosenWithoutResultsIsCommittedAtOnceAsOneUndoStep)
{
    makePanel();
    PostCounter stackChanged(UndoManagerStackChanged);
    PostCounter reseted(retouchApplyButtonsReseted);
    // Erase is not pushed, so there is no result to wait for: the click commits without any
    // delegate call. The single undo entry is seen through stackChanged.
    step([&] { EXPECT_TRUE(callsOf([&] { panel->eraseMethodButton(2)->performClick(); }).empty()); });
    EXPECT_EQ(panel->selectedButton(), panel->eraseMethodButton(2));
    EXPECT_EQ(panel->selectedMethodName(), QStringLiteral("twister1"));
    EXPECT_EQ(stackChanged.count, 1);
    EXPECT_EQ(reseted.count, 1);

    // The committed method again: no erase, no undo step, the candidate is set again.
    step([&] { EXPECT_TRUE(callsOf([&] { panel->eraseMethodButton(2)->performClick(); }).empty()); });
    // The two counters part here: the apply buttons are reset again, while the undo stack stays as
    // it was.
    EXPECT_EQ(stackChanged.count, 1);
    EXPECT_EQ(reseted.count, 2);
    EXPECT_TRUE(on(panel->eraseMethodButton(2)));

    undo.undo();
    EXPECT_EQ(panel->selectedButton(), panel->eraseMethodButton(1));
    EXPECT_TRUE(on(panel->eraseMethodButton(1)));
    EXPECT_FALSE(on(panel->eraseMethodButton(2)));
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(panel->selectedButton(), panel->eraseMethodButton(2));
}

// While Erase is pushed a method click erases again at once; the choice is committed only when
// the canvas reports the result.
TEST_F(DrawingToolbarControllerTest, MethodChosenWhileEraseIsPushedErasesAndCommitsOnTheResult)
{
    makePanel();
    // The quality is told before the erase request, so the canvas works with the current
    // precision. The 1 is the index of the method chosen at set-up.
    EXPECT_EQ(callsOf([&] { panel->eraseButton()->sendAction(); }), (Calls{"quality 0.5", "erase 1"}));
    EXPECT_TRUE(panel->eraseButton()->pushed());
    EXPECT_TRUE(callsOf([&] { panel->eraseButton()->sendAction(); }).empty()) << "pushed Erase does nothing";

    step([&] {
        EXPECT_EQ(callsOf([&] { panel->eraseMethodButton(0)->performClick(); }), (Calls{"quality 0.5", "erase 0"}));
    });
    // Two buttons are tracked: selectedButton is the committed method, still 1, and
    // tempSelectedButton the candidate, 0. The method name already follows the candidate, so it
    // describes the run in progress.
    EXPECT_EQ(panel->selectedButton(), panel->eraseMethodButton(1));
    EXPECT_EQ(panel->tempSelectedButton(), panel->eraseMethodButton(0));
    EXPECT_EQ(panel->selectedMethodName(), QStringLiteral("wormhole1"));
    EXPECT_FALSE(undo.canUndo());

    // Called without an argument it commits the candidate, which is the step taken when a result
    // arrives. The undo entry appears now and not at the click.
    step([&] { panel->setSelectedButton(); });
    EXPECT_EQ(panel->selectedButton(), panel->eraseMethodButton(0));
    EXPECT_TRUE(undo.canUndo());

    // A cancelled run shows the committed method again.
    panel->eraseMethodButton(2)->performClick();
    // Button 2 was clicked but not committed. The post puts the buttons back to the committed
    // method, which is 0 since the step above.
    NotificationCenter::defaultCenter().post(kValidateMethodButtons);
    EXPECT_TRUE(on(panel->eraseMethodButton(0)));
    EXPECT_FALSE(on(panel->eraseMethodButton(2)));
}

TEST_F(DrawingToolbarControllerTest, NoMaskWhileResultsAreOnOfferLeavesNoCandidate)
{
    makePanel();
    panel->eraseButton()->sendAction();
    // Set after Erase has been pushed, so the click below happens with results on offer but an
    // empty mask. Button 2 must then not be kept as a candidate that a later result could commit.
    delegate.maskClear = true;
    panel->eraseMethodButton(2)->performClick();
    EXPECT_EQ(panel->tempSelectedButton(), nullptr);
}

TEST_F(DrawingToolbarControllerTest, EraseWithNoMethodOnReportsTheQualityOnly)
{
    makePanel();
    panel->setSelectedButton(nullptr);
    // With no method on there is no index to send, so the erase request is left out. The button
    // still goes down, as the next check shows.
    EXPECT_EQ(callsOf([&] { panel->eraseButton()->sendAction(); }), (Calls{"quality 0.5"}));
    EXPECT_TRUE(panel->eraseButton()->pushed());
}

TEST_F(DrawingToolbarControllerTest, UnselectNotificationLatchesOrReleasesErase)
{
    makePanel();
    // Just a true object and a null one release the button; false, 0 and even a text latch it.
    // Both releasing rows follow a latching one, so the release is seen as a real change.
    const struct
    {
        Value object;
        bool pushed;
    } cases[] = {{Value(false), true}, {Value(true), false}, {Value(false), true}, {Value(), false},
                 {Value(0), true},     {Value(QStringLiteral("x")), true}};
    for (const auto& c : cases) {
        NotificationCenter::defaultCenter().post(kUnselectMethodButtons, c.object);
        EXPECT_EQ(panel->eraseButton()->pushed(), c.pushed) << testing::PrintToString(c.object);
    }
}

// ---- Precision ------------------------------------------------------------------------------

TEST_F(DrawingToolbarControllerTest, PrecisionWithoutResultsIsStoredAtOnceAsOneUndoStep)
{
    makePanel();
    PostCounter stackChanged(UndoManagerStackChanged);
    // The tags 0, 1 and 2 stand for the qualities 0, 0.5 and 1. With Erase up the new one goes to
    // the delegate and into the defaults at once.
    step([&] { EXPECT_EQ(callsOf([&] { panel->precisionButton(2)->performClick(); }), (Calls{"quality 1"})); });
    EXPECT_EQ(storedTag(), 2);
    EXPECT_EQ(stackChanged.count, 1);

    step([&] { EXPECT_TRUE(callsOf([&] { panel->precisionButton(2)->performClick(); }).empty()); });
    EXPECT_EQ(stackChanged.count, 1) << "the selected precision again registers nothing";

    // Undo does more than turn the button back: it tells the delegate the old quality and stores
    // the old tag again.
    EXPECT_EQ(callsOf([&] { undo.undo(); }), (Calls{"quality 0.5"}));
    EXPECT_EQ(storedTag(), 1);
    EXPECT_TRUE(on(panel->precisionButton(1)));
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(storedTag(), 2);
    EXPECT_EQ(panel->currentQualityValue(), 1.0);
}

TEST_F(DrawingToolbarControllerTest, PrecisionWhileEraseIsPushedErasesAndIsStoredOnTheResult)
{
    makePanel();
    panel->eraseButton()->sendAction();
    step([&] { EXPECT_EQ(callsOf([&] { panel->precisionButton(0)->performClick(); }), (Calls{"quality 0", "erase 1"})); });
    // The precision is in use but still pending: the name below already ends in 0, while the
    // defaults keep 1 and no undo entry exists.
    EXPECT_EQ(storedTag(), 1);
    EXPECT_EQ(panel->selectedMethodName(), QStringLiteral("shapeshift0"));
    EXPECT_FALSE(undo.canUndo());

    // Takes the pending precision over, as happens when a result arrives: tag 0 is stored and the
    // undo entry is made.
    step([&] { panel->setEraseQuality(); });
    EXPECT_EQ(storedTag(), 0);
    EXPECT_EQ(panel->previousSelectedSegment(), 0);
    // Undo goes back through the precision click: with Erase pushed it erases again.
    EXPECT_EQ(callsOf([&] { undo.undo(); }), (Calls{"quality 0.5", "erase 1"}));
}

// ---- Other operations -----------------------------------------------------------------------

TEST_F(DrawingToolbarControllerTest, ImageCountAddImageAndHelp)
{
    makePanel();
    panel->setCountOfImagesForErase(3);
    EXPECT_FALSE(panel->imagesCountTextView()->isHidden());
    EXPECT_EQ(panel->imagesCountTextView()->string(), "3");
    // Zero hides the counter and also empties its text, so the old 3 cannot show up again with it.
    panel->setCountOfImagesForErase(0);
    EXPECT_TRUE(panel->imagesCountTextView()->isHidden());
    EXPECT_EQ(panel->imagesCountTextView()->string(), "");

    EXPECT_EQ(callsOf([&] { panel->addImageButton()->performClick(); }), (Calls{"addImage"}));
    // Recorded in helpShown and not in calls, hence the separate check.
    panel->helpButton()->performClick();
    EXPECT_EQ(delegate.helpShown.size(), 1u);
    panel->selectAdjustMode(nullptr);
    EXPECT_FALSE(panel->helpButton()->isHiddenOrHasHiddenAncestor()) << "help serves every tab";
}

TEST_F(DrawingToolbarControllerTest, DisableCoversThePanelAndCloneOffKeepsTheErasePartLive)
{
    makePanel();
    // Disabling puts a cover view on the background view; enabling has to take it off again, and
    // must leave none on the inner disabling view either.
    panel->disable();
    EXPECT_NE(panel->backgroundView()->coverView(), nullptr);
    panel->enable();
    EXPECT_EQ(panel->backgroundView()->coverView(), nullptr);
    EXPECT_EQ(panel->disablingView()->coverView(), nullptr);
}

// The panel owns its view: destroying the panel takes the view out of the owner's window, and
// the undo steps that would call the panel go with it.
TEST_F(DrawingToolbarControllerTest, DestroyingThePanelRemovesItsViewAndUndoSteps)
{
    makePanel();
    // Stands for the owner's window content and outlives the panel, so its list of subviews can
    // still be read after the reset.
    View content(Rect(0, 0, 800, 600));
    content.addSubview(panel->view());
    step([&] { panel->lassoButton()->performClick(); });
    // Makes sure that there is an undo entry to lose; otherwise the last check would pass without
    // proving anything.
    ASSERT_TRUE(undo.canUndo());
    panel.reset();
    EXPECT_TRUE(content.subviews().empty());
    EXPECT_FALSE(undo.canUndo());
}

// Texts are looked up as keys: in German the buttons show German words.
TEST_F(DrawingToolbarControllerTest, TextsAreLocalised)
{
    // Replaces the English bundle from SetUp, and has to come before makePanel so that the
    // controls are built with German texts. TearDown clears it again.
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"de"});
    makePanel();
    EXPECT_EQ(panel->eraseButton()->title(), "Entfernen");
    EXPECT_EQ(panel->precisionButton(1)->attributedTitle().qString(), QStringLiteral("Hoch"));
    EXPECT_TRUE(panel->eraseMethodButton(0)->toolTip().startsWith(QStringLiteral("Wormhole: füllt")));
}

} // namespace
