/*
 * Scales, trims, reorients, tests and saves images by drawing their bitmaps into new contexts or
 * handing them to an image destination. The scaling variants fill in defaults and end in one fit
 * method and one cover method, which return an image of the target size even when nothing could be
 * drawn. Trimming and the black test first draw the picture into an alpha-first context, so that
 * their tests can rely on one byte layout; trimming then redraws the kept part from the source
 * bitmap.
 */
#include "kit/ImageAdditional.h"

#include "kit/CreateARGBBitmapContext.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ExifOrientation.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <cmath>
#include <functional>

namespace {

constexpr int kHighInterpolation = 3;
constexpr int kCentreAlignment = 0;
// On the 0 to 1 scale. Against 8-bit alpha the limit falls at 2.55, so values 0 to 2 count as
// transparent and 3 is already visible.
constexpr double kVisibleAlpha = 0.01;

// The levels are not in order of quality: 3 is high and 4 is medium. Numbers outside 1 to 4 fall
// back to the default.
InterpolationQuality interpolationQuality(int level)
{
    switch (level) {
    case 1: return InterpolationQuality::None;
    case 2: return InterpolationQuality::Low;
    case 3: return InterpolationQuality::High;
    case 4: return InterpolationQuality::Medium;
    default: return InterpolationQuality::Default;
    }
}

// A transparent canvas for a new image of `size` points, one pixel per point.
std::unique_ptr<BitmapContext> makeCanvas(Size size)
{
    // Fractional sizes round up so that the canvas covers the whole size: 100.2 points get 101
    // pixels.
    const double width = std::ceil(size.width);
    const double height = std::ceil(size.height);
    // Written as a negated test so that NaN is refused as well, since every comparison with it is
    // false. This has to come before the casts to int.
    if (!(width >= 1 && height >= 1 && width <= Bitmap::kMaxSide && height <= Bitmap::kMaxSide))
        return nullptr;
    return BitmapContext::make(int(width), int(height), PixelFormat::rgba8(), ColorSpace::sRGB());
}

// Without a canvas or bitmap the image still has its size but no representation, so callers get an
// object rather than null. The bitmap is registered at the requested size, even where the canvas
// was rounded up.
std::shared_ptr<AppImage> imageFromCanvas(const BitmapContext* canvas, Size size)
{
    auto image = std::make_shared<AppImage>(size);
    if (canvas)
        if (auto bitmap = canvas->makeBitmap())
            image->addRepresentation(std::move(bitmap), size);
    return image;
}

// The image's pixels drawn into an A R G B context of its pixel size; null when there are none.
std::unique_ptr<BitmapContext> drawnARGB(const AppImage& image)
{
    // Drawing converts whatever format the bitmap has, so the pixel tests can count on alpha in
    // byte 0 and the colours in bytes 1 to 3.
    const auto bitmap = image.bitmap();
    if (!bitmap)
        return nullptr;
    auto context = CreateARGBBitmapContext(std::size_t(bitmap->width()), std::size_t(bitmap->height()));
    if (!context || !context->data())
        return nullptr;
    context->drawBitmap(Rect(0, 0, bitmap->width(), bitmap->height()), *bitmap);
    return context;
}

using PixelTest = std::function<bool(const std::uint8_t* argb)>;

// Shrinks the whole rectangle by border rows and columns whose pixels all pass `isEmpty`:
// rows from the bottom, rows from the top, columns from the left, columns from the right.
// Coordinates are y-up pixels; the context stores its top row first.
Rect keptRectangle(const BitmapContext& context, const PixelTest& isEmpty)
{
    const int height = context.height();
    const std::uint8_t* data = context.data();
    // Turns a y-up row into a memory row: with a height of 10, y = 0 is row 9, the last one
    // stored.
    const auto pixel = [&](int x, int y) { return data + std::size_t(height - 1 - y) * context.bytesPerRow() + 4 * std::size_t(x); };
    const auto rowIsEmpty = [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            if (!isEmpty(pixel(x, y)))
                return false;
        return true;
    };
    const auto columnIsEmpty = [&](int x, int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            if (!isEmpty(pixel(x, y)))
                return false;
        return true;
    };

    // The bounds are half-open: right and top lie one past the last kept column and row. If the
    // only filled pixel of a 10 × 8 picture is at (3, 2), the scans end at bottom 2, top 3, left 3
    // and right 4, which gives a 1 × 1 rectangle at (3, 2).
    int left = 0, bottom = 0, right = context.width(), top = height;
    while (bottom < top && rowIsEmpty(bottom, left, right))
        ++bottom;
    while (top > bottom && rowIsEmpty(top - 1, left, right))
        --top;
    // Every row was empty. Past this point some kept row holds a filled pixel, so the column scans
    // below stop before they meet.
    if (bottom == top)
        return Rect(0, 0, 0, 0);
    // Columns are tested only over the rows that were kept, which saves reading the border rows
    // again.
    while (left < right && columnIsEmpty(left, bottom, top))
        ++left;
    while (right > left && columnIsEmpty(right - 1, bottom, top))
        --right;
    return Rect(left, bottom, right - left, top - bottom);
}

// A null image, or one that cannot be drawn, is returned as it came and `finalRect` is left
// untouched. Otherwise `finalRect` receives the kept area in y-up pixels of the source bitmap, and
// the result is a new image whose size in points equals that pixel count.
std::shared_ptr<AppImage> trimmed(const std::shared_ptr<AppImage>& image, Rect* finalRect, const PixelTest& isEmpty)
{
    if (!image)
        return image;
    const auto context = drawnARGB(*image);
    if (!context)
        return image;
    const Rect kept = keptRectangle(*context, isEmpty);
    if (finalRect)
        *finalRect = kept;
    // Nothing was kept: the answer is an image of zero size, and `finalRect` has already been set
    // to the empty rectangle.
    if (kept.isEmpty())
        return std::make_shared<AppImage>(Size{});

    const auto bitmap = image->bitmap();
    auto canvas = makeCanvas(kept.size);
    if (!canvas)
        return std::make_shared<AppImage>(kept.size);
    // Copy replaces the canvas pixels, alpha included, instead of blending over them.
    canvas->setBlendMode(BlendMode::Copy);
    // Shifting the whole bitmap by the negative origin puts the kept corner at the canvas origin;
    // what lies outside the canvas is cut off. A kept area starting at (3, 2) draws the bitmap at
    // (-3, -2).
    canvas->drawBitmap(Rect(-kept.origin.x, -kept.origin.y, bitmap->width(), bitmap->height()), *bitmap);
    return imageFromCanvas(canvas.get(), kept.size);
}

// An image without pixels fails before a destination is created. The 1 announces a single image,
// and the result is whatever finalizing the destination reports.
bool writeImage(const AppImage& image, const QString& path, std::string_view type, const Dictionary& properties)
{
    const auto bitmap = image.bitmap();
    if (!bitmap)
        return false;
    auto destination = ImageDestination::createWithFile(path, type, 1);
    if (!destination)
        return false;
    destination->addImage(bitmap, properties);
    return destination->finalize();
}

} // namespace

