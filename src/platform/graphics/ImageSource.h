#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageLimits.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// How ImageSource::createThumbnailAtIndex makes a thumbnail.
struct ThumbnailOptions
{
    // Longest side of the thumbnail in pixels; 0 keeps the image's size. Never enlarges.
    double maxPixelSize = 0.0;
    // Turn the thumbnail upright by the image's orientation.
    bool createWithTransform = false;
    // Use the file's embedded thumbnail when it has one, else make one from the image.
    bool createFromImageIfAbsent = false;
    // Always make the thumbnail from the image, ignoring an embedded one.
    bool createFromImageAlways = false;
    // With neither flag only an embedded thumbnail is answered. An embedded thumbnail larger
    // than the image or than kMaxEmbeddedThumbnailPixels is not used.
};

// Embedded thumbnails are small pictures: one declaring more pixels than this is ignored.
constexpr int kMaxEmbeddedThumbnailPixels = 2048 * 2048;

// Reads images and their properties from a file or from bytes. The format is found from the
// content, never from the file name: JPEG, PNG, TIFF and layered documents with codecs of our
// own, camera raw through LibRaw, JPEG 2000 through OpenJPEG, OpenEXR, and BMP, GIF,
// WebP, TGA, ICO and others through Qt's readers.
//
// Every failure answers null (or an empty dictionary) with a message in *error when given;
// no input crashes or allocates past the limits. A source is immutable after creation and
// may be used from several threads.
class ImageSource
{
public:
    // Null only when the file cannot be read at all (missing, a folder, unreadable). Data
    // in an unknown format still makes a source, of empty type and no images.
    static std::shared_ptr<ImageSource> createWithFile(const QString& path, std::string* error = nullptr,
                                                       const ImageLimits& limits = {});
    // Null for empty data.
    static std::shared_ptr<ImageSource> createWithData(QByteArray data, std::string* error = nullptr,
                                                       const ImageLimits& limits = {});

    // The type identifiers that can be read ("public.jpeg", "public.png", "public.tiff", ...).
    static std::vector<std::string> typeIdentifiers();
    // The file-name extensions of what can be read, lower-case and without the dot: the list
    // open panels offer and drops are checked against (the content still decides the format).
    static std::vector<std::string> fileExtensions();
    // The largest file createWithFile reads.
    static constexpr qint64 kMaxFileBytes = qint64(2000) << 20;

    // "public.jpeg" and so on; empty for data in an unknown format.
    const std::string& type() const { return type_; }
    std::size_t count() const { return count_; }
    // Properties of the container: "FileSize".
    Dictionary properties() const;
    // Properties of image `index`: "PixelWidth", "PixelHeight", "Depth", "Orientation",
    // "DPIWidth", "DPIHeight", "ColorModel", "ProfileName", "HasAlpha" and the groups
    // "{TIFF}", "{Exif}", "{GPS}", "{IPTC}", "{JFIF}", "{PNG}" as the file has them.
    Dictionary propertiesAtIndex(std::size_t index, std::string* error = nullptr) const;
    // Image `index` as stored (orientation not applied), at its own depth: 8-bit, 16-bit or
    // float, never reduced. *warning, when given, says how a damaged file that still decoded
    // was damaged (empty for a sound file).
    std::shared_ptr<const Bitmap> createImageAtIndex(std::size_t index, std::string* error = nullptr,
                                                     std::string* warning = nullptr) const;
    // Image `index` for a caller that scales it down to `target` anyway: with fewer pixels
    // where the format allows (see DecodeTarget), at least the target in each direction and in
    // the image's shape; as stored otherwise. JPEG scales while decoding, JPEG 2000 skips
    // resolution levels, camera raw develops at half size, and PNG, TIFF, OpenEXR and JPEG 2000
    // scale their rows down to the target as they read them.
    std::shared_ptr<const Bitmap> createImageAtIndex(std::size_t index, const DecodeTarget& target,
                                                     std::string* error = nullptr,
                                                     std::string* warning = nullptr) const;
    // An 8-bit thumbnail of image `index` (see ThumbnailOptions).
    std::shared_ptr<const Bitmap> createThumbnailAtIndex(std::size_t index, const ThumbnailOptions& options,
                                                         std::string* error = nullptr) const;

private:
    ImageSource() = default;
    std::shared_ptr<const Bitmap> decode(std::size_t index, const DecodeTarget& target, std::string* error,
                                         std::string* warning = nullptr) const;
    std::string missingImage(std::size_t index) const;
    std::shared_ptr<const Bitmap> embeddedThumbnail(double maxPixelSize, const Dictionary& imageProperties,
                                                    std::string* whyNot) const;

    QByteArray data_;
    std::string type_;
    std::size_t count_ = 0;
    std::string unreadable_; // why a file of a known type holds no image
    ImageLimits limits_;
};
