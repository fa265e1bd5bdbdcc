/*
 * Opens encoded image bytes, settles their format once, and then serves properties, full images
 * and thumbnails by handing the bytes to the codec for that format. createWithFile checks and
 * loads a file and passes on to createWithData, which fills the type, the image count and the data
 * that the other methods only read. propertiesAtIndex supplies the pixel size from which decode
 * works out how far a codec may shrink, and createThumbnailAtIndex builds on both. No decoded
 * result is kept in the source, so a repeated call parses the bytes again. Failures come back as
 * null or an empty dictionary, with the reason in an optional string.
 */
#include "platform/graphics/ImageSource.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ExifOrientation.h"
#include "platform/graphics/ExrCodec.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/Jpeg2000Codec.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/graphics/PsdCodec.h"
#include "platform/graphics/QtImageCodec.h"
#include "platform/graphics/RawCodec.h"
#include "platform/graphics/TiffCodec.h"

#include <QFile>
#include <QFileInfo>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>

namespace {

void setError(std::string* error, const std::string& message)
{
    // Callers that do not want the reason pass null.
    if (error)
        *error = message;
}

// The shortest side a decoder may shrink to while the thumbnail keeps its longest side at
// maxPixelSize; 0 when no shrinking is asked for.
int minimumSideFor(double maxPixelSize, std::int64_t width, std::int64_t height)
{
    // Written as a negated comparison so that NaN also ends here; maxPixelSize <= 0 would let it
    // through.
    if (!(maxPixelSize > 0) || width <= 0 || height <= 0)
        return 0;
    // For 4000 x 2667 and a maximum of 1000 the factor is 0.25 and the short side 666.75, rounded
    // up to 667 so that the decoder does not stop short of the final size. A factor of 1 or more
    // gives 0, as nothing needs shrinking.
    const double factor = maxPixelSize / double(std::max(width, height));
    return factor < 1 ? int(std::ceil(double(std::min(width, height)) * factor)) : 0;
}

// Types whose EXIF, GPS and IPTC groups are read from the file.
bool hasExifMetadata(std::string_view type)
{
    // Types not named here, camera raw among them, keep just the properties their own codec
    // reports.
    return type == kImageTypeJPEG || type == kImageTypePNG || type == kImageTypeTIFF || type == kImageTypeJPEG2000
        || type == kImageTypePhotoshop;
}

} // namespace

// The path must lead to an existing, regular, non-empty file of at most kMaxFileBytes. The format
// plays no part yet: unrecognised content still gives a source, and the failure shows when an
// image is asked for.
std::shared_ptr<ImageSource> ImageSource::createWithFile(const QString& path, std::string* error,
                                                         const ImageLimits& limits)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        setError(error, "No file at " + path.toStdString());
        return nullptr;
    }
    // A directory passes the existence test above, so it is turned away here with a message of its
    // own.
    if (!info.isFile()) {
        setError(error, path.toStdString() + " is not a file");
        return nullptr;
    }
    // Checked before reading, so an oversized file is refused without its bytes being loaded.
    if (info.size() > kMaxFileBytes) {
        setError(error, path.toStdString() + " is larger than " + std::to_string(kMaxFileBytes) + " bytes");
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, "Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
        return nullptr;
    }
    QByteArray data;
    if (!withMemory([&] { data = file.readAll(); }, error, "reading " + path.toStdString()))
        return nullptr;
    // createWithData would refuse empty data too, but its message could not name the path.
    if (data.isEmpty()) {
        setError(error, path.toStdString() + " is empty");
        return nullptr;
    }
    return createWithData(std::move(data), error, limits);
}

