#pragma once

#include "app/PictavoState.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ImageSource;
class PictavoViewController;
struct PictavoState;
struct PictavoFileState;

// A decoded file, not yet applied: the controller's file-level state changes only once a
// decode has succeeded.
struct DecodedImage
{
    std::shared_ptr<AppImage> image;  // upright, at its pixel size
    Dictionary fileProperties;        // as the file holds them (for the metadata panel)
    Dictionary imageProperties;       // orientation and has-alpha removed, software set
    std::string type;                 // the reader's type identifier
    long orientation = -1;
    int depth = 8;
    std::string damage;               // how a damaged file that still decoded was damaged
    Size fileSize; // upright, as the file declares it: the image may be smaller
};

// Bringing an image into the editor: the open entry with its save prompt, decoding, the
// 40-megapixel scaling, resetting the editor for the new image and the image setters.
class PictavoOpening
{
public:
    PictavoOpening(PictavoViewController& controller, PictavoState& state);

    // The extensions checked for opens and drops: the classic list first, then every other one
    // the readers take.
    static QStringList readableFileTypes();
    // The open panel for a photo: every readable type (and all files), in `folder` or else in
    // photoFolder().
    static OpenPanelRequest photoOpenPanelRequest(const QString& folder = {});
    // The folder of the last photo opened or saved, else the user's Pictures folder, else home.
    static QString photoFolder();
    // Reads image 0 of a file and turns it upright; nullopt (and why in `error`) when it
    // cannot. Touches no state of the controller. Any thread.
    static std::optional<DecodedImage> decode(const QString& path, std::string* error = nullptr);
    // The same for image data (pasted or dropped), bounded as files are.
    static std::optional<DecodedImage> decodeData(const QByteArray& data);
    // The side of the square the image is scaled to fit in when it exceeds the limit:
    // floor(sqrt(long / short × 40,000,000)) − 1.
    static double scaledSideForLimit(double width, double height);
    static bool exceedsLimit(double width, double height);
    // The image scaled to fit inside `size`, at `bitsPerComponent`; null when it cannot be
    // made. Any thread.
    static std::shared_ptr<AppImage> resizeImageToCoverSize(const AppImage& image, Size size, int bitsPerComponent);
    // A decoded image above the limit (by the size its file declares) at the limit's size: the
    // image itself when its reader already scaled it down that far.
    static std::shared_ptr<AppImage> scaledForLimit(const std::shared_ptr<AppImage>& image, Size fileSize,
                                                    int bitsPerComponent);

    void openWithSavingCurrentImageURL(const QString& path);
    void openImageURL(const QString& path);
    void continueOpenImage(const std::shared_ptr<AppImage>& image);
    void setImage(const std::shared_ptr<AppImage>& image);
    // The file's type after a save in another format.
    void setImageUTType(const std::string& type) { own_.imageUTType = type; }
    // The paint document's state changed (an erase, a render, an undo): the controller's image
    // follows it, without an undo step of its own (the document's step brings it back).
    void followPaintDocument(const std::shared_ptr<AppImage>& image);
    void setImageAnimated(const std::shared_ptr<AppImage>& image, bool animated);
    void setCompareImage(const std::shared_ptr<AppImage>& image);
    void addRecentWithURL(const QString& path, std::optional<std::int64_t> depthOnDisk = std::nullopt);
    void openWithSavingCurrentImageNewImage(const std::shared_ptr<AppImage>& image);
    void openNewImage(const std::shared_ptr<AppImage>& image);
    // The error sheet; with a path, it names the file and the reader's reason.
    void showErrorOpeningFile(const QString& path = {}, const std::string& reason = {});
    // The photo opened, but its file is damaged: says so, with the reader's note.
    void showDamagedFileNotice(const QString& path, const std::string& damage);

    // Revert: asks first, then resets the editor to the photo as opened; the file, its type and
    // properties stay.
    void revertToOriginalButtonClick();
    void revertImageToOriginal();
    // The media-library entry: the open panel in the user's Pictures folder.
    void importFromMediaBrowser();

private:
    static std::optional<DecodedImage> decodeSource(const ImageSource& source, const QString& name,
                                                    std::string* error = nullptr);
    // Makes the decoded file the open one: its properties, type and metadata panel, then the
    // image itself.
    void commitDecodedImage(const QString& path, DecodedImage decoded);
    void openLargeImage(const QString& path, DecodedImage decoded);
    void endOpening();

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoFileState& own_;
};
