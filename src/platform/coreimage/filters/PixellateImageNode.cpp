/*
 * Draws flat square cells by copying, for each output pixel, one input pixel chosen per axis.
 * render has regionOfInterest find the input rectangle those choices can hit, has the input
 * rendered over it, then looks each choice up there, so both must go through the same sampleX and
 * sampleY.
 */
#include "platform/coreimage/filters/PixellateImageNode.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ci {

namespace {

// Floors the pixel's centre to a cell number, then takes that cell's middle. With origin 0 and
// scale 10, pixel 13 lies in cell 1, whose middle is 15; if the input's last pixel is 13, the
// clamp gives 13. lowest must not exceed highest.
int cellSample(int pixel, double origin, double scale, int lowest, int highest)
{
    const double cell = std::floor((pixel + 0.5 - origin) / scale);
    const double middle = std::floor(origin + (cell + 0.5) * scale);
    return int(std::clamp(middle, double(lowest), double(highest)));
}

} // namespace

PixellateImageNode::PixellateImageNode(Ptr input, Point center, double scale)
    : ImageNode(input->extent(), input->colorSpace(), Sampling::Nearest),
      inputs_{std::move(input)},
      center_(center),
      scale_(std::isfinite(scale) ? std::max(scale, 1.0) : 1.0)
{
}

int PixellateImageNode::sampleX(int x) const
{
    const PixelRect& e = inputs_[0]->pixelExtent();
    return cellSample(x, center_.x, scale_, e.x, e.maxX() - 1);
}

int PixellateImageNode::sampleY(int y) const
{
    const PixelRect& e = inputs_[0]->pixelExtent();
    return cellSample(y, center_.y, scale_, e.y, e.maxY() - 1);
}

PixelRect PixellateImageNode::regionOfInterest(std::size_t, const PixelRect& rect) const
{
    const PixelRect area = rect.intersection(pixelExtent());
    if (area.isEmpty())
        return {};
    // Samples grow with the pixel, so the first and last pixels bound them.
    const int x0 = sampleX(area.x), x1 = sampleX(area.maxX() - 1);
    const int y0 = sampleY(area.y), y1 = sampleY(area.maxY() - 1);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

void PixellateImageNode::render(const BufferView& dest, const RenderState& state) const
{
    const PixelRect area = dest.rect.intersection(pixelExtent());
    dest.clearOutside(area);
    if (area.isEmpty())
        return;
    const PixelBuffer source = state.renderToBuffer(*inputs_[0], regionOfInterest(0, area));
    const BufferView in = source.view();
    // The columns are the same for each row, so they are worked out once.
    std::vector<int> columns(std::size_t(area.width));
    for (int i = 0; i < area.width; ++i)
        columns[std::size_t(i)] = sampleX(area.x + i);
    for (int y = area.y; y < area.maxY(); ++y) {
        const int sy = sampleY(y);
        float* out = dest.pixel(area.x, y);
        for (int i = 0; i < area.width; ++i, out += 4)
            std::copy_n(in.pixel(columns[std::size_t(i)], sy), 4, out);
    }
}

} // namespace ci
