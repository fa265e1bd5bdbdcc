/*
 * Drives the whole application in this process on a small generated photo and checks that panel,
 * buttons, menu, canvas and saved file agree. An action enters through the controller, the panel,
 * a menu item or a synthetic mouse event, reaches the canvas, and is judged by the canvas's
 * getters, the controls' state or the pixels read back from a saved PNG. Work may be queued on the
 * main queue or run in the background, so the tests call settle() after an action that can start
 * some and before the checks that depend on it.
 */
#include "ShellTestSupport.h"

#include "canvas/model/AdjustmentTable.h"
#include "canvas/model/PaintAdjustments.h"
#include "editor/TKHistogramView.h"
#include "kit/NGButtonController.h"
#include "kit/TKDisablingView.h"
#include "kit/TKSlider.h"
#include "platform/appkit/MenuItem.h"
#include "platform/coreimage/Context.h"
#include "platform/services/TKAbstractButton.h"

namespace {

// Red in gradient() is 30 + 2x and green 60 + 2y, so a width above 113 or a height above 98 would
// wrap the 8-bit channels. The lasso test also needs room beyond x = 63 and y = 47 for pixels that
// count as outside.
constexpr int kWidth = 96;
constexpr int kHeight = 64;

std::shared_ptr<const Bitmap> gradient()
{
    return makeBitmap(kWidth, kHeight, [](int x, int y) {
        // At the last pixel (95, 63) red is 220 and green 186, and blue never passes 129, so no
        // channel starts at full white. Red follows the column and green the row, which makes a
        // shifted or flipped picture show up as a difference.
        return std::array<std::uint8_t, 3>{std::uint8_t(30 + x * 2), std::uint8_t(60 + y * 2),
                                           std::uint8_t(90 + (x + y) % 40)};
    });
}

// Largest difference among red, green and blue at one pixel; alpha is left out. Both bitmaps must
// be RGBA8 and contain (x, y), because the index assumes four bytes per pixel and nothing is range
// checked.
int maxChannelDifference(const Bitmap& a, const Bitmap& b, int x, int y)
{
    int most = 0;
    for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(int(a.row(y)[x * 4 + c]) - int(b.row(y)[x * 4 + c])));
    return most;
}

// Adds to the application fixture a known photo to open and a way to get the edited result back as
// pixels.
class ShellToolPanelTest : public ShellTest
{
protected:
    // Writes the gradient into the test's temporary folder and opens it from there. A failed
    // ASSERT returns from this helper alone, so the calling test still runs on to its next
    // statement.
    void openGradient()
    {
        input = path("gradient.png");
        ASSERT_TRUE(writeImage(input, "public.png", gradient()));
        open(input);
        ASSERT_TRUE(controller() && controller()->painterView() && controller()->toolPanel());
    }

    // Saves as PNG through the save panel and reads the file back.
    std::shared_ptr<const Bitmap> saveAndRead(const QString& name)
    {
        // The scripted answer has to be queued before saveImage() asks for it, and settle() lets
        // the save finish before the file is read. The result is null if the file can't be
        // decoded, so callers assert it first.
        const QString output = path(name);
        panels->saveAnswers.push_back({ModalResponseOK, {output.toStdString()}});
        controller()->saveImage();
        settle();
        return readRGBA(output);
    }

    // Path of the photo as opened; tests read it again as the unedited reference, so a save must
    // go to another name.
    QString input;
};