// The first codec whose signature test matches decides the type, so the order of the tests
// matters. Data that no test knows still gives a non-null source with an empty type_, hence a
// non-null result does not mean there is an image to decode.
std::shared_ptr<ImageSource> ImageSource::createWithData(QByteArray data, std::string* error, const ImageLimits& limits)
{
    if (data.isEmpty()) {
        setError(error, "No image data");
        return nullptr;
    }
    std::shared_ptr<ImageSource> source(new ImageSource);
    source->limits_ = limits;
    if (JpegCodec::sniff(data)) {
        source->type_ = kImageTypeJPEG;
        source->count_ = 1;
    } else if (PngCodec::sniff(data)) {
        source->type_ = kImageTypePNG;
        source->count_ = 1;
    } else if (RawCodec::sniff(data)) {
        // Tested before TIFF because camera raw files can have a TIFF structure and would
        // otherwise be taken for ordinary TIFFs.
        source->type_ = kImageTypeRaw;
        source->count_ = 1;
    } else if (TiffCodec::sniff(data)) {
        source->type_ = kImageTypeTIFF;
        // The reason for an unreadable file goes into unreadable_ instead of failing here;
        // missingImage reports it once an image is requested.
        source->count_ = std::size_t(TiffCodec::pageCount(data, &source->unreadable_));
    } else if (Jpeg2000Codec::sniff(data)) {
        source->type_ = kImageTypeJPEG2000;
        source->count_ = 1;
    } else if (ExrCodec::sniff(data)) {
        source->type_ = kImageTypeOpenEXR;
        source->count_ = 1;
    } else if (PsdCodec::sniff(data)) {
        source->type_ = kImageTypePhotoshop;
        source->count_ = 1;
    } else {
        source->type_ = QtImageCodec::sniffType(data);
        if (!source->type_.empty())
            source->count_ = std::size_t(QtImageCodec::imageCount(data, &source->unreadable_));
    }
    // Moved only now, since the tests and counts above still read from data.
    source->data_ = std::move(data);
    return source;
}

// Picks the most telling reason why an index has no image; callers have already found index >=
// count_.
std::string ImageSource::missingImage(std::size_t index) const
{
    if (type_.empty())
        return "Unrecognised image data";
    // With no image at all, the codec's own reason says more than a missing index would.
    if (count_ == 0 && !unreadable_.empty())
        return unreadable_;
    // Indexes start at 0, so asking a two-page TIFF for index 2 gives "No image 2 in the file".
    return "No image " + std::to_string(index) + " in the file";
}

std::vector<std::string> ImageSource::typeIdentifiers()
{
    std::vector<std::string> types{std::string(kImageTypeTIFF), std::string(kImageTypeJPEG),
                                   std::string(kImageTypePNG)};
    // emplace_back builds each std::string in place; push_back would not compile, as the
    // conversion from a string_view is explicit.
    for (std::string_view type : {kImageTypeBMP, kImageTypeGIF, kImageTypeWebP, kImageTypeTGA, kImageTypeICO,
                                  kImageTypeJPEG2000, kImageTypeRaw, kImageTypeOpenEXR, kImageTypePhotoshop}) {
        types.emplace_back(type);
    }
    return types;
}

// Lower case and without the dot, so callers must bring a file's suffix into that form before
// comparing. Opening goes by content, and createWithFile never consults this list.
std::vector<std::string> ImageSource::fileExtensions()
{
    return {"tiff", "tif", "jpg", "jpeg", "jpe", "png", "bmp", "gif", "webp", "tga", "ico", "cur", "ppm", "pgm", "pbm",
            "jp2", "j2k", "j2c", "jpc", "jpf", "jpx", "exr", "psd",
            // Camera raw files LibRaw reads, with a signature or TIFF structure the sniffing knows.
            "nef", "nrw", "crw", "cr2", "orf", "raw", "rw2", "rwl", "ptx", "pef", "3fr", "erf", "raf", "dng", "mrw",
            "mos", "arw", "srf", "sr2", "dcr", "kdc", "k25"};
}

// Describes the file, not one of its images, so it needs no index and also answers for
// unrecognised data. The size is that of the encoded bytes.
Dictionary ImageSource::properties() const
{
    return Dictionary{{std::string(kImagePropertyFileSize), std::int64_t(data_.size())}};
}

