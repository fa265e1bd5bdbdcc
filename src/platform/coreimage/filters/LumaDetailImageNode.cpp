/*
 * Changes the brightness detail of an image from the 3 × 3 pixels around each pixel. The render
 * pulls the needed area of the input plus a one-pixel border into a buffer, builds a table of
 * straight luma from it, and then computes one luma shift per pixel. The table comes first because
 * every pixel reads its neighbours' original luma.
 */
#include "platform/coreimage/filters/LumaDetailImageNode.h"

#include "platform/coreimage/filters/PixelSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ci {

LumaDetailImageNode::LumaDetailImageNode(Ptr input, float noiseLevel, float sharpness)
    : ImageNode(input->extent(), input->colorSpace()), inputs_{std::move(input)}, noiseLevel_(noiseLevel),
      sharpness_(sharpness)
{
}

PixelRect LumaDetailImageNode::regionOfInterest(std::size_t, const PixelRect& rect) const
{
    return rect.insetBy(-1, -1);
}

void LumaDetailImageNode::render(const BufferView& dest, const RenderState& state) const
{
    const PixelRect area = dest.rect.intersection(pixelExtent());
    dest.clearOutside(area);
    if (area.isEmpty())
        return;
    // The border is cut back to the input, so table entries beyond the input's edge keep their
    // NaN.
    const PixelRect around = area.insetBy(-1, -1).intersection(inputs_[0]->pixelExtent());
    const PixelBuffer source = state.renderToBuffer(*inputs_[0], around);
    const BufferView in = source.view();

    // Straight luma of the neighbourhood; NaN marks pixels outside the input.
    const int width = area.width + 2;
    // One extra pixel on every side: the entry for (area.x − 1, area.y − 1) is index 0.
    std::vector<float> luma(std::size_t(width) * std::size_t(area.height + 2), NAN);
    auto lumaAt = [&](int x, int y) -> float& {
        return luma[std::size_t(y - area.y + 1) * std::size_t(width) + std::size_t(x - area.x + 1)];
    };
    for (int y = around.y; y < around.maxY(); ++y) {
        const float* p = in.pixel(around.x, y);
        for (int x = around.x; x < around.maxX(); ++x, p += 4)
            lumaAt(x, y) = p[3] > 0.0f ? pixelsteps::luma(p) / p[3] : 0.0f;
    }

    static constexpr float kWeights[3] = {1.0f, 2.0f, 1.0f};
    for (int y = area.y; y < area.maxY(); ++y) {
        float* out = dest.pixel(area.x, y);
        const float* p = in.pixel(area.x, y);
        for (int x = area.x; x < area.maxX(); ++x, out += 4, p += 4) {
            const float centre = lumaAt(x, y);
            float all = 0.0f, allWeight = 0.0f, near = 0.0f, nearWeight = 0.0f;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const float l = lumaAt(x + dx, y + dy);
                    if (std::isnan(l))
                        continue;
                    const float w = kWeights[dx + 1] * kWeights[dy + 1];
                    all += w * l;
                    allWeight += w;
                    // The pixel itself differs by 0 and has weight 4, so it always counts here and
                    // nearWeight cannot be zero.
                    if (std::fabs(l - centre) <= noiseLevel_) {
                        near += w * l;
                        nearWeight += w;
                    }
                }
            }
            const float smoothed = noiseLevel_ > 0.0f ? near / nearWeight : centre;
            // Both terms start from the original luma. With centre 0.50, all neighbours 0.51,
            // noise level 0.02 and sharpness 0.4, the mean is 0.5075 and delta is 0.0075 − 0.003 =
            // 0.0045. A neighbour at 0.80 would be left out of the smoothing but still count in
            // the sharpening mean.
            const float delta = smoothed - centre + sharpness_ * (centre - all / allWeight);
            // Adding delta to the straight colour adds delta × alpha to the premultiplied one.
            const float shift = delta * p[3];
            out[0] = p[0] + shift;
            out[1] = p[1] + shift;
            out[2] = p[2] + shift;
            out[3] = p[3];
        }
    }
}

} // namespace ci
