// The tool panel's adjust and retouch values, the clone tool and the brush values: what each
// slider sends, the undo steps, the resets, the retouch Apply and its defaults.
#include "editor/DrawingToolbarController.h"

#include "canvas/CIMicroPaintView.h"
#include "kit/TKSlider.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelFormat.h"
#include "platform/services/TKAbstractButton.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

std::string number(double value)
{
    return QString::number(value, 'g', 10).toStdString();
}

// Records every value the panel sends and the calls around them, one line each, in order.
struct ValueDelegate : DrawingToolbarControllerDelegate
{
    PaintCanvasModel* document = nullptr;
    Calls calls;
    bool maskCleared = true;
    int applied = 0;
    int maskClears = 0;

    void record(const char* name, double value) { calls.push_back(std::string(name) + " " + number(value)); }
#define KELVANE_RECORD(method, name) \
    void method(DrawingToolbarController*, double value) override { record(name, value); }
    KELVANE_RECORD(drawingToolbarControllerBrushSizeDidChange, "size")
    KELVANE_RECORD(drawingToolbarControllerSoftnessDidChange, "softness")
    KELVANE_RECORD(drawingToolbarControllerOpacityDidChange, "opacity")
#undef KELVANE_RECORD
    // Each adjustment as its named call reports it ("exposure", "shadow", "brightnessBackground"),
    // then on to the document, as the window controller sends it.
    void drawingToolbarControllerAdjustmentDidChange(DrawingToolbarController*, AdjustmentId id, double value,
                                                     AdjustmentUndo undo) override
    {
        record(adjustmentName(id).c_str(), value);
        if (document)
            document->setAdjustment(id, value, undo);
    }
    static std::string adjustmentName(AdjustmentId id)
    {
#define KELVANE_NAME(Id, value, Value) #Id,
        static const char* const names[] = {KELVANE_ADJUSTMENTS(KELVANE_NAME)};
#undef KELVANE_NAME
        std::string name = names[std::size_t(id)];
        name[0] = char(std::tolower(name[0]));
        return name;
    }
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
        calls.push_back(std::string("eraseMask ") + (value ? "YES" : "NO"));
    }
    void drawingToolbarControllerMoveImage(DrawingToolbarController*, bool value) override
    {
        calls.push_back(std::string("moveImage ") + (value ? "YES" : "NO"));
    }
    void drawingToolbarControllerLassoStateChange(DrawingToolbarController*, bool value) override
    {
        calls.push_back(std::string("lasso ") + (value ? "YES" : "NO"));
    }
    void drawingToolbarControllerPoligonalLassoStateChange(DrawingToolbarController*, bool value) override
    {
        calls.push_back(std::string("poligonalLasso ") + (value ? "YES" : "NO"));
    }
    bool isMaskCleared() override { return maskCleared; }
    void clearMaskForDrawingToolbarController(DrawingToolbarController*) override
    {
        ++maskClears;
    }
    void applyRetouchClickDrawingToolbarController(DrawingToolbarController*) override
    {
        ++applied;
        calls.push_back("applyRetouch");
    }
};

class DrawingToolbarValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Animator::setInstant(true);
        UserDefaults::useTemporaryStoreForTesting();
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
        auto service = std::make_unique<ImmediatePanelService>();
        panels = service.get();
        previousPanels = PanelService::setShared(std::move(service));
        // The document the panel's values live in, as the canvas's.
        document = std::make_unique<PaintCanvasModel>(
            [](const ci::Image&, int, const ColorSpace&) { return std::shared_ptr<AppImage>(); },
            [] { return 2'000'000.0; });
        document->applyNewImage(
            AppImage::withBitmap(Bitmap::make(8, 8, PixelFormat::argb8(), std::vector<std::uint8_t>(8 * 8 * 4, 255))));
        document->setUndoManager(&undo);
        delegate.document = document.get();
        panel = std::make_unique<DrawingToolbarController>();
        panel->setDelegate(&delegate);
        panel->setUndoManager(&undo);
        panel->setDocument(document.get());
        panel->view();
        delegate.calls.clear();
    }
    void TearDown() override
    {
        panel.reset();
        undo.removeAllActions();
        document.reset();
        PanelService::setShared(std::move(previousPanels));
        Bundle::setMainBundleForTesting(QString());
        Animator::setInstant(false);
    }

    template <class Action>
    Calls callsOf(Action action)
    {
        delegate.calls.clear();
        action();
        return delegate.calls;
    }

    // The calls of `action` that report `name`.
    template <class Action>
    Calls reportsOf(const std::string& name, Action action)
    {
        Calls all = callsOf(action), some;
        for (const std::string& call : all)
            if (call.rfind(name + " ", 0) == 0)
                some.push_back(call);
        return some;
    }

    // One user step as the undo manager sees it: the registrations of one event-loop turn.
    template <class Action>
    void step(Action action)
    {
        action();
        Dispatch::runEndOfTurnHooks();
    }

    // The slider at position p, as its own action reads it.
    void slide(AdjustmentId id, double position)
    {
        TKSlider* slider = panel->adjustmentSlider(id);
        slider->setDoubleValue(position);
        panel->adjustmentSliderValueChanged(id, slider);
    }

    static bool on(const Control* control) { return control && control->state() == OnState; }

    UndoManager undo;
    std::unique_ptr<PaintCanvasModel> document;
    ValueDelegate delegate;
    ImmediatePanelService* panels = nullptr;
    std::unique_ptr<PanelService> previousPanels;
    std::unique_ptr<DrawingToolbarController> panel;
};

// ---- Mappings -------------------------------------------------------------------------------

TEST_F(DrawingToolbarValuesTest, ContrastAndTemperatureSlidersSendTheirMappedValues)
{
    const struct
    {
        AdjustmentId id;
        const char* name;
        double position;
        double sent;
    } cases[] = {
        {AdjustmentId::Contrast, "contrast", 3.5, 0.875},
        {AdjustmentId::Contrast, "contrast", 4.0, 1.0},
        {AdjustmentId::Contrast, "contrast", 4.5, 1.5},
        {AdjustmentId::ContrastBackground, "contrastBackground", 3.5, 0.875},
        {AdjustmentId::ContrastBackground, "contrastBackground", 4.5, 1.5},
        {AdjustmentId::Temperature, "temperature", 0.6, 4700},
        {AdjustmentId::Temperature, "temperature", 0.99, 6455},
        {AdjustmentId::Temperature, "temperature", 1.0, 6500},
        {AdjustmentId::Temperature, "temperature", 1.4, 11900},
        {AdjustmentId::TemperatureBackground, "temperatureBackground", 0.6, 4700},
        {AdjustmentId::TemperatureBackground, "temperatureBackground", 1.4, 11900},
        {AdjustmentId::Exposure, "exposure", 0.5, 0.5},
        // A centred slider reads a value outside its range as the nearer end.
        {AdjustmentId::Tint, "tint", 1.7, 1.2},
    };
    for (const auto& c : cases) {
        const Calls sent = reportsOf(c.name, [&] { slide(c.id, c.position); });
        ASSERT_EQ(sent.size(), 1u) << c.name << " " << c.position;
        EXPECT_NEAR(std::stod(sent[0].substr(std::string(c.name).size() + 1)), c.sent, 1e-9)
            << c.name << " " << c.position;
    }

    // The setter shows a contrast back on the slider's own scale.
    panel->setContrast(1.2);
    EXPECT_DOUBLE_EQ(panel->adjustmentSlider(AdjustmentId::Contrast)->doubleValue(), 4.2);
    panel->setContrast(0.9);
    EXPECT_DOUBLE_EQ(panel->adjustmentSlider(AdjustmentId::Contrast)->doubleValue(), 3.6);
    // The temperature field keeps the slider's scale; only the delegate hears kelvin.
    panel->setTemperature(0.8);
    EXPECT_DOUBLE_EQ(panel->adjustmentValue(AdjustmentId::Temperature), 0.8);
    EXPECT_DOUBLE_EQ(panel->adjustmentSlider(AdjustmentId::Temperature)->doubleValue(), 0.8);
}

