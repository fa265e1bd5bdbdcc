/*
 * Exercises the static share manager against a fixture desktop: which applications it offers, how
 * an export becomes a command, and how the menus run it. A request passes through validation, the
 * start block, the paths block, the target and the end block; the tests record these stages in
 * blocks, launches and failures. The launcher is replaced, so no program starts and results are
 * there when the call returns. The manager's settings outlive a test, so the fixture sets them up
 * and clears them, and a test that registers a sharing service removes it itself.
 */
#include "platform/services/TKShareManager.h"
#include "support/DesktopFixture.h"

#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/foundation/DesktopHandOff.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <string>
#include <vector>

namespace {

// The desktop of the fixture folder; programs are not started, the hand-offs are recorded.
class TKShareManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(filesDir.isValid());
        TKShareManager::setDesktopLocations(fixtureDesktopLocations());
        DesktopHandOff::setLauncher([this](const QString& program, const QStringList& arguments,
                                           DesktopHandOff::Completion done) {
            launches.push_back({program, arguments});
            // Answers at once with the reason set by the test; nullopt, the initial value, stands
            // for success.
            done(launchFailure);
        });
        TKShareManager::setFailureHandler([this](const std::string& title, const QString& reason) {
            failures.push_back(title + ": " + reason.toStdString());
        });
        // Starts from an empty exclusion list, since the expected targets depend on it.
        TKShareManager::excludeExportItems({});
        image = filesDir.filePath(QStringLiteral("photo_edit.tiff"));
        // The file may be empty but has to exist, because an export drops paths that lead nowhere.
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        // The launcher and the failure handler capture this, and a chooser may capture a test's
        // locals, so the static slots have to be emptied before those objects go away.
        TKShareManager::setChooser({});
        TKShareManager::setFailureHandler({});
        TKShareManager::setDesktopLocations(std::nullopt);
        DesktopHandOff::setLauncher({});
        TKShareManager::excludeExportItems({});
    }

    struct Launch
    {
        QString program;
        QStringList arguments;
    };
    QTemporaryDir filesDir;
    std::vector<Launch> launches;
    std::optional<QString> launchFailure;
    std::vector<std::string> failures;
    QString image;
    std::vector<std::string> blocks;

    // The block holds its own copy of the items, so it can be kept by a menu item and asked
    // repeatedly with the same answer.
    TKShareManager::PathsBlock paths(std::vector<TKShareManager::ShareItem> items) const
    {
        return [items] { return items; };
    }
    // Keeps the bare pointer, so what has to outlive the block; string literals do.
    TKShareManager::Block record(const char* what)
    {
        return [this, what] { blocks.push_back(what); };
    }
};

} // namespace

TEST_F(TKShareManagerTest, TargetsAreTheDesktopsApplicationsThenItsChooser)
{
    // The applications for the exported type come in the desktop's order, and the entry for the
    // chooser closes the list.
    EXPECT_EQ(TKShareManager::exportItems(),
              (std::vector<std::string>{"default.desktop", "added.desktop", "org.example.Flat.desktop",
                                        "painter.desktop", "viewer.desktop", std::string(TKExportToOtherApplication)}));
    EXPECT_EQ(TKShareManager::titleForExportItem("viewer.desktop"), "Photo Viewer");
    EXPECT_EQ(TKShareManager::titleForExportItem(TKExportToOtherApplication), "Other Application...");
    EXPECT_TRUE(TKShareManager::iconForExportItem("viewer.desktop"));
    EXPECT_FALSE(TKShareManager::iconForExportItem("painter.desktop")) << "its entry names no icon";
    EXPECT_TRUE(TKShareManager::canPerformExportWithExportItem("painter.desktop"));
    EXPECT_FALSE(TKShareManager::canPerformExportWithExportItem("missingprogram.desktop"));
    EXPECT_FALSE(TKShareManager::canPerformExportWithExportItem("TKExportToNothing"));
    // The photo manager is the first application for photos made for photography.
    EXPECT_EQ(TKShareManager::titleForExportItem(TKExportToIPhoto), "Zebra Default");

    // An exclusion acts on both questions: the target can no longer be performed, and the list
    // shrinks from six entries to five.
    TKShareManager::excludeExportItems({"painter.desktop"});
    EXPECT_FALSE(TKShareManager::canPerformExportWithExportItem("painter.desktop"));
    EXPECT_EQ(TKShareManager::exportItems().size(), 5u);
}

