/*
 * Tests the windows that fetch photos from a camera. A fake backend holds devices and files in
 * tables; the browser window lists them, and an import downloads into a shared folder and offers
 * the file to an owner that notes it. Listing and downloading finish later, so a test waits for
 * the device browser to go idle before it reads a result. Further tests cover which file names are
 * accepted, how Exif data is read in its several forms, and a run of libgphoto2 over a folder. The
 * fixture removes the downloads folder before and after.
 */
#include "editor/EXIFTabView.h"
#include "editor/EXIFTabViewItem.h"
#include "editor/NGImportWindowController.h"
#include "editor/PictavoWindowCommands.h"
#include "editor/TKCameraBrowserWindowController.h"
#include "editor/TKWindowControllerDelegate.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Window.h"
#include "platform/camera/CameraMetadata.h"
#include "platform/camera/GPhotoCameraBackend.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"

#include <QDir>
#include <QLineEdit> // TextField.h needs the editor class complete
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <unistd.h>

namespace {

std::string key(std::string_view k)
{
    return std::string(k);
}

// A small JPEG as a camera writes it, with its maker, model and time taken.
QByteArray cameraJpeg()
{
    // 64 by 48 pixels of three bytes each, all 120, without alpha. One test compares a download
    // with a second call of this function, so the encoder has to give the same bytes each time.
    auto bitmap = Bitmap::make(64, 48, {ComponentType::UInt8, AlphaLayout::None}, std::vector<std::uint8_t>(64 * 48 * 3, 120));
    auto destination = ImageDestination::createWithData(kImageTypeJPEG, 1);
    destination->addImage(bitmap,
                          Dictionary{{key(kImagePropertyTIFFDictionary), Dictionary{{"Make", "Maker"}, {"Model", "Cam 1"}}},
                                     {key(kImagePropertyExifDictionary),
                                      Dictionary{{"DateTimeOriginal", "2014:01:05 15:04:05"}}}});
    EXPECT_TRUE(destination->finalize());
    return destination->data();
}

// Devices and files as a table; what download() writes, and whether it then fails, per file.
class FakeCameraBackend : public CameraBackend
{
public:
    struct File
    {
        CameraItem item;
        QByteArray content;
        bool fails = false;
    };

    void setDevices(std::vector<CameraDevice> devices)
    {
        std::lock_guard lock(mutex_);
        devices_ = std::move(devices);
    }
    void setFiles(const QString& device, std::vector<File> files)
    {
        std::lock_guard lock(mutex_);
        // Stamps the device on each file, because download() looks the file up by the item's
        // device.
        for (File& file : files)
            file.item.deviceIdentifier = device;
        files_[device] = std::move(files);
    }

