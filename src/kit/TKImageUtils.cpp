/*
 * Reads size, depth and orientation from image properties, and decodes, scales, turns and cuts
 * bitmaps. Path methods open a source and pass it to the source methods, which accept null, so a
 * failed open travels through as an empty result. Free rotation and resizing draw into a new
 * context and resample, while the quarter-turn path copies pixel bytes straight from one buffer to
 * another. No state is kept between calls.
 */
#include "kit/TKImageUtils.h"

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ExifOrientation.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

bool fileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

// A context of the given size in the layout of the rotation and resizing methods.
std::unique_ptr<BitmapContext> makeDrawingContext(double width, double height)
{
    // The test is negated so that NaN, which fails every comparison, is refused as well, before
    // the casts to int.
    if (!(width >= 1 && height >= 1) || width > Bitmap::kMaxSide || height > Bitmap::kMaxSide)
        return nullptr;
    auto context = BitmapContext::make(int(width), int(height), PixelFormat::argb8(), ColorSpace::deviceRGB());
    if (context) {
        context->setShouldAntialias(true);
        context->setInterpolationQuality(InterpolationQuality::High);
    }
    return context;
}

} // namespace

long TKImageUtils::dephtFromMetadata(const std::optional<Dictionary>& metadata)
{
    if (!metadata)
        return 0;
    return long(metadata->integer(kImagePropertyDepth).value_or(0));
}

Size TKImageUtils::imageSizeConsideringOrientationFromMetadata(const std::optional<Dictionary>& metadata)
{
    return ExifOrientation::uprightSize(imageOrientationFromMetadata(metadata), imageSizeFromMetadata(metadata));
}

QString TKImageUtils::stringFromByteCount(std::int64_t n)
{
    // As the desktop's file managers give a file's size: decimal units with one decimal in the
    // user's locale ("695.1 kB", "2.5 MB"), so a 2.5 MB file does not read 2 MB.
    return QLocale().formattedDataSize(n, 1, QLocale::DataSizeSIFormat);
}

int TKImageUtils::imageOrientationFromMetadata(const std::optional<Dictionary>& metadata)
{
    if (!metadata)
        return 1;
    const auto top = metadata->integer(kImagePropertyOrientation);
    if (top && ExifOrientation::isValid(*top))
        return int(*top);
    // Also reached when the top-level value is present but out of range: 0 there and 6 here
    // answers 6.
    const auto tiff = metadata->dictionary(kImagePropertyTIFFDictionary).integer(kImagePropertyTIFFOrientation);
    if (tiff && ExifOrientation::isValid(*tiff))
        return int(*tiff);
    return 1;
}

Size TKImageUtils::imageSizeFromMetadata(const std::optional<Dictionary>& metadata)
{
    if (!metadata)
        return {};
    // A missing side counts as 0, so metadata with a width alone gives a size of zero height.
    return Size{metadata->number(kImagePropertyPixelWidth).value_or(0),
                metadata->number(kImagePropertyPixelHeight).value_or(0)}
        .singlePrecision();
}

AffineTransform TKImageUtils::imageOrientationTransformForMetadata(const std::optional<Dictionary>& metadata)
{
    // The transform starts from stored pixels, so it needs the size as stored, before any exchange
    // of sides.
    const Size size = imageSizeFromMetadata(metadata);
    return ExifOrientation::transform(imageOrientationFromMetadata(metadata), size.width, size.height);
}

std::shared_ptr<const Bitmap> TKImageUtils::newNormalizedImageFromImageMetadata(
    const std::shared_ptr<const Bitmap>& image, const std::optional<Dictionary>& metadata)
{
    const AffineTransform t = imageOrientationTransformForMetadata(metadata);
    // The matrix's (a, b) pair holds the turn: (1, 0) is no turn, (0, 1) is a quarter
    // counter-clockwise and (0, -1) a quarter clockwise.
    const float radians = std::atan2(float(t.b), float(t.a));
    const int angle = int(radians * 180.0f / float(M_PI));
    if (angle != 0)
        return newRotatedCGImageByAngleAngle(image, angle);
    // Without a turn the caller gets the same shared bitmap back, not a copy.
    return image;
}

std::shared_ptr<const Bitmap> TKImageUtils::newRotatedCGImageByAngleAngle(const std::shared_ptr<const Bitmap>& image,
                                                                           double angle)
{
    if (!image)
        return nullptr;
    const double radians = angle * M_PI / 180.0;
    const double w = image->width();
    const double h = image->height();
    const Rect box = Rect(0, 0, w, h).applying(AffineTransform::makeRotation(radians));
    // A 100 by 100 image turned by 45 degrees has a box side of 141.42, so the result is 141 by
    // 141 pixels.
    const double width = std::trunc(box.width());
    const double height = std::trunc(box.height());
    auto context = makeDrawingContext(width, height);
    if (!context)
        return nullptr;
    // The image is drawn centred on the origin, so these two steps turn it about its own middle
    // and then place that middle at the centre of the context. In the other order the shift itself
    // would be turned and the picture would leave the box.
    context->translateCTM(width / 2, height / 2);
    context->rotateCTM(radians);
    context->drawBitmap(Rect(-w / 2, -h / 2, w, h), *image);
    return context->makeBitmap();
}

