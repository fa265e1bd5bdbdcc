/*
 * Drives the compare view, the help callouts and the sharing dialog through the window's
 * controller, and checks which view is shown and which one takes input. The tests that need a
 * window begin with openPhoto(), and the literal frames they expect hold only for the content size
 * it sets. An open compare or help view takes the canvas's input and covers the top bar, so the
 * tests check that both are given back on closing. The same overlays are then closed by zooming,
 * opening another photo, miniaturising and Escape. The remaining tests call static helpers for
 * scaling, frame parsing and list placement directly.
 */
#include "ShellTestSupport.h"

#include "platform/foundation/DesktopHandOff.h"

#include "app/HelpViewController.h"
#include "app/PictavoCompare.h"
#include "app/PictavoWindowEvents.h"
#include "app/PictavoCrop.h"
#include "app/PictavoSharing.h"
#include "sharing/SharingWindowController.h"
#include "canvas/TKImageView.h"
#include "kit/NGView.h"
#include "kit/TKDisablingView.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Scroller.h"
#include "platform/appkit/TextField.h"

#include <QLineEdit> // TextField.h needs the editor class complete
#include <QUrl>

namespace {

// Frames go in as text because HelpViewController parses them itself, which lets a test pass one
// that cannot be read.
Dictionary callout(const char* bubble, const char* line, const char* text, const char* link)
{
    Dictionary d;
    d.set("backgroundViewFrame", Value(QString::fromUtf8(bubble)));
    d.set("lineViewFrame", Value(QString::fromUtf8(line)));
    d.set("helpText", Value(QString::fromUtf8(text)));
    d.set("moreInfoLink", Value(QString::fromUtf8(link)));
    return d;
}

class ShellCompareTest : public ShellTest
{
protected:
    // A photo open in the paint tool, in a window whose content view is 1000 × 700.
    void openPhoto(int width = 120, int height = 80)
    {
        const QString input = path("photo.png");
        // At the default 120 × 80 the ramps stay within a byte, 119 * 2 = 238 and 79 * 3 = 237.
        // Larger photos wrap around at 256, which does no harm since these tests compare no
        // pixels.
        ASSERT_TRUE(writeImage(input, "public.png", makeBitmap(width, height, [](int x, int y) {
                                   return std::array<std::uint8_t, 3>{std::uint8_t(x * 2), std::uint8_t(y * 3), 90};
                               })));
        open(input);
        ASSERT_TRUE(controller() && controller()->painterView());
        resizeContent(Size{1000, 700});
        // A failed ASSERT returns from the function it stands in, so this helper has to return
        // void.
        ASSERT_EQ(controller()->contentView()->bounds().size, (Size{1000, 700}));
    }

    // The window's content includes its title bar: size it so that the editor's content view
    // gets `size`.
    void resizeContent(Size size)
    {
        Window* window = controller()->window();
        window->setContentSize(size);
        settle();
        const Size got = controller()->contentView()->bounds().size;
        // Ask again with the shortfall added: size + (size - got). If 700 was asked for and the
        // content view got 672, the second request is 728. This is exact as long as the title bar
        // takes the same amount at both sizes.
        window->setContentSize(Size{2 * size.width - got.width, 2 * size.height - got.height});
        settle();
    }