// Every value the panel reports reaches the canvas setter of the same name unchanged; a panel
// that is not the controller's own changes nothing.
TEST_F(ShellToolPanelTest, EachPanelValueReachesItsCanvasSetterAndOnlyFromTheOwnPanel)
{
    openGradient();
    PictavoViewController* c = controller();
    CIMicroPaintView* canvas = c->painterView();
    using C = PictavoViewController;
    using V = CIMicroPaintView;
    // Pairs each controller callback with the canvas getter that must show its value, as member
    // pointers, so one loop covers them all. A new panel value needs just one more row.
    const struct
    {
        void (C::*send)(DrawingToolbarController*, double);
        double (V::*read)() const;
    } table[] = {
        {&C::drawingToolbarControllerBrushSizeDidChange, &V::brushSize},
        {&C::drawingToolbarControllerSoftnessDidChange, &V::brushSoftness},
        {&C::drawingToolbarControllerOpacityDidChange, &V::brushOpacity},
        {&C::drawingToolbarControllerEraseQualityDidChange, &V::eraseQuality},
        {&C::drawingToolbarControllerExposureDidChange, &V::exposure},
        {&C::drawingToolbarControllerBrightnessDidChange, &V::brightness},
        {&C::drawingToolbarControllerSaturationDidChange, &V::saturation},
        {&C::drawingToolbarControllerContrastDidChange, &V::contrast},
        {&C::drawingToolbarControllerHueDidChange, &V::hue},
        {&C::drawingToolbarControllerBlurDidChange, &V::blur},
        {&C::drawingToolbarControllerTemperatureDidChange, &V::temperature},
        {&C::drawingToolbarControllerTintDidChange, &V::tint},
        {&C::drawingToolbarControllerHighlightDidChange, &V::highlight},
        {&C::drawingToolbarControllerClarityDidChange, &V::clarity},
        {&C::drawingToolbarControllerSharpenDidChange, &V::sharpen},
        {&C::drawingToolbarControllerNoiseDidChange, &V::noise},
        {&C::drawingToolbarControllerShadowDidChange, &V::shadowCustomValue},
        {&C::drawingToolbarControllerBrightnessBackgroundDidChange, &V::brightnessBackground},
        {&C::drawingToolbarControllerSaturationBackgroundDidChange, &V::saturationBackground},
        {&C::drawingToolbarControllerHueBackgroundDidChange, &V::hueBackground},
        {&C::drawingToolbarControllerClarityBackgroundDidChange, &V::clarityBackground},
        {&C::drawingToolbarControllerContrastBackgroundDidChange, &V::contrastBackground},
        {&C::drawingToolbarControllerBlurBackgroundDidChange, &V::blurBackground},
        {&C::drawingToolbarControllerSharpenBackgroundDidChange, &V::sharpenBackground},
        {&C::drawingToolbarControllerLightenBackgroundDidChange, &V::lightenBackground},
        {&C::drawingToolbarControllerDarkenBackgroundDidChange, &V::darkenBackground},
        {&C::drawingToolbarControllerExposureBackgroundDidChange, &V::exposureBackground},
        {&C::drawingToolbarControllerShadowBackgroundDidChange, &V::shadowBackground},
        {&C::drawingToolbarControllerTemperatureBackgroundDidChange, &V::temperatureBackground},
        {&C::drawingToolbarControllerTintBackgroundDidChange, &V::tintBackground},
        {&C::drawingToolbarControllerHighlightBackgroundDidChange, &V::highlightBackground},
        {&C::drawingToolbarControllerRedBackgroundDidChange, &V::redBackground},
        {&C::drawingToolbarControllerGreenBackgroundDidChange, &V::greenBackground},
        {&C::drawingToolbarControllerBlueBackgroundDidChange, &V::blueBackground},
    };
    // A real panel that the controller doesn't own; it differs from toolPanel() by identity alone.
    DrawingToolbarController foreign;
    for (std::size_t row = 0; row < std::size(table); ++row) {
        // An odd value no setter would make up, different for each row.
        const double value = 37.125 + double(row) / 8;
        // The foreign panel has to go first. Once the own panel has sent the value, the canvas
        // holds it already and a wrongly accepted foreign call would change nothing visible.
        const double before = (canvas->*table[row].read)();
        (c->*table[row].send)(&foreign, value);
        EXPECT_EQ((canvas->*table[row].read)(), before) << "row " << row << ": a foreign panel is not heard";
        (c->*table[row].send)(c->toolPanel(), value);
        // Exact equality works because the values are multiples of 1/8, which a double holds
        // exactly: row 0 sends 37.125 and row 33 sends 41.25.
        EXPECT_EQ((canvas->*table[row].read)(), value) << "row " << row;
    }

    // The flags and the mode the same way.
    c->drawingToolbarControllerShowMask(&foreign, true);
    EXPECT_FALSE(canvas->isShowMask());
    c->drawingToolbarControllerShowMask(c->toolPanel(), true);
    EXPECT_TRUE(canvas->isShowMask());
    c->drawingToolbarControllerEraseMask(c->toolPanel(), true);
    EXPECT_TRUE(canvas->isEraseMask());
    c->drawingToolbarControllerPoligonalLassoStateChange(c->toolPanel(), true);
    EXPECT_TRUE(canvas->isLassoTool());
    c->drawingToolbarControllerSetMode(&foreign, PaintModeAdjust);
    // The canvas is still in the mode it had after opening, so the adjust request from the foreign
    // panel was dropped.
    EXPECT_EQ(canvas->mode(), PaintModeErase);
    EXPECT_EQ(c->brushCursorForDrawingToolbarController(&foreign), nullptr);
    EXPECT_NE(c->brushCursorForDrawingToolbarController(c->toolPanel()), nullptr);
}

