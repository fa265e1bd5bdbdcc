/*
 * Collects bitmaps with their property dictionaries and turns them into one encoded image file, in
 * memory or on disk. The factories check type, count and path up front, so an object that exists
 * has a writable type and a count of at least one. Callers then add images and finalize once;
 * finalize checks that the set is complete, has encode() pick the codec by type and merge metadata
 * through exiv2, and writes the bytes out if there is a path.
 */
#include "platform/graphics/ImageDestination.h"

#include "platform/foundation/AtomicFile.h"

#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/Jpeg2000Codec.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/graphics/QtImageCodec.h"
#include "platform/graphics/TiffCodec.h"


namespace {

void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

// Types with a codec class of their own; any other goes through QtImageCodec and is writable just
// when its canWrite() says so.
bool isOwnType(std::string_view type)
{
    return type == kImageTypeTIFF || type == kImageTypeJPEG || type == kImageTypePNG || type == kImageTypeJPEG2000;
}

} // namespace

std::vector<std::string> ImageDestination::typeIdentifiers()
{
    std::vector<std::string> types{std::string(kImageTypeTIFF), std::string(kImageTypeJPEG),
                                   std::string(kImageTypePNG)};
    // What Qt can write depends on the image plugins installed, so these are asked for at run
    // time; JPEG 2000 has its own codec and is added without asking.
    for (std::string_view type : {kImageTypeBMP, kImageTypeWebP, kImageTypeGIF, kImageTypeTGA, kImageTypeICO}) {
        if (QtImageCodec::canWrite(type))
            types.emplace_back(type);
    }
    types.emplace_back(kImageTypeJPEG2000);
    return types;
}

std::unique_ptr<ImageDestination> ImageDestination::createWithData(std::string_view type, std::size_t count,
                                                                   std::string* error)
{
    if (!isOwnType(type) && !QtImageCodec::canWrite(type)) {
        setError(error, "Cannot write images of type \"" + std::string(type) + "\"");
        return nullptr;
    }
    // TIFF is the one type that takes several pages. Refusing 0 here is what lets encode() take
    // images_.front() without a check.
    if (count == 0 || (count > 1 && type != kImageTypeTIFF)) {
        setError(error, "A file of type \"" + std::string(type) + "\" cannot hold " + std::to_string(count) + " images");
        return nullptr;
    }
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<ImageDestination> destination(new ImageDestination);
    destination->type_ = std::string(type);
    destination->count_ = count;
    return destination;
}

std::unique_ptr<ImageDestination> ImageDestination::createWithFile(const QString& path, std::string_view type,
                                                                   std::size_t count, std::string* error)
{
    // An empty path_ later means that the bytes stay in memory, so an empty path must fail here
    // rather than pass for a data destination.
    if (path.isEmpty()) {
        setError(error, "No file to write to");
        return nullptr;
    }
    auto destination = createWithData(type, count, error);
    if (destination)
        destination->path_ = path;
    return destination;
}

void ImageDestination::addImage(std::shared_ptr<const Bitmap> bitmap, const Dictionary& properties)
{
    // A null bitmap is accepted here and counts as an image; finalize() reports it.
    if (images_.size() < count_)
        images_.emplace_back(std::move(bitmap), properties);
}

bool ImageDestination::encode(std::string* error)
{
    const auto& [bitmap, properties] = images_.front();
    QByteArray bytes;
    bool ok = false;
    bool withMetadata = false;
    if (type_ == kImageTypeTIFF) {
        std::vector<TiffCodec::Page> pages;
        for (const auto& [pageBitmap, pageProperties] : images_)
            pages.push_back({pageBitmap, pageProperties});
        ok = TiffCodec::encode(pages, bytes, error);
        // libtiff writes the baseline tags itself; exiv2 adds the first page's EXIF groups.
        withMetadata = (!properties.dictionary(kImagePropertyExifDictionary).isEmpty()
                || !properties.dictionary(kImagePropertyGPSDictionary).isEmpty()
                || !properties.dictionary(kImagePropertyIPTCDictionary).isEmpty());
    } else if (type_ == kImageTypeJPEG) {
        ok = JpegCodec::encode(bitmap, properties, bytes, error);
        withMetadata = ImageMetadata::hasWritableMetadata(properties);
    } else if (type_ == kImageTypePNG) {
        ok = PngCodec::encode(bitmap, properties, bytes, error);
        withMetadata = ImageMetadata::hasWritableMetadata(properties);
    } else if (type_ == kImageTypeJPEG2000) {
        ok = Jpeg2000Codec::encode(bitmap, properties, bytes, error);
        withMetadata = ImageMetadata::hasWritableMetadata(properties);
    } else {
        ok = QtImageCodec::encode(bitmap, type_, properties, bytes, error);
    }
    if (!ok)
        return false;
    if (withMetadata && !ImageMetadata::write(bytes, properties, error))
        return false;
    // exiv2 rewrites the TIFF to insert its tags, so the pages are counted again: three images in
    // and one page out is an error, not a silently shortened file. Other types hold one image and
    // skip this.
    if (withMetadata && images_.size() > 1 && std::size_t(TiffCodec::pageCount(bytes, nullptr)) != images_.size()) {
        setError(error, "The metadata cannot be added without losing pages of the TIFF file");
        return false;
    }
    encoded_ = std::move(bytes);
    return true;
}

bool ImageDestination::finalize(std::string* error)
{
    if (finalized_) {
        setError(error, "The image file was already finalized");
        return false;
    }
    // Set before the checks, so a failed attempt also uses up the one call.
    finalized_ = true;
    if (images_.size() < count_) {
        setError(error, "Expected " + std::to_string(count_) + " images, got " + std::to_string(images_.size()));
        return false;
    }
    for (const auto& image : images_) {
        if (!image.first) {
            setError(error, "No image to write");
            return false;
        }
    }
    if (!encode(error))
        return false;
    if (path_.isEmpty())
        return true;
    QString message;
    if (!AtomicFile::write(path_, encoded_, &message)) {
        setError(error, message.toStdString());
        return false;
    }
    return true;
}