TEST_F(TKShareManagerTest, ExportStartsTheEntrysCommandWithOnlyAbsoluteExistingFiles)
{
    // Five items go in and one file comes out. "-rf" and "relative.tiff" are not absolute, so
    // neither can reach the program, where the first would read as an option; missing.tiff does
    // not exist, and the null image yields no file. The "--view" in the result comes from the
    // entry's own command.
    const bool started = TKShareManager::performExportWithExportItem(
        "viewer.desktop",
        paths({image.toStdString(), std::string("-rf"), std::string("relative.tiff"),
               filesDir.filePath(QStringLiteral("missing.tiff")).toStdString(), std::shared_ptr<const AppImage>()}),
        [] { return true; }, record("start"), record("end"));
    EXPECT_TRUE(started);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, "/bin/true");
    EXPECT_EQ(launches[0].arguments, (QStringList{"--view", image}));
    EXPECT_EQ(blocks, (std::vector<std::string>{"start", "end"}));
    EXPECT_TRUE(failures.empty());

    // A program that fails is reported with the reason.
    launches.clear();
    launchFailure = QStringLiteral("“true” ended with status 1.");
    // The answer is still true, because the command was handed to the launcher. The failure comes
    // separately through the handler, as the application's title and the reason. Validation, start
    // and end blocks may be left empty.
    EXPECT_TRUE(TKShareManager::performExportWithExportItem("org.example.Flat.desktop", paths({image.toStdString()}),
                                                            {}, {}, {}));
    // Just the last three arguments are compared: the file's URL between the entry's "@@u" and
    // "@@" markers.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments.mid(launches[0].arguments.size() - 3),
              (QStringList{"@@u", QUrl::fromLocalFile(image).toString(QUrl::FullyEncoded), "@@"}));
    EXPECT_EQ(failures, std::vector<std::string>{"Flat App: “true” ended with status 1."});
}

TEST_F(TKShareManagerTest, TheChooserFallsBackToTheDefaultApplication)
{
    std::vector<QString> chosen;
    // Answering true means the chooser has taken the file, so no application is launched.
    TKShareManager::setChooser([&chosen](const QString& file) {
        chosen.push_back(file);
        return true;
    });
    EXPECT_TRUE(TKShareManager::performExportWithExportItem(TKExportToOtherApplication, paths({image.toStdString()}),
                                                            {}, {}, {}));
    EXPECT_EQ(chosen, std::vector<QString>{image});
    EXPECT_TRUE(launches.empty());
}

