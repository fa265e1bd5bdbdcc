/*
 * Renders an affine move of one input by mapping output pixel centres back through the inverse
 * transform. render() trims the destination to the node's extent, then either lets the input draw
 * straight into it, for whole-pixel translations, or renders the region of interest into a buffer
 * and resamples that. renderSampled() takes four taps per pixel for rotation and shear, and passes
 * transforms without either to renderScaled(), which works out its taps once per column and row.
 * The region of interest has to cover each tap the samplers take, because they see nothing but the
 * buffer rendered from it.
 */
#include "platform/coreimage/TransformImageNode.h"

#include "platform/coreimage/Image.h"

#include <algorithm>
#include <cmath>

namespace ci {

namespace {

Rect transformedExtent(const ImageNode& input, const AffineTransform& t)
{
    // Tested before invertibility, so an infinite input keeps its infinite extent even under a
    // singular transform.
    if (Image::isInfinite(input.extent()))
        return input.extent();
    // A singular transform flattens the image to a line or a point, which covers no area.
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
    // The comparisons are exact: tx = 3 qualifies, while tx = 3.5 or a scale of 1.0001 goes
    // through resampling. The limit keeps the conversions of tx and ty to int, in
    // regionOfInterest() and render(), within range.
    return transform_.a == 1.0 && transform_.b == 0.0 && transform_.c == 0.0 && transform_.d == 1.0
        && transform_.tx == std::floor(transform_.tx) && transform_.ty == std::floor(transform_.ty)
        && std::fabs(transform_.tx) < PixelRect::kLimit && std::fabs(transform_.ty) < PixelRect::kLimit;
}

PixelRect TransformImageNode::regionOfInterest(std::size_t, const PixelRect& rect) const
{
    if (rect.isEmpty() || !transform_.isInvertible())
        return {};
    // Output pixel x comes from input pixel x - tx: with tx = 5, output columns 10 to 19 need
    // input columns 5 to 14.
    if (isWholePixelTranslation())
        return {rect.x - int(transform_.tx), rect.y - int(transform_.ty), rect.width, rect.height};
    // One more pixel on every side for the bilinear taps.
    return PixelRect::covering(rect.toRect().applying(inverse_)).insetBy(-1, -1);
}

void TransformImageNode::render(const BufferView& dest, const RenderState& state) const
{
    // Pixels beyond the extent are cleared here, so the steps below have only area left to fill.
    const PixelRect area = dest.rect.intersection(pixelExtent());
    dest.clearOutside(area);
    if (area.isEmpty())
        return;
    const ImageNode& input = *inputs_[0];
    if (isWholePixelTranslation()) {
        // Render the input straight into place, under shifted coordinates.
        const PixelRect shifted{area.x - int(transform_.tx), area.y - int(transform_.ty), area.width, area.height};
        // The view points at area's first pixel in dest but carries input coordinates, so the
        // input writes into dest's memory with no buffer between. The stride stays that of dest,
        // since its rows are still that far apart.
        state.renderNode(input, BufferView{dest.pixel(area.x, area.y), dest.strideFloats, shifted});
        return;
    }
    // Cut to the input's extent, so that a tap beyond the buffer's edge is also beyond the image
    // there: it counts as transparent, or repeats the edge pixel when clamped.
    const PixelRect roi = regionOfInterest(0, area).intersection(input.pixelExtent());
    if (roi.isEmpty()) {
        dest.clear(area);
        return;
    }
    const PixelBuffer source = state.renderToBuffer(input, roi);
    renderSampled(dest.sub(area), source.view());
}

namespace {

// Where an output column (or row) reads: the tap before its centre and the weight of the one
// after, or the nearest tap; -1 where the tap lies outside the source.
struct Taps
{
    int first = 0; // index into the source, or -1
    int second = 0;
    // The share of second; first gets 1 - weight.
    float weight = 0;
};

// The taps along one axis for output positions [from, from + count): the same arithmetic as the
// general path, worked out once per column instead of once per pixel.
std::vector<Taps> tapsAlong(int from, int count, double scale, double offset, int sourceFrom, int sourceCount,
                            bool nearest, bool clamped)
{
    // A negative count would turn into a huge size once converted to std::size_t.
    std::vector<Taps> taps(std::size_t(std::max(count, 0)));
    const auto index = [sourceFrom, sourceCount, clamped](int i) {
        // Clamped reads repeat the edge: with sourceFrom 10 and sourceCount 4, i = 8 gives index 0
        // and i = 20 gives 3, where unclamped reads give -1 for both. An empty source is excluded
        // because std::clamp needs its lower bound not to exceed its upper.
        if (clamped && sourceCount > 0)
            return std::clamp(i - sourceFrom, 0, sourceCount - 1);
        return i < sourceFrom || i >= sourceFrom + sourceCount ? -1 : i - sourceFrom;
    };
    for (int k = 0; k < count; ++k) {
        const double q = scale * (from + k + 0.5) + offset;
        Taps& t = taps[std::size_t(k)];
        if (nearest) {
            t.first = index(PixelRect::clampCoordinate(std::floor(q)));
            continue;
        }
        // Pixel centres lie at halves, hence the shift. With scale 0.5 and offset 0, output pixel
        // 4 gives q = 2.25 and u = 1.75, so first is source pixel 1, second is pixel 2 and weight
        // is 0.75.
        const double u = q - 0.5;
        const double fu = std::floor(u);
        const int i0 = PixelRect::clampCoordinate(fu);
        t.first = index(i0);
        // At the coordinate limit no next pixel is formed: the second tap repeats the first when
        // clamped and is transparent otherwise.
        t.second = i0 < PixelRect::kLimit ? index(i0 + 1) : (clamped ? index(i0) : -1);
        t.weight = float(u - fu);
    }
    return taps;
}

} // namespace

void TransformImageNode::renderSampled(const BufferView& dest, const BufferView& source) const
{
    const AffineTransform& m = inverse_;
    // Without b and c the source x depends on the output column alone and the source y on the row
    // alone, which is what allows taps to be shared.
    if (m.b == 0.0 && m.c == 0.0) {
        renderScaled(dest, source);
        return;
    }
    const PixelRect& s = source.rect;
    const bool nearest = inputs_[0]->samplesNearest();
    // An empty source turns clamping off, since its maxX() - 1 would lie below its x and
    // std::clamp forbids that.
    const bool clamped = inputs_[0]->sampling() == Sampling::BilinearClampedToEdges && !s.isEmpty();
    auto tap = [&source, &s, clamped](int i, int j) -> const float* {
        if (clamped)
            return source.pixel(std::clamp(i, s.x, s.maxX() - 1), std::clamp(j, s.y, s.maxY() - 1));
        // Null stands for a transparent pixel; the sums below skip it.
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
            // Taken from the unclamped floor, so finite coordinates keep a fraction from 0 to 1
            // even where i0 or j0 was limited.
            const float fx = float(u - fu), fy = float(v - fv);
            const float* p00 = tap(i0, j0);
            const float* p10 = tap(i0 + 1, j0);
            const float* p01 = tap(i0, j0 + 1);
            const float* p11 = tap(i0 + 1, j0 + 1);
            // The four weights add up to 1: fx = 0.75 and fy = 0.5 give 0.125, 0.375, 0.125 and
            // 0.375.
            const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
            const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                // Missing taps add nothing and the other weights are not scaled up, so unclamped
                // edges fade out: if p00 alone exists and w00 is 0.25, all four channels get a
                // quarter of its values.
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

void TransformImageNode::renderScaled(const BufferView& dest, const BufferView& source) const
{
    const AffineTransform& m = inverse_;
    const PixelRect& s = source.rect;
    const bool nearest = inputs_[0]->samplesNearest();
    const bool clamped = inputs_[0]->sampling() == Sampling::BilinearClampedToEdges;
    // These scales come from the inverse, so doubling the size gives 0.5. Mirroring gives a
    // negative scale, which the tap arithmetic takes without a special case.
    const std::vector<Taps> columns =
        tapsAlong(dest.rect.x, dest.rect.width, m.a, m.tx, s.x, s.width, nearest, clamped);
    const std::vector<Taps> rows = tapsAlong(dest.rect.y, dest.rect.height, m.d, m.ty, s.y, s.height, nearest, clamped);
    // Tap indices count from the source's first row, so its y is added back; a null row makes its
    // taps transparent in every column.
    const auto row = [&source](int j) { return j < 0 ? nullptr : source.row(source.rect.y + j); };
    for (int y = dest.rect.y; y < dest.rect.maxY(); ++y) {
        const Taps& r = rows[std::size_t(y - dest.rect.y)];
        float* out = dest.row(y);
        const float* row0 = row(r.first);
        if (nearest) {
            for (const Taps& c : columns) {
                const float* p = row0 && c.first >= 0 ? row0 + std::size_t(c.first) * 4 : nullptr;
                for (int k = 0; k < 4; ++k)
                    out[k] = p ? p[k] : 0.0f;
                out += 4;
            }
            continue;
        }
        const float* row1 = row(r.second);
        const float fy = r.weight;
        for (const Taps& c : columns) {
            const float fx = c.weight;
            const auto tap = [&c](const float* line, bool second) -> const float* {
                const int i = second ? c.second : c.first;
                return line && i >= 0 ? line + std::size_t(i) * 4 : nullptr;
            };
            const float* p00 = tap(row0, false);
            const float* p10 = tap(row0, true);
            const float* p01 = tap(row1, false);
            const float* p11 = tap(row1, true);
            const float w00 = (1.0f - fx) * (1.0f - fy), w10 = fx * (1.0f - fy);
            const float w01 = (1.0f - fx) * fy, w11 = fx * fy;
            // Away from unclamped edges all four taps exist, and one expression replaces the
            // separate tests. It adds in the same order as the branch below, also starting from
            // 0.0f, so that edge and inner pixels are summed alike.
            if (p00 && p10 && p01 && p11) {
                for (int k = 0; k < 4; ++k)
                    out[k] = 0.0f + w00 * p00[k] + w10 * p10[k] + w01 * p01[k] + w11 * p11[k];
            } else {
                for (int k = 0; k < 4; ++k) {
                    float sum = 0.0f;
                    if (p00)
                        sum += w00 * p00[k];
                    if (p10)
                        sum += w10 * p10[k];
                    if (p01)
                        sum += w01 * p01[k];
                    if (p11)
                        sum += w11 * p11[k];
                    out[k] = sum;
                }
            }
            out += 4;
        }
    }
}

} // namespace ci
