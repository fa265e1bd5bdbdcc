#include "platform/services/TKShareManager.h"

#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// A search path holding programs that are never run: the launcher is replaced.
class TKShareManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(binDir.isValid() && filesDir.isValid());
        savedPath = qgetenv("PATH");
        qputenv("PATH", binDir.path().toUtf8());
        previousLauncher = TKShareManager::setLauncher([this](const QString& program, const QStringList& arguments) {
            launches.push_back({program, arguments});
            return true;
        });
        TKShareManager::excludeExportItems({});
        image = filesDir.filePath(QStringLiteral("photo_edit.tiff"));
        writeFile(image, false);
    }
    void TearDown() override
    {
        TKShareManager::setLauncher(previousLauncher);
        TKShareManager::excludeExportItems({});
        for (const std::string& item : TKShareManager::exportItems())
            TKShareManager::setApplicationForExportItem(item, {});
        qputenv("PATH", savedPath);
    }

    static void writeFile(const QString& path, bool executable)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    QString installProgram(const QString& name)
    {
        const QString path = binDir.filePath(name);
        writeFile(path, true);
        return path;
    }

    struct Launch
    {
        QString program;
        QStringList arguments;
    };
    QTemporaryDir binDir;
    QTemporaryDir filesDir;
    QByteArray savedPath;
    TKShareManager::Launcher previousLauncher;
    std::vector<Launch> launches;
    QString image;
    std::vector<std::string> blocks;

    TKShareManager::PathsBlock paths(std::vector<TKShareManager::ShareItem> items) const
    {
        return [items] { return items; };
    }
    TKShareManager::Block record(const char* what)
    {
        return [this, what] { blocks.push_back(what); };
    }
};

} // namespace

TEST_F(TKShareManagerTest, TargetIsAvailableOnlyWhenInstalledAndNotExcluded)
{
    EXPECT_FALSE(TKShareManager::canPerformExportWithExportItem(TKExportToPhotoshop));
    const QString gimp = installProgram(QStringLiteral("gimp"));
    EXPECT_TRUE(TKShareManager::canPerformExportWithExportItem(TKExportToPhotoshop));
    EXPECT_EQ(TKShareManager::applicationForExportItem(TKExportToPhotoshop), gimp);

    TKShareManager::excludeExportItems({std::string(TKExportToPhotoshop)});
    EXPECT_FALSE(TKShareManager::canPerformExportWithExportItem(TKExportToPhotoshop));
    EXPECT_FALSE(TKShareManager::canPerformExportWithExportItem("TKExportToNothing"));
}

TEST_F(TKShareManagerTest, ChosenProgramMustBeAnExecutableFile)
{
    writeFile(binDir.filePath(QStringLiteral("plain")), false);
    const struct
    {
        QString program;
        bool available;
    } cases[] = {
        {binDir.filePath(QStringLiteral("plain")), false},
        {QStringLiteral("/nonexistent/viewer"), false},
        {installProgram(QStringLiteral("viewer")), true},
        {QStringLiteral("viewer"), true}, // by name, on the search path
    };
    for (const auto& c : cases) {
        TKShareManager::setApplicationForExportItem(TKExportToVividon, c.program);
        EXPECT_EQ(TKShareManager::canPerformExportWithExportItem(TKExportToVividon), c.available)
            << c.program.toStdString();
    }
}

TEST_F(TKShareManagerTest, ExportHandsOnlyAbsoluteExistingFilesToTheProgram)
{
    const QString program = installProgram(QStringLiteral("darktable"));
    const bool started = TKShareManager::performExportWithExportItem(
        TKExportToLightroom,
        paths({image.toStdString(), std::string("-rf"), std::string("relative.tiff"),
               filesDir.filePath(QStringLiteral("missing.tiff")).toStdString(),
               std::shared_ptr<const AppImage>()}),
        [] { return true; }, record("start"), record("end"));

    EXPECT_TRUE(started);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, program);
    EXPECT_EQ(launches[0].arguments, QStringList{image});
    EXPECT_EQ(blocks, (std::vector<std::string>{"start", "end"}));
}

