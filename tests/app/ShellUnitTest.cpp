#include "ShellTestSupport.h"

#include "app/LaunchArguments.h"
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
    Menu* file = Menu::mainMenu()->itemWithTag(PictavoMenus::kFileMenuTag)->submenu();
    Menu* edit = Menu::mainMenu()->itemWithTag(PictavoMenus::kEditMenuTag)->submenu();
    EXPECT_TRUE(file->itemAtIndex(0)->validate());  // Open
    EXPECT_FALSE(file->itemAtIndex(1)->validate()); // Save
    MenuItem* quit = file->itemAtIndex(file->numberOfItems() - 1);
    EXPECT_TRUE(quit->validate());
    EXPECT_FALSE(edit->itemAtIndex(0)->validate()); // Undo
    // The key equivalents reach the same items.
    EXPECT_EQ(file->itemAtIndex(0)->keyEquivalent(), "o");
    EXPECT_EQ(quit->keyEquivalent(), "q");
    EXPECT_EQ(edit->itemAtIndex(1)->keyEquivalent(), "Z");
}

TEST_F(ShellTest, WhileTheProgressPanelIsUpOnlyQuitIsOffered)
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
            EXPECT_EQ(item->validate(), PictavoMenus::commandOfItem(item) == PictavoMenus::ExitApp) << item->title();
        }
    };
    for (int i = 0; i < Menu::mainMenu()->numberOfItems(); ++i)
        check(Menu::mainMenu()->itemAtIndex(i)->submenu());
    c->stopProgress();
    settle();
    EXPECT_FALSE(c->progressIsActive());
    EXPECT_TRUE(pumpUntil([] { return NGDialog::countOfDialogs() == 0; }));
}

} // namespace
