#include "ShellTestSupport.h"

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

} // namespace