// The codec fills the dictionary first, the file's metadata groups are merged in next, and missing
// top-level entries are then derived from the merged "{TIFF}" group. An empty result means
// failure.
Dictionary ImageSource::propertiesAtIndex(std::size_t index, std::string* error) const
{
    Dictionary properties;
    if (index >= count_) {
        setError(error, missingImage(index));
        return {};
    }
    bool ok = false;
    if (type_ == kImageTypeJPEG)
        ok = JpegCodec::readProperties(data_, properties, error);
    else if (type_ == kImageTypePNG)
        ok = PngCodec::readProperties(data_, properties, error);
    else if (type_ == kImageTypeTIFF)
        ok = TiffCodec::readProperties(data_, int(index), properties, error);
    else if (type_ == kImageTypeJPEG2000)
        ok = Jpeg2000Codec::readProperties(data_, properties, error);
    else if (type_ == kImageTypeRaw)
        ok = RawCodec::readProperties(data_, properties, error);
    else if (type_ == kImageTypeOpenEXR)
        ok = ExrCodec::readProperties(data_, properties, error);
    else if (type_ == kImageTypePhotoshop)
        ok = PsdCodec::readProperties(data_, properties, error);
    else
        ok = QtImageCodec::readProperties(data_, int(index), properties, error);
    // Whatever the codec managed to store before failing is dropped, so callers never see
    // half-filled properties.
    if (!ok)
        return {};
    // ImageMetadata::read takes the whole file and no index, so its groups are credited to the
    // first image; later TIFF pages keep what TiffCodec reports.
    if (index == 0 && hasExifMetadata(type_)) {
        ImageMetadata::read(data_, properties);
        // Fetched after the merge, so that it includes the entries the metadata has just added.
        const Dictionary tiff = properties.dictionary(kImagePropertyTIFFDictionary);
        if (!properties.contains(kImagePropertyOrientation)) {
            if (auto orientation = tiff.integer(kImagePropertyTIFFOrientation))
                properties.set(kImagePropertyOrientation, *orientation);
        }
        // A missing unit counts as 2, inches. With any other unit the numbers are not dots per
        // inch, and the DPI keys are left as they are.
        if (!properties.contains(kImagePropertyDPIWidth) && tiff.contains(kImagePropertyTIFFXResolution)
            && tiff.integer(kImagePropertyTIFFResolutionUnit).value_or(2) == 2) {
            properties.set(kImagePropertyDPIWidth, tiff.value(kImagePropertyTIFFXResolution));
            properties.set(kImagePropertyDPIHeight, tiff.value(kImagePropertyTIFFYResolution));
        }
    }
    return properties;
}

// The one place where pixels are decoded by index, for full images and thumbnails alike. Every
// codec gets limits_; only JPEG receives the warning string. The target is a hint, so callers must
// be ready for a bitmap larger than they asked for.
std::shared_ptr<const Bitmap> ImageSource::decode(std::size_t index, const DecodeTarget& target, std::string* error,
                                                  std::string* warning) const
{
    if (index >= count_) {
        setError(error, missingImage(index));
        return nullptr;
    }
    // Decoders that halve the image know only its shortest side.
    const auto minimumSide = [&] {
        // Leaves before the properties are parsed when no reduction is wanted. The lambda runs
        // only in the JPEG and raw branches, sparing the other formats that work.
        if (!target.reduces())
            return 0;
        // No error string is passed: if the header cannot be read the sizes become 0, and the
        // decoder reports its own failure.
        const Dictionary properties = propertiesAtIndex(index);
        return target.minimumSide(properties.integer(kImagePropertyPixelWidth).value_or(0),
                                  properties.integer(kImagePropertyPixelHeight).value_or(0));
    };
    if (type_ == kImageTypeJPEG)
        return JpegCodec::decode(data_, limits_, error, minimumSide(), warning);
    if (type_ == kImageTypePNG)
        return PngCodec::decode(data_, limits_, error, target);
    if (type_ == kImageTypeTIFF)
        return TiffCodec::decode(data_, int(index), limits_, error, target);
    if (type_ == kImageTypeJPEG2000)
        return Jpeg2000Codec::decode(data_, limits_, error, target);
    if (type_ == kImageTypeRaw)
        return RawCodec::decode(data_, limits_, error, minimumSide());
    if (type_ == kImageTypeOpenEXR)
        return ExrCodec::decode(data_, limits_, error, target);
    // This codec and the Qt one below take no target and decode at full size;
    // createThumbnailAtIndex scales the result afterwards.
    if (type_ == kImageTypePhotoshop)
        return PsdCodec::decode(data_, limits_, error);
    return QtImageCodec::decode(data_, int(index), limits_, error);
}