// A mode click is one undo step: undo and redo keep the button group, the tag, the panel's tab,
// the canvas's mode and the histogram's feed together.
TEST_F(ShellToolPanelTest, ModeClicksUndoAndRedoKeepButtonTagTabAndCanvasTogether)
{
    openGradient();
    PictavoViewController* c = controller();
    UndoManager* undo = c->undoManager();
    // Checks in one go all the places that mirror the mode. Button tags and tab indexes are
    // numbered differently: adjust is tag 2 on tab 1, retouch is tag 1 on tab 2, and only erase
    // has 0 for both.
    const auto expectMode = [&](int tag, int canvasMode, unsigned long tab, const char* when) {
        EXPECT_EQ(c->state().selectedTag, tag) << when;
        EXPECT_EQ(c->state().buttonController->selectedButtonTag(), tag) << when;
        EXPECT_EQ(c->toolPanel()->selectedTabIndex(), tab) << when;
        EXPECT_EQ(c->painterView()->mode(), canvasMode) << when;
        EXPECT_EQ(c->painterView()->histogram() != nullptr, tag == 2) << when << ": only adjust feeds the histogram";
    };
    expectMode(0, PaintModeErase, 0, "opened");

    c->adjustButtonClick(nullptr);
    settle();
    expectMode(2, PaintModeAdjust, 1, "adjust");
    // Compares identity: the canvas must feed the very histogram shown in this panel, not merely
    // have one.
    EXPECT_EQ(c->painterView()->histogram(), static_cast<PaintCanvasHistogram*>(c->toolPanel()->histogram()));
    // The step can be undone from the bar as from the menu.
    EXPECT_TRUE(undo->canUndo());
    EXPECT_TRUE(c->state().undoButton->isEnabled());
    c->retouchButtonClick(nullptr);
    settle();
    expectMode(1, PaintModeRetouch, 2, "retouch");

    // The steps so far are erase to adjust to retouch. Two undos walk back through tags 2 and 0,
    // two redos forward through 2 and 1, and the last undo shows that a redone step can be undone
    // again.
    undo->undo();
    settle();
    expectMode(2, PaintModeAdjust, 1, "first undo");
    undo->undo();
    settle();
    expectMode(0, PaintModeErase, 0, "second undo");
    undo->redo();
    settle();
    expectMode(2, PaintModeAdjust, 1, "first redo");
    undo->redo();
    settle();
    expectMode(1, PaintModeRetouch, 2, "second redo");
    undo->undo();
    settle();
    expectMode(2, PaintModeAdjust, 1, "undo after redo");
}