    PictavoCompare& compare() { return controller()->compare(); }
    // The top bar is blocked by a view laid over it, so having no cover view means that clicks
    // reach it.
    bool topBarTakesInput() { return controller()->state().topBarView->coverView() == nullptr; }
};

TEST_F(ShellCompareTest, CompareShowsBothImagesSideBySideAndClosesAgain)
{
    openPhoto();
    controller()->buttonCompareClick(nullptr);
    ASSERT_TRUE(compare().isCompareShown());
    EXPECT_EQ(controller()->state().compareButton->state(), OnState);
    EXPECT_FALSE(topBarTakesInput());
    // The close button's origin is the reference for the vertical layout: the images' height and
    // the labels' position are both checked against it.
    const double y0 = compare().closeCompareButton()->frame().origin.y;
    const Rect left = compare().firstImageView()->frame();
    const Rect right = compare().secondImageView()->frame();
    // Each half is 500 wide with a margin of 10 on both sides, which leaves 480. The right image
    // therefore starts at 500 + 10.
    EXPECT_EQ(left, Rect(10, 10, 480, std::round(y0 - 20)));
    EXPECT_EQ(right, Rect(510, 10, 480, std::round(y0 - 20)));
    // The labels stand centred over their images, level with the close button.
    for (auto [label, image] : {std::pair{compare().beforeLabel(), left}, std::pair{compare().afterLabel(), right}}) {
        EXPECT_EQ(label->frame().origin.x + label->frame().size.width / 2, image.origin.x + image.size.width / 2);
        EXPECT_EQ(label->frame().origin.y, y0 - 5);
    }
    // The view fades in a moment later and takes the canvas's input then.
    EXPECT_TRUE(pumpUntil([this] { return !controller()->painterView()->isEnabled(); }));

    // A resize keeps the two halves.
    resizeContent(Size{1200, 700});
    // Half of 1200 is 600, so the second image starts at 600 + 10 and each image is 600 - 20 = 580
    // wide.
    EXPECT_EQ(compare().secondImageView()->frame().origin.x, 610);
    EXPECT_EQ(compare().firstImageView()->frame().size.width, 580);

    // The same button closes the view. Unlike the fade-in, closing gives the input back at once,
    // so the checks below need no waiting.
    controller()->buttonCompareClick(nullptr);
    EXPECT_FALSE(compare().isCompareShown());
    EXPECT_EQ(controller()->state().compareButton->state(), OffState);
    EXPECT_TRUE(controller()->painterView()->isEnabled());
    EXPECT_TRUE(topBarTakesInput());
}

TEST_F(ShellCompareTest, APendingRenderDefersTheCompareViewUntilItIsDone)
{
    openPhoto();
    CIMicroPaintView* canvas = controller()->painterView();
    canvas->setMode(PaintModeAdjust);
    canvas->setExposure(0.5);
    canvas->fastSaveCurrentStateWithProgress(false);
    // The saved exposure change has to be pending at the moment of the click, otherwise the view
    // would open straight away as in the test above.
    ASSERT_GT(canvas->fastChangesCount(), 0u);
    controller()->buttonCompareClick(nullptr);
    EXPECT_FALSE(compare().isCompareShown());
    // The button already shows the request while the view waits. The continuation held by the
    // controller opens the view once the render is done.
    EXPECT_EQ(controller()->state().compareButton->state(), OnState);
    EXPECT_TRUE(controller()->continueAfterApplyingBlock());
    settle();
    EXPECT_TRUE(compare().isCompareShown());
}

// The before image takes the pixel size of the result, here 40 × 30 down to 20 × 15, so that the
// two sides match. Scaling has to produce a new image because the opened one is kept.
TEST_F(ShellCompareTest, TheBeforeImageIsScaledForTheResultWithoutReplacingTheKeptOne)
{
    const auto opened = AppImage::withBitmap(makeBitmap(40, 30, [](int, int) { return std::array<std::uint8_t, 3>{}; }));
    const auto working = AppImage::withBitmap(makeBitmap(20, 15, [](int, int) { return std::array<std::uint8_t, 3>{}; }));
    const auto shown = PictavoCompare::beforeImageForResult(opened, *working);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->pixelSize(), (Size{20, 15}));
    EXPECT_EQ(opened->pixelSize(), (Size{40, 30})); // the kept image is untouched
    // With equal sizes there is nothing to scale and the same object comes back: the shared
    // pointers are compared, not the pixels.
    EXPECT_EQ(PictavoCompare::beforeImageForResult(opened, *opened), opened);
}