Size TKImageUtils::imageSizeConsideringOrientationAtPath(const QString& path)
{
    auto source = newCGImageSourceFromPath(path);
    if (!source)
        return {};
    return imageSizeConsideringOrientationFromMetadata(source->propertiesAtIndex(0));
}

void TKImageUtils::getMetadataFromSourceMetadataDictionary(const ImageSource* source,
                                                           std::optional<Dictionary>& metadata)
{
    // Cleared first, so that values from an earlier call do not survive a null source or an image
    // without properties.
    metadata.reset();
    if (!source)
        return;
    Dictionary properties = source->propertiesAtIndex(0);
    if (!properties.isEmpty())
        metadata = std::move(properties);
}

std::optional<Dictionary> TKImageUtils::metadataDictionaryFromPath(const QString& path)
{
    if (!fileExists(path))
        return std::nullopt;
    auto source = newCGImageSourceFromPath(path);
    std::optional<Dictionary> metadata;
    // The source may be null here; the callee answers that with nullopt, so no separate check is
    // needed.
    getMetadataFromSourceMetadataDictionary(source.get(), metadata);
    return metadata;
}

std::shared_ptr<ImageSource> TKImageUtils::newCGImageSourceFromPath(const QString& path)
{
    return ImageSource::createWithFile(path);
}

std::shared_ptr<const Bitmap> TKImageUtils::newCGImageFromImageSource(const ImageSource* source)
{
    return source ? source->createImageAtIndex(0) : nullptr;
}

std::shared_ptr<const Bitmap> TKImageUtils::newCGImageFromPath(const QString& path)
{
    if (!fileExists(path))
        return nullptr;
    auto source = newCGImageSourceFromPath(path);
    return newCGImageFromImageSource(source.get());
}

std::shared_ptr<const Bitmap>
TKImageUtils::newCGImageThumbnailFromImageSourceMaxPixelSizeWithTransformCanUseExistingThumbnail(
    const ImageSource* source, double maxPixelSize, bool withTransform, bool canUseExistingThumbnail)
{
    if (!source)
        return nullptr;
    ThumbnailOptions options;
    options.maxPixelSize = double(float(maxPixelSize));
    options.createWithTransform = withTransform;
    // Exactly one of these two is set: either an embedded thumbnail may serve and one is made only
    // if it is absent, or one is made from the image regardless.
    options.createFromImageIfAbsent = canUseExistingThumbnail;
    options.createFromImageAlways = !canUseExistingThumbnail;
    return source->createThumbnailAtIndex(0, options);
}

std::shared_ptr<const Bitmap>
TKImageUtils::newCGImageThumbnailFromPathMaxPixelSizeWithTransformCanUseExistingThumbnail(
    const QString& path, double maxPixelSize, bool withTransform, bool canUseExistingThumbnail)
{
    if (!fileExists(path))
        return nullptr;
    auto source = newCGImageSourceFromPath(path);
    if (!source)
        return nullptr;
    auto thumbnail = newCGImageThumbnailFromImageSourceMaxPixelSizeWithTransformCanUseExistingThumbnail(
        source.get(), maxPixelSize, withTransform, canUseExistingThumbnail);
    // For a request of 256 the limit is 243.2: an embedded 160 by 120 thumbnail is replaced, one
    // of 250 by 188 is kept. The second result stands even if it is null.
    if (thumbnail && std::max(thumbnail->width(), thumbnail->height()) < 0.95 * maxPixelSize) {
        // An embedded thumbnail too small for the request: make one from the image.
        thumbnail = newCGImageThumbnailFromImageSourceMaxPixelSizeWithTransformCanUseExistingThumbnail(
            source.get(), maxPixelSize, withTransform, false);
    }
    return thumbnail;
}

std::shared_ptr<const Bitmap> TKImageUtils::newResizedImageFromImageMaxSide(const std::shared_ptr<const Bitmap>& image,
                                                                             double maxSide)
{
    if (!image)
        return nullptr;
    const double w = image->width();
    const double h = image->height();
    // With maxSide 1000, a 4000 by 3000 image has factor 0.25 and becomes 1000 by 750. A very thin
    // image can round to nothing: 1000 by 1 at maxSide 100 gives a height of 0, which the context
    // helper refuses, so the answer is null.
    const double factor = maxSide / std::max(w, h);
    const double width = std::round(w * factor);
    const double height = std::round(h * factor);
    auto context = makeDrawingContext(width, height);
    if (!context)
        return nullptr;
    context->drawBitmap(Rect(0, 0, width, height), *image);
    return context->makeBitmap();
}

std::shared_ptr<AppImage> TKImageUtils::imageFromPath(const QString& path)
{
    return AppImage::withBitmap(newCGImageFromPath(path));
}

