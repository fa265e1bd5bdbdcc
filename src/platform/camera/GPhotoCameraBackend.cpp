/*
 * Implements the camera backend on libgphoto2. devices() detects cameras, names each one by model
 * and port, and records both in `known`; items(), readDetails() and download() turn an identifier
 * into an open session through Impl::session(), which opens the camera on first use and keeps it
 * until closeDevice(). An identifier must therefore have come from the latest devices() call
 * unless its session is already open. The maps, the context and the driver list in Impl are shared
 * by these calls without a lock.
 */
#include "platform/camera/GPhotoCameraBackend.h"

#include "platform/camera/CameraMetadata.h"
#include "platform/graphics/ImageSource.h"

#include <QDir>
#include <QFileInfo>
#include <QtDebug>

#include <gphoto2/gphoto2.h>

#include <unistd.h>

namespace {

constexpr double kThumbnailPixels = 96.0;
const char kDirectoryBrowseModel[] = "Directory Browse";

// Takes the library's C strings, which may be null; null gives a null QString.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

QString gphotoError(int result)
{
    return text(gp_result_as_string(result));
}

CameraDeviceLocation locationOfPort(GPPortType type)
{
    switch (type) {
    case GP_PORT_PTPIP:
    case GP_PORT_IP:
        return CameraDeviceLocation::Network;
    // Everything that is not an IP port counts as local, including a port whose type could not be
    // found out (GP_PORT_NONE).
    default:
        return CameraDeviceLocation::Local;
    }
}

// The library spreads these over three separate bit masks, for the camera, its files and its
// folders; each bit is tested on its own, so any combination can result.
unsigned capabilitiesOf(const CameraAbilities& abilities)
{
    unsigned capabilities = 0;
    if (abilities.operations & GP_OPERATION_CAPTURE_IMAGE)
        capabilities |= CameraCanTakePicture;
    if (abilities.file_operations & GP_FILE_OPERATION_DELETE)
        capabilities |= CameraCanDeleteOneFile;
    if (abilities.folder_operations & GP_FOLDER_OPERATION_DELETE_ALL)
        capabilities |= CameraCanDeleteAllFiles;
    if (abilities.folder_operations & GP_FOLDER_OPERATION_PUT_FILE)
        capabilities |= CameraCanReceiveFile;
    return capabilities;
}

// Owned libgphoto2 objects.
struct ListDeleter
{
    void operator()(CameraList* list) const { gp_list_free(list); }
};
struct FileDeleter
{
    // Gives back one reference; the library frees the file with the last one, which also closes a
    // descriptor the file was created from.
    void operator()(::CameraFile* file) const { gp_file_unref(file); }
};
using ListHandle = std::unique_ptr<CameraList, ListDeleter>;
using FileHandle = std::unique_ptr<::CameraFile, FileDeleter>;

// The library hands the list out through a pointer argument; wrapping it here frees it on every
// return path of the callers.
ListHandle newList()
{
    CameraList* list = nullptr;
    gp_list_new(&list);
    return ListHandle(list);
}

// An open camera and the port list its port came from.
struct Session
{
    Camera* camera = nullptr;
    GPPortInfoList* ports = nullptr;

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session()
    {
        // Also runs for a session whose opening failed halfway, so either pointer may still be
        // null. The camera goes first, then the list its port was taken from.
        if (camera) {
            gp_camera_exit(camera, nullptr);
            gp_camera_unref(camera);
        }
        if (ports)
            gp_port_info_list_free(ports);
    }
};

} // namespace

struct GPhotoCameraBackend::Impl
{
    QStringList extraDiskFolders;
    // Passed to the library calls of all sessions and released last.
    GPContext* context = gp_context_new();
    CameraAbilitiesList* abilities = nullptr;
    // The model and port of each device last seen, by identifier.
    std::map<QString, std::pair<QString, QString>> known;
    // Held by pointer, so the Session* that session() gives out stays valid while other devices
    // are opened or closed.
    std::map<QString, std::unique_ptr<Session>> sessions;

    ~Impl()
    {
        // Members are destroyed only after this body has run; without the explicit clear the
        // cameras would be closed after the driver list and the context had been released.
        sessions.clear();
        if (abilities)
            gp_abilities_list_free(abilities);
        gp_context_unref(context);
    }