    std::vector<CameraDevice> devices() override
    {
        std::lock_guard lock(mutex_);
        return devices_;
    }
    std::vector<CameraItem> items(const QString& device, QString* error) override
    {
        std::lock_guard lock(mutex_);
        std::vector<CameraItem> items;
        // A device without an entry in files_ counts as one that cannot be opened; error must
        // point to a string then. An entry with an empty list is a camera without photos.
        if (!files_.count(device)) {
            *error = QStringLiteral("The camera could not be opened.");
            return items;
        }
        for (const File& file : files_[device])
            items.push_back(file.item);
        return items;
    }
    void readDetails(CameraItem& item) override
    {
        // Works on the caller's item alone, so it needs no lock. The maker set here is what the
        // table shows in its column 3.
        item.metadata = Dictionary{{key(kImagePropertyTIFFDictionary), Dictionary{{"Make", "Maker"}}}};
    }
    QString download(const CameraItem& item, int fd) override
    {
        std::lock_guard lock(mutex_);
        for (const File& file : files_[item.deviceIdentifier]) {
            if (!file.item.isSameFile(item))
                continue;
            // A short write counts as a failure too. The content goes out before fails is looked
            // at, so a failing file leaves its data in fd for the browser to deal with.
            if (::write(fd, file.content.constData(), std::size_t(file.content.size())) != file.content.size())
                return QStringLiteral("write failed");
            // An empty string means success, other text the reason for the failure.
            return file.fails ? QStringLiteral("The camera stopped answering.") : QString();
        }
        return QStringLiteral("No such file.");
    }

private:
    // Guards both tables, since the browser may ask from another thread while a test changes them.
    std::mutex mutex_;
    std::vector<CameraDevice> devices_;
    std::map<QString, std::vector<File>> files_;
};

CameraDevice device(const char* identifier, unsigned type = CameraDeviceTypeCamera,
                    CameraDeviceLocation location = CameraDeviceLocation::Local)
{
    CameraDevice made;
    made.identifier = QString::fromUtf8(identifier);
    made.name = made.identifier;
    made.type = type;
    made.location = location;
    return made;
}

FakeCameraBackend::File file(const char* name, QByteArray content, bool locked = false, bool fails = false,
                             qint64 size = -2)
{
    FakeCameraBackend::File made;
    made.item.folder = QStringLiteral("/DCIM/100TEST");
    made.item.name = QString::fromUtf8(name);
    // -2 asks for the content's own length, read before content is moved away below. Other sizes
    // are reported as given, so 4096 with nine bytes of content makes a download that falls short.
    made.item.size = size == -2 ? content.size() : size;
    made.item.locked = locked;
    made.content = std::move(content);
    made.fails = fails;
    return made;
}

struct RecordingOwner : TKWindowControllerDelegate
{
    std::vector<QUrl> opened;
    // false makes the owner turn files down; nothing is noted then.
    bool takesFiles = true;
    bool openImageWithUrlWithWindowController(const QUrl& url, WindowController*) override
    {
        if (takesFiles)
            opened.push_back(url);
        return takesFiles;
    }
};

struct CameraBrowserTest : ::testing::Test
{
    CameraBrowserTest()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
        auto service = std::make_unique<ImmediatePanelService>();
        panels = service.get();
        previousPanels = PanelService::setShared(std::move(service));
        // A folder left by an earlier run would change the names that downloads get.
        TKCameraBrowserWindowController::removeDownloadsFolder();
    }
    ~CameraBrowserTest() override
    {
        // The browser goes first: it points at owner, which is declared after it and would
        // otherwise be destroyed before it. The queue is then drained while the panels are still
        // replaced.
        browser.reset();
        Dispatch::drainMainQueue();
        TKCameraBrowserWindowController::removeDownloadsFolder();
        PanelService::setShared(std::move(previousPanels));
        Bundle::setMainBundleForTesting(QString());
    }