TEST_F(TKShareManagerTest, EndBlockRunsOnceEvenWhenNothingIsHandedOver)
{
    struct Case
    {
        const char* name;
        bool installed;
        bool withFile;
    } cases[] = {{"not installed", false, true}, {"no usable file", true, false}};
    for (const Case& c : cases) {
        blocks.clear();
        launches.clear();
        TKShareManager::setApplicationForExportItem(
            TKExportToNovaglass, c.installed ? installProgram(QStringLiteral("novaglass")) : QStringLiteral("/nonexistent"));
        const bool started = TKShareManager::performExportWithExportItem(
            TKExportToNovaglass, paths(c.withFile ? std::vector<TKShareManager::ShareItem>{image.toStdString()}
                                                  : std::vector<TKShareManager::ShareItem>{}),
            {}, record("start"), record("end"));
        EXPECT_FALSE(started) << c.name;
        EXPECT_TRUE(launches.empty()) << c.name;
        EXPECT_EQ(blocks, (std::vector<std::string>{"start", "end"})) << c.name;
    }
}

TEST_F(TKShareManagerTest, RefusedValidationRunsNothing)
{
    installProgram(QStringLiteral("gimp"));
    bool askedPaths = false;
    const bool started = TKShareManager::performExportWithExportItem(
        TKExportToPhotoshop,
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
    EXPECT_FALSE(TKShareManager::performSharingWithSharingServiceType(SharingServiceNameComposeMessage, paths({}),
                                                                      {}, {}, {}));
    EXPECT_EQ(shared.size(), 1u);
    TKShareManager::setSharingService(SharingServiceNameComposeMessage, {});
    EXPECT_FALSE(TKShareManager::canPerformSharingWithSharingServiceType(SharingServiceNameComposeMessage));
}

TEST_F(TKShareManagerTest, ExportMenuOffersInstalledTargetsAndRunsTheConfiguredBlocks)
{
    installProgram(QStringLiteral("gimp"));
    installProgram(QStringLiteral("shotwell"));
    TKShareManager::excludeExportItems({std::string(TKExportToPhotoshopElements), std::string(TKExportToKelvane)});

    auto item = TKShareManager::exportMenuItemWithImagesPaths(paths({image.toStdString()}), [] { return true; },
                                                              [] { return true; });
    TKShareManager::configureExportMenuItemWithDidStartHandler(item.get(), record("start"), record("end"));
    ASSERT_TRUE(item->hasSubmenu());
    Menu* submenu = item->submenu();
    std::vector<std::string> titles;
    for (int i = 0; i < submenu->numberOfItems(); ++i)
        titles.push_back(submenu->itemAtIndex(i)->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"iPhoto", "Photoshop"}));

    ASSERT_TRUE(submenu->itemAtIndex(1)->sendAction());
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, binDir.filePath(QStringLiteral("gimp")));
    EXPECT_EQ(blocks, (std::vector<std::string>{"start", "end"}));
}

TEST_F(TKShareManagerTest, MenuValidationHandlerDecidesEnabling)
{
    installProgram(QStringLiteral("gimp"));
    auto exportItem = TKShareManager::exportMenuItemWithImagesPaths(paths({}), {}, [] { return false; });
    EXPECT_FALSE(exportItem->isEnabled());
    ASSERT_GT(exportItem->submenu()->numberOfItems(), 0);
    EXPECT_FALSE(exportItem->submenu()->itemAtIndex(0)->sendAction());
    EXPECT_TRUE(launches.empty());

    auto shareItem = TKShareManager::shareMenuItemWithImagesPaths(paths({}), {}, [] { return true; });
    ASSERT_TRUE(shareItem->hasSubmenu());
    EXPECT_EQ(shareItem->submenu()->numberOfItems(), 0);
    TKShareManager::configureShareMenuItemWithDidStartHandler(shareItem.get(), record("start"), record("end"));
    EXPECT_TRUE(blocks.empty());
}
