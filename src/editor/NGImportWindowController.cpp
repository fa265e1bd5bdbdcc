/*
 * Runs a window that lists cameras and scanners, fetches files from the chosen camera and passes
 * photos to the delegate. The device browser reports to this class: added and removed devices
 * change devices_ and the list, an opened session fills cameraFiles_, and a finished download
 * leads to openURL() or an alert. Rows of the two lists serve as indexes into devices_ and
 * cameraFiles_, so each list must be filled in the order of its vector. The browser starts once
 * the window has loaded, and is detached and stopped when the window closes or the controller is
 * destroyed.
 */
#include "editor/NGImportWindowController.h"

#include "editor/EXIFTabView.h"
#include "editor/EXIFTabViewItem.h"
#include "editor/EditorLocalization.h"
#include "editor/EmbeddedWidgetView.h"
#include "editor/TKExifViewController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/TextField.h"
#include "platform/camera/GPhotoCameraBackend.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"

#include <QDir>
#include <QLineEdit> // TextField.h needs the editor class complete
#include <QListWidget>
#include <QStandardPaths>

#include <chrono>

namespace {

// The layout in makeWindow() is worked out from these sizes. The list spans x 16 to 216; the tabs
// start at 228 and are 720 - 200 - 44 = 476 wide, ending at 704, which leaves the same margin of
// 16 on the right.
constexpr double kWidth = 720;
constexpr double kHeight = 460;
constexpr double kListWidth = 200;

// The type a downloaded camera file is opened as: a photo, or anything else.
QString typeIdentifierOf(const CameraItem& item)
{
    // "image/jpeg" becomes public.image and is opened; "video/mp4" becomes public.data and leads
    // to the alert.
    return item.mimeType.startsWith(QLatin1String("image/")) ? QStringLiteral("public.image")
                                                             : QStringLiteral("public.data");
}

} // namespace

NGImportWindowController::NGImportWindowController(std::shared_ptr<CameraBackend> backend)
{
    // Callers that pass no backend get the gPhoto one; tests can pass their own.
    if (!backend)
        backend = std::make_shared<GPhotoCameraBackend>();
    deviceBrowser_ = std::make_unique<CameraDeviceBrowser>(std::move(backend));
    deviceBrowser_->setDelegate(this);
}

NGImportWindowController::~NGImportWindowController()
{
    *alive_ = false;
    // Detached before stopping, so that nothing stop() sets off can call back into an object that
    // is being destroyed.
    deviceBrowser_->setDelegate(nullptr);
    deviceBrowser_->stop();
}

// Builds the window and sets the view pointers, which are null until this has run. Methods that
// the browser may call earlier therefore test deviceList_ or fileList_ first.
std::unique_ptr<Window> NGImportWindowController::makeWindow()
{
    auto window = std::make_unique<Window>(Rect(0, 0, kWidth, kHeight), WindowStyleTitled | WindowStyleClosable);
    window->setClosesOnEscape(true);
    window->setTitle(localizedText("Import").toStdString());
    View* content = window->contentView();

    deviceList_ = new QListWidget;
    deviceList_->setSelectionMode(QAbstractItemView::SingleSelection);
    content->addSubview(new EmbeddedWidgetView(Rect(16, 16, kListWidth, kHeight - 32), deviceList_));

    tabView_ = new EXIFTabView(Rect(kListWidth + 28, 16, kWidth - kListWidth - 44, kHeight - 32));
    content->addSubview(tabView_);
    const Rect page = tabView_->contentRect();

    // The camera view: the device's files, and its two buttons.
    auto* camera = new View(page);
    fileList_ = new QListWidget;
    fileList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The list starts at y 46 to leave a strip for the buttons, which take up 8 to 38.
    camera->addSubview(new EmbeddedWidgetView(Rect(0, 46, page.width(), page.height() - 46), fileList_));
    // Import All ends 130 before the right edge and Import begins 120 before it, a gap of 10.
    importAllButton_ = new Button(Rect(page.width() - 250, 8, 120, 30));
    importAllButton_->setTitle(localizedText("Import All").toStdString());
    importAllButton_->setBordered(true);
    importAllButton_->setTargetAction(this, &NGImportWindowController::importAllButtonClick);
    camera->addSubview(importAllButton_);
    importButton_ = new Button(Rect(page.width() - 120, 8, 120, 30));
    importButton_->setTitle(localizedText("Import").toStdString());
    importButton_->setBordered(true);
    importButton_->setTargetAction(this, &NGImportWindowController::importButtonClick);
    camera->addSubview(importButton_);
    auto cameraItem = std::make_unique<EXIFTabViewItem>(kCameraTab);
    cameraItem->setLabel(localizedText(kCameraTab).toStdString());
    cameraItem->setView(camera);
    // The order of adding fixes the indexes, camera 0 and scanner 1, which
    // deviceBrowserViewSelectionDidChange() uses as plain numbers.
    tabView_->addTabViewItem(std::move(cameraItem));

    auto* scanner = new View(page);
    auto* note = TextField::labelWithString(
        localizedText("Scanning is not available: this copy of Kelvane has no scanner support.").toStdString(),
        Rect(16, page.height() / 2 - 12, page.width() - 32, 24));
    note->setAlignment(TextAlignment::Center);
    scanner->addSubview(note);
    auto scannerItem = std::make_unique<EXIFTabViewItem>(kScannerTab);
    scannerItem->setLabel(localizedText(kScannerTab).toStdString());
    scannerItem->setView(scanner);
    tabView_->addTabViewItem(std::move(scannerItem));
    tabView_->selectTabViewItemAtIndex(0);
    return window;
}