double TKImageUtils::roundNumbersAfterPoint(double value, unsigned numbersAfterPoint)
{
    const double scale = std::pow(10.0, double(numbersAfterPoint));
    // 1.25 at one decimal becomes 12.5 + 0.5 = 13 and so 1.3. The lower bound in the test below is
    // one less than the 32-bit minimum because the cast truncates: -2147483648.5 still fits.
    const double scaled = value * scale + 0.5;
    // The 32-bit integer step would overflow here; keep the value instead of garbage.
    if (!std::isfinite(scaled) || scaled >= 2147483648.0 || scaled <= -2147483649.0)
        return value;
    return double(std::int32_t(scaled)) / scale;
}

std::shared_ptr<const Bitmap> TKImageUtils::newPermutedImage(const Bitmap& image, int quarterTurns, bool flipHorizontal,
                                                             bool flipVertical, const Rect& cut)
{
    const long w = image.width(), h = image.height();
    // The C++ remainder keeps the sign, so 4 is added before the second one: -1 becomes 3, and a
    // quarter clockwise equals three counter-clockwise.
    const int k = ((quarterTurns % 4) + 4) % 4;
    const long tw = k % 2 ? h : w, th = k % 2 ? w : h;
    const Rect c = cut.standardized();
    // The unchecked byte offsets further down depend on this test: a cut inside the turned image
    // maps to pixels inside the source.
    if (c.integral() != c || c.isEmpty() || c.minX() < 0 || c.minY() < 0 || c.maxX() > double(tw) || c.maxY() > double(th))
        return nullptr;
    const long x0 = long(c.minX()), y0 = long(c.minY()), cw = long(c.width()), ch = long(c.height());

    // The source pixel (column, row from the top) of the turned image's pixel (tx, ty), y up.
    const auto sourceOf = [&](long tx, long ty) {
        long x = tx, y = ty;
        // This runs backwards, from result to source. A 4 by 3 image turned once is 3 by 4, and
        // its lower left pixel (0, 0) comes from x = 0, y = 2, the source's upper left.
        switch (k) {
        case 1: x = ty, y = h - 1 - tx; break;
        case 2: x = w - 1 - tx, y = h - 1 - ty; break;
        case 3: x = w - 1 - ty, y = tx; break;
        default: break;
        }
        // The image is mirrored before it is turned, so the backward lookup undoes the turn first
        // and the mirroring last. Swapping them would mirror along the wrong axis for odd turns.
        if (flipHorizontal)
            x = w - 1 - x;
        if (flipVertical)
            y = h - 1 - y;
        return std::pair<long, long>{x, h - 1 - y};
    };
    const long bpp = image.bytesPerPixel();
    const long bpr = long(image.bytesPerRow());
    const auto offsetOf = [&](long ox, long oy) {
        // Output rows run from the top: row oy is the cut's row ch - 1 - oy counted from below.
        const auto [x, row] = sourceOf(x0 + ox, y0 + ch - 1 - oy);
        return row * bpr + x * bpp;
    };
    // The map is affine with whole coefficients: one step per output column and per row.
    const long origin = offsetOf(0, 0);
    // Take that 4 by 3 image with 4-byte pixels and 16-byte rows, turned once and uncut: origin is
    // 12 (the top right pixel), columnStep 16 and rowStep -4. For a cut one pixel wide or high the
    // probe lies outside it, but only its number is used, nothing is read there.
    const long columnStep = offsetOf(1, 0) - origin;
    const long rowStep = offsetOf(0, 1) - origin;

    std::string error;
    const std::size_t outRow = Bitmap::checkedBytesPerRow(int(cw), int(ch), image.format(), &error);
    if (outRow == 0)
        return nullptr;
    std::vector<std::uint8_t> out;
    try {
        out.resize(outRow * std::size_t(ch));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const std::uint8_t* base = image.data();
    // A non-zero N fixes the pixel size at compile time, so the small memcpy can become a plain
    // load and store; 0 means the size is taken from bpp at run time.
    const auto copyRows = [&]<long N>(std::integral_constant<long, N>) {
        const long size = N ? N : bpp;
        for (long oy = 0; oy < ch; ++oy) {
            std::uint8_t* dst = out.data() + std::size_t(oy) * outRow;
            // Offsets are signed because steps can be negative: a sideways mirror without a turn
            // walks each source row from right to left.
            long src = origin + oy * rowStep;
            // Source pixels lie side by side in output order, as without a turn or mirror, so the
            // whole row is copied at once.
            if (columnStep == size) {
                std::memcpy(dst, base + src, std::size_t(cw * size));
                continue;
            }
            for (long ox = 0; ox < cw; ++ox, dst += size, src += columnStep)
                std::memcpy(dst, base + src, std::size_t(size));
        }
    };
    switch (bpp) {
    case 4: copyRows(std::integral_constant<long, 4>{}); break;
    case 3: copyRows(std::integral_constant<long, 3>{}); break;
    case 8: copyRows(std::integral_constant<long, 8>{}); break;
    case 16: copyRows(std::integral_constant<long, 16>{}); break;
    default: copyRows(std::integral_constant<long, 0>{}); break;
    }
    return Bitmap::make(int(cw), int(ch), image.format(), std::move(out), outRow, image.colorSpace());
}