// ---- Undo -----------------------------------------------------------------------------------

// A press, a drag and a release on the exposure knob, as the window delivers them: one undo
// step, which brings slider, value and delegate back together; redo goes forward again.
TEST_F(DrawingToolbarValuesTest, APressDragReleaseIsOneUndoStep)
{
    Window window(Rect(0, 0, 400, 1000));
    window.contentView()->addSubview(panel->view());
    panel->selectAdjustMode(nullptr);
    Dispatch::runEndOfTurnHooks();
    TKSlider* slider = panel->adjustmentSlider(AdjustmentId::Exposure);
    const Rect knob = slider->knob()->frame();
    const Point start = slider->convertPointToView(
        {knob.origin.x + knob.size.width / 2, knob.origin.y + knob.size.height / 2}, nullptr);
    const auto at = [&](double dx) { return Point{start.x + dx, start.y}; };

    step([&] {
        slider->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, at(0), 0, 1, &window));
        for (double dx = 5; dx <= 30; dx += 5)
            slider->mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, at(dx), 0, 1, &window));
        slider->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, at(30), 0, 1, &window));
    });
    const double dragged = panel->adjustmentValue(AdjustmentId::Exposure);
    ASSERT_GT(dragged, 0.1);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), dragged);

    // The document keeps the value and its undo step; the slider follows it there and back.
    undo.undo();
    EXPECT_EQ(document->adjustment(AdjustmentId::Exposure), 0);
    EXPECT_EQ(panel->adjustmentValue(AdjustmentId::Exposure), 0);
    EXPECT_EQ(slider->doubleValue(), 0);
    EXPECT_EQ(panel->selectedTabIndex(), 1u) << "the drag alone was undone, not the tab";
    undo.redo();
    EXPECT_DOUBLE_EQ(document->adjustment(AdjustmentId::Exposure), dragged);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), dragged);
    panel->view()->removeFromSuperview();
}

// Leaving the adjust tab puts its values back to neutral inside the switch's undo group: one
// undo brings back both the tab and the values, and the delegate hears them again.
TEST_F(DrawingToolbarValuesTest, LeavingTheAdjustTabResetsItsValuesInsideTheSwitchsUndoStep)
{
    step([&] { panel->selectAdjustMode(nullptr); });
    step([&] { panel->setExposure(0.4); });
    step([&] { panel->setTint(1.1); });
    EXPECT_TRUE(panel->resetButton()->isEnabled());

    const Calls left = callsOf([&] { step([&] { panel->selectDrawingMode(nullptr); }); });
    EXPECT_EQ(panel->adjustmentValue(AdjustmentId::Exposure), 0);
    EXPECT_EQ(panel->adjustmentValue(AdjustmentId::Tint), 1);
    EXPECT_NE(std::find(left.begin(), left.end(), "exposure 0"), left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), "tint 1"), left.end());
    EXPECT_FALSE(panel->resetButton()->isEnabled());

    const Calls back = callsOf([&] { undo.undo(); });
    EXPECT_EQ(panel->selectedTabIndex(), 1u);
    EXPECT_DOUBLE_EQ(panel->adjustmentValue(AdjustmentId::Exposure), 0.4);
    EXPECT_DOUBLE_EQ(panel->adjustmentValue(AdjustmentId::Tint), 1.1);
    EXPECT_DOUBLE_EQ(panel->adjustmentSlider(AdjustmentId::Exposure)->doubleValue(), 0.4);
    EXPECT_NE(std::find(back.begin(), back.end(), "setMode 3"), back.end());
    // A replayed switch prompts nothing and resets nothing.
    undo.redo();
    EXPECT_EQ(panel->selectedTabIndex(), 0u);
    EXPECT_TRUE(panels->alerts.empty());
}