// --- Conversions --------------------------------------------------------------------------

std::optional<PixelFormat> ImageAdditional::conversionFormat(int bitsPerComponent)
{
    // Integer division groups the depths: 8 to 15 bits give 1 and use the 8-bit format, while 24
    // bits give 3 and have none. Each format skips alpha, so a converted picture carries no
    // transparency.
    switch (bitsPerComponent / 8) {
    case 1: return PixelFormat{ComponentType::UInt8, AlphaLayout::NoneSkipFirst};
    case 2: return PixelFormat{ComponentType::UInt16, AlphaLayout::NoneSkipLast, ByteOrder16::Little};
    case 4: return PixelFormat{ComponentType::Float32, AlphaLayout::NoneSkipLast};
    default: return std::nullopt;
    }
}

std::shared_ptr<AppImage> ImageAdditional::initWithCGImageOrientation(const std::shared_ptr<const Bitmap>& image,
                                                                      long orientation)
{
    if (!image)
        return nullptr;
    const auto format = conversionFormat(image->bitsPerComponent());
    if (!format)
        return nullptr;
    const int w = image->width();
    const int h = image->height();
    // An unknown orientation is treated as 1, the upright one, rather than as a failure.
    if (!ExifOrientation::isValid(orientation))
        orientation = 1;
    // Quarter turns exchange the sides: a 4000 × 3000 picture with orientation 6 needs a 3000 ×
    // 4000 context.
    const bool swaps = ExifOrientation::swapsSides(orientation);
    auto context = BitmapContext::make(swaps ? h : w, swaps ? w : h, *format, ColorSpace::genericRGB());
    if (!context)
        return nullptr;
    // The transform must be in place before drawing, because the rectangle below is given in the
    // unturned picture's own width and height.
    context->concatCTM(ExifOrientation::transform(orientation, w, h));
    context->drawBitmap(Rect(0, 0, w, h), *image);
    auto bitmap = context->makeBitmap();
    return bitmap ? AppImage::withBitmap(std::move(bitmap)) : nullptr;
}

Size ImageAdditional::realSize(const AppImage& image)
{
    return image.pixelSize();
}

// --- Fit and cover ------------------------------------------------------------------------