    // The window loaded and shown as the owner runs it, with the devices found.
    void open(std::shared_ptr<CameraBackend> cameras)
    {
        browser = std::make_unique<TKCameraBrowserWindowController>(std::move(cameras));
        // The delegate and the modal stop are set before the window is shown, so nothing it does
        // on opening is missed.
        browser->setDelegate(&owner);
        browser->setModalStop([this] { ++modalStops; });
        // An hour between polls, so that a changed device list is seen when a test calls refresh()
        // and not at some moment in between.
        browser->deviceBrowser().setPollInterval(std::chrono::hours(1));
        browser->window()->makeKeyAndOrderFront();
        settle();
    }
    // Waits for the background work; needed after a step that lists or downloads, before its
    // result is read.
    void settle() { browser->deviceBrowser().waitUntilIdle(); }
    std::vector<QString> cameraNames() const
    {
        std::vector<QString> names;
        for (const CameraDevice& camera : browser->cameras())
            names.push_back(camera.identifier);
        return names;
    }
    QStringList downloaded() const
    {
        // Hidden files are listed too, so a leftover temporary file with a leading dot would show
        // up in the comparison.
        return QDir(TKCameraBrowserWindowController::downloadsFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    std::shared_ptr<FakeCameraBackend> fake = std::make_shared<FakeCameraBackend>();
    std::unique_ptr<TKCameraBrowserWindowController> browser;
    RecordingOwner owner;
    ImmediatePanelService* panels = nullptr;
    std::unique_ptr<PanelService> previousPanels;
    int modalStops = 0;
};

TEST_F(CameraBrowserTest, ListsLocalCamerasOnlyAndForgetsRemovedOnes)
{
    // Of the five, the scanner falls out by its type and two cameras by their location; cam-a and
    // cam-b stay, in order.
    fake->setDevices({device("cam-a"), device("scanner", CameraDeviceTypeScanner),
                      device("cam-net", CameraDeviceTypeCamera, CameraDeviceLocation::Network),
                      device("cam-bt", CameraDeviceTypeCamera, CameraDeviceLocation::Bluetooth), device("cam-b")});
    fake->setFiles(QStringLiteral("cam-a"), {file("IMG_0001.JPG", "abc")});
    open(fake);
    EXPECT_EQ(cameraNames(), (std::vector<QString>{"cam-a", "cam-b"}));
    // Nothing is chosen for the user.
    EXPECT_EQ(browser->selectedCamera(), std::nullopt);
    EXPECT_FALSE(browser->importButton()->isEnabled());

    browser->selectCameraAtIndex(0);
    settle();
    ASSERT_EQ(browser->mediaFiles().size(), 1u);
    EXPECT_EQ(browser->cameraContentTableView()->item(0, 3)->text(), QStringLiteral("Maker"));

    // Taking away the selected camera must also clear its files and the table, though cam-b is
    // still there.
    fake->setDevices({device("cam-b")});
    browser->deviceBrowser().refresh();
    settle();
    EXPECT_EQ(cameraNames(), (std::vector<QString>{"cam-b"}));
    EXPECT_TRUE(browser->mediaFiles().empty());
    EXPECT_EQ(browser->cameraContentTableView()->rowCount(), 0);
    EXPECT_TRUE(browser->noCameraLabel()->isHidden());

    // With the last camera gone the window says so.
    fake->setDevices({device("scanner", CameraDeviceTypeScanner)});
    browser->deviceBrowser().refresh();
    settle();
    EXPECT_TRUE(cameraNames().empty());
    EXPECT_FALSE(browser->noCameraLabel()->isHidden());
    EXPECT_EQ(browser->noCameraLabel()->stringValue(), "No camera connected");
}

TEST_F(CameraBrowserTest, WithoutACameraTheWindowSaysSoAndEscapeClosesIt)
{
    open(fake);
    EXPECT_FALSE(browser->noCameraLabel()->isHidden());
    EXPECT_EQ(browser->noCameraLabel()->stringValue(), "No camera connected");
    browser->window()->sendEvent(Event::keyEvent(EventType::KeyDown, "\x1b", "\x1b", 53));
    EXPECT_FALSE(browser->window()->isVisible());
    EXPECT_EQ(modalStops, 1);
}

TEST_F(CameraBrowserTest, SelectionDecidesWhatCanBeDownloadedAndDeleted)
{
    fake->setDevices({device("cam")});
    fake->setFiles(QStringLiteral("cam"),
                   {file("IMG_0001.JPG", cameraJpeg()), file("IMG_0002.JPG", cameraJpeg(), true)});
    open(fake);
    browser->selectCameraAtIndex(0);
    settle();

    // The second file is locked: it can be downloaded but not deleted. With both selected,
    // deleting is allowed because one unlocked file is enough.
    const struct
    {
        std::vector<int> rows;
        bool canDownload;
        bool canDelete;
    } cases[] = {{{}, false, false}, {{1}, true, false}, {{0}, true, true}, {{0, 1}, true, true}};
    for (const auto& c : cases) {
        browser->setSelectedFileIndexes(c.rows);
        EXPECT_EQ(browser->canDownload(), c.canDownload) << c.rows.size();
        EXPECT_EQ(browser->canDelete(), c.canDelete) << c.rows.size();
        EXPECT_EQ(browser->importButton()->isEnabled(), c.canDownload);
    }

    // A double click with nothing selected does nothing; with two selected it takes both.
    browser->setSelectedFileIndexes({});
    browser->cameraContentTableViewDoubleClick(browser->cameraContentTableView());
    settle();
    EXPECT_TRUE(owner.opened.empty());
    browser->setSelectedFileIndexes({0, 1});
    // Both files are fetched though the window closes at the first, so closing must not cancel the
    // rest.
    browser->cameraContentTableViewDoubleClick(browser->cameraContentTableView());
    settle();
    ASSERT_EQ(owner.opened.size(), 2u);
    EXPECT_EQ(downloaded(), (QStringList{"IMG_0001.JPG", "IMG_0002.JPG"}));
    // The window closed at the first file, ending its modal run once.
    EXPECT_FALSE(browser->window()->isVisible());
    EXPECT_EQ(modalStops, 1);
    QFile written(owner.opened[0].toLocalFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), cameraJpeg());
    // Qt keeps each class of user in its own hex digit, group and others in the last two, so
    // 0x0077 picks their rights. None set means the folder is the owner's alone.
    EXPECT_EQ(QFileInfo(TKCameraBrowserWindowController::downloadsFolder()).permissions() & 0x0077, 0);
}

TEST_F(CameraBrowserTest, AFailedShortOrUnsafeDownloadIsReportedAndNeverOpened)
{
    fake->setDevices({device("cam")});
    fake->setFiles(QStringLiteral("cam"),
                   {file("FAILS.JPG", "partial", false, true), file("SHORT.JPG", "only half", false, false, 4096),
                    file("../../escape.jpg", "x"), file("GOOD.JPG", "good")});
    open(fake);
    browser->selectCameraAtIndex(0);
    settle();
    // Row 0 writes its bytes and then fails; row 1 promises 4096 bytes and delivers nine; row 2
    // has a name that climbs out of the folder. Each gives one alert and leaves no file behind.
    for (int row : {0, 1, 2}) {
        browser->setSelectedFileIndexes({row});
        browser->importButtonClick(nullptr);
        settle();
    }
    EXPECT_TRUE(owner.opened.empty());
    EXPECT_EQ(panels->alerts.size(), 3u);
    EXPECT_TRUE(downloaded().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(TKCameraBrowserWindowController::downloadsFolder()).filePath(QStringLiteral("../../escape.jpg"))));
    EXPECT_TRUE(browser->window()->isVisible());
    EXPECT_EQ(modalStops, 0);

