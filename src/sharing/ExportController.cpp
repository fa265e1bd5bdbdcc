/*
 * Writes the controller's image as a file in the cache folder and has the share manager open it
 * with a photo manager. Both public exports go through exportToApplication, which checks the
 * target, writes the file and starts the program, in that order, and turns the first failure into
 * a text for the caller.
 */
#include "sharing/ExportController.h"

#include "platform/foundation/FileLocations.h"
#include "platform/services/TKShareManager.h"

// The image is shared, but the properties are only pointed to and are read at each export. They
// may be null, which counts as an empty dictionary.
ExportController::ExportController(std::shared_ptr<const AppImage> image, const Dictionary* properties)
    : exportImage_(std::move(image)), properties_(properties)
{
}

// Only builds the path and creates nothing; empty when there is no cache folder.
QString ExportController::exportPath()
{
    const QString caches = FileLocations::cachesDirectory();
    return caches.isEmpty() ? QString() : caches + QStringLiteral("/ImportPhotos");
}

QString ExportController::preparedImagePathToExport(ServiceUtils::Error* error)
{
    if (!exportImage_)
        return {};
    return ServiceUtils::preparedImagePathInFolderToExportImageImageProperties(exportPath(), error, *exportImage_,
                                                                               properties_ ? *properties_
                                                                                           : Dictionary());
}

// Runs without conditions or blocks. The path must be absolute and name an existing file, or the
// share manager drops it and the answer is false.
bool ExportController::exportFileToApplicationWithID(const QString& path, std::string_view exportItem)
{
    const std::string file = path.toStdString();
    return TKShareManager::performExportWithExportItem(
        exportItem, [file] { return std::vector<TKShareManager::ShareItem>{file}; }, [] { return true; }, {}, {});
}

bool ExportController::exportToIPhoto(QString* error)
{
    return exportToApplication(TKExportToIPhoto, error);
}

bool ExportController::exportToAperture(QString* error)
{
    return exportToApplication(TKExportToAperture, error);
}

bool ExportController::exportToApplication(std::string_view exportItem, QString* error)
{
    // Nothing is written for a program that is not there.
    if (!TKShareManager::canPerformExportWithExportItem(exportItem)) {
        if (error)
            *error = QStringLiteral("No photo manager that opens JPEG photos is installed.");
        return false;
    }
    ServiceUtils::Error written;
    // A local error keeps the reason at hand even if the caller passed null. An empty description
    // with an empty path means there was no image to write.
    const QString path = preparedImagePathToExport(&written);
    if (path.isEmpty()) {
        if (error)
            *error = written.description.isEmpty() ? QStringLiteral("The photo has no pixels to export.")
                                                   : written.description;
        return false;
    }
    // False covers a dropped file or an entry without a command. A failure of the started program
    // reaches only the share manager's failure handler.
    if (exportFileToApplicationWithID(path, exportItem))
        return true;
    if (error)
        *error = QStringLiteral("%1 could not be started.")
                     .arg(QString::fromStdString(TKShareManager::titleForExportItem(exportItem)));
    return false;
}
