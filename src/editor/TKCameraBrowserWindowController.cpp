/*
 * Lists the connected cameras and the pictures on the chosen one, then downloads the selected
 * pictures and offers them for opening. The device browser does the device work and reports back
 * through the delegate methods, which update cameras_ and mediaFiles_. The two lists on screen are
 * refilled from those vectors, so row n stands for element n and neither list may be sorted on its
 * own. Choosing a camera runs openCamera, whose recorded identifier decides which session results
 * are accepted. Import and double click both lead to downloadFiles, and finished files arrive in
 * deviceDidDownloadItem.
 */
#include "editor/TKCameraBrowserWindowController.h"

#include "editor/EditorLocalization.h"
#include "editor/EmbeddedWidgetView.h"
#include "editor/TKExifViewController.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TextField.h"
#include "platform/camera/GPhotoCameraBackend.h"
#include "platform/foundation/FileLocations.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QDir>
#include <QLineEdit> // TextField.h needs the editor class complete
#include <QHeaderView>
#include <QListWidget>
#include <QPixmap>
#include <QTableWidget>

#include <sys/stat.h>

namespace {

constexpr double kWidth = 780;
constexpr double kHeight = 480;
// The column numbers follow the order of the header labels set in makeWindow.
// setSelectedFileIndexes uses kModelColumn as the right edge of a full row, so a column added
// after it must take over that part.
constexpr int kThumbnailColumn = 0;
constexpr int kNameColumn = 1;
constexpr int kDateColumn = 2;
constexpr int kMakeColumn = 3;
constexpr int kModelColumn = 4;
// Also sizes the pictures: icons are 56 - 6 = 50 square, in a column 56 + 10 = 66 wide.
constexpr int kRowHeight = 56;

// A value from the camera, as one plain line.
QString cellText(const Dictionary& metadata, std::string_view group, std::string_view key)
{
    // A missing value gives an empty cell. For the rest, displayString has already turned control
    // characters in strings into spaces; the cut to 128 characters keeps a long camera-supplied
    // value from swelling the table.
    const Value value = metadata.dictionary(group).value(key);
    return value.isNull() ? QString() : TKExifViewController::displayString(value).left(128);
}

// Leaves out the editable flag, so a cell can be selected but not changed in place. The item
// belongs to the table once setItem has taken it.
QTableWidgetItem* textItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return item;
}

} // namespace

// Becomes the browser's delegate right away, but the search for cameras waits for windowDidLoad,
// when the lists that show the results exist.
TKCameraBrowserWindowController::TKCameraBrowserWindowController(std::shared_ptr<CameraBackend> backend)
{
    if (!backend)
        backend = std::make_shared<GPhotoCameraBackend>();
    deviceBrowser_ = std::make_unique<CameraDeviceBrowser>(std::move(backend));
    deviceBrowser_->setDelegate(this);
}

TKCameraBrowserWindowController::~TKCameraBrowserWindowController()
{
    // The delegate goes first, so that nothing reported while the browser stops can reach an
    // object already being destroyed.
    deviceBrowser_->setDelegate(nullptr);
    deviceBrowser_->stop();
}

// Runs before each batch of downloads. mkpath also succeeds for a folder that exists, so the
// permissions are set again each time; if either step fails the result is empty and downloadFiles
// gives up with an error message.
QString TKCameraBrowserWindowController::downloadsFolder()
{
    const QString temporary = FileLocations::temporaryDirectory();
    if (temporary.isEmpty())
        return {};
    const QString folder = QDir(temporary).filePath(QStringLiteral("ImportPhotos"));
    if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return {};
    return folder;
}

// Builds the path itself instead of calling downloadsFolder, which would create the folder just to
// remove it. The folder name has to stay the same in both methods.
bool TKCameraBrowserWindowController::removeDownloadsFolder()
{
    const QString temporary = FileLocations::temporaryDirectory();
    if (temporary.isEmpty())
        return false;
    return FileLocations::removeOwnedDirectory(QDir(temporary).filePath(QStringLiteral("ImportPhotos")));
}