// Exposure +0.5 in the window and Save: the file holds what the exposure chain makes of the
// photo, nothing more and nothing less.
TEST_F(ShellToolPanelTest, AnExposureSavedFromTheWindowEqualsTheChainRenderedDirectly)
{
    openGradient();
    PictavoViewController* c = controller();
    c->adjustButtonClick(nullptr);
    settle();
    // Goes through the panel rather than the canvas, so the path from panel to controller to
    // canvas is part of what is tested.
    c->toolPanel()->setExposure(0.5);
    settle();
    EXPECT_EQ(c->painterView()->exposure(), 0.5);
    const auto saved = saveAndRead("exposure.png");
    ASSERT_TRUE(saved);

    PaintAdjustments direct;
    direct.exposure = 0.5;
    direct.exposureChanged = true;
    // The reference starts from the gradient in memory and bypasses window, canvas and save panel,
    // so an error in any of those shows up as a difference from the saved file.
    const ci::Image photo = ci::Image::imageWithBitmap(gradient());
    ci::Context context;
    const auto rendered = context.createBitmapFromRect(direct.globalChain(photo, 1.0), Rect(0, 0, kWidth, kHeight));
    ASSERT_TRUE(rendered);
    // maxChannelDifference() reads four bytes per pixel, so the rendered bitmap is brought to
    // RGBA8 first.
    const auto expected = PixelConverter::convert(rendered, PixelFormat::rgba8());
    const auto original = readRGBA(input);
    int brighter = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // One step per channel is allowed for rounding on the two different routes to 8 bits.
            ASSERT_LE(maxChannelDifference(*saved, *expected, x, y), 1) << x << "," << y;
            // Counts pixels whose green rose. Green starts at 186 at most, so there is room above
            // it everywhere.
            brighter += saved->row(y)[x * 4 + 1] > original->row(y)[x * 4 + 1];
        }
    // All 6144 pixels must be brighter. Without this check the comparison above would also pass if
    // both routes left the photo unchanged.
    EXPECT_EQ(brighter, kWidth * kHeight);
}

// A lasso in retouch mode with a local exposure: Apply bakes it in, leaving the mode keeps it,
// and the saved photo differs from the opened one only inside the lasso.
TEST_F(ShellToolPanelTest, ARetouchInsideALassoChangesOnlyItsPixelsAndSurvivesApplyAndAModeChange)
{
    openGradient();
    PictavoViewController* c = controller();
    DrawingToolbarController* panel = c->toolPanel();
    CIMicroPaintView* canvas = c->painterView();
    c->retouchButtonClick(nullptr);
    settle();
    ASSERT_EQ(canvas->mode(), PaintModeRetouch);
    EXPECT_FALSE(panel->applyRetouchButton()->isEnabled()) << "no mask, nothing pending";

    // The lasso closes a rectangle from (30,20) to (60,44) in photo pixels.
    canvas->setLassoTool(true);
    // The tool must be switched on before the stroke, which then traces the outline: press at the
    // first corner, drag through the others and release where it began.
    stroke({{30, 20}, {60, 20}, {60, 44}, {30, 44}, {30, 20}});
    canvas->setLassoTool(false);
    ASSERT_FALSE(canvas->isMaskCleared());
    EXPECT_FALSE(panel->applyRetouchButton()->isEnabled()) << "a mask with default values is not pending";
    // Although its name says background, in retouch mode this is the local value that acts inside
    // the lasso, as the pixel checks below require.
    panel->setExposureBackground(1.0);
    settle();
    EXPECT_TRUE(panel->applyRetouchButton()->isEnabled());

    panel->applyRetouchButtonClick(nullptr);
    settle();
    EXPECT_FALSE(panel->applyRetouchButton()->isEnabled());
    // The panel value is back at its default, so the change found in the saved file can't come
    // from a setting that is still pending.
    EXPECT_EQ(panel->adjustmentValue(AdjustmentId::ExposureBackground),
              RetouchDefaults::shared().value(AdjustmentId::ExposureBackground));
    // Leaves retouch mode after Apply and before saving, so the file shows whether the baked
    // pixels outlive the mode change.
    c->eraseButtonClick(nullptr);
    settle();
    ASSERT_EQ(canvas->mode(), PaintModeErase);

    const auto saved = saveAndRead("retouched.png");
    const auto original = readRGBA(input);
    ASSERT_TRUE(saved && original);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The lasso rectangle shrunk by 3 pixels on each side: 30 to 60 becomes 33 to 57, and
            // 20 to 44 becomes 23 to 41.
            const bool inside = x >= 33 && x <= 57 && y >= 23 && y <= 41;
            // The same rectangle grown by 3 pixels. A pixel in the band between, such as x = 28 at
            // y = 30, is in neither group and isn't checked, since the edge may be partly
            // affected.
            const bool outside = x < 27 || x > 63 || y < 17 || y > 47;
            const int difference = maxChannelDifference(*saved, *original, x, y);
            if (inside) {
                // A difference above 10 is far beyond rounding, so the exposure must really have
                // acted on each inner pixel.
                ASSERT_GT(difference, 10) << x << "," << y;
            } else if (outside) {
                ASSERT_LE(difference, 1) << x << "," << y;
            }
        }
}

