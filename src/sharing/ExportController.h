#pragma once

#include "kit/ServiceUtils.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"

#include <QString>

#include <memory>
#include <string_view>

// Hands the edited image to another application: writes it as a JPEG into the folder
// "ImportPhotos" of the application's own cache folder and opens that file with a desktop
// application of the share manager (the user's photo manager, or one named by its desktop file
// ID). The files stay there for the program to read. Main thread; each call blocks until the file
// is written and the program started; a program that fails later is told by the share manager.
class ExportController
{
public:
    // The image and the properties written with the JPEG; the caller keeps both alive while
    // the controller works.
    ExportController(std::shared_ptr<const AppImage> image, const Dictionary* properties);

    // Writes the file and opens it with the user's photo manager (TKExportToIPhoto and
    // TKExportToAperture name the same one here). Answers whether the program was started;
    // otherwise *error says why.
    bool exportToIPhoto(QString* error);
    bool exportToAperture(QString* error);

    // Opens the file with an export target of the share manager (a desktop file ID or a named
    // target). Answers whether it was started.
    static bool exportFileToApplicationWithID(const QString& path, std::string_view exportItem);

    // Writes the JPEG under the first free name; empty with *error set when the folder or the
    // file cannot be written, empty with *error untouched when the image has no bitmap.
    QString preparedImagePathToExport(ServiceUtils::Error* error);
    static QString exportPath();

private:
    bool exportToApplication(std::string_view exportItem, QString* error);

    std::shared_ptr<const AppImage> exportImage_;
    const Dictionary* properties_;
};