Size ImageAdditional::scaledSizeToFitSize(Size source, Size target)
{
    // A square takes the shorter target side directly. A 0 × 0 source also lands here, which keeps
    // it away from a division of zero by zero.
    if (source.width == source.height) {
        const double side = std::min(target.width, target.height);
        return {side, side};
    }
    // The ratios are rounded to single precision. For a 400 × 200 source and a 100 × 100 target
    // the ratio is 0.5, the height of 50 fits, and the result is 100 × 50. A 200 × 400 source
    // would need a height of 200, so it is bound by the height instead and becomes 50 × 100.
    const double ratio = float(source.height / source.width);
    const double inverse = float(source.width / source.height);
    if (ratio * target.width <= target.height)
        return {target.width, ratio * target.width};
    return {inverse * target.height, target.height};
}

Size ImageAdditional::scaledSizeToFitSize(const AppImage& image, Size target)
{
    return scaledSizeToFitSize(image.size(), target);
}

Size ImageAdditional::scaledSizeToCoverSize(Size source, Size target)
{
    // The opposite choice to fitting: the side that would fall short decides. A 400 × 200 source
    // over 100 × 100 would be only 50 high at full width, so it becomes 200 × 100 and overhangs
    // sideways.
    const double ratio = float(source.height / source.width);
    const double inverse = float(source.width / source.height);
    if (target.height > ratio * target.width)
        return {inverse * target.height, target.height};
    return {target.width, ratio * target.width};
}

Size ImageAdditional::scaledSizeToCoverSize(const AppImage& image, Size target)
{
    return scaledSizeToCoverSize(image.size(), target);
}

std::shared_ptr<AppImage> ImageAdditional::scaledImageToFitSize(const AppImage& image, Size target)
{
    return scaledImageToFitSizeWithInterpolationAndBox(image, target, kHighInterpolation, false);
}

std::shared_ptr<AppImage> ImageAdditional::scaledImageToFitSizeWithInterpolation(const AppImage& image, Size target,
                                                                                 int interpolation)
{
    return scaledImageToFitSizeWithInterpolationAndBox(image, target, interpolation, false);
}

std::shared_ptr<AppImage> ImageAdditional::scaledImageToFitSizeWithInterpolationAndBox(const AppImage& image,
                                                                                       Size target,
                                                                                       int interpolation, bool box)
{
    auto canvas = makeCanvas(target);
    if (!canvas)
        return imageFromCanvas(nullptr, target);
    // The result keeps the full target size, with the fitted picture centred and the margins
    // transparent. A picture fitted to 100 × 50 in a 100 × 100 target starts at y = 25.
    const Size fitted = scaledSizeToFitSize(image, target);
    const Rect area((target.width - fitted.width) * 0.5, (target.height - fitted.height) * 0.5, fitted.width,
                    fitted.height);
    // White goes down before the picture, so it shows through transparent parts; the black outline
    // further down comes last, so the picture does not cover it.
    if (box) {
        canvas->setFillColor(1, 1, 1);
        canvas->fillRect(area);
    }
    canvas->setInterpolationQuality(interpolationQuality(interpolation));
    if (const auto bitmap = image.bitmap())
        canvas->drawBitmap(area, *bitmap);
    if (box) {
        canvas->setStrokeColor(0, 0, 0);
        canvas->strokeRect(area);
    }
    return imageFromCanvas(canvas.get(), target);
}

std::shared_ptr<AppImage> ImageAdditional::scaledImageToCoverSize(const AppImage& image, Size target)
{
    // Only this variant rounds the target to whole points, so 100.4 becomes 100; the other cover
    // methods use the size as given.
    const Size rounded{std::round(float(target.width)), std::round(float(target.height))};
    return scaledImageToCoverSizeWithInterpolationAndBoxAlign(image, rounded, kHighInterpolation, false,
                                                              kCentreAlignment);
}

std::shared_ptr<AppImage> ImageAdditional::scaledImageToCoverSizeWithInterpolation(const AppImage& image,
                                                                                   Size target, int interpolation)
{
    return scaledImageToCoverSizeWithInterpolationAndBoxAlign(image, target, interpolation, false, kCentreAlignment);
}

std::shared_ptr<AppImage> ImageAdditional::scaledImageToCoverSizeWithInterpolationAndBox(const AppImage& image,
                                                                                         Size target,
                                                                                         int interpolation, bool box)
{
    return scaledImageToCoverSizeWithInterpolationAndBoxAlign(image, target, interpolation, box, kCentreAlignment);
}