// Lays out the controls in fixed frames with y counted from the bottom. Signals are connected
// later, in windowDidLoad, so filling the lists here sets nothing off.
std::unique_ptr<Window> TKCameraBrowserWindowController::makeWindow()
{
    auto window = std::make_unique<Window>(Rect(0, 0, kWidth, kHeight), WindowStyleTitled | WindowStyleClosable);
    window->setClosesOnEscape(true);
    window->setTitle(localizedText("Import from Camera").toStdString());
    View* content = window->contentView();

    camerasTableView_ = new QListWidget;
    camerasTableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Reaches from y 60 to 60 + 404 = 464, which leaves 16 at the top and a strip for the Import
    // button below.
    content->addSubview(new EmbeddedWidgetView(Rect(16, 60, 200, kHeight - 76), camerasTableView_));

    cameraContentTableView_ = new QTableWidget(0, 5);
    cameraContentTableView_->setHorizontalHeaderLabels(
        {QString(), localizedText("Name"), localizedText("Date"), localizedText("Make"), localizedText("Model")});
    // selectedFiles depends on this: selectedRows() reports a row when all its columns are
    // selected, so selecting single cells would leave it with nothing to return.
    cameraContentTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    cameraContentTableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cameraContentTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cameraContentTableView_->verticalHeader()->hide();
    cameraContentTableView_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    cameraContentTableView_->setIconSize(QSize(kRowHeight - 6, kRowHeight - 6));
    cameraContentTableView_->setColumnWidth(kThumbnailColumn, kRowHeight + 10);
    cameraContentTableView_->horizontalHeader()->setStretchLastSection(true);
    content->addSubview(new EmbeddedWidgetView(Rect(228, 60, kWidth - 244, kHeight - 76), cameraContentTableView_));

    // Over the files' list while there is no camera to list.
    noCameraLabel_ = TextField::labelWithString(localizedText("No camera connected").toStdString(),
                                                Rect(228, kHeight / 2 + 10, kWidth - 244, 24));
    noCameraLabel_->setFont(Font::boldSystemFontOfSize(15));
    noCameraLabel_->setAlignment(TextAlignment::Center);
    content->addSubview(noCameraLabel_);
    auto* hint = TextField::labelWithString(
        localizedText("Connect a camera with its cable and switch it on; it appears here by itself.").toStdString(),
        Rect(228, kHeight / 2 - 16, kWidth - 244, 20));
    hint->setAlignment(TextAlignment::Center);
    content->addSubview(hint);
    // Kept so that reloadCameras can show and hide the hint together with the label above it.
    noCameraHint_ = hint;

    importButton_ = new Button(Rect(kWidth - 126, 16, 110, 30));
    importButton_->setTitle(localizedText("Import").toStdString());
    importButton_->setBordered(true);
    importButton_->setTargetAction(this, &TKCameraBrowserWindowController::importButtonClick);
    content->addSubview(importButton_);
    return window;
}

// Connects the signals, brings the button and the camera list in line with the present state, and
// starts the search last, so that a camera reported at once finds everything in place. Each
// connection has its own widget as context and ends with it.
void TKCameraBrowserWindowController::windowDidLoad()
{
    QObject::connect(camerasTableView_, &QListWidget::currentRowChanged, camerasTableView_, [this](int) { openCamera(); });
    QObject::connect(cameraContentTableView_->selectionModel(), &QItemSelectionModel::selectionChanged,
                     cameraContentTableView_, [this] { selectionDidChange(); });
    QObject::connect(cameraContentTableView_, &QTableWidget::cellDoubleClicked, cameraContentTableView_,
                     [this](int, int) { cameraContentTableViewDoubleClick(cameraContentTableView_); });
    selectionDidChange();
    reloadCameras();
    deviceBrowser_->start();
}

// Empty when no row is current, as currentRow() is then -1. The upper bound matters because
// cameras_ is changed before the list on screen is rebuilt.
std::optional<CameraDevice> TKCameraBrowserWindowController::selectedCamera() const
{
    if (!camerasTableView_)
        return std::nullopt;
    const int row = camerasTableView_->currentRow();
    if (row < 0 || row >= int(cameras_.size()))
        return std::nullopt;
    return cameras_[std::size_t(row)];
}

void TKCameraBrowserWindowController::selectCameraAtIndex(int index)
{
    // Asked for before the list is used, because makeWindow creates the list. The row change then
    // runs openCamera through the signal; choosing the row that is already current sends no signal
    // and opens nothing again.
    window();
    camerasTableView_->setCurrentRow(index);
}