TEST_F(DrawingToolbarValuesTest, AdjustResetIsOneUndoStepInTheGivenOrder)
{
    panel->selectAdjustMode(nullptr);
    step([&] {
        panel->setExposure(0.3);
        panel->setContrast(1.25);
        panel->setShadow(0.5);
    });
    Calls sent = callsOf([&] { step([&] { panel->resetButton()->sendAction(); }); });
    std::erase_if(sent, [](const std::string& call) { return call.rfind("set", 0) == 0; });
    EXPECT_EQ(sent, (Calls{"exposure 0", "brightness 0", "saturation 1", "contrast 1", "hue 0", "blur 0",
                           "temperature 6500", "highlight 0", "clarity 0", "sharpen 0", "noise 0", "shadow 0",
                           "tint 1"}));
    EXPECT_FALSE(panel->resetButton()->isEnabled());
    undo.undo();
    EXPECT_DOUBLE_EQ(panel->adjustmentValue(AdjustmentId::Exposure), 0.3);
    EXPECT_DOUBLE_EQ(panel->adjustmentValue(AdjustmentId::Contrast), 1.25);
    EXPECT_DOUBLE_EQ(panel->adjustmentValue(AdjustmentId::Shadow), 0.5);
}

// ---- Retouch --------------------------------------------------------------------------------

// Apply and Reset of the retouch tab are on exactly while a mask exists and a value differs
// from the defaults; entering the tab with a mask is no pending change; Apply commits through the
// delegate and puts the defaults back.
TEST_F(DrawingToolbarValuesTest, RetouchApplyIsOnExactlyWhileAMaskAndAChangedValueMeet)
{
    const RetouchDefaults& defaults = RetouchDefaults::shared();
    EXPECT_DOUBLE_EQ(defaults.value(AdjustmentId::ExposureBackground), 0.25);
    delegate.maskCleared = false;
    const Calls entered = callsOf([&] { step([&] { panel->selectRetouchMode(nullptr); }); });
    EXPECT_NE(std::find(entered.begin(), entered.end(), "exposureBackground 0.25"), entered.end());
    EXPECT_FALSE(panel->applyRetouchButton()->isEnabled()) << "the entry value is the default: nothing pending";

    delegate.maskCleared = true;
    panel->setSaturationBackground(1.5);
    EXPECT_FALSE(panel->applyRetouchButton()->isEnabled()) << "no mask";
    delegate.maskCleared = false;
    NotificationCenter::defaultCenter().post(StartDrawingRetouch);
    EXPECT_TRUE(panel->applyRetouchButton()->isEnabled());
    EXPECT_TRUE(panel->resetRetouchButton()->isEnabled());
    panel->setSaturationBackground(1.0);
    EXPECT_FALSE(panel->applyRetouchButton()->isEnabled()) << "back at the default";

    panel->setHueBackground(0.5);
    panel->validateRetouchApplyButtons();
    ASSERT_TRUE(panel->applyRetouchButton()->isEnabled());
    const Calls applied = callsOf([&] { panel->applyRetouchButton()->sendAction(); });
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.front(), "applyRetouch") << "the commit comes before the reset";
    EXPECT_NE(std::find(applied.begin(), applied.end(), "hueBackground 0"), applied.end());
    EXPECT_FALSE(panel->applyRetouchButton()->isEnabled());
    EXPECT_FALSE(panel->resetRetouchButton()->isEnabled());
    for (AdjustmentId id : RetouchDefaults::resetOrder())
        EXPECT_EQ(panel->adjustmentValue(id), defaults.value(id)) << int(id);
}