std::shared_ptr<const Bitmap> ImageSource::createImageAtIndex(std::size_t index, std::string* error,
                                                              std::string* warning) const
{
    // The default target stands for a decode with no wanted size.
    return decode(index, {}, error, warning);
}

std::shared_ptr<const Bitmap> ImageSource::createImageAtIndex(std::size_t index, const DecodeTarget& target,
                                                              std::string* error, std::string* warning) const
{
    return decode(index, target, error, warning);
}

// Null with whyNot untouched means there is no thumbnail, while null with a text means one was
// found but cannot be used. createThumbnailAtIndex words its error by that difference, so whyNot
// must start out empty.
std::shared_ptr<const Bitmap> ImageSource::embeddedThumbnail(double maxPixelSize, const Dictionary& imageProperties,
                                                             std::string* whyNot) const
{
    if (type_ == kImageTypeRaw) {
        // Cameras embed previews up to the full size: decoded under the image's own limits.
        QByteArray preview;
        // The preview comes back either as a finished bitmap or as JPEG bytes in preview, which
        // are decoded below.
        if (auto bitmap = RawCodec::embeddedPreview(data_, limits_, &preview))
            return bitmap;
        Dictionary header;
        if (preview.isEmpty() || !JpegCodec::readProperties(preview, header, whyNot))
            return nullptr;
        // The minimum side comes from the preview's own header, not the raw image's: a 6000 x 4000
        // preview with a maximum of 1500 may shrink to a short side of 1000.
        return JpegCodec::decode(preview, limits_, whyNot,
                                 minimumSideFor(maxPixelSize, header.integer(kImagePropertyPixelWidth).value_or(0),
                                                header.integer(kImagePropertyPixelHeight).value_or(0)));
    }
    if (type_ != kImageTypeJPEG && type_ != kImageTypeTIFF)
        return nullptr;
    QByteArray jpeg;
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data_.constData()),
                                               long(data_.size()));
        if (!image.get())
            return nullptr;
        image->readMetadata();
        Exiv2::ExifThumbC thumb(image->exifData());
        Exiv2::DataBuf buffer = thumb.copy();
        if (buffer.size_ <= 0)
            return nullptr;
        // Copied out because buffer frees its memory when the try block ends.
        jpeg = QByteArray(reinterpret_cast<const char*>(buffer.pData_), qsizetype(buffer.size_));
    } catch (const std::exception&) {
        // Metadata that exiv2 cannot parse counts as having no thumbnail, so no reason is given
        // and the caller can fall back to the image itself.
        return nullptr;
    }
    Dictionary header;
    // EXIF also allows thumbnails that are not JPEG; those are passed over without a reason.
    if (!JpegCodec::sniff(jpeg) || !JpegCodec::readProperties(jpeg, header, whyNot))
        return nullptr;
    // A thumbnail is decoded scaled down to the size asked for, under a small limit of its
    // own: one that claims to be larger than the image is no thumbnail.
    const std::int64_t width = header.integer(kImagePropertyPixelWidth).value_or(0);
    const std::int64_t height = header.integer(kImagePropertyPixelHeight).value_or(0);
    // The byte limit follows from the pixel limit at four bytes per pixel.
    const ImageLimits thumbnailLimits{std::uint64_t(kMaxEmbeddedThumbnailPixels),
                                      std::uint64_t(kMaxEmbeddedThumbnailPixels) * 4};
    // Judged from the header, before any thumbnail pixel is decoded.
    if (!thumbnailLimits.allows(width, height, 4, whyNot))
        return nullptr;
    const std::int64_t imageWidth = imageProperties.integer(kImagePropertyPixelWidth).value_or(0);
    const std::int64_t imageHeight = imageProperties.integer(kImagePropertyPixelHeight).value_or(0);
    // Areas are compared, so a thumbnail stored turned by 90 degrees still passes. A 160 x 120
    // thumbnail (19200 pixels) in a 100 x 100 image (10000) is refused; if the image size is
    // unknown, the test is skipped.
    if (imageWidth > 0 && imageHeight > 0 && width * height > imageWidth * imageHeight) {
        setError(whyNot, "The embedded thumbnail of " + std::to_string(width) + " x " + std::to_string(height)
                             + " pixels is larger than the image");
        return nullptr;
    }
    return JpegCodec::decode(jpeg, thumbnailLimits, whyNot, minimumSideFor(maxPixelSize, width, height));
}

