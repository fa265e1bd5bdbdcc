#include "sharing/ExportController.h"

#include "SharingTestSupport.h"
#include "platform/graphics/ImageSource.h"
#include "platform/services/TKShareManager.h"

#include <QFile>

namespace {

class ExportControllerTest : public SharingTestBase
{
protected:
    void SetUp() override
    {
        SharingTestBase::SetUp();
        FileLocations::removeOwnedDirectory(ExportController::exportPath());
        previousLauncher = TKShareManager::setLauncher([this](const QString& program, const QStringList& files) {
            launches.push_back({program, files});
            return launchSucceeds;
        });
        for (const std::string_view item : {TKExportToIPhoto, TKExportToAperture})
            TKShareManager::setApplicationForExportItem(item, QStringLiteral("/bin/sh"));
    }

    void TearDown() override
    {
        TKShareManager::setLauncher(previousLauncher);
        for (const std::string_view item : {TKExportToIPhoto, TKExportToAperture})
            TKShareManager::setApplicationForExportItem(item, {});
        FileLocations::removeOwnedDirectory(ExportController::exportPath());
        SharingTestBase::TearDown();
    }

    static QStringList exportedFiles() { return QDir(ExportController::exportPath()).entryList(QDir::Files); }

    struct Launch
    {
        QString program;
        QStringList files;
    };
    TKShareManager::Launcher previousLauncher;
    std::vector<Launch> launches;
    bool launchSucceeds = true;
    const Dictionary properties{{"{TIFF}", Dictionary{{"Make", "Export Camera"}}}};
};

TEST_F(ExportControllerTest, ExportWritesAJpegAndOpensItWithTheTarget)
{
    ExportController controller(imageOfSize(10, 6), &properties);
    QString error;
    EXPECT_TRUE(controller.exportToIPhoto(&error));
    EXPECT_TRUE(error.isEmpty());
    const QString path = ExportController::exportPath() + "/KelvaneExportedImage.jpg";
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, TKShareManager::applicationForExportItem(TKExportToIPhoto));
    EXPECT_EQ(launches[0].files, QStringList{path});
    auto source = ImageSource::createWithFile(path);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->type(), "public.jpeg");
    EXPECT_EQ(source->propertiesAtIndex(0).dictionary("{TIFF}").string("Make"), "Export Camera");
}

TEST_F(ExportControllerTest, NextFileTakesTheFirstFreeNumber)
{
    ASSERT_TRUE(QDir().mkpath(ExportController::exportPath()));
    for (const char* name : {"KelvaneExportedImage.jpg", "KelvaneExportedImage 2.jpg"}) {
        QFile taken(ExportController::exportPath() + "/" + name);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    ExportController controller(imageOfSize(4, 4), nullptr);
    EXPECT_EQ(controller.preparedImagePathToExport(nullptr),
              ExportController::exportPath() + "/KelvaneExportedImage 3.jpg");
}

TEST_F(ExportControllerTest, FailuresAnswerNoWithTheReason)
{
    const struct
    {
        const char* name;
        QString program;
        bool starts;
        std::shared_ptr<AppImage> image;
        int filesWritten;
    } cases[] = {
        {"not installed", QStringLiteral("/nonexistent/photo-manager"), true, imageOfSize(4, 4), 0},
        {"does not start", QStringLiteral("/bin/sh"), false, imageOfSize(4, 4), 1},
        {"no pixels", QStringLiteral("/bin/sh"), true, std::make_shared<AppImage>(Size(4, 4)), 0},
    };
    for (const auto& c : cases) {
        FileLocations::removeOwnedDirectory(ExportController::exportPath());
        TKShareManager::setApplicationForExportItem(TKExportToAperture, c.program);
        launchSucceeds = c.starts;
        ExportController controller(c.image, &properties);
        QString error;
        EXPECT_FALSE(controller.exportToAperture(&error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(exportedFiles().size(), c.filesWritten) << c.name;
    }
}

} // namespace
