/*
 * Brings a bitmap's rows into the float tiles of a render, by plain copy or by conversion, and
 * flips them from top-first storage to the y-up image space.
 */
#include "platform/coreimage/BitmapImageNode.h"

#include "platform/graphics/PixelConverter.h"

#include <cstring>

namespace ci {

// bitmap must not be null. The base class is initialised first, so the size is read before bitmap
// is moved from.
BitmapImageNode::BitmapImageNode(std::shared_ptr<const Bitmap> bitmap, std::optional<ColorSpace> colorSpace)
    : ImageNode(Rect(0, 0, bitmap->width(), bitmap->height()), std::move(colorSpace)), bitmap_(std::move(bitmap))
{
}

void BitmapImageNode::render(const BufferView& dest, const RenderState&) const
{
    const PixelRect area = dest.rect.intersection(pixelExtent());
    dest.clearOutside(area);
    const Bitmap& bitmap = *bitmap_;
    const std::size_t step = std::size_t(bitmap.bytesPerPixel());
    // Premultiplied float RGBA is already the working layout.
    const bool copy = bitmap.format() == PixelFormat::rgbaF();
    // For a bitmap 10 rows high, y = 0 reads stored row 9 and y = 9 reads row 0.
    for (int y = area.y; y < area.maxY(); ++y) {
        // Rows are stored top first.
        const std::uint8_t* source = bitmap.row(bitmap.height() - 1 - y) + std::size_t(area.x) * step;
        if (copy)
            std::memcpy(dest.pixel(area.x, y), source, std::size_t(area.width) * step);
        else
            PixelConverter::loadRow(bitmap.format(), source, area.width, dest.pixel(area.x, y), true);
    }
}

} // namespace ci