std::shared_ptr<AppImage> ImageAdditional::scaledImageToCoverSizeWithInterpolationAndBoxAlign(
    const AppImage& image, Size target, int interpolation, bool box, int align)
{
    auto canvas = makeCanvas(target);
    if (!canvas)
        return imageFromCanvas(nullptr, target);
    const Size covering = scaledSizeToCoverSize(image, target);
    // How far the picture overhangs the target on each axis. Since y points up, an offset of -dy
    // lines up the top edges and 0 the bottom ones; likewise -dx lines up the right edges and 0
    // the left. With a 200 × 100 picture over 100 × 100, dx is 100: align 0 starts at x = -50 and
    // shows the middle, align 3 starts at -100 and shows the right end. Numbers without a case, 6
    // among them, use the bottom left corner.
    const double dx = covering.width - target.width;
    const double dy = covering.height - target.height;
    Point origin;
    switch (align) {
    case 0: origin = {-dx / 2, -dy / 2}; break;
    case 1: origin = {-dx / 2, -dy}; break;
    case 2: origin = {0, -dy}; break;
    case 3: origin = {-dx, -dy}; break;
    case 4: origin = {0, -dy / 2}; break;
    case 5: origin = {-dx / 2, 0}; break;
    case 7: origin = {-dx, 0}; break;
    case 8: origin = {-dx, -dy / 2}; break;
    default: origin = {0, 0}; break;
    }
    const Rect bounds(0, 0, target.width, target.height);
    canvas->saveGState();
    // A fractional target has a canvas rounded up to whole pixels; the clip keeps the picture from
    // filling the strip beyond the target.
    canvas->clipToRect(bounds);
    canvas->setInterpolationQuality(interpolationQuality(interpolation));
    if (const auto bitmap = image.bitmap())
        canvas->drawBitmap(Rect(origin, covering), *bitmap);
    // Lifts the clip before the outline is drawn, as a stroke reaches to both sides of its path.
    // Unlike the fit method, the box here has no white fill.
    canvas->restoreGState();
    if (box) {
        canvas->setStrokeColor(0, 0, 0);
        canvas->strokeRect(bounds);
    }
    return imageFromCanvas(canvas.get(), target);
}

// --- Black test and trimming --------------------------------------------------------------

bool ImageAdditional::checkBlackColorInPixelXYWidthDataBpp8(long x, long y, long width, const std::uint8_t* data,
                                                            int bytesPerPixel)
{
    // Takes rows without padding, exactly `width` pixels each, and counts y from the first row in
    // memory.
    const std::uint8_t* pixel = data + std::ptrdiff_t(bytesPerPixel) * (x + y * width);
    // Alpha in byte 0 is ignored. In premultiplied data a fully transparent pixel has zero colours
    // and therefore counts as black.
    return pixel[1] + pixel[2] + pixel[3] == 0;
}

// True only if every pixel is exactly black; the first other pixel ends the scan. An image that
// cannot be drawn answers false.
bool ImageAdditional::isBlackColorImage(const AppImage& image)
{
    const auto context = drawnARGB(image);
    if (!context)
        return false;
    for (long y = 0; y < context->height(); ++y)
        for (long x = 0; x < context->width(); ++x)
            if (!checkBlackColorInPixelXYWidthDataBpp8(x, y, context->width(), context->data(), 4))
                return false;
    return true;
}

std::shared_ptr<AppImage> ImageAdditional::imageByRemovingBlackAreasWithFinalRect(
    const std::shared_ptr<AppImage>& image, Rect* finalRect)
{
    // Only exact zeros are trimmed, so a single border pixel with a colour value of 1 keeps its
    // row or column. Fully transparent borders go too, as their premultiplied colours are zero.
    return trimmed(image, finalRect, [](const std::uint8_t* argb) { return argb[1] + argb[2] + argb[3] == 0; });
}

std::shared_ptr<AppImage> ImageAdditional::imageByRemovingTransparentAreasWithFinalRect(
    const std::shared_ptr<AppImage>& image, Rect* finalRect)
{
    return trimmed(image, finalRect, [](const std::uint8_t* argb) { return argb[0] / 255.0 <= kVisibleAlpha; });
}

// --- Writers ------------------------------------------------------------------------------

bool ImageAdditional::saveTIFFPathImageProperties(const AppImage& image, const QString& path,
                                                  const std::optional<Dictionary>& imageProperties)
{
    constexpr int kLZWCompression = 5;
    Dictionary properties = imageProperties.value_or(Dictionary{});
    // Set after the caller's properties are taken over, so the compression chosen here has the
    // last word.
    properties.set(kImagePropertyTIFFDictionary, Dictionary{{std::string(kImagePropertyTIFFCompression), kLZWCompression}});
    return writeImage(image, path, kImageTypeTIFF, properties);
}

bool ImageAdditional::saveTIFFPath(const AppImage& image, const QString& path)
{
    return saveTIFFPathImageProperties(image, path, std::nullopt);
}

bool ImageAdditional::saveJPEGPath(const AppImage& image, const QString& path)
{
    // 1.0 is the top of the quality scale; the format remains lossy even so.
    return writeImage(image, path, kImageTypeJPEG,
                      Dictionary{{std::string(kImageDestinationLossyCompressionQuality), 1.0}});
}

bool ImageAdditional::savePNGPath(const AppImage& image, const QString& path)
{
    return writeImage(image, path, kImageTypePNG, {});
}
