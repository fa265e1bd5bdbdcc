#include "ShellTestSupport.h"

#include "app/LaunchArguments.h"
#include "canvas/TKImageView.h"
#include "kit/TKSlider.h"
#include "platform/foundation/FileLocations.h"

namespace {

TEST(LaunchArgumentsTest, ThePhotoIsTheFirstArgumentThatIsNoOptionOrOptionValue)
{
    struct Case
    {
        QStringList arguments;
        QString photo;
    };
    const Case cases[] = {
        {{}, {}},
        {{"a.png"}, "a.png"},
        {{"-TKPluginMode", "b.tif"}, "b.tif"},
        {{"-TKPresetPath", "/tmp/p.vlp", "c.jpg", "d.jpg"}, "c.jpg"},
        {{"-platform", "offscreen", "-TKPluginOriginalImageName", "Doc", "e.png"}, "e.png"},
        {{"-TKPhotoshopPluginOwner"}, {}},
    };
    for (const Case& test : cases)
        EXPECT_EQ(LaunchArguments::imagePath(test.arguments), test.photo) << test.arguments.join(' ').toStdString();
}

TEST(UndoCacheFolderTest, RemovesOnlyItsOwnKindOfFolder)
{
    const QString own = UndoCacheFolder::create();
    ASSERT_FALSE(own.isEmpty());
    EXPECT_TRUE(own.startsWith(UndoCacheFolder::root() + '/'));
    QTemporaryDir foreign;
    const QString sibling = FileLocations::applicationSupportDirectory() + "/NotUndo";
    QDir().mkpath(sibling);
    for (const QString& refused : {QString(), QString("relative/UndoCache"), foreign.path(), sibling,
                                   UndoCacheFolder::root(), own + "/../../NotUndo"})
        EXPECT_FALSE(UndoCacheFolder::remove(refused)) << refused.toStdString();
    EXPECT_TRUE(QFileInfo(foreign.path()).isDir());
    EXPECT_TRUE(QFileInfo(sibling).isDir());
    EXPECT_TRUE(UndoCacheFolder::remove(own));
    EXPECT_FALSE(QFileInfo::exists(own));
    QDir(sibling).removeRecursively();
}

TEST_F(ShellTest, WithoutAPhotoTheStartScreenShowsAndOnlyOpenAndQuitAreOffered)
{
    documents->openUntitledDocumentAndDisplay();
    settle();
    PictavoViewController* c = controller();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isSplashViewShown());
    auto item = [](PictavoMenus::Command command) { return menuItemFor(command); };
    EXPECT_TRUE(item(PictavoMenus::OpenImage)->validate());
    EXPECT_FALSE(item(PictavoMenus::ImportImage)->validate()); // the start screen has its own Import
    EXPECT_FALSE(item(PictavoMenus::SaveImage)->validate());
    EXPECT_FALSE(item(PictavoMenus::Copy)->validate());
    EXPECT_FALSE(item(PictavoMenus::RevertToOriginal)->validate());
    EXPECT_TRUE(item(PictavoMenus::ExitApp)->validate());
    EXPECT_FALSE(item(PictavoMenus::Undo)->validate());
    // The key equivalents reach the same items.
    EXPECT_EQ(item(PictavoMenus::OpenImage)->keyEquivalent(), "o");
    EXPECT_EQ(item(PictavoMenus::ExitApp)->keyEquivalent(), "q");
    EXPECT_EQ(item(PictavoMenus::Redo)->keyEquivalent(), "Z");
    EXPECT_EQ(item(PictavoMenus::Print)->keyEquivalent(), "p");
}

TEST_F(ShellTest, WhileTheProgressPanelIsUpOnlyQuitAndFullScreenAreOffered)
{
    const QString file = path("p.png");
    ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(40, 40, [](int, int) {
                               return std::array<std::uint8_t, 3>{100, 100, 100};
                           })));
    open(file);
    PictavoViewController* c = controller();
    stroke({{10, 10}, {30, 30}});
    c->startProgress();
    Dispatch::drainMainQueue();
    EXPECT_EQ(NGDialog::countOfDialogs(), 1);
    // Every command, those of submenus included.
    std::function<void(Menu*)> check = [&](Menu* menu) {
        for (int j = 0; j < menu->numberOfItems(); ++j) {
            MenuItem* item = menu->itemAtIndex(j);
            if (item->isSeparatorItem())
                continue;
            if (item->hasSubmenu() && menu != Menu::mainMenu()) {
                check(item->submenu());
                continue;
            }
            // Quit, full screen, tips, and the windows and pages that change no photo.
            using M = PictavoMenus;
            const auto command = M::commandOfItem(item).value_or(M::CommandEnd);
            const bool always = command == M::ExitApp || command == M::ToggleFullScreen ||
                                command == M::ShowWelcomeScreen || command == M::About ||
                                command == M::Acknowledgements || command == M::KelvaneHelp ||
                                command == M::FacebookPage || command == M::TutorialVideo ||
                                command == M::ProductLink;
            EXPECT_EQ(item->validate(), always) << item->title();
        }
    };
    for (int i = 0; i < Menu::mainMenu()->numberOfItems(); ++i)
        check(Menu::mainMenu()->itemAtIndex(i)->submenu());
    c->stopProgress();
    settle();
    EXPECT_FALSE(c->progressIsActive());
    EXPECT_TRUE(pumpUntil([] { return NGDialog::countOfDialogs() == 0; }));
}