// Leaving the retouch tab with changes pending asks first: Yes applies them, No drops them.
TEST_F(DrawingToolbarValuesTest, LeavingRetouchWithPendingChangesAsksWhetherToApply)
{
    delegate.maskCleared = false;
    for (const bool apply : {true, false}) {
        step([&] { panel->selectRetouchMode(nullptr); });
        panel->setBlueBackground(1.5);
        ASSERT_TRUE(panel->applyRetouchButton()->isEnabled());
        panels->alertAnswers.push_back({apply ? AlertFirstButtonReturn : AlertSecondButtonReturn, false});
        delegate.applied = 0;
        delegate.maskClears = 0;
        step([&] { panel->selectDrawingMode(nullptr); });
        ASSERT_FALSE(panels->alerts.empty());
        EXPECT_EQ(panels->alerts.back().messageText, "Apply Retouch Changes?");
        EXPECT_EQ(delegate.applied, apply ? 1 : 0);
        EXPECT_EQ(delegate.maskClears, apply ? 0 : 1) << "No drops the retouch's mask, so nothing of it is baked in";
        EXPECT_EQ(panel->adjustmentValue(AdjustmentId::BlueBackground), 1) << "dropped or applied, the value resets";
    }
    EXPECT_EQ(panels->alerts.size(), 2u);
}

// The defaults resource is read once and checked: a missing or damaged resource, a missing key,
// a value that is no number or lies outside its slider are each reported, and the built-in value
// stands in for it.
TEST_F(DrawingToolbarValuesTest, RetouchDefaultsAreCheckedAndBuiltInValuesStandInForFaults)
{
    QTemporaryDir folder;
    const auto write = [&](const char* name, const QByteArray& body) {
        const QString file = folder.filePath(QString::fromLatin1(name));
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(body);
        return file;
    };
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
    const QString damaged = write("damaged.plist", "<plist><dict><key>_hueBackground");
    const QString mixed = write("mixed.plist", head +
                                                   "<key>_hueBackground</key><real>0.5</real>"
                                                   "<key>_redBackground</key><string>1.5</string>"
                                                   "<key>_greenBackground</key><real>9</real>"
                                                   "<key>_shadowBackground</key><real>0.1</real>"
                                                   "</dict></plist>");
    const RetouchDefaults builtIn = RetouchDefaults::builtIn();

    for (const QString& path : {QString(), folder.filePath("absent.plist"), damaged}) {
        QStringList problems;
        const RetouchDefaults read = RetouchDefaults::fromFile(path, &problems);
        EXPECT_EQ(problems.size(), 1) << path.toStdString();
        for (AdjustmentId id : RetouchDefaults::resetOrder())
            EXPECT_EQ(read.value(id), builtIn.value(id));
    }

    QStringList problems;
    const RetouchDefaults read = RetouchDefaults::fromFile(mixed, &problems);
    EXPECT_DOUBLE_EQ(read.value(AdjustmentId::HueBackground), 0.5) << "a good value is taken";
    EXPECT_EQ(read.value(AdjustmentId::RedBackground), 1) << "not a number";
    EXPECT_EQ(read.value(AdjustmentId::GreenBackground), 1) << "outside 0 to 2";
    EXPECT_EQ(read.value(AdjustmentId::ExposureBackground), 0.25) << "missing";
    const QString all = problems.join('\n');
    for (const char* expected : {"\"_redBackground\" is not a number", "\"_greenBackground\" is 9",
                                 "no value for \"_shadowBackgroud\"", "1 unknown keys"})
        EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << " in " << all.toStdString();

    // The resource shipped with the program is complete and clean.
    QStringList shipped;
    RetouchDefaults::fromFile(Bundle::mainBundle().pathForResource("DrawingToolbarRetouchDefaultValues", "plist"),
                              &shipped);
    EXPECT_TRUE(shipped.isEmpty()) << shipped.join("; ").toStdString();
}

// ---- Tools and brushes ----------------------------------------------------------------------