// Takes the embedded thumbnail or else decodes the image, then turns, scales and converts it to 8
// bits in one drawing step. Images are never enlarged.
std::shared_ptr<const Bitmap> ImageSource::createThumbnailAtIndex(std::size_t index, const ThumbnailOptions& options,
                                                                  std::string* error) const
{
    if (index >= count_) {
        setError(error, missingImage(index));
        return nullptr;
    }
    const Dictionary properties = propertiesAtIndex(index);
    std::shared_ptr<const Bitmap> image;
    std::string unusable;
    // embeddedThumbnail looks at the file as a whole, so its result can stand only for the first
    // image.
    if (!options.createFromImageAlways && index == 0)
        image = embeddedThumbnail(options.maxPixelSize, properties, &unusable);
    if (!image) {
        // With neither option set, the caller accepts nothing but an embedded thumbnail, and
        // decoding the image instead would go against that.
        if (!options.createFromImageAlways && !options.createFromImageIfAbsent) {
            setError(error, unusable.empty() ? std::string("The file has no embedded thumbnail")
                                             : "The file's embedded thumbnail is not usable: " + unusable);
            return nullptr;
        }
        image = decode(index,
                       DecodeTarget::forLongestSide(options.maxPixelSize,
                                                    properties.integer(kImagePropertyPixelWidth).value_or(0),
                                                    properties.integer(kImagePropertyPixelHeight).value_or(0)),
                       error);
        if (!image)
            return nullptr;
    }

    // Without createWithTransform the pixels stay as stored. An embedded thumbnail is turned by
    // the main image's orientation, not by one of its own.
    const long orientation = options.createWithTransform ? long(properties.integer(kImagePropertyOrientation).value_or(1)) : 1;
    const double w = image->width();
    const double h = image->height();
    // The maximum applies to the turned picture: with orientation 6, 4000 x 3000 becomes 3000 x
    // 4000, and a maximum of 1000 then gives a factor of 0.25 and 750 x 1000.
    const Size upright = ExifOrientation::uprightSize(orientation, {w, h});
    double factor = 1.0;
    if (options.maxPixelSize > 0 && std::isfinite(options.maxPixelSize))
        factor = std::min(1.0, options.maxPixelSize / std::max(upright.width, upright.height));
    // Keeps very thin pictures visible: 4000 x 1 at a maximum of 100 would round to a height of 0,
    // for which no context could hold a pixel.
    const int outWidth = std::max(1, int(std::lround(upright.width * factor)));
    const int outHeight = std::max(1, int(std::lround(upright.height * factor)));
    const bool alreadyUpright = orientation == 1 || !ExifOrientation::isValid(orientation);
    // Nothing is left to do, so the decoded bitmap is handed out itself without a redraw. Deeper
    // bitmaps go on even at the right size, because the result is meant to have 8 bits per
    // component.
    if (outWidth == image->width() && outHeight == image->height() && alreadyUpright && image->bitsPerComponent() == 8)
        return image;
    const PixelFormat format{ComponentType::UInt8,
                             image->hasAlpha() ? AlphaLayout::PremultipliedLast : AlphaLayout::NoneSkipLast};
    // Using the image's own colour space keeps its colours from being converted to another one.
    auto context = BitmapContext::make(outWidth, outHeight, format, image->colorSpace(), error);
    if (!context)
        return nullptr;
    context->setInterpolationQuality(InterpolationQuality::High);
    // Each axis has its own scale so that the rounded size is filled exactly: 4000 x 2667 reduced
    // to 1000 x 667 is scaled by 0.25 across and about 0.2501 down.
    context->scaleCTM(outWidth / upright.width, outHeight / upright.height);
    // Added after the scale so that it acts on the drawing first: stored pixels are turned upright
    // at full size and then reduced. In the other order the two scales would fall on the wrong
    // axes for a picture turned by 90 degrees.
    context->concatCTM(ExifOrientation::transform(orientation, w, h));
    context->drawBitmap(Rect(0, 0, w, h), *image);
    return context->makeBitmap(error);
}