    // A file already there is never written over: the next one gets a new name.
    browser->setSelectedFileIndexes({3});
    browser->importButtonClick(nullptr);
    settle();
    // The first import closed the window, so it is shown again; row 3 is still selected.
    browser->window()->makeKeyAndOrderFront();
    browser->importButtonClick(nullptr);
    settle();
    // Sorted by name: the space in "GOOD 2.JPG" comes before the dot in "GOOD.JPG".
    EXPECT_EQ(downloaded(), (QStringList{"GOOD 2.JPG", "GOOD.JPG"}));
    // An owner that takes no files leaves the file and the window open.
    owner.takesFiles = false;
    browser->window()->makeKeyAndOrderFront();
    browser->importButtonClick(nullptr);
    settle();
    // The download itself is kept as a third file; the closing of the window is what depends on
    // the owner taking it.
    EXPECT_EQ(downloaded().size(), 3);
    EXPECT_TRUE(browser->window()->isVisible());
}

TEST_F(CameraBrowserTest, TheImportCommandKeepsOneWindowAndOpensWhatItDownloads)
{
    fake->setDevices({device("cam")});
    fake->setFiles(QStringLiteral("cam"), {file("IMG_0001.JPG", "jpeg bytes")});
    PictavoWindowCommands commands;
    int runs = 0;
    int stops = 0;
    // Shows the window as a real run would, but returns at once, so the steps below play the
    // user's part.
    commands.setModalRun({[&](Window* window) {
                              window->makeKeyAndOrderFront();
                              return ++runs;
                          },
                          [&] { ++stops; }});
    // Set before the import command, so that the import window has the fake when it is first made.
    commands.setCameraBackend(fake);
    std::vector<QUrl> opened;
    commands.setImageOpener([&](const QUrl& url) { opened.push_back(url); });

    commands.importItemClick();
    TKCameraBrowserWindowController* camera = commands.importWindowController();
    ASSERT_NE(camera, nullptr);
    camera->deviceBrowser().waitUntilIdle();
    camera->selectCameraAtIndex(0);
    camera->deviceBrowser().waitUntilIdle();
    camera->setSelectedFileIndexes({0});
    camera->importButtonClick(nullptr);
    camera->deviceBrowser().waitUntilIdle();
    // The window closed and ended its run before the photo is opened.
    EXPECT_EQ(stops, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QFileInfo(opened[0].toLocalFile()).fileName(), QStringLiteral("IMG_0001.JPG"));

    // The next import shows the same window with its cameras.
    commands.importItemClick();
    // Closing after an import keeps the controller, unlike quitting below, which releases it.
    EXPECT_EQ(commands.importWindowController(), camera);
    EXPECT_EQ(camera->cameras().size(), 1u);
    EXPECT_EQ(runs, 2);

    // Quitting while it is shown ends its run and releases it.
    commands.closeModalWindows();
    EXPECT_EQ(stops, 2);
    EXPECT_EQ(commands.importWindowController(), nullptr);
    Dispatch::drainMainQueue();
}