void NGImportWindowController::windowDidLoad()
{
    // The list is also the context object, so the connection ends with it. The row is -1 when
    // nothing is current, hence the lower bound.
    QObject::connect(deviceList_, &QListWidget::currentRowChanged, deviceList_, [this](int row) {
        if (row >= 0 && row < int(devices_.size()))
            deviceBrowserViewSelectionDidChange(devices_[std::size_t(row)]);
    });
    // The downloads go to the user's documents, a moment after the window has loaded.
    std::weak_ptr<bool> alive = alive_;
    // The delayed block may run after the controller is gone. It holds only a weak pointer, and
    // lock() fails once the controller and its alive_ are destroyed, so this is not touched then.
    // Until the block has run, downloadsFolder_ is empty and download() does nothing.
    Dispatch::mainQueue().after(std::chrono::milliseconds(200), [this, alive] {
        if (alive.lock())
            downloadsFolder_ = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    });
    // Started last, so that the list and its handler are in place when devices are reported.
    deviceBrowser_->start();
}

void NGImportWindowController::deviceBrowserViewSelectionDidChange(const CameraDevice& device)
{
    // The result is not used: the call is for having the window built, since tabView_ and
    // fileList_ are used below.
    window();
    // The type is a set of bits and the camera bit is tested first, so a device with both counts
    // as a camera. The former camera's files are cleared before the session is opened;
    // deviceDidOpenSession() fills them in again.
    if (device.type & CameraDeviceTypeCamera) {
        tabView_->selectTabViewItemAtIndex(0);
        cameraDevice_ = device;
        scannerDevice_.reset();
        cameraFiles_.clear();
        fileList_->clear();
        deviceBrowser_->openSession(device.identifier);
    } else if (device.type & CameraDeviceTypeScanner) {
        tabView_->selectTabViewItemAtIndex(1);
        scannerDevice_ = device;
        cameraDevice_.reset();
    }
}

void NGImportWindowController::cameraDeviceViewDidDownloadFileLocationError(const QString& typeIdentifier,
                                                                            const QUrl& location, const QString& error)
{
    // Leaving first on an error keeps the alert below for files that did arrive but are not
    // photos.
    if (!error.isEmpty())
        return;
    if (typeIdentifier == QLatin1String("public.image")) {
        if (location.isValid())
            openURL(location);
        return;
    }
    AlertRequest alert;
    alert.messageText = localizedText("Kelvane can't open file of this type.").toStdString();
    alert.buttons = {localizedText("Close").toStdString()};
    PanelService::shared().runAlert(alert);
}

void NGImportWindowController::scannerDeviceViewDidScanToURLError(const QUrl& url, const QString& error)
{
    if (error.isEmpty() && url.isValid())
        openURL(url);
}

