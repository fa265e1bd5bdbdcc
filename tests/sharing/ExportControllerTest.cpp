/*
 * Follows an edited image from the controller to the photo manager: it is written as a JPEG into
 * the export folder under a free name, and the file's URL is handed to the application. The
 * fixture swaps in a fixture desktop and a recording launcher, so the tests can inspect both the
 * file and the command. Export folder, desktop and launcher are shared by the process, so they are
 * reset around each test.
 */
#include "sharing/ExportController.h"

#include "SharingTestSupport.h"
#include "platform/graphics/ImageSource.h"
#include "platform/foundation/DesktopHandOff.h"
#include "platform/services/TKShareManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

class ExportControllerTest : public SharingTestBase
{
protected:
    void SetUp() override
    {
        SharingTestBase::SetUp();
        // File names depend on what is already in the folder, so leftovers of an earlier run would
        // change the expected number.
        FileLocations::removeOwnedDirectory(ExportController::exportPath());
        useDesktop(QStringLiteral(KELVANE_FIXTURES_DIR "/desktop"));
        DesktopHandOff::setLauncher([this](const QString& program, const QStringList& files,
                                           DesktopHandOff::Completion done) {
            launches.push_back({program, files});
            // nullopt reports a successful start, so an error in these tests comes from the
            // controller's own steps.
            done(std::nullopt);
        });
    }

    // A desktop whose photo manager is the fixture's "Zebra Default" (Exec=/bin/true %u).
    static void useDesktop(const QString& root)
    {
        DesktopApplications::Locations where;
        where.dataFolders = {root + "/user", root + "/system"};
        where.configFolders = {root + "/config"};
        TKShareManager::setDesktopLocations(where);
    }

    void TearDown() override
    {
        // The launcher captures this and has to go before the fixture does. The base class is torn
        // down last, mirroring SetUp.
        DesktopHandOff::setLauncher({});
        TKShareManager::setDesktopLocations(std::nullopt);
        FileLocations::removeOwnedDirectory(ExportController::exportPath());
        SharingTestBase::TearDown();
    }

    // entryList() is empty for a folder that does not exist, so this also works when an export
    // stopped before creating it.
    static QStringList exportedFiles() { return QDir(ExportController::exportPath()).entryList(QDir::Files); }

    struct Launch
    {
        QString program;
        QStringList files;
    };
    std::vector<Launch> launches;
    // Passed to the controllers by address; as a member it outlives each controller made in a
    // test.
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
    EXPECT_EQ(launches[0].program, "/bin/true");
    EXPECT_EQ(launches[0].files, QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)});
    auto source = ImageSource::createWithFile(path);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->type(), "public.jpeg");
    // Read back from the written file, which shows that the properties given to the controller end
    // up in the JPEG.
    EXPECT_EQ(source->propertiesAtIndex(0).dictionary("{TIFF}").string("Make"), "Export Camera");
}

TEST_F(ExportControllerTest, NextFileTakesTheFirstFreeNumber)
{
    ASSERT_TRUE(QDir().mkpath(ExportController::exportPath()));
    // The first name carries no number and the second is 2, so with both taken the next is 3.
    // Empty files are enough to occupy a name.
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
    // An empty folder as the desktop's root has no application entries, hence no photo manager.
    QTemporaryDir empty;
    const struct
    {
        const char* name;
        bool photoManager;
        std::shared_ptr<AppImage> image;
        int filesWritten;
    } cases[] = {
        {"no photo manager", false, imageOfSize(4, 4), 0},
        {"no pixels", true, std::make_shared<AppImage>(Size(4, 4)), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each round so that the file count belongs to this case alone.
        FileLocations::removeOwnedDirectory(ExportController::exportPath());
        useDesktop(c.photoManager ? QStringLiteral(KELVANE_FIXTURES_DIR "/desktop") : empty.path());
        ExportController controller(c.image, &properties);
        QString error;
        EXPECT_FALSE(controller.exportToAperture(&error));
        EXPECT_FALSE(error.isEmpty());
        // Neither failure may leave a file behind: not when there is no application to open it,
        // nor when the image has a size but no pixels.
        EXPECT_EQ(exportedFiles().size(), c.filesWritten);
        EXPECT_TRUE(launches.empty());
    }
}

} // namespace