TEST_F(ShellCompareTest, EveryZoomGoesToThePaintCanvasAndClosesCompareAndHelp)
{
    openPhoto();
    CIMicroPaintView* canvas = controller()->painterView();
    controller()->zoomToActualSizeClick();
    const double before = canvas->scale();
    controller()->buttonCompareClick(nullptr);
    // An empty callout list still brings up the help layer, which is all this test needs.
    controller()->fastHelpClick({});
    // Both must be open together here, so that the single zoom below has to close the two of them.
    ASSERT_TRUE(compare().isCompareShown() && compare().isHelpShown());
    controller()->zoomInClick();
    // One zoom step multiplies the scale by 1.15, so a scale of 1 would become 1.15.
    EXPECT_NEAR(canvas->scale(), before * 1.15, 1e-3);
    EXPECT_FALSE(compare().isCompareShown());
    EXPECT_FALSE(compare().isHelpShown());
    EXPECT_TRUE(canvas->isEnabled());
}

TEST_F(ShellCompareTest, OpeningAnotherPhotoClosesCompareAndHelp)
{
    openPhoto();
    controller()->buttonCompareClick(nullptr);
    controller()->fastHelpClick({});
    ASSERT_TRUE(compare().isCompareShown() && compare().isHelpShown());
    const QString other = path("other.png");
    ASSERT_TRUE(writeImage(other, "public.png", makeBitmap(60, 40, [](int, int) {
                               return std::array<std::uint8_t, 3>{10, 200, 30};
                           })));
    open(other);
    // The size differs from the first photo's 120 × 80, so this proves that the new photo has
    // arrived before the overlays are checked.
    ASSERT_EQ(controller()->state().image->pixelSize(), (Size{60, 40}));
    EXPECT_FALSE(compare().isCompareShown());
    EXPECT_FALSE(compare().isHelpShown());
    EXPECT_EQ(controller()->state().compareButton->state(), OffState);
    EXPECT_TRUE(controller()->painterView()->isEnabled());
    EXPECT_TRUE(topBarTakesInput());
}

TEST_F(ShellCompareTest, InCropModeZoomGoesToTheCropCanvas)
{
    openPhoto(1600, 1200); // larger than the window: the crop canvas fits it below 100 %
    controller()->cropButtonClick(controller()->state().cropModeButton);
    settle();
    ASSERT_EQ(controller()->tool(), PictavoTool::Crop);
    TKImageView* crop = controller()->state().responderView;
    ASSERT_TRUE(crop);
    // Kept to show that the zoom leaves the paint canvas alone while the crop canvas is the one in
    // use.
    const double paintScale = controller()->painterView()->scale();
    const double before = crop->scale();
    controller()->fastHelpClick({});
    controller()->zoomInClick();
    settle();
    EXPECT_NEAR(crop->scale(), before * 1.15, 1e-3);
    EXPECT_EQ(controller()->painterView()->scale(), paintScale);
    EXPECT_FALSE(compare().isHelpShown());
}

