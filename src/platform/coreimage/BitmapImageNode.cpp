#include "platform/coreimage/BitmapImageNode.h"

#include "platform/graphics/PixelConverter.h"

namespace ci {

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
    for (int y = area.y; y < area.maxY(); ++y) {
        // Rows are stored top first.
        const std::uint8_t* source = bitmap.row(bitmap.height() - 1 - y) + std::size_t(area.x) * step;
        PixelConverter::loadRow(bitmap.format(), source, area.width, dest.pixel(area.x, y), true);
    }
}

} // namespace ci