TEST(CameraFileNames, OnlyPlainNamesAreUsed)
{
    // Refused are the empty name, ".", and names that contain "..", a slash, a backslash or a
    // control character, 0x7f included. Length is limited as well: 255 characters pass, 256 do
    // not. A leading dot and letters outside ASCII are allowed.
    const struct
    {
        QString name;
        bool safe;
    } cases[] = {
        {"IMG_0001.JPG", true},      {QStringLiteral("Ünïcødé 1.jpg"), true}, {".hidden.jpg", true},
        {"", false},                 {".", false},                           {"..", false},
        {"../evil.jpg", false},      {"IMG..JPG", false},                    {"a/b.jpg", false},
        {"/etc/passwd", false},      {"a\\b.jpg", false},                    {"x\ny.jpg", false},
        {QString("tab\tname"), false}, {QString(QChar(0x7f)) + "x", false},  {QString(256, 'a'), false},
        {QString(255, 'a'), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CameraDeviceBrowser::safeFileName(c.name).has_value(), c.safe) << c.name.toStdString();
}

TEST(CameraMetadataRead, ExifDataInEveryFormACameraHandsOver)
{
    const QByteArray jpeg = cameraJpeg();
    // The APP1 segment: marker, length, "Exif\0\0", TIFF structure.
    const qsizetype app1 = jpeg.indexOf(QByteArray("Exif\0\0", 6));
    ASSERT_GT(app1, 0);
    // The two bytes before "Exif" are the segment length, high byte first, and count themselves:
    // 0x01 0x2C is 300 with 298 bytes of payload, hence length - 2.
    const int length = (uchar(jpeg[app1 - 2]) << 8) | uchar(jpeg[app1 - 1]);
    const QByteArray payload = jpeg.mid(app1, length - 2);
    // mid(6) drops the "Exif" mark with its two zero bytes and leaves the TIFF structure. The head
    // of the file runs 18 bytes past the end of the segment, so the reader has to cope with a file
    // cut short. The last row is one byte over the limit.
    const struct
    {
        const char* what;
        QByteArray data;
        bool reads;
    } cases[] = {
        {"segment payload", payload, true},
        {"bare TIFF structure", payload.mid(6), true},
        {"head of the file", jpeg.left(app1 + length + 16), true},
        {"garbage", QByteArray(300, 'x'), false},
        {"empty", QByteArray(), false},
        {"oversized", QByteArray(CameraMetadata::kMaxExifBytes + 1, 'x'), false},
    };
    for (const auto& c : cases) {
        const Dictionary metadata = CameraMetadata::fromExifData(c.data);
        EXPECT_EQ(metadata.dictionary(kImagePropertyTIFFDictionary).string("Model"),
                  c.reads ? std::optional<QString>(QStringLiteral("Cam 1")) : std::nullopt)
            << c.what;
    }
}

// libgphoto2's own "Directory Browse" driver on a folder stands in for a camera.
TEST_F(CameraBrowserTest, AFolderBrowsedThroughTheCameraLibraryImportsAJpegThatOpens)
{
    QTemporaryDir card;
    ASSERT_TRUE(QDir(card.path()).mkpath(QStringLiteral("DCIM/100TEST")));
    const QByteArray jpeg = cameraJpeg();
    for (const char* name : {"DCIM/100TEST/IMG_0001.JPG", "DCIM/100TEST/IMG_0002.JPG"}) {
        QFile photo(card.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write(jpeg);
    }
    // Without write permission the second photo is reported as locked.
    QFile::setPermissions(card.filePath(QStringLiteral("DCIM/100TEST/IMG_0002.JPG")), QFile::ReadOwner | QFile::ReadGroup);

    open(std::make_shared<GPhotoCameraBackend>(QStringList{card.path()}));
    const std::vector<QString> names = cameraNames();
    // The identifier is the driver's model, "@" and its port. It is searched for rather than taken
    // as the first, since real cameras on the machine may be listed too.
    const QString folderCamera = QStringLiteral("Directory Browse@disk:") + card.path();
    ASSERT_NE(std::find(names.begin(), names.end(), folderCamera), names.end());
    browser->selectCameraAtIndex(int(std::find(names.begin(), names.end(), folderCamera) - names.begin()));
    settle();
    ASSERT_EQ(browser->mediaFiles().size(), 2u);
    EXPECT_EQ(browser->mediaFiles()[0].name, QStringLiteral("IMG_0001.JPG"));
    EXPECT_EQ(browser->mediaFiles()[0].size, jpeg.size());
    EXPECT_FALSE(browser->mediaFiles()[0].locked);
    EXPECT_TRUE(browser->mediaFiles()[1].locked);

    browser->setSelectedFileIndexes({0});
    browser->importButtonClick(nullptr);
    settle();
    ASSERT_EQ(owner.opened.size(), 1u);
    // Opening the result as an image shows that the bytes came through whole: type, width and the
    // camera's model all go back to cameraJpeg().
    const auto source = ImageSource::createWithFile(owner.opened[0].toLocalFile());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->type(), kImageTypeJPEG);
    const auto image = source->createImageAtIndex(0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(source->propertiesAtIndex(0).dictionary(kImagePropertyTIFFDictionary).string("Model"),
              QStringLiteral("Cam 1"));
}

} // namespace

// The import window for cameras and scanners, which nothing opens yet.
struct ImportWindowTest : CameraBrowserTest
{
    // Adds the release requests, with their modal flag, to the files the base owner notes.
    struct Releases : RecordingOwner
    {
        std::vector<bool> released;
        void tkWindowControllerWantsReleaseFromModalRepresentation(WindowController*, bool modal) override
        {
            released.push_back(modal);
        }
    };
    Releases importOwner;
};

TEST_F(ImportWindowTest, DevicesChooseTheirTabAndOnlyPhotosAreOpened)
{
    fake->setDevices({device("cam-a"), device("scanner", CameraDeviceTypeScanner)});
    fake->setFiles(QStringLiteral("cam-a"), {file("IMG_0001.JPG", "abc")});
    NGImportWindowController window(fake);
    window.setDelegate(&importOwner);
    int stops = 0;
    window.setModalStop([&stops] { ++stops; });
    window.deviceBrowser().setPollInterval(std::chrono::hours(1));
    window.window();
    window.deviceBrowser().waitUntilIdle();
    EXPECT_EQ(window.importButton()->title(), "Import");
    EXPECT_EQ(window.importAllButton()->title(), "Import All");

    // Choosing a device of one kind switches the tab and clears the device of the other view.
    window.deviceBrowserViewSelectionDidChange(device("scanner", CameraDeviceTypeScanner));
    EXPECT_EQ(window.tabView()->selectedTabViewItem()->identifier(), NGImportWindowController::kScannerTab);
    EXPECT_TRUE(window.scannerViewDevice());
    EXPECT_FALSE(window.cameraViewDevice());
    window.deviceBrowserViewSelectionDidChange(device("cam-a"));
    EXPECT_EQ(window.tabView()->selectedTabViewItem()->identifier(), NGImportWindowController::kCameraTab);
    EXPECT_TRUE(window.cameraViewDevice());
    EXPECT_FALSE(window.scannerViewDevice());

    // The file need not exist, since the owner just notes the URL.
    const QUrl photo = QUrl::fromLocalFile(QStringLiteral("/tmp/IMG_0001.JPG"));
    window.cameraDeviceViewDidDownloadFileLocationError("public.image", photo, {});
    // A download that failed is neither opened nor answered with an alert here; the single alert
    // comes from the movie, whose type is not opened.
    window.cameraDeviceViewDidDownloadFileLocationError("public.image", photo, QStringLiteral("cable pulled"));
    window.cameraDeviceViewDidDownloadFileLocationError("public.movie", photo, {});
    window.scannerDeviceViewDidScanToURLError(QUrl::fromLocalFile(QStringLiteral("/tmp/scan.tiff")), {});
    EXPECT_EQ(importOwner.opened, (std::vector<QUrl>{photo, QUrl::fromLocalFile(QStringLiteral("/tmp/scan.tiff"))}));
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].messageText, "Kelvane can't open file of this type.");
    EXPECT_EQ(panels->alerts[0].buttons, std::vector<std::string>{"Close"});

    window.window()->performClose();
    EXPECT_EQ(stops, 1);
    // Unlike the tutorial player, this window asks to be released as a modal one.
    EXPECT_EQ(importOwner.released, std::vector<bool>{true});
}