TEST_F(ShellCompareTest, HelpCalloutsToggleOverTheContent)
{
    openPhoto();
    const std::vector<Dictionary> callouts = {
        callout("{{550, 359},{420,110}}", "{{948,420},{74,6}}", "HelpDrawingToolsText", "tab1"),
        callout("{{600, 380},{420,110}}", "not a frame", "No key for this", "tab1")};
    controller()->fastHelpClick(callouts);
    HelpViewController* help = compare().helpViewController();
    ASSERT_TRUE(help);
    EXPECT_EQ(help->view()->superview(), controller()->contentView());
    EXPECT_EQ(help->view()->frame(), controller()->contentView()->bounds());
    ASSERT_EQ(help->helpControllers().size(), 2u);
    EXPECT_FALSE(controller()->painterView()->isEnabled());
    EXPECT_FALSE(topBarTakesInput());
    // Each bubble lies above its line, the second callout above the first.
    const auto& views = help->contentView()->subviews();
    // Two views for each callout: the line of callout i is at index 2i and its bubble at 2i + 1. A
    // callout with an unreadable line frame still gets its line view, with an empty frame.
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[1], help->helpControllers()[0]->view());
    EXPECT_EQ(views[3], help->helpControllers()[1]->view());
    EXPECT_EQ(views[0]->frame(), Rect(948, 420, 74, 6));
    EXPECT_EQ(views[2]->frame(), Rect()); // an unreadable frame
    // A text without a translation is shown as it stands, while a known key is replaced by its
    // text.
    EXPECT_EQ(help->helpControllers()[1]->textField()->stringValue(), "No key for this");
    EXPECT_NE(help->helpControllers()[0]->textField()->stringValue(), "HelpDrawingToolsText");

    controller()->fastHelpClick(callouts);
    EXPECT_FALSE(compare().isHelpShown());
    EXPECT_TRUE(controller()->painterView()->isEnabled());
    EXPECT_TRUE(topBarTakesInput());

    // The menu's help shows the callouts of the panel's tab from the bundle's list.
    controller()->helpMenuItemClick();
    // This relies on the toggle above having closed the help first.
    ASSERT_TRUE(compare().helpViewController());
    EXPECT_EQ(compare().helpViewController()->helpControllers().size(), 3u);
    // A press on the dimmed layer closes it.
    Window* window = controller()->window();
    // A press needs both the down and the up. They are sent to the window, not to the help view,
    // so the window's own event routing is exercised too.
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, Point{40, 40}, 0, 1));
    window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, Point{40, 40}, 0, 1));
    settle();
    EXPECT_FALSE(compare().isHelpShown());
    EXPECT_TRUE(controller()->painterView()->isEnabled());
}

TEST_F(ShellCompareTest, MoreInfoOpensTheLocalHelpAtPlainAnchorsOnly)
{
    std::vector<QUrl> opened;
    // Collects the links instead of opening them. The lambda holds a reference to the local
    // vector, so it must be removed before this test returns.
    HelpImageViewController::setURLOpenerForTesting([&opened](const QUrl& url) { opened.push_back(url); });
    // Each entry breaks the plain anchor form in its own way: empty, a second fragment, a path, a
    // space, a query and a script scheme. Letters, digits, hyphen and underscore are accepted, as
    // "tab-2_b" shows below.
    for (const char* bad : {"", "tab1#x", "../secret", "a b", "tab1?q=1", "javascript:alert(1)"}) {
        HelpImageViewController link(callout("{{0,0},{10,10}}", "{{0,0},{1,1}}", "x", bad));
        EXPECT_FALSE(link.moreInfoURL()) << bad;
        // Clicking with no URL must do nothing, which the empty list after the loop confirms.
        link.moreInfoButtonClicked(nullptr);
    }
    EXPECT_TRUE(opened.empty());
    HelpImageViewController good(callout("{{0,0},{10,10}}", "{{0,0},{1,1}}", "x", "tab-2_b"));
    good.moreInfoButtonClicked(nullptr);
    // Also needed for the last part, where the click has to go through DesktopHandOff and its
    // launcher.
    HelpImageViewController::setURLOpenerForTesting({});
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(opened[0].toLocalFile().endsWith("KelvaneHelp.html"));
    EXPECT_EQ(opened[0].fragment(), "tab-2_b");

    // Without a program to show it, the user is told why.
    DesktopHandOff::setLauncher([](const QString&, const QStringList&, DesktopHandOff::Completion done) {
        // Reports the failure immediately through the completion, without starting a program. The
        // message has to reach the alert's informative text.
        done(QStringLiteral("The program “xdg-open” is not installed."));
    });
    good.moreInfoButtonClicked(nullptr);
    DesktopHandOff::setLauncher({});
    settle();
    ASSERT_EQ(alertsWithText("The link could not be opened."), 1);
    EXPECT_NE(panels->alerts.back().informativeText.find("“xdg-open” is not installed"), std::string::npos);
}