    // Loads the driver list on first use and keeps it. A failed load is not repeated, because the
    // pointer is already set; lookups then work with whatever the list holds.
    CameraAbilitiesList* abilityList()
    {
        if (!abilities) {
            gp_abilities_list_new(&abilities);
            if (gp_abilities_list_load(abilities, context) < GP_OK)
                qWarning() << "Cameras: the camera drivers could not be loaded";
        }
        return abilities;
    }

    std::optional<CameraAbilities> abilitiesOfModel(const QString& model)
    {
        const int index = gp_abilities_list_lookup_model(abilityList(), model.toUtf8().constData());
        CameraAbilities found{};
        // The library returns an index from 0 up or a negative error code in the same integer.
        if (index < GP_OK || gp_abilities_list_get_abilities(abilityList(), index, &found) < GP_OK)
            return std::nullopt;
        return found;
    }

    // Returns the device's open session, opening it if need be. The pointer is borrowed: it
    // belongs to `sessions` and is valid until closeDevice(). On failure the answer is null and
    // `error` is set; on success `error` is left alone.
    Session* session(const QString& identifier, QString* error)
    {
        // Looked up before `known`, so an open session goes on working even when the last
        // detection missed the device.
        if (auto open = sessions.find(identifier); open != sessions.end())
            return open->second.get();
        const auto device = known.find(identifier);
        if (device == known.end()) {
            *error = QStringLiteral("The camera is no longer connected.");
            return nullptr;
        }
        const auto& [model, port] = device->second;
        auto opened = std::make_unique<Session>();
        const std::optional<CameraAbilities> abilities = abilitiesOfModel(model);
        GPPortInfo portInfo = nullptr;
        // Stays in place when the model has no driver entry or the port list cannot be loaded; the
        // steps below are then skipped and this becomes the reported error.
        int result = GP_ERROR_MODEL_NOT_FOUND;
        if (abilities && gp_port_info_list_new(&opened->ports) >= GP_OK && gp_port_info_list_load(opened->ports) >= GP_OK) {
            const int portIndex = gp_port_info_list_lookup_path(opened->ports, port.toUtf8().constData());
            // A negative index is itself an error code and is passed on as the result.
            result = portIndex < GP_OK ? portIndex : gp_port_info_list_get_info(opened->ports, portIndex, &portInfo);
        }
        // Each step runs only if the one before succeeded. The driver and the port have to be set
        // before gp_camera_init, which makes the connection.
        if (result >= GP_OK)
            result = gp_camera_new(&opened->camera);
        if (result >= GP_OK)
            result = gp_camera_set_abilities(opened->camera, *abilities);
        if (result >= GP_OK)
            result = gp_camera_set_port_info(opened->camera, portInfo);
        if (result >= GP_OK)
            result = gp_camera_init(opened->camera, context);
        // Returning destroys `opened`, which releases as much as had been set up. Nothing is
        // stored, so the next call tries afresh.
        if (result < GP_OK) {
            *error = QStringLiteral("The camera could not be opened: %1.").arg(gphotoError(result));
            return nullptr;
        }
        return sessions.emplace(identifier, std::move(opened)).first->second.get();
    }

