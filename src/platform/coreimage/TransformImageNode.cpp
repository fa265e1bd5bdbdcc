#include "platform/coreimage/TransformImageNode.h"

#include "platform/coreimage/Image.h"

#include <cmath>

namespace ci {

namespace {

Rect transformedExtent(const ImageNode& input, const AffineTransform& t)
{
    if (Image::isInfinite(input.extent()))
        return input.extent();
    if (!t.isInvertible())
        return Rect();
    return input.extent().applying(t);
}

} // namespace

TransformImageNode::TransformImageNode(Ptr input, const AffineTransform& transform)
    : ImageNode(transformedExtent(*input, transform), input->colorSpace()), inputs_{std::move(input)},
      transform_(transform), inverse_(transform.inverted())
{
}

bool TransformImageNode::isWholePixelTranslation() const
{
    return transform_.a == 1.0 && transform_.b == 0.0 && transform_.c == 0.0 && transform_.d == 1.0
        && transform_.tx == std::floor(transform_.tx) && transform_.ty == std::floor(transform_.ty)
        && std::fabs(transform_.tx) < PixelRect::kLimit && std::fabs(transform_.ty) < PixelRect::kLimit;
}

PixelRect TransformImageNode::regionOfInterest(std::size_t, const PixelRect& rect) const
{
    if (rect.isEmpty() || !transform_.isInvertible())
        return {};
    if (isWholePixelTranslation())
        return {rect.x - int(transform_.tx), rect.y - int(transform_.ty), rect.width, rect.height};
    // One more pixel on every side for the bilinear taps.
    return PixelRect::covering(rect.toRect().applying(inverse_)).insetBy(-1, -1);
}

void TransformImageNode::render(const BufferView& dest, const RenderState& state) const
{
    const PixelRect area = dest.rect.intersection(pixelExtent());
    dest.clearOutside(area);
    if (area.isEmpty())
        return;
    const ImageNode& input = *inputs_[0];
    if (isWholePixelTranslation()) {
        // Render the input straight into place, under shifted coordinates.
        const PixelRect shifted{area.x - int(transform_.tx), area.y - int(transform_.ty), area.width, area.height};
        state.renderNode(input, BufferView{dest.pixel(area.x, area.y), dest.strideFloats, shifted});
        return;
    }
    const PixelRect roi = regionOfInterest(0, area).intersection(input.pixelExtent());
    if (roi.isEmpty()) {
        dest.clear(area);
        return;
    }
    const PixelBuffer source = state.renderToBuffer(input, roi);
    renderSampled(dest.sub(area), source.view());
}

void TransformImageNode::renderSampled(const BufferView& dest, const BufferView& source) const
{
    const AffineTransform& m = inverse_;
    const PixelRect& s = source.rect;
    const bool nearest = inputs_[0]->samplesNearest();
    auto tap = [&source, &s](int i, int j) -> const float* {
        if (i < s.x || j < s.y || i >= s.maxX() || j >= s.maxY())
            return nullptr;
        return source.pixel(i, j);
    };
    for (int y = dest.rect.y; y < dest.rect.maxY(); ++y) {
        float* out = dest.row(y);
        const double cy = y + 0.5;
        for (int x = dest.rect.x; x < dest.rect.maxX(); ++x, out += 4) {
            // Map the pixel centre back into the input, from absolute coordinates so that
            // every tiling gives the same numbers.
            const double cx = x + 0.5;
            const double qx = m.a * cx + m.c * cy + m.tx;
            const double qy = m.b * cx + m.d * cy + m.ty;
            if (nearest) {
                const float* p = tap(PixelRect::clampCoordinate(std::floor(qx)), PixelRect::clampCoordinate(std::floor(qy)));
                for (int c = 0; c < 4; ++c)
                    out[c] = p ? p[c] : 0.0f;
                continue;
            }
            const double u = qx - 0.5, v = qy - 0.5;
            const double fu = std::floor(u), fv = std::floor(v);
            // Clamped: a nearly singular transform can map far outside any buffer.
            const int i0 = PixelRect::clampCoordinate(fu), j0 = PixelRect::clampCoordinate(fv);
            const float fx = float(u - fu), fy = float(v - fv);
            const float* p00 = tap(i0, j0);
            const float* p10 = tap(i0 + 1, j0);
            const float* p01 = tap(i0, j0 + 1);
            const float* p11 = tap(i0 + 1, j0 + 1);
            const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
            const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                if (p00)
                    sum += w00 * p00[c];
                if (p10)
                    sum += w10 * p10[c];
                if (p01)
                    sum += w01 * p01[c];
                if (p11)
                    sum += w11 * p11[c];
                out[c] = sum;
            }
        }
    }
}

} // namespace ci
