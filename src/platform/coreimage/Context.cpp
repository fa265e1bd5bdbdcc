/*
 * Turns images into pixels for caller memory, new bitmaps, a bitmap context or a painter. New
 * bitmaps and drawing into a bitmap context both go through renderBitmap(), which allocates the
 * storage and has renderToBitmapRowBytesBoundsFormatColorSpace() fill it; drawing through a
 * painter fills an RGBA buffer of its own. The renderer hands over float tiles in y-up
 * coordinates, and the callbacks here flip them so that the top row comes first in memory.
 */
#include "platform/coreimage/Context.h"

#include "platform/coreimage/Renderer.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/PixelConverter.h"

#include <QDebug>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <vector>

namespace ci {

namespace {

// The pixels a render of bounds writes: from the rounded-down origin, whole pixels of the
// truncated size, as callers size their buffers that way.
PixelRect renderArea(const Rect& bounds)
{
    if (bounds.isNull() || Image::isInfinite(bounds))
        return {};
    const double width = std::trunc(bounds.width());
    const double height = std::trunc(bounds.height());
    // The size test is negated so that NaN is refused as well, and the upper limit is checked
    // before the conversion to int.
    if (!(width >= 1.0 && height >= 1.0) || width > Bitmap::kMaxSide || height > Bitmap::kMaxSide)
        return {};
    // Bounds starting at x = -0.5 with width 10.9 give x = -1 and width 10: pixels -1 to 8 are
    // rendered, although the rectangle reaches 10.4.
    return {PixelRect::clampCoordinate(std::floor(bounds.minX())), PixelRect::clampCoordinate(std::floor(bounds.minY())),
            int(width), int(height)};
}

} // namespace

Context::Context(Dictionary options) : options_(std::move(options)) {}

Context::Context(BitmapContext* target, Dictionary options) : options_(std::move(options)), bitmapTarget_(target) {}

Context::Context(QPainter* target, Dictionary options) : options_(std::move(options)), painterTarget_(target) {}

bool Context::isColorManaged() const
{
    // A missing key counts as managed; only a key present with the null value switches management
    // off.
    const auto working = options_.find(kCIContextWorkingColorSpace);
    return !(working && working->isNull());
}

std::optional<ColorSpace> Context::outputColorSpace() const
{
    return colorSpaceFromValue(options_.value(kCIContextOutputColorSpace));
}

bool Context::renderToBitmapRowBytesBoundsFormatColorSpace(const Image& image, void* data, std::size_t rowBytes,
                                                           const Rect& bounds, RenderFormat format,
                                                           const std::optional<ColorSpace>&)
{
    const PixelRect area = renderArea(bounds);
    const PixelFormat pixelFormat = pixelFormatFor(format);
    const std::size_t pixelBytes = std::size_t(pixelFormat.bytesPerPixel());
    // At 4 bytes per pixel, an area 100 wide needs rowBytes of at least 400. The length of data
    // cannot be checked here, so the caller must provide a row of rowBytes for each row of the
    // area.
    if (!data || image.isNull() || area.isEmpty() || rowBytes < std::size_t(area.width) * pixelBytes) {
        qWarning() << "Context: nothing rendered (no buffer, no image, an empty or unbounded rectangle, or rows too short)";
        return false;
    }
    auto* bytes = static_cast<std::uint8_t*>(data);
    // Floats can be written in place only if both the address and the distance between rows suit
    // float alignment. Otherwise the general path below stores the same format through
    // PixelConverter.
    if (format == kCIFormatRGBAf && rowBytes % sizeof(float) == 0
        && reinterpret_cast<std::uintptr_t>(data) % alignof(float) == 0) {
        // The working layout itself: tiles are evaluated straight into the caller's rows,
        // bottom row last in memory.
        const std::ptrdiff_t stride = std::ptrdiff_t(rowBytes / sizeof(float));
        // With height 3 and rowBytes 160, bottom is at byte 320 and the stride is -40 floats, so
        // one step up in y goes back one row in memory.
        float* bottom = reinterpret_cast<float*>(bytes + std::size_t(area.height - 1) * rowBytes);
        Renderer::renderInto(*image.node(), BufferView{bottom, -stride, area}, settings_);
        return true;
    }
    Renderer::render(*image.node(), {area}, settings_,
                     [bytes, rowBytes, pixelBytes, &area, &pixelFormat](const BufferView& tile) {
                         // A tile writes only its own rectangle of the buffer, so the order in
                         // which tiles arrive does not matter.
                         for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
                             // The top row of the area is the first row in memory.
                             std::uint8_t* out = bytes + std::size_t(area.maxY() - 1 - y) * rowBytes
                                 + std::size_t(tile.rect.x - area.x) * pixelBytes;
                             PixelConverter::storeRow(pixelFormat, tile.row(y), tile.rect.width, out, true);
                         }
                     });
    return true;
}