// The Edit menu's mask commands exist for the retouch mask only; Show Mask toggles and shows
// its state, and the panel's button follows.
TEST_F(ShellToolPanelTest, TheEditMenusMaskCommandsServeTheRetouchModeOnly)
{
    openGradient();
    PictavoViewController* c = controller();
    CIMicroPaintView* canvas = c->painterView();
    Menu* edit = Menu::mainMenu()->itemWithTag(PictavoMenus::kEditMenuTag)->submenu();
    std::map<PictavoMenus::Command, MenuItem*> items;
    // Indexes the menu by command; items that carry none are skipped, and a command found twice
    // would keep its last item.
    for (int i = 0; i < edit->numberOfItems(); ++i)
        if (const auto command = PictavoMenus::commandOfItem(edit->itemAtIndex(i)))
            items[*command] = edit->itemAtIndex(i);
    const PictavoMenus::Command mask[] = {PictavoMenus::InvertMask, PictavoMenus::ClearMask, PictavoMenus::ShowMask};
    for (const auto command : mask) {
        // Must come before the lookup below: operator[] on a missing command would insert a null
        // item, and validate() would then be called through it.
        ASSERT_TRUE(items.count(command));
        EXPECT_FALSE(items[command]->validate()) << "erase mode uses the panel's own buttons";
    }

    c->retouchButtonClick(nullptr);
    settle();
    for (const auto command : mask)
        EXPECT_TRUE(items[command]->validate());
    MenuItem* show = items[PictavoMenus::ShowMask];
    EXPECT_EQ(show->state(), OffState);
    c->performMenuCommand(show);
    EXPECT_TRUE(canvas->isShowMask());
    EXPECT_EQ(c->toolPanel()->showMaskButton()->state(), OnState);
    // The check mark is read after a fresh validate(), just as the off state was read after the
    // loop above.
    EXPECT_TRUE(show->validate());
    EXPECT_EQ(show->state(), OnState);
    // The second run switches the mask display off again, which proves that the command toggles
    // rather than only sets.
    c->performMenuCommand(show);
    EXPECT_FALSE(canvas->isShowMask());

    // Invert selects everything of an empty mask; Clear empties it again.
    ASSERT_TRUE(canvas->isMaskCleared());
    c->performMenuCommand(items[PictavoMenus::InvertMask]);
    settle();
    EXPECT_FALSE(canvas->isMaskCleared());
    c->performMenuCommand(items[PictavoMenus::ClearMask]);
    settle();
    EXPECT_TRUE(canvas->isMaskCleared());
}

} // namespace