TEST_F(ShellCompareTest, CalloutFramesAreReadStrictly)
{
    EXPECT_EQ(HelpViewController::rectFromString("{{550, 359},{420,110}}"), Rect(550, 359, 420, 110));
    // Spaces, signs, fractions and exponents are allowed: 3e1 is read as 30.
    EXPECT_EQ(HelpViewController::rectFromString(" { {-1.5,2},{3e1, 4} } "), Rect(-1.5, 2, 30, 4));
    // One bad part makes the whole rectangle empty, whether it is a missing number, trailing text,
    // a NaN or a value too large for a double such as 1e999.
    for (const char* bad : {"", "{{1,2},{3}}", "{{1,2},{3,4}} junk", "{{nan,2},{3,4}}", "{{1e999,2},{3,4}}"})
        EXPECT_EQ(HelpViewController::rectFromString(bad), Rect()) << bad;
}

TEST_F(ShellCompareTest, ResizeLaysOutTheScrollersAndMiniaturisingBringsCompareBack)
{
    openPhoto();
    const PictavoState& state = controller()->state();
    // The three frames meet in the corner with a small overlap: the horizontal scroller ends at
    // 723 and the square starts at 722. The vertical scroller and the square share the right edge,
    // 719 + 18 = 722 + 15 = 737.
    EXPECT_EQ(state.hScroller->frame(), Rect(0, 0, 723, 18));
    EXPECT_EQ(state.vScroller->frame(), Rect(719, 14, 18, 664));
    EXPECT_EQ(state.scrollerSquare->frame(), Rect(722, 0, 15, 15));

    controller()->buttonCompareClick(nullptr);
    controller()->window()->miniaturize();
    // Miniaturising hides the view but remembers that it was open, so restoring the window shows
    // it again without a click.
    EXPECT_FALSE(compare().isCompareShown());
    controller()->window()->deminiaturize();
    EXPECT_TRUE(compare().isCompareShown());
    controller()->buttonCompareClick(nullptr);

    // The sharing dialog goes with the window and comes back with it.
    controller()->sharing().showSharingWindowService(SharingWindowController::Mail);
    settle();
    NGDialog* dialog = controller()->sharing().ngDialogSharing();
    ASSERT_TRUE(dialog);
    controller()->window()->miniaturize();
    // Only the dialog's view leaves the window. The controller keeps the dialog itself, and the
    // same object is put back afterwards.
    EXPECT_EQ(dialog->view()->superview(), nullptr);
    controller()->window()->deminiaturize();
    EXPECT_EQ(dialog->view()->superview(), controller()->contentView());
    EXPECT_EQ(controller()->sharing().ngDialogSharing(), dialog);
}

TEST_F(ShellCompareTest, EscapeClosesCompareAndLeavesFullScreen)
{
    openPhoto();
    controller()->toggleFullScreen();
    EXPECT_TRUE(controller()->state().fullScreen);
    controller()->buttonCompareClick(nullptr);
    const Event escape = Event::keyEvent(EventType::KeyDown, "\x1b", "\x1b", 53);
    // One press both closes compare and leaves full screen. The return value says whether the key
    // was used, so the second press returns false.
    EXPECT_TRUE(controller()->keyDown(escape));
    EXPECT_FALSE(compare().isCompareShown());
    EXPECT_FALSE(controller()->state().fullScreen);
    EXPECT_FALSE(controller()->window()->isFullScreen());
    // Nothing left to close: a dialog may have the key.
    EXPECT_FALSE(controller()->keyDown(escape));
}

TEST(BackgroundListTest, TheListOpensWhereItFits)
{
    // At (100, 500) the list hangs below the point, 500 - 120 = 380. At (950, 40) it would end at
    // 1130, past the width of 1000, so it moves left to 950 - 180 = 770. Below the point it would
    // reach 40 - 120 = -80, so its origin stays at 40 and it extends upwards.
    const Size list{180, 120};
    // Room below and to the right.
    EXPECT_EQ(PictavoWindowEvents::backgroundListOrigin(Point{100, 500}, list, 1000), (Point{100, 380}));
    // Near the bottom-right corner: above the point and to its left.
    EXPECT_EQ(PictavoWindowEvents::backgroundListOrigin(Point{950, 40}, list, 1000), (Point{770, 40}));
}

} // namespace