    // Appends the files of one folder, then descends into its subfolders. All levels share
    // `items`, so the file limit holds for the whole device. The root is depth 0 and
    // "/DCIM/100CANON" depth 2; depth 8 is still listed, depth 9 is not.
    void listFolder(Camera* camera, const QString& folder, int depth, const QString& identifier,
                    std::vector<CameraItem>& items)
    {
        if (depth > kMaxFolderDepth || items.size() >= kMaxItems)
            return;
        // Kept in a variable because constData() points into it and several calls below use it.
        const QByteArray folderPath = folder.toUtf8();
        ListHandle files = newList();
        // A folder whose files cannot be listed is still searched for subfolders.
        if (gp_camera_folder_list_files(camera, folderPath.constData(), files.get(), context) >= GP_OK) {
            for (int i = 0; i < gp_list_count(files.get()) && items.size() < kMaxItems; ++i) {
                const char* name = nullptr;
                if (gp_list_get_name(files.get(), i, &name) < GP_OK || !name)
                    continue;
                CameraItem item;
                item.deviceIdentifier = identifier;
                item.folder = folder;
                item.name = text(name);
                CameraFileInfo info{};
                // When the camera gives no information the file is listed all the same, with size
                // -1 and not locked.
                if (gp_camera_file_get_info(camera, folderPath.constData(), name, &info, context) >= GP_OK) {
                    // The bits in `fields` tell which values the camera filled in; the others mean
                    // nothing and leave the item's defaults.
                    if (info.file.fields & GP_FILE_INFO_SIZE)
                        item.size = qint64(info.file.size);
                    if (info.file.fields & GP_FILE_INFO_PERMISSIONS)
                        item.locked = !(info.file.permissions & GP_FILE_PERM_DELETE);
                    if (info.file.fields & GP_FILE_INFO_TYPE)
                        item.mimeType = text(info.file.type);
                }
                items.push_back(std::move(item));
            }
        }
        ListHandle folders = newList();
        if (gp_camera_folder_list_folders(camera, folderPath.constData(), folders.get(), context) < GP_OK)
            return;
        for (int i = 0; i < gp_list_count(folders.get()); ++i) {
            const char* name = nullptr;
            // An empty name would give a path that leads back to the same folder, so it is
            // skipped.
            if (gp_list_get_name(folders.get(), i, &name) < GP_OK || !name || !*name)
                continue;
            // Only the root ends in a slash: "/" and "DCIM" give "/DCIM", which with "100CANON"
            // gives "/DCIM/100CANON".
            const QString child = folder.endsWith(u'/') ? folder + text(name) : folder + u'/' + text(name);
            listFolder(camera, child, depth + 1, identifier, items);
        }
    }

    // The item's data of one kind in memory, when the camera has it and it is not too large.
    std::optional<QByteArray> fetch(Camera* camera, const CameraItem& item, CameraFileType type, qsizetype maxBytes)
    {
        ::CameraFile* raw = nullptr;
        if (gp_file_new(&raw) < GP_OK)
            return std::nullopt;
        // Owned from here on, so each early return below releases the file.
        FileHandle file(raw);
        if (gp_camera_file_get(camera, item.folder.toUtf8().constData(), item.name.toUtf8().constData(), type,
                               file.get(), context)
            < GP_OK)
            return std::nullopt;
        const char* data = nullptr;
        unsigned long size = 0;
        // An empty answer is treated like a missing one, so callers get at least one byte.
        if (gp_file_get_data_and_size(file.get(), &data, &size) < GP_OK || !data || size == 0 || size > unsigned(maxBytes))
            return std::nullopt;
        // Copies the bytes, since `data` points into the file object that is released on return.
        return QByteArray(data, qsizetype(size));
    }
};