TEST_F(ShellToolPanelTest, CtrlClickChoosesTheCloneSourceAndTheAlertNamesThatKey)
{
    openGradient();
    PictavoViewController* c = controller();
    c->drawingToolbarControllerSetMode(c->toolPanel(), PaintModeClone);
    settle();
    CIMicroPaintView* canvas = c->painterView();
    ASSERT_EQ(canvas->mode(), PaintModeClone);
    Window* window = c->window();
    // Image pixels are turned into window points because events are sent to the window, as real
    // pointer input would be.
    const Point source = windowPointForImagePixel(*canvas, 20, 20);
    const Point target = windowPointForImagePixel(*canvas, 60, 30);
    // Painting without a source asks for one, naming this platform's key.
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, target, 0, 1));
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, target, 0, 1));
    settle();
    // The alert list grows over the whole test, so this count of one is the baseline for the check
    // after the clone stroke.
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_NE(panels->alerts.back().informativeText.find("Ctrl-click"), std::string::npos)
        << panels->alerts.back().informativeText;
    EXPECT_EQ(panels->alerts.back().informativeText.find("option"), std::string::npos);
    // Ctrl-click sets it; painting then clones without asking again.
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, source, CommandKeyMask, 1));
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, source, CommandKeyMask, 1));
    settle();
    // A default Point stands for no source chosen, so the clicked source must not map to that
    // value.
    EXPECT_NE(canvas->cloneCenter(), Point());
    stroke({{60, 30}, {64, 30}});
    // Still the one alert from the first attempt, so this stroke found its source.
    EXPECT_EQ(panels->alerts.size(), 1u);
    EXPECT_TRUE(c->isDocumentEdited());
}

TEST_F(ShellToolPanelTest, ControlsThatCannotActAreOff)
{
    // No photo: the start screen; Open and Full Screen act, the buttons that need a photo are off.
    documents->openUntitledDocumentAndDisplay();
    settle();
    PictavoViewController* c = controller();
    ASSERT_TRUE(c && c->isSplashViewShown());
    // Both c and s are taken before a photo is open and used again afterwards, so the test relies
    // on the photo opening in this same controller.
    const PictavoState& s = c->state();
    for (const Button* needsPhoto : {s.saveButton.data(), s.shareButton.data(), s.eraseButton.data(),
                                     s.retouchButton.data(), s.adjustButton.data(), s.cropModeButton.data(),
                                     s.compareButton.data()})
        EXPECT_FALSE(needsPhoto->isEnabled()) << needsPhoto->title();
    EXPECT_TRUE(s.openButton->isEnabled());
    EXPECT_TRUE(s.fullScreenButton->isEnabled());
    // With no cover over the bar, each button's own enabled state decides what can be clicked.
    EXPECT_EQ(s.topBarView->coverView(), nullptr);
    s.openButton->performClick();
    settle();
    // The click reached its action: exactly one open panel was requested.
    EXPECT_EQ(panels->openPanels.size(), 1u);

    // A photo: they are on; Erase waits for a selection and goes off again with none.
    openGradient();
    for (const Button* needsPhoto : {s.saveButton.data(), s.shareButton.data(), s.eraseButton.data(),
                                     s.cropModeButton.data(), s.compareButton.data()})
        EXPECT_TRUE(needsPhoto->isEnabled()) << needsPhoto->title();
    DrawingToolbarController* panel = c->toolPanel();
    EXPECT_FALSE(panel->isEraseButtonEnabled());
    // The stroke paints a selection in erase mode. Undo removes it and redo restores it, and the
    // Erase button has to follow both ways, not just when painting.
    stroke({{30, 30}, {40, 35}});
    EXPECT_TRUE(panel->isEraseButtonEnabled());
    c->undoManager()->undo();
    settle();
    EXPECT_FALSE(panel->isEraseButtonEnabled());
    c->undoManager()->redo();
    settle();
    EXPECT_TRUE(panel->isEraseButtonEnabled());
}
