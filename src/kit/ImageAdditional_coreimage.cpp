/*
 * Renders pipeline images into application images and flattens filter chains. The main conversion
 * checks depth and size, renders in software into a buffer of its own, hands that buffer to a
 * bitmap and wraps the bitmap; under the Photoshop host the bitmap is redrawn once before
 * wrapping. A step that fails ends the conversion with null instead of a partial image.
 */
#include "kit/ImageAdditional.h"

#include "kit/ServiceUtils.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/ImageAccumulator.h"
#include "platform/graphics/BitmapContext.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Integer division rounds the depth down to whole bytes: 12 gives 1 and the 8-bit format, while 24
// gives 3 and 7 gives 0, which have no case and end as nullopt. The component order must match the
// layout conversionFormat() returns for the same depth, because the rendered bytes are read by
// that layout.
std::optional<ci::RenderFormat> renderFormat(int bitsPerComponent)
{
    switch (bitsPerComponent / 8) {
    case 1: return ci::kCIFormatARGB8;
    case 2: return ci::kCIFormatRGBA16;
    case 4: return ci::kCIFormatRGBAf;
    default: return std::nullopt;
    }
}

// A side of the extent truncated to whole pixels; 0 for sides that are not finite or too long.
int truncatedSide(double side)
{
    // Tested before the cast, since converting a double that does not fit an int is undefined.
    // 640.9 becomes 640 and 0.4 becomes 0, which the caller takes as no pixels.
    if (!std::isfinite(side) || side < 0 || side > Bitmap::kMaxSide)
        return 0;
    return int(side);
}

// The Photoshop host reads pixels with alpha after the colour: the same pixels drawn over into
// a premultiplied layout, which makes them opaque.
std::shared_ptr<const Bitmap> withOpaqueAlphaLast(const Bitmap& bitmap)
{
    // The component type is carried over, so 16-bit pixels stay 16-bit.
    const PixelFormat format{bitmap.format().component, AlphaLayout::PremultipliedLast, ByteOrder16::Little};
    auto context = BitmapContext::make(bitmap.width(), bitmap.height(), format, bitmap.colorSpace());
    if (!context)
        return nullptr;
    context->drawBitmap(Rect(0, 0, bitmap.width(), bitmap.height()), bitmap);
    return context->makeBitmap();
}

} // namespace

std::shared_ptr<AppImage> ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(const ci::Image& image,
                                                                                        int bitsPerComponent,
                                                                                        const ColorSpace& colorSpace)
{
    const Rect extent = image.extent();
    const int width = ci::Image::isInfinite(extent) ? 0 : truncatedSide(extent.width());
    const int height = ci::Image::isInfinite(extent) ? 0 : truncatedSide(extent.height());
    const auto format = renderFormat(bitsPerComponent);
    const auto layout = conversionFormat(bitsPerComponent);
    // Comes before the empty case, so an unsupported depth gives null even for an image without
    // pixels.
    if (!format || !layout) {
        std::printf("Wrong bits per component: %d\n", bitsPerComponent);
        std::fflush(stdout);
        return nullptr;
    }
    if (width == 0 || height == 0)
        return std::make_shared<AppImage>(Size{double(width), double(height)});

    const std::size_t rowBytes = Bitmap::checkedBytesPerRow(width, height, *layout);
    if (rowBytes == 0)
        return nullptr;
    std::vector<std::uint8_t> buffer(rowBytes * std::size_t(height));

    Dictionary options;
    options.set(ci::kCIContextUseSoftwareRenderer, true);
    options.set(ci::kCIContextWorkingColorSpace, ci::Context::colorSpaceValue(ColorSpace::genericRGB()));
    // The bitmap below is tagged with this same space; changing only one of the two would shift
    // the colours.
    options.set(ci::kCIContextOutputColorSpace, ci::Context::colorSpaceValue(colorSpace));
    ci::Context context(options);
    if (!context.renderToBitmapRowBytesBoundsFormatColorSpace(image, buffer.data(), rowBytes,
                                                              Rect(0, 0, width, height), *format, std::nullopt))
        return nullptr;

    // The buffer is moved away here and must not be used afterwards.
    auto bitmap = Bitmap::make(width, height, *layout, std::move(buffer), rowBytes, colorSpace);
    if (bitmap && ServiceUtils::isPhotoshopPluginOwner())
        bitmap = withOpaqueAlphaLast(*bitmap);
    return bitmap ? AppImage::withBitmap(std::move(bitmap)) : nullptr;
}

std::shared_ptr<AppImage> ImageAdditional::imageWithCIImage(const ci::Image& image)
{
    ci::Context context;
    auto bitmap = context.createBitmapFromRect(image, image.extent());
    return bitmap ? AppImage::withBitmap(std::move(bitmap)) : nullptr;
}

ci::Image ImageAdditional::accumulatedImageFromImage(const ci::Image& image)
{
    if (!image || ci::Image::isInfinite(image.extent()))
        return {};
    ci::ImageAccumulator accumulator(image.extent(), ci::kCIFormatRGBA16);
    accumulator.setImage(image);
    // Once more from its own contents, so that nothing of the given chain stays behind.
    accumulator.setImage(accumulator.image());
    return accumulator.image();
}