TEST_F(TKShareManagerTest, EndBlockRunsOnceEvenWhenNothingIsHandedOver)
{
    // The two ways to hand nothing over differ in what the user is told: a target that is not
    // installed is reported once, an empty file list not at all. In both the answer is false and
    // the start and end blocks still run as a pair.
    struct Case
    {
        const char* name;
        const char* item;
        bool withFile;
        std::size_t failures;
    } cases[] = {{"not installed", "missingprogram.desktop", true, 1}, {"no usable file", "viewer.desktop", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blocks.clear();
        launches.clear();
        failures.clear();
        const bool started = TKShareManager::performExportWithExportItem(
            c.item, paths(c.withFile ? std::vector<TKShareManager::ShareItem>{image.toStdString()}
                                     : std::vector<TKShareManager::ShareItem>{}),
            {}, record("start"), record("end"));
        EXPECT_FALSE(started);
        EXPECT_TRUE(launches.empty());
        EXPECT_EQ(failures.size(), c.failures);
        EXPECT_EQ(blocks, (std::vector<std::string>{"start", "end"}));
    }
}

TEST_F(TKShareManagerTest, RefusedValidationRunsNothing)
{
    bool askedPaths = false;
    // Validation comes before everything else. When it refuses, the paths are not even asked for
    // and neither block runs, unlike an export that fails later, which still runs both.
    const bool started = TKShareManager::performExportWithExportItem(
        "viewer.desktop",
        [&] {
            askedPaths = true;
            return std::vector<TKShareManager::ShareItem>{image.toStdString()};
        },
        [] { return false; }, record("start"), record("end"));
    EXPECT_FALSE(started);
    EXPECT_FALSE(askedPaths);
    EXPECT_TRUE(blocks.empty());
    EXPECT_TRUE(launches.empty());
}

TEST_F(TKShareManagerTest, SharingServicesExistOnlyWhenRegisteredAndTheBlocksAlwaysPair)
{
    // No service is registered for these names, so sharing answers false, yet start and end still
    // run. A caller can therefore rely on the end block to undo what its start block did.
    for (std::string_view service : {SharingServiceNameComposeEmail, SharingServiceNamePostOnTwitter,
                                     SharingServiceNameSendViaAirDrop}) {
        blocks.clear();
        EXPECT_FALSE(TKShareManager::canPerformSharingWithSharingServiceType(service));
        EXPECT_FALSE(TKShareManager::performSharingWithSharingServiceType(service, paths({image.toStdString()}),
                                                                          {}, record("start"), record("end")));
        EXPECT_EQ(blocks, (std::vector<std::string>{"start", "end"}));
    }
    EXPECT_TRUE(launches.empty());

    // A registered service gets the items between the two blocks; nothing to share is not shared.
    std::vector<std::vector<TKShareManager::ShareItem>> shared;
    // The lambda refers to locals of this test. TearDown does not clear sharing services, so the
    // empty handler near the end is needed to remove it.
    TKShareManager::setSharingService(SharingServiceNameComposeMessage, [&](const auto& items) {
        blocks.push_back("service");
        shared.push_back(items);
        return true;
    });
    EXPECT_TRUE(TKShareManager::canPerformSharingWithSharingServiceType(SharingServiceNameComposeMessage));
    blocks.clear();
    EXPECT_TRUE(TKShareManager::performSharingWithSharingServiceType(
        SharingServiceNameComposeMessage, paths({image.toStdString()}), {}, record("start"), record("end")));
    EXPECT_EQ(blocks, (std::vector<std::string>{"start", "service", "end"}));
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(std::get<std::string>(shared[0].at(0)), image.toStdString());
    // The service is registered, but with no items it is not called: shared keeps its single entry
    // and the answer is false.
    EXPECT_FALSE(TKShareManager::performSharingWithSharingServiceType(SharingServiceNameComposeMessage, paths({}),
                                                                      {}, {}, {}));
    EXPECT_EQ(shared.size(), 1u);
    TKShareManager::setSharingService(SharingServiceNameComposeMessage, {});
    EXPECT_FALSE(TKShareManager::canPerformSharingWithSharingServiceType(SharingServiceNameComposeMessage));
}

TEST_F(TKShareManagerTest, ExportMenuOffersTheTargetsWithTheirNamesAndRunsTheConfiguredBlocks)
{
    // Excluding added.desktop takes one of the five applications away, which leaves four titles, a
    // separator and the chooser.
    TKShareManager::excludeExportItems({"added.desktop", std::string(TKExportToKelvane)});
    auto item = TKShareManager::exportMenuItemWithImagesPaths(paths({image.toStdString()}), [] { return true; },
                                                              [] { return true; });
    // The blocks are attached after the menu is built, so the existing submenu items have to pick
    // them up when they are chosen.
    TKShareManager::configureExportMenuItemWithDidStartHandler(item.get(), record("start"), record("end"));
    ASSERT_TRUE(item->hasSubmenu());
    Menu* submenu = item->submenu();
    std::vector<std::string> titles;
    for (int i = 0; i < submenu->numberOfItems(); ++i)
        titles.push_back(submenu->itemAtIndex(i)->isSeparatorItem() ? "-" : submenu->itemAtIndex(i)->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"Zebra Default", "Flat App", "Painter", "Photo Viewer", "-",
                                                "Other Application..."}));
    EXPECT_TRUE(submenu->itemAtIndex(3)->image());

    // Index 2 is "Painter", counted from zero in the titles above. Sending its action runs the
    // whole export: one launch with the file's URL, between the start and end blocks.
    ASSERT_TRUE(submenu->itemAtIndex(2)->sendAction());
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, QStringList{QUrl::fromLocalFile(image).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(blocks, (std::vector<std::string>{"start", "end"}));
}

TEST_F(TKShareManagerTest, MenuValidationHandlerDecidesEnabling)
{
    // The last argument decides enabling. Its false disables the item itself and also stops the
    // submenu's items from sending their action, so nothing is launched.
    auto exportItem = TKShareManager::exportMenuItemWithImagesPaths(paths({}), {}, [] { return false; });
    EXPECT_FALSE(exportItem->isEnabled());
    ASSERT_GT(exportItem->submenu()->numberOfItems(), 0);
    EXPECT_FALSE(exportItem->submenu()->itemAtIndex(0)->sendAction());
    EXPECT_TRUE(launches.empty());

    auto shareItem = TKShareManager::shareMenuItemWithImagesPaths(paths({}), {}, [] { return true; });
    ASSERT_TRUE(shareItem->hasSubmenu());
    // The submenu holds no entries when no sharing service is registered, even though validation
    // allows sharing. This depends on other tests removing the services they register.
    EXPECT_EQ(shareItem->submenu()->numberOfItems(), 0);
    // Configuring the item just stores the blocks; neither may run before something is shared.
    TKShareManager::configureShareMenuItemWithDidStartHandler(shareItem.get(), record("start"), record("end"));
    EXPECT_TRUE(blocks.empty());
}