// The delegate hears the brush and lasso state in a fixed order; the first matching row decides.
TEST_F(DrawingToolbarValuesTest, BrushAndLassoStateIsToldInTheOrderOfItsRow)
{
    const Calls normal{"moveImage NO", "eraseMask NO", "lasso NO"};
    const struct
    {
        const char* row;
        std::function<void()> choose;
        Calls told;
    } rows[] = {
        {"hand", [&] { panel->setMoveImage(true); }, {"eraseMask NO", "lasso NO", "moveImage YES"}},
        {"eraser", [&] { panel->eraseMaskButton()->performClick(); }, {"moveImage NO", "eraseMask YES", "lasso NO"}},
        {"brush", [&] { panel->drawMaskButton()->performClick(); }, normal},
        {"free lasso",
         [&] {
             panel->lassoButton()->performClick();
             panel->freeLassoButton()->performClick();
         },
         {"moveImage NO", "eraseMask NO", "lasso YES"}},
        {"polygonal lasso", [&] { panel->poligonalLassoButton()->performClick(); },
         {"moveImage NO", "eraseMask NO", "poligonalLasso YES"}},
        {"other (clone)", [&] { panel->cloneButton()->performClick(); }, normal},
    };
    for (const auto& row : rows) {
        panel->setMoveImage(false);
        const Calls all = callsOf(row.choose);
        ASSERT_GE(all.size(), 3u) << row.row;
        EXPECT_EQ(Calls(all.end() - 3, all.end()), row.told) << row.row;
    }
}

// The clone tool takes its own brush and mode; entering the paint tool again tells the canvas
// the clone choice again without an undo step.
TEST_F(DrawingToolbarValuesTest, TheCloneToolHasItsOwnBrushAndIsToldAgainOnEachEntry)
{
    EXPECT_TRUE(callsOf([&] { panel->activateCloneIfNeaded(); }).empty()) << "clone off: nothing";
    panel->brushSizeCloneSlider()->setDoubleValue(120);
    const Calls chosen = callsOf([&] { step([&] { panel->cloneButton()->performClick(); }); });
    EXPECT_EQ(Calls(chosen.begin(), chosen.begin() + 5),
              (Calls{"setTool 5", "setMode 1", "size 120", "softness 50", "opacity 1"}));
    EXPECT_EQ(panel->currentSizeSlider(), panel->brushSizeCloneSlider());
    EXPECT_EQ(panel->eraseCloneTabIndex(), 2);

    const Calls again = callsOf([&] { step([&] { panel->activateCloneIfNeaded(); }); });
    EXPECT_EQ(Calls(again.begin(), again.begin() + 2), (Calls{"setTool 5", "setMode 1"}));
    undo.undo();
    EXPECT_TRUE(on(panel->drawMaskButton())) << "the only undo step is the clone choice itself";
    EXPECT_FALSE(undo.canUndo());
}

// The canvas and the panel hand the brush size to each other until both agree: the slider must
// keep the exact double, or the two would never settle.
TEST_F(DrawingToolbarValuesTest, BrushSizesKeepTheirExactValueAndPresetsSetTheirSize)
{
    EXPECT_EQ(callsOf([&] { panel->setBrushSize(37.3125); }), (Calls{"size 37.3125"}));
    EXPECT_EQ(panel->brushSizeSlider()->doubleValue(), 37.3125);
    EXPECT_EQ(panel->currentBrushSize(), 37.3125);

    const std::vector<Button*>& presets = panel->brushPresetButtons();
    ASSERT_FALSE(presets.empty());
    for (Button* preset : presets) {
        EXPECT_EQ(callsOf([&] { preset->performClick(); }), (Calls{"size " + std::to_string(preset->tag())}));
        EXPECT_EQ(panel->brushSizeSlider()->doubleValue(), preset->tag());
    }
    EXPECT_FALSE(undo.canUndo()) << "brush values are no undo steps";

    // The retouch brush starts soft-edged at 100 and opaque.
    step([&] { panel->selectRetouchMode(nullptr); });
    EXPECT_EQ(panel->currentSoftness(), 100);
    EXPECT_EQ(panel->currentOpacity(), 1);
    EXPECT_EQ(panel->currentSizeSlider(), panel->brushSizeRetouchSlider());
}

} // namespace