GPhotoCameraBackend::GPhotoCameraBackend(QStringList extraDiskFolders) : impl_(std::make_unique<Impl>())
{
    impl_->extraDiskFolders = std::move(extraDiskFolders);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
GPhotoCameraBackend::~GPhotoCameraBackend() = default;

std::vector<CameraDevice> GPhotoCameraBackend::devices()
{
    std::vector<CameraDevice> found;
    // Built anew and swapped in at the end, so devices that have gone are forgotten and their
    // identifiers no longer open a session.
    std::map<QString, std::pair<QString, QString>> known;
    const auto add = [&](const QString& model, const QString& port, GPPortType portType) {
        // A model without a driver entry is left out, as it could not be opened later.
        const std::optional<CameraAbilities> abilities = impl_->abilitiesOfModel(model);
        if (!abilities)
            return;
        CameraDevice device;
        // The port tells two cameras of the same model apart, for example "Directory
        // Browse@disk:/mnt/card". A camera moved to another port therefore counts as a new device.
        device.identifier = model + u'@' + port;
        device.name = model;
        // Players and other devices are not cameras.
        device.type = abilities->device_type == GP_DEVICE_STILL_CAMERA ? CameraDeviceTypeCamera : 0u;
        device.location = locationOfPort(portType);
        device.capabilities = capabilitiesOf(*abilities);
        known[device.identifier] = {model, port};
        found.push_back(std::move(device));
    };

    GPPortInfoList* ports = nullptr;
    if (gp_port_info_list_new(&ports) >= GP_OK && gp_port_info_list_load(ports) >= GP_OK) {
        ListHandle detected = newList();
        if (gp_abilities_list_detect(impl_->abilityList(), ports, detected.get(), impl_->context) >= GP_OK) {
            for (int i = 0; i < gp_list_count(detected.get()); ++i) {
                const char* model = nullptr;
                const char* port = nullptr;
                if (gp_list_get_name(detected.get(), i, &model) < GP_OK || gp_list_get_value(detected.get(), i, &port) < GP_OK)
                    continue;
                // Stays when the detected port is not in the list; the device then counts as
                // local.
                GPPortType type = GP_PORT_NONE;
                GPPortInfo info = nullptr;
                const int index = gp_port_info_list_lookup_path(ports, port);
                if (index >= GP_OK && gp_port_info_list_get_info(ports, index, &info) >= GP_OK)
                    gp_port_info_get_type(info, &type);
                add(text(model), text(port), type);
            }
        }
    }
    // Freed even when loading failed, since the list may have been created before that.
    if (ports)
        gp_port_info_list_free(ports);

    for (const QString& folder : impl_->extraDiskFolders) {
        const QFileInfo info(folder);
        // Checked on each call, so a folder that disappears is dropped from the devices and
        // returns when it exists again.
        if (info.isDir())
            add(QString::fromLatin1(kDirectoryBrowseModel), QStringLiteral("disk:") + info.absoluteFilePath(), GP_PORT_DISK);
    }
    impl_->known = std::move(known);
    return found;
}

std::vector<CameraItem> GPhotoCameraBackend::items(const QString& deviceIdentifier, QString* error)
{
    Session* session = impl_->session(deviceIdentifier, error);
    if (!session)
        return {};
    std::vector<CameraItem> items;
    impl_->listFolder(session->camera, QStringLiteral("/"), 0, deviceIdentifier, items);
    return items;
}

void GPhotoCameraBackend::readDetails(CameraItem& item)
{
    // The reason is not passed on: without a session the item keeps the details it came with.
    QString error;
    Session* session = impl_->session(item.deviceIdentifier, &error);
    if (!session)
        return;
    if (const std::optional<QByteArray> exif =
            impl_->fetch(session->camera, item, GP_FILE_TYPE_EXIF, CameraMetadata::kMaxExifBytes))
        item.metadata = CameraMetadata::fromExifData(*exif);
    // Independent of the EXIF step: a file may end up with metadata, a thumbnail, both or neither.
    if (const std::optional<QByteArray> preview =
            impl_->fetch(session->camera, item, GP_FILE_TYPE_PREVIEW, kMaxThumbnailBytes)) {
        if (const auto source = ImageSource::createWithData(*preview)) {
            ThumbnailOptions options;
            options.maxPixelSize = kThumbnailPixels;
            options.createWithTransform = true;
            options.createFromImageIfAbsent = true;
            item.thumbnail = source->createThumbnailAtIndex(0, options);
        }
    }
}

QString GPhotoCameraBackend::download(const CameraItem& item, int fd)
{
    QString error;
    Session* session = impl_->session(item.deviceIdentifier, &error);
    if (!session)
        return error;
    // The camera file takes its descriptor and closes it; the caller keeps its own.
    const int own = ::dup(fd);
    // A duplicate shares the open file with `fd`, so the bytes written through it are the ones the
    // caller measures with fstat on its own descriptor.
    if (own < 0)
        return QStringLiteral("The file could not be created in the download folder.");
    ::CameraFile* raw = nullptr;
    // No camera file has taken over the duplicate in this case, so it must be closed here.
    if (gp_file_new_from_fd(&raw, own) < GP_OK) {
        ::close(own);
        return QStringLiteral("The file could not be created in the download folder.");
    }
    FileHandle file(raw);
    const int result = gp_camera_file_get(session->camera, item.folder.toUtf8().constData(),
                                          item.name.toUtf8().constData(), GP_FILE_TYPE_NORMAL, file.get(),
                                          impl_->context);
    // Bytes already written stay in the file; removing it is up to the caller, which knows the
    // path.
    if (result < GP_OK)
        return QStringLiteral("The photo could not be read from the camera: %1.").arg(gphotoError(result));
    return {};
}

void GPhotoCameraBackend::closeDevice(const QString& deviceIdentifier)
{
    // Destroying the Session closes the camera. An identifier without a session is no error, and
    // `known` is untouched, so a device still listed there is opened again on its next use.
    impl_->sessions.erase(deviceIdentifier);
}