std::shared_ptr<const Bitmap> Context::renderBitmap(const Image& image, const PixelRect& area, RenderFormat format,
                                                    const ColorSpace& tag)
{
    const PixelFormat pixelFormat = pixelFormatFor(format);
    std::string error;
    // Zero means that the size was refused and error says why, so the buffer below is allocated
    // only for an accepted size.
    const std::size_t rowBytes = Bitmap::checkedBytesPerRow(area.width, area.height, pixelFormat, &error);
    if (rowBytes == 0) {
        qWarning().noquote() << "Context: cannot make a bitmap:" << QString::fromStdString(error);
        return nullptr;
    }
    std::vector<std::uint8_t> pixels(rowBytes * std::size_t(area.height));
    // area already holds whole pixels, so renderArea() arrives at the same size again. That must
    // stay so, because pixels and rowBytes were measured from area.
    if (!renderToBitmapRowBytesBoundsFormatColorSpace(image, pixels.data(), rowBytes, area.toRect(), format, tag))
        return nullptr;
    return Bitmap::make(area.width, area.height, pixelFormat, std::move(pixels), rowBytes, tag);
}

std::shared_ptr<const Bitmap> Context::createBitmapFromRect(const Image& image, const Rect& fromRect, RenderFormat format)
{
    const PixelRect area = renderArea(fromRect);
    if (image.isNull() || area.isEmpty())
        return nullptr;
    const ColorSpace tag = outputColorSpace().value_or(image.colorSpace().value_or(ColorSpace::sRGB()));
    return renderBitmap(image, area, format, tag);
}

void Context::drawImageInRectFromRect(const Image& image, const Rect& inRect, const Rect& fromRect)
{
    if (image.isNull() || (!bitmapTarget_ && !painterTarget_))
        return;
    // Clipping to the extent avoids rendering pixels the image does not have. Rounding outwards to
    // whole pixels keeps partly covered edge pixels, so target can reach slightly beyond inRect.
    const PixelRect area = PixelRect::covering(fromRect.intersection(image.extent()));
    if (area.isEmpty() || Image::isInfinite(area.toRect()))
        return;
    // The part of inRect the whole pixels of fromRect land on.
    const Rect from = fromRect.standardized();
    // The scale comes from the whole of fromRect, not the clipped area. For an image 100 wide,
    // fromRect from x = 50 to 150 and inRect from 0 to 200, it is 2, and the 50 existing pixels
    // land on x = 0 to 100.
    const double sx = inRect.width() / from.width();
    const double sy = inRect.height() / from.height();
    const Rect target(inRect.minX() + (area.x - from.minX()) * sx, inRect.minY() + (area.y - from.minY()) * sy,
                      area.width * sx, area.height * sy);
    if (bitmapTarget_) {
        // The bitmap gets the target's own colour space as its tag. If it cannot be made, nothing
        // is drawn.
        const auto pixels = renderBitmap(image, area, kCIFormatRGBAf, bitmapTarget_->colorSpace());
        if (pixels)
            bitmapTarget_->drawBitmap(target, *pixels);
        return;
    }
    std::vector<std::uint8_t> rgba(std::size_t(area.width) * 4 * std::size_t(area.height));
    const PixelFormat rgba8 = PixelFormat::rgba8();
    Renderer::render(*image.node(), {area}, settings_, [&rgba, &area, &rgba8](const BufferView& tile) {
        for (int y = tile.rect.y; y < tile.rect.maxY(); ++y) {
            std::uint8_t* out = rgba.data() + (std::size_t(area.maxY() - 1 - y) * std::size_t(area.width)
                                               + std::size_t(tile.rect.x - area.x)) * 4;
            PixelConverter::storeRow(rgba8, tile.row(y), tile.rect.width, out, true);
        }
    });
    // QImage uses rgba in place without copying, so the vector must stay alive and keep its size
    // while picture is in use.
    const QImage picture(rgba.data(), area.width, area.height, area.width * 4, QImage::Format_RGBA8888_Premultiplied);
    // Qt's y runs downwards: on a device 600 high, a target from y = 100 to 150 is drawn with its
    // top edge at 450.
    const double deviceHeight = painterTarget_->device() ? painterTarget_->device()->height() : 0.0;
    painterTarget_->drawImage(QRectF(target.minX(), deviceHeight - target.maxY(), target.width(), target.height()),
                              picture);
}

Dictionary Context::turnOffColorSpaceConversionFromOptions(const std::optional<Dictionary>& options)
{
    Dictionary result = options.value_or(Dictionary());
    // The null value is stored and the key is not removed, because isColorManaged() takes a
    // missing key to mean managed.
    result.set(kCIContextWorkingColorSpace, Value());
    return result;
}

Dictionary Context::optionsWithDevicRGBColorSpaceFromOptions(const std::optional<Dictionary>& options)
{
    Dictionary result = options.value_or(Dictionary());
    result.set(kCIContextWorkingColorSpace, colorSpaceValue(ColorSpace::deviceRGB()));
    return result;
}

Value Context::colorSpaceValue(const ColorSpace& colorSpace)
{
    // The value owns its own immutable copy, so it does not depend on the lifetime of the
    // argument.
    return Value::fromObject(std::make_shared<const ColorSpace>(colorSpace));
}

std::optional<ColorSpace> Context::colorSpaceFromValue(const Value& value)
{
    if (auto space = value.object<ColorSpace>())
        return *space;
    return std::nullopt;
}

} // namespace ci
