#include "ShellTestSupport.h"

#include "kit/Preferences.h"
#include "platform/coreimage/FilterFactory.h"

namespace {

class ShellEraseTest : public ShellTest
{
protected:
    // A textured photo with a wide selection, and a slow erase of it started: the engine runs.
    void startSlowErase()
    {
        const QString file = path("slow.png");
        ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(1400, 1000, [](int x, int y) {
                                   const int v = (x * 31 + y * 17 + (x * y) % 97) % 200;
                                   return std::array<std::uint8_t, 3>{std::uint8_t(v), std::uint8_t(255 - v),
                                                                      std::uint8_t((v * 3) % 256)};
                               })));
        open(file);
        PictavoViewController* c = controller();
        ASSERT_TRUE(c && c->painterView());
        for (double y = 250; y <= 750; y += 40)
            stroke({{300, y}, {700, y}, {1100, y}});
        opened = c->state().image;
        c->drawingToolbarControllerEraseQualityDidChange(c->toolPanel(), 1.0);
        c->applyEraseDrawingToolbarControllerWithMethod(c->toolPanel(), 2);
        ASSERT_TRUE(c->progressIsActive());
        // The canvas starts the engine on the next turn.
        for (int i = 0; i < 200 && g_inpaint_in_progress.load() == 0; ++i) {
            Dispatch::drainMainQueue(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(g_inpaint_in_progress.load(), 1);
    }

    std::shared_ptr<AppImage> opened;
};

TEST_F(ShellEraseTest, CancelStopsTheEngineAndKeepsTheImage)
{
    startSlowErase();
    PictavoViewController* c = controller();
    ASSERT_TRUE(c->progressViewController());
    c->progressViewController()->cancelButtonClick(nullptr);
    EXPECT_TRUE(c->progressIsActive()); // until the engine has noticed
    settle();
    EXPECT_FALSE(c->progressIsActive());
    EXPECT_EQ(g_inpaint_in_progress.load(), 0);
    EXPECT_EQ(c->state().image, opened);
    EXPECT_TRUE(c->painterView()->enabled());
    // The dialog fades out before it goes.
    EXPECT_TRUE(pumpUntil([] { return NGDialog::countOfDialogs() == 0; }));
}

TEST_F(ShellEraseTest, QuittingDuringAnEraseStopsItFirst)
{
    startSlowErase();
    panels->alertAnswers.push_back(dontSaveAnswer());
    // Quit stays available while the erase runs.
    MenuItem* quit = menuItemFor(PictavoMenus::ExitApp);
    ASSERT_TRUE(quit);
    EXPECT_TRUE(quit->validate());
    quit->sendAction();
    settle();
    EXPECT_EQ(exitCodes.size(), 1u);
    EXPECT_EQ(g_inpaint_in_progress.load(), 0);
    // The canvases go only now, with nothing left running.
    documents->closeDocument();
    settle();
    EXPECT_EQ(documents->document(), nullptr);
}

// How an erase ends, as the window shows it: nothing selected is refused with an alert and no
// progress; a first erase shows its progress, brings its help once and is one undo step, which
// takes the window's photo back too; a selection the engine refuses says why and changes nothing.
TEST_F(ShellEraseTest, TheWindowShowsHowAnEraseEnds)
{
    const QString file = path("small.png");
    ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(120, 90, [](int x, int y) {
                               const int v = (x * 13 + y * 7 + (x * y) % 31) % 200;
                               return std::array<std::uint8_t, 3>{std::uint8_t(v), std::uint8_t(200 - v), 90};
                           })));
    open(file);
    PictavoViewController* c = controller();
    ASSERT_TRUE(c && c->painterView());
    CIMicroPaintView* canvas = c->painterView();
    Preferences::setShowedHelpAboutErasingModes(false);
    const auto select = [&](const Rect& area) {
        const Rect extent = canvas->imageA().extent();
        auto over = ci::FilterFactory::filterWithName("CISourceOverCompositing");
        over->setValueForKey(ci::Image::imageWithColor(1, 1, 1, 1).imageByCroppingToRect(area).toValue(), "inputImage");
        over->setValueForKey(ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent).toValue(),
                             "inputBackgroundImage");
        canvas->applyMask(over->outputImage().imageByCroppingToRect(extent));
        settle();
    };

    c->applyEraseDrawingToolbarControllerWithMethod(c->toolPanel(), 0);
    EXPECT_EQ(alertsWithText("No objects selected"), 1);
    EXPECT_FALSE(c->progressIsActive());

    select(Rect(40, 30, 10, 8));
    const auto opened = c->state().image;
    UndoManager* undo = c->undoManager();
    const std::uint64_t steps = undo->registeredStepCount();
    c->applyEraseDrawingToolbarControllerWithMethod(c->toolPanel(), 1);
    EXPECT_TRUE(c->progressIsActive());
    settle();
    EXPECT_FALSE(c->progressIsActive());
    EXPECT_FALSE(c->state().currentDialog) << "the progress dialog goes with the panel";
    EXPECT_EQ(undo->registeredStepCount() - steps, 1u) << "the erase is one undo step";
    EXPECT_NE(c->state().image, opened) << "the window's photo is the erased one";
    EXPECT_EQ(c->state().image, canvas->lastModifyedImage());
    EXPECT_TRUE(Preferences::showedHelpAboutErasingModes());
    undo->undo();
    settle();
    EXPECT_EQ(c->state().image, opened);
    EXPECT_FALSE(canvas->isMaskCleared()) << "the selection is back";

    // More than half the photo: the engine's cause is the alert's text.
    panels->alerts.clear();
    select(Rect(0, 0, 120, 60));
    c->applyEraseDrawingToolbarControllerWithMethod(c->toolPanel(), 0);
    settle();
    EXPECT_FALSE(c->progressIsActive());
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts.front().messageText, "The selected area cannot be erased.");
    EXPECT_EQ(QString::fromStdString(panels->alerts.front().informativeText),
              Bundle::mainBundle().localizedString("CIMicroPaintErrorInformativeTextInpaint"));
    EXPECT_EQ(c->state().image, opened);
    EXPECT_TRUE(canvas->eraseImagesDictionary().empty());
}

} // namespace