// Returns copies, so a later change of mediaFiles_ does not disturb a batch already being
// downloaded.
std::vector<CameraItem> TKCameraBrowserWindowController::selectedFiles() const
{
    std::vector<CameraItem> files;
    if (!cameraContentTableView_)
        return files;
    std::vector<int> rows;
    for (const QModelIndex& index : cameraContentTableView_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model gives rows in the order of its ranges, not of the list. Sorting means
    // that picking row 5 and then row 2 still imports 2 before 5.
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        if (row >= 0 && row < int(mediaFiles_.size()))
            files.push_back(mediaFiles_[std::size_t(row)]);
    return files;
}

// Replaces the current selection; rows outside the table are skipped and an empty vector clears
// it. Each range covers all the columns, since selectedFiles counts whole rows only.
void TKCameraBrowserWindowController::setSelectedFileIndexes(const std::vector<int>& rows)
{
    window();
    QItemSelection selection;
    for (int row : rows)
        if (row >= 0 && row < cameraContentTableView_->rowCount())
            selection.select(cameraContentTableView_->model()->index(row, 0),
                             cameraContentTableView_->model()->index(row, kModelColumn));
    cameraContentTableView_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

bool TKCameraBrowserWindowController::canDownload() const
{
    return !selectedFiles().empty();
}

// False for an empty selection. One unlocked file among locked ones is enough for true, so whoever
// deletes must still pass over the locked ones.
bool TKCameraBrowserWindowController::canDelete() const
{
    const std::vector<CameraItem> files = selectedFiles();
    return std::any_of(files.begin(), files.end(), [](const CameraItem& file) { return !file.locked; });
}

// Called for each change of selection and at the end of reloadFiles, so the Import button is
// enabled exactly when canDownload holds at that moment.
void TKCameraBrowserWindowController::selectionDidChange()
{
    if (importButton_)
        importButton_->setEnabled(canDownload());
}

void TKCameraBrowserWindowController::importButtonClick(Control*)
{
    if (canDownload())
        downloadFiles(selectedFiles());
}

// Downloads the whole selection, not just the row that was clicked, and ignores a sender other
// than this window's own file table.
void TKCameraBrowserWindowController::cameraContentTableViewDoubleClick(QTableWidget* sender)
{
    if (sender && sender == cameraContentTableView_ && canDownload())
        downloadFiles(selectedFiles());
}

// The old files are cleared and the new identifier is recorded before the session is requested, so
// that deviceDidOpenSession can recognise the answer even if it comes during the call. With no
// camera selected the list is simply emptied.
void TKCameraBrowserWindowController::openCamera()
{
    const std::optional<CameraDevice> camera = selectedCamera();
    mediaFiles_.clear();
    openCameraIdentifier_ = camera ? camera->identifier : QString();
    reloadFiles();
    if (camera)
        deviceBrowser_->openSession(camera->identifier);
}

// Checks the folder once for the whole batch, so a missing folder gives one message instead of one
// per file. Each file then succeeds or fails by itself in deviceDidDownloadItem.
void TKCameraBrowserWindowController::downloadFiles(const std::vector<CameraItem>& files)
{
    const QString folder = downloadsFolder();
    if (folder.isEmpty()) {
        showError(localizedText("kStringCameraDownloadFolderError"));
        return;
    }
    for (const CameraItem& file : files)
        deviceBrowser_->downloadItem(file, folder);
}

void TKCameraBrowserWindowController::reloadCameras()
{
    if (!camerasTableView_)
        return;
    // Clearing and refilling the list would emit currentRowChanged and so run openCamera, which
    // empties the file list and opens the session again whenever some camera comes or goes. The
    // signals stay blocked until this method returns.
    const QSignalBlocker quiet(camerasTableView_);
    if (noCameraLabel_) {
        noCameraLabel_->setHidden(!cameras_.empty());
        noCameraHint_->setHidden(!cameras_.empty());
    }
    // The open camera is found again by identifier because its row can move: with A, B and C
    // listed and B open, removing A takes B from row 1 to row 0.
    const std::optional<QString> selected =
        openCameraIdentifier_.isEmpty() ? std::nullopt : std::optional<QString>(openCameraIdentifier_);
    camerasTableView_->clear();
    for (const CameraDevice& camera : cameras_) {
        camerasTableView_->addItem(TKExifViewController::displayString(Value(camera.name)).left(128));
        if (selected && camera.identifier == *selected)
            camerasTableView_->setCurrentRow(camerasTableView_->count() - 1);
    }
}

void TKCameraBrowserWindowController::reloadFiles()
{
    if (!cameraContentTableView_)
        return;
    // Clearing the contents also drops the selection, so rows picked among the old files cannot
    // end up pointing at new ones.
    cameraContentTableView_->clearContents();
    cameraContentTableView_->setRowCount(int(mediaFiles_.size()));
    for (int row = 0; row < int(mediaFiles_.size()); ++row)
        fillRow(row);
    selectionDidChange();
}

// Fills one row from the element with the same index; the caller must make sure the row exists in
// mediaFiles_. It can run again for a filled row, as the table deletes the items that setItem
// replaces.
void TKCameraBrowserWindowController::fillRow(int row)
{
    const CameraItem& file = mediaFiles_[std::size_t(row)];
    auto* thumbnail = textItem(QString());
    // Without a thumbnail the cell stays blank; deviceDidReadDetails fills the row again when an
    // item with more detail arrives.
    if (file.thumbnail)
        thumbnail->setIcon(QPixmap::fromImage(Picture::displayImageFromBitmap(*file.thumbnail)));
    cameraContentTableView_->setItem(row, kThumbnailColumn, thumbnail);
    cameraContentTableView_->setItem(row, kNameColumn, textItem(TKExifViewController::displayString(Value(file.name)).left(128)));
    cameraContentTableView_->setItem(
        row, kDateColumn, textItem(cellText(file.metadata, kImagePropertyExifDictionary, kImagePropertyExifDateTimeOriginal)));
    cameraContentTableView_->setItem(row, kMakeColumn,
                                     textItem(cellText(file.metadata, kImagePropertyTIFFDictionary, kImagePropertyTIFFMake)));
    cameraContentTableView_->setItem(row, kModelColumn,
                                     textItem(cellText(file.metadata, kImagePropertyTIFFDictionary, kImagePropertyTIFFModel)));
}

// The sheet has one button and an empty handler, because nothing here waits for the answer.
void TKCameraBrowserWindowController::showError(const QString& message)
{
    AlertRequest alert;
    alert.messageText = message.toStdString();
    alert.buttons = {localizedText("Ok").toStdString()};
    PanelService::shared().beginAlertSheet(alert, window(), {});
}

void TKCameraBrowserWindowController::deviceBrowserDidAddDevice(const CameraDevice& device)
{
    // Scanners and other devices are not listed.
    if (!device.isCamera())
        return;
    cameras_.push_back(device);
    reloadCameras();
}

// When the open camera goes, its identifier is cleared too, so a session result that arrives late
// no longer matches and reloadCameras makes no row current. Removing another camera leaves the
// file list and its selection alone.
void TKCameraBrowserWindowController::deviceBrowserDidRemoveDevice(const CameraDevice& device)
{
    std::erase_if(cameras_, [&](const CameraDevice& camera) { return camera.identifier == device.identifier; });
    if (device.identifier == openCameraIdentifier_) {
        openCameraIdentifier_.clear();
        mediaFiles_.clear();
        reloadFiles();
    }
    reloadCameras();
}

void TKCameraBrowserWindowController::deviceDidOpenSession(const QString& deviceIdentifier,
                                                           const std::vector<CameraItem>& items, const QString& error)
{
    // An answer can arrive after the user has moved on. If A is slow and B has been chosen
    // meanwhile, A's files are dropped here instead of appearing under B.
    if (deviceIdentifier != openCameraIdentifier_)
        return;
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    mediaFiles_ = items;
    reloadFiles();
}

// Swaps in the item with its details and refills that one row; a full reloadFiles would lose the
// user's selection. An item that matches no listed file, for example after a change of camera, is
// ignored.
void TKCameraBrowserWindowController::deviceDidReadDetails(const CameraItem& item)
{
    for (std::size_t row = 0; row < mediaFiles_.size(); ++row) {
        if (mediaFiles_[row].isSameFile(item)) {
            mediaFiles_[row] = item;
            if (cameraContentTableView_ && int(row) < cameraContentTableView_->rowCount())
                fillRow(int(row));
            return;
        }
    }
}

void TKCameraBrowserWindowController::deviceDidDownloadItem(const CameraItem&, const QString& path, const QString& error)
{
    if (!error.isEmpty()) {
        showError(error);
        return;
    }
    // Without a taker the file stays in the download folder and the window stays open.
    if (!delegate() || !delegate()->openImageWithUrlWithWindowController(QUrl::fromLocalFile(path), this))
        return;
    // The first file the delegate accepts closes the window. Later files of the same batch are
    // still offered to it, and the visibility test keeps them from closing the window again.
    if (isWindowLoaded() && window()->isVisible())
        window()->close();
}

// Hides the window before ending the modal run. The device browser is not stopped here but in the
// destructor, so cameras_ goes on following what is connected while the window is hidden.
void TKCameraBrowserWindowController::windowWillClose(Window*)
{
    window()->orderOut();
    if (modalStop_)
        modalStop_();
    else
        Application::shared().stopModal();
}