void NGImportWindowController::openURL(const QUrl& url)
{
    if (delegate_)
        delegate_->openImageWithUrlWithWindowController(url, this);
}

void NGImportWindowController::importButtonClick(Control*)
{
    std::vector<CameraItem> chosen;
    // Rows of fileList_ match cameraFiles_ because deviceDidOpenSession() fills both in the same
    // order; the bounds test guards the index. With nothing selected the vector stays empty and no
    // file is requested.
    for (const QListWidgetItem* item : fileList_->selectedItems())
        if (const int row = fileList_->row(item); row >= 0 && row < int(cameraFiles_.size()))
            chosen.push_back(cameraFiles_[std::size_t(row)]);
    download(chosen);
}

void NGImportWindowController::importAllButtonClick(Control*)
{
    download(cameraFiles_);
}

// Does nothing while the folder is still unset or when it cannot be created; mkpath() also
// succeeds for a folder that already exists. Results come back through deviceDidDownloadItem().
void NGImportWindowController::download(const std::vector<CameraItem>& items)
{
    // The folder is the user's; it may not exist yet.
    if (downloadsFolder_.isEmpty() || !QDir().mkpath(downloadsFolder_))
        return;
    for (const CameraItem& item : items)
        deviceBrowser_->downloadItem(item, downloadsFolder_);
}

void NGImportWindowController::windowWillClose(Window*)
{
    // The browser is cut off before the modal run ends, so no device event reaches a closing
    // window.
    deviceBrowser_->setDelegate(nullptr);
    deviceBrowser_->stop();
    window()->orderOut();
    if (modalStop_)
        modalStop_();
    else
        Application::shared().stopModal();
    // Kept last: no member is used after this call, which matters if the delegate releases the
    // controller in it.
    if (delegate_)
        delegate_->tkWindowControllerWantsReleaseFromModalRepresentation(this, true);
}

void NGImportWindowController::reloadDevices()
{
    if (!deviceList_)
        return;
    // Clearing and refilling can change the current row. Without the blocker the handler from
    // windowDidLoad() could take that for the user's choice and open a session.
    const QSignalBlocker quiet(deviceList_);
    deviceList_->clear();
    // Same order as devices_, since the row is used as its index. Names come from the device and
    // can be long, so they are cut to 128 characters.
    for (const CameraDevice& device : devices_)
        deviceList_->addItem(TKExifViewController::displayString(Value(device.name)).left(128));
}

void NGImportWindowController::deviceBrowserDidAddDevice(const CameraDevice& device)
{
    devices_.push_back(device);
    reloadDevices();
}

void NGImportWindowController::deviceBrowserDidRemoveDevice(const CameraDevice& device)
{
    // Devices are compared by identifier, here and below, so two of the same name stay apart.
    std::erase_if(devices_, [&](const CameraDevice& known) { return known.identifier == device.identifier; });
    // When the removed device is the one shown, its files go too, so that the import buttons
    // cannot ask for files of a device that has left.
    if (cameraDevice_ && cameraDevice_->identifier == device.identifier) {
        cameraDevice_.reset();
        cameraFiles_.clear();
        if (fileList_)
            fileList_->clear();
    }
    if (scannerDevice_ && scannerDevice_->identifier == device.identifier)
        scannerDevice_.reset();
    reloadDevices();
}

void NGImportWindowController::deviceDidOpenSession(const QString& deviceIdentifier,
                                                    const std::vector<CameraItem>& items, const QString&)
{
    // An answer can arrive after another device was chosen; the identifier test drops it, so that
    // the list does not show one camera's files under another.
    if (!cameraDevice_ || cameraDevice_->identifier != deviceIdentifier || !fileList_)
        return;
    cameraFiles_ = items;
    fileList_->clear();
    for (const CameraItem& item : items)
        fileList_->addItem(TKExifViewController::displayString(Value(item.name)).left(128));
}

void NGImportWindowController::deviceDidDownloadItem(const CameraItem& item, const QString& path, const QString& error)
{
    // An empty path becomes an invalid QUrl, which the called method does not open.
    cameraDeviceViewDidDownloadFileLocationError(typeIdentifierOf(item),
                                                 path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path), error);
}
