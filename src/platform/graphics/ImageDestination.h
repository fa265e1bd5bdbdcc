#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Writes images with their properties to a file or to bytes.
//
// Properties given with an image: "Depth" (8 or 16; 32 keeps float in TIFF), "Orientation",
// "DPIWidth"/"DPIHeight", "kCGImageDestinationLossyCompressionQuality" (0.0 .. 1.0, JPEG and
// WebP), "{TIFF}" "Compression" (TIFF: 1, 5, 8, 32946, 32773) and the "{TIFF}", "{Exif}",
// "{GPS}" and "{IPTC}" metadata groups.
//
// finalize() encodes everything in memory first and only then replaces the file, through a
// temporary file in the same folder that is renamed over it: a failure at any step leaves the
// old file as it was. An existing target that is not a regular file (a device, a pipe, a
// folder, a link to one of them) is refused, never replaced. Used by one thread at a time.
class ImageDestination
{
public:
    // Null with a message for a type that cannot be written, an empty path, or a count of 0
    // (or above 1 for a type that holds one image).
    static std::unique_ptr<ImageDestination> createWithFile(const QString& path, std::string_view type,
                                                            std::size_t count, std::string* error = nullptr);
    static std::unique_ptr<ImageDestination> createWithData(std::string_view type, std::size_t count,
                                                            std::string* error = nullptr);

    // Writable type identifiers, TIFF, JPEG and PNG first.
    static std::vector<std::string> typeIdentifiers();

    const std::string& type() const { return type_; }
    // Adds an image; images beyond the count given at creation are ignored.
    void addImage(std::shared_ptr<const Bitmap> bitmap, const Dictionary& properties = {});
    // Encodes and writes. False with a message when an image is missing, encoding fails or the
    // file cannot be written; may be called once.
    bool finalize(std::string* error = nullptr);
    // The encoded bytes after a successful finalize.
    const QByteArray& data() const { return encoded_; }

private:
    ImageDestination() = default;
    bool encode(std::string* error);

    QString path_;
    std::string type_;
    std::size_t count_ = 0;
    std::vector<std::pair<std::shared_ptr<const Bitmap>, Dictionary>> images_;
    QByteArray encoded_;
    bool finalized_ = false;
};