TEST_F(ShellTest, ToolPanelKeysWorkByPositionOnAnyLayoutAndWithShift)
{
    const QString file = path("k.png");
    ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(60, 40, [](int, int) {
                               return std::array<std::uint8_t, 3>{90, 90, 90};
                           })));
    open(file);
    DrawingToolbarController* panel = controller()->toolPanel();
    ASSERT_TRUE(panel);
    Window* window = controller()->window();
    struct Case
    {
        const char* name;
        std::string typed;
        std::uint16_t keyCode;
        std::uint64_t modifiers;
        bool used;
    };
    // Key codes by position: 30 is the key of "]", 7 the key of "x", 44 the key of "/".
    const Case cases[] = {
        {"] plain", "]", 30, 0, true},
        {"] with Shift types }", "}", 30, ShiftKeyMask, true},
        {"x on a Cyrillic layout types ch", "\u0447", 7, 0, true},
        {"/ with Shift types ?", "?", 44, ShiftKeyMask, true},
        {"] with Command belongs to the menus", "]", 30, CommandKeyMask, false},
        {"a letter the panel does not use", "q", 12, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const double size = panel->brushSizeSlider()->doubleValue();
        const bool eraser = panel->eraseMaskButton()->state() == OnState;
        const bool mask = panel->showMaskButton()->state() == OnState;
        window->sendEvent(Event::keyEvent(EventType::KeyDown, test.typed, test.typed, test.keyCode, test.modifiers,
                                          false, window));
        settle();
        const bool changed = panel->brushSizeSlider()->doubleValue() != size ||
                             (panel->eraseMaskButton()->state() == OnState) != eraser ||
                             (panel->showMaskButton()->state() == OnState) != mask;
        EXPECT_EQ(changed, test.used);
    }
}

TEST_F(ShellTest, ToolSwitchesShowOneCanvasAndReuseThePaintCanvasAndPanel)
{
    documents->openUntitledDocumentAndDisplay();
    settle();
    PictavoViewController* c = controller();
    // Without an image a tool above 2 is kept as it is and nothing is shown for it.
    c->setTool(3);
    EXPECT_EQ(c->tool(), 3);
    EXPECT_EQ(c->painterView(), nullptr);

    const QString file = path("t.png");
    ASSERT_TRUE(writeImage(file, "public.png", makeBitmap(50, 30, [](int, int) {
                               return std::array<std::uint8_t, 3>{30, 60, 90};
                           })));
    open(file);
    ASSERT_EQ(c->tool(), 5);
    CIMicroPaintView* canvas = c->painterView();
    DrawingToolbarController* panel = c->toolPanel();
    ASSERT_TRUE(canvas && panel);
    EXPECT_EQ(c->state().responderView->image(), nullptr);

    // Leaving the paint tool: the crop and rotate canvas shows the last image, the panel gets it.
    c->setTool(0);
    EXPECT_EQ(c->tool(), 0);
    EXPECT_TRUE(canvas->isHidden());
    ASSERT_TRUE(c->state().responderView->image());
    EXPECT_EQ(c->state().responderView->image()->pixelSize(), Size(50, 30));
    EXPECT_EQ(panel->imageView(), c->state().responderView.data());

    // Any tool above 2 with an image is the paint tool, with the same canvas and panel.
    c->setTool(6);
    EXPECT_EQ(c->tool(), 5);
    EXPECT_EQ(c->painterView(), canvas);
    EXPECT_EQ(c->toolPanel(), panel);
    EXPECT_FALSE(canvas->isHidden());
    EXPECT_EQ(c->state().responderView->image(), nullptr);
}

} // namespace
