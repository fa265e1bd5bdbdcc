/*
 * Does the per-pixel work of thirteen image kernels in C++, one horizontal span at a time.
 * registerAll hands each function in the table to the kernel compiler under its name and
 * fingerprint. A running kernel sets up a Reader for each input image and its parameters once per
 * span, then eachPixel calls its lambda for each column and stores the result. Kernels that change
 * colour divide by alpha first and multiply it back at the end, while the mask merges and the
 * brush work on the stored values.
 */
#include "filters/CompiledKernels.h"

#include "platform/coreimage/kernel/Kernel.h"
#include "platform/coreimage/kernel/SamplerView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace {

using ci::KernelArgument;
using ci::KernelSpan;
using ci::SamplerView;
using Args = std::span<const KernelArgument>;

// The operations as the interpreter performs them, in single precision and the same order, so
// that both give the same numbers.
struct Vec4
{
    float r = 0, g = 0, b = 0, a = 0;
};

// The upper bound is applied last and wins if the bounds cross. A NaN fails both comparisons and
// passes through.
inline float clampf(float x, float lo, float hi)
{
    const float raised = x < lo ? lo : x;
    return hi < raised ? hi : raised;
}
// When either operand is NaN the comparison is false and the first operand comes back, so swapping
// the operands can change the result.
inline float minf(float x, float y) { return y < x ? y : x; }
inline float maxf(float x, float y) { return x < y ? y : x; }
inline float mixf(float x, float y, float t) { return x + (y - x) * t; }
// The edges must differ, since equal ones divide by zero. Halfway between them gives 0.5; a
// quarter of the way gives 0.0625 * 2.5 = 0.156.
inline float smoothstepf(float e0, float e1, float x)
{
    float t = (x - e0) / (e1 - e0);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return t * t * (3.0f - 2.0f * t);
}
// A fully transparent pixel becomes black instead of dividing by zero.
inline float unpremultiplied(float x, float alpha) { return alpha > 0.0f ? x / alpha : 0.0f; }
inline Vec4 unpremultiply(const Vec4& c)
{
    return {unpremultiplied(c.r, c.a), unpremultiplied(c.g, c.a), unpremultiplied(c.b, c.a), c.a};
}
inline Vec4 premultiply(const Vec4& c) { return {c.r * c.a, c.g * c.a, c.b * c.a, c.a}; }
// The order of the additions affects single-precision rounding, so rearranging the terms could
// make the results differ from the interpreter's.
inline float dot3(float r, float g, float b, float x, float y, float z)
{
    float sum = r * x;
    sum = g * y + sum;
    sum = b * z + sum;
    return sum;
}
inline float luma(const Vec4& c) { return dot3(c.r, c.g, c.b, 0.299f, 0.587f, 0.114f); }

inline void store(float* out, const Vec4& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// One sampler's reads at samplerCoord along a row, positions worked out as the interpreter does.
class Reader
{
public:
    // The row is fixed for the whole span, so the parts of the transform that depend on y are
    // folded into the bases here and at() adds only the x part. A Reader therefore fits just the
    // span it was made for.
    Reader(const KernelArgument& argument, const KernelSpan& span) : view_(argument.samplerBinding())
    {
        const ci::SamplerBinding::Transform& t = view_.binding().transform;
        const double dy = double(span.y) + 0.5;
        scaleX_ = t.a;
        baseX_ = t.c * dy + t.tx;
        scaleY_ = t.b;
        baseY_ = t.d * dy + t.ty;
        // When the row can be read directly, row_ describes it and at() skips the sampler.
        centred_ = view_.centredRow(t, span.y, span.x, span.x + span.width, row_);
    }

    Vec4 at(int x) const
    {
        if (centred_) {
            // The shift turns a span column into an index in the source row. Columns outside first
            // to last, or a missing row, read as transparent black.
            const int i = x + row_.shift;
            if (!row_.row || i < row_.first || i >= row_.last)
                return {};
            const float* p = row_.row + std::size_t(i) * 4;
            return {p[0], p[1], p[2], p[3]};
        }
        const double dx = double(x) + 0.5;
        float rgba[4];
        // Positions are summed in double and narrowed to float only here, which keeps them
        // accurate at large coordinates.
        view_.sample(float(scaleX_ * dx + baseX_), float(scaleY_ * dx + baseY_), rgba);
        return {rgba[0], rgba[1], rgba[2], rgba[3]};
    }

private:
    SamplerView view_;
    double scaleX_ = 1, baseX_ = 0, scaleY_ = 0, baseY_ = 0;
    // Reads on pixel centres come straight from the row.
    bool centred_ = false;
    SamplerView::CentredRow row_;
};

// Arguments are numbered in the kernel's parameter order, images included, so in a kernel with two
// images the first number has index 2. The index and component must exist.
inline float param(Args args, std::size_t index, int component = 0)
{
    return args[index].values()[std::size_t(component)];
}

template <class Pixel>
void eachPixel(const KernelSpan& span, Pixel pixel)
{
    // The output buffer starts at the span's first pixel, while the lambda receives the absolute
    // column that Reader::at expects.
    for (int i = 0; i < span.width; ++i)
        store(span.rgba + std::size_t(i) * 4, pixel(span.x + i));
}

void cropColorValues(Args args, const KernelSpan& span)
{
    const Reader image(args[0], span);
    eachPixel(span, [&](int x) {
        // The clamp has to act on straight colour: a stored red of 0.6 at alpha 0.5 is really 1.2,
        // is cut to 1 and goes back as 0.5. Clamping the stored value would miss it.
        const Vec4 c = unpremultiply(image.at(x));
        return premultiply({clampf(c.r, 0, 1), clampf(c.g, 0, 1), clampf(c.b, 0, 1), clampf(c.a, 0, 1)});
    });
}

void shadowsHelper(Args args, const KernelSpan& span)
{
    const Reader image(args[0], span), average(args[1], span);
    const float strength = maxf(param(args, 2), 0.0f);
    eachPixel(span, [&](int x) {
        const Vec4 c = unpremultiply(image.at(x));
        const Vec4 a = unpremultiply(average.at(x));
        // Darkness is relative to the picture: an average luma of 0.4 sets the limit to 0.6, so a
        // pixel of luma 0.3 is half dark. The floor of 0.2 keeps the smoothstep edges apart for a
        // black picture.
        const float limit = maxf(luma(a) * 1.5f, 0.2f);
        const float dark = 1.0f - smoothstepf(0.0f, limit, luma(c));
        // At strength 1 a half-dark pixel gives 0.5 * 1 / 2 = 0.25.
        const float m = dark * strength / (1.0f + strength);
        return Vec4{m, m, m, 1.0f};
    });
}

void shadowsHelperBlend(Args args, const KernelSpan& span)
{
    const Reader image(args[0], span), mask(args[1], span);
    // The blend reaches full effect at a parameter of 2/3; zero or less leaves the colour
    // unlifted.
    const float amount = clampf(param(args, 2) * 1.5f, 0.0f, 1.0f);
    eachPixel(span, [&](int x) {
        const Vec4 c = unpremultiply(image.at(x));
        const float m = clampf(unpremultiply(mask.at(x)).r, 0.0f, 1.0f);
        // The floor keeps the division by l below finite for black pixels.
        const float l = maxf(luma(c), 0.0001f);
        // The mask bends the exponent from 1 (no change) down to 1/4. With m = 1 a luma of 0.0625
        // is lifted to 0.5, so k is 8. One gain for the three channels keeps their proportions
        // until a channel is clamped.
        const float lifted = std::pow(l, 1.0f / (1.0f + 3.0f * m));
        const float k = lifted / l;
        const Vec4 brightened{clampf(c.r * k, 0, 1), clampf(c.g * k, 0, 1), clampf(c.b * k, 0, 1), 0};
        return premultiply(
            {mixf(c.r, brightened.r, amount), mixf(c.g, brightened.g, amount), mixf(c.b, brightened.b, amount), c.a});
    });
}

void highlightsHelper(Args args, const KernelSpan& span)
{
    const Reader image(args[0], span);
    // The cap keeps the threshold below the smoothstep's upper edge of 1. With a threshold of 0.7,
    // luma 0.85 gives a mask of 0.5.
    const float threshold = minf(param(args, 1), 0.99f);
    eachPixel(span, [&](int x) {
        const float m = smoothstepf(threshold, 1.0f, luma(unpremultiply(image.at(x))));
        return Vec4{m, m, m, 1.0f};
    });
}

void highlightsHelperBlend(Args args, const KernelSpan& span)
{
    const Reader image(args[0], span), mask(args[1], span);
    const float amount = clampf(param(args, 2), 0.0f, 1.0f);
    eachPixel(span, [&](int x) {
        const Vec4 c = unpremultiply(image.at(x));
        const float m = clampf(unpremultiply(mask.at(x)).r, 0.0f, 1.0f);
        const float l = luma(c);
        // Brighter pixels are darkened more: amount 0.4, mask 0.5 and luma 0.8 give 1 - 0.24 =
        // 0.76. At full amount, mask and luma the product is 1.5, so the floor stops the factor
        // from going negative.
        const float factor = maxf(1.0f - amount * 1.5f * m * clampf(l, 0.0f, 1.0f), 0.0f);
        return premultiply({clampf(c.r * factor, 0, 1), clampf(c.g * factor, 0, 1), clampf(c.b * factor, 0, 1), c.a});
    });
}

void clarityHelper(Args args, const KernelSpan& span)
{
    const Reader highPass(args[0], span), mask(args[1], span);
    eachPixel(span, [&](int x) {
        const Vec4 h = unpremultiply(highPass.at(x));
        const float m = clampf(unpremultiply(mask.at(x)).r, 0.0f, 1.0f);
        // A high-pass value of 0.5 means no detail, so the mask scales the distance from 0.5: 0.7
        // under a mask of 0.5 becomes 0.6.
        return Vec4{(h.r - 0.5f) * m + 0.5f, (h.g - 0.5f) * m + 0.5f, (h.b - 0.5f) * m + 0.5f, 1.0f};
    });
}

void clarityHelperBlend(Args args, const KernelSpan& span)
{
    const Reader image(args[0], span), detail(args[1], span);
    const float amount = param(args, 2);
    eachPixel(span, [&](int x) {
        const Vec4 c = unpremultiply(image.at(x));
        const Vec4 d = unpremultiply(detail.at(x));
        // The detail is reduced to one brightness step added equally to the three channels. Grey
        // detail of 0.6 at amount 0.5 adds 0.05; a negative amount reverses the step.
        const float delta = dot3(d.r - 0.5f, d.g - 0.5f, d.b - 0.5f, 0.299f, 0.587f, 0.114f) * amount;
        return premultiply({clampf(c.r + delta, 0, 1), clampf(c.g + delta, 0, 1), clampf(c.b + delta, 0, 1), c.a});
    });
}

void clarityHelperMask(Args args, const KernelSpan& span)
{
    const Reader highPass(args[0], span);
    eachPixel(span, [&](int x) {
        const Vec4 h = unpremultiply(highPass.at(x));
        const float detail = std::fabs(dot3(h.r - 0.5f, h.g - 0.5f, h.b - 0.5f, 0.299f, 0.587f, 0.114f));
        // Weak detail up to 0.08 keeps the full mask of 1. Strong detail from 0.35 up lowers it to
        // 0.3, which holds back the effect at hard edges.
        const float m = 1.0f - 0.7f * smoothstepf(0.08f, 0.35f, detail);
        return Vec4{m, m, m, 1.0f};
    });
}

void highPassFilter(Args args, const KernelSpan& span)
{
    const Reader image(args[0], span), blurred(args[1], span);
    eachPixel(span, [&](int x) {
        const Vec4 c = unpremultiply(image.at(x));
        const Vec4 b = unpremultiply(blurred.at(x));
        // The difference is centred on 0.5 and not clamped: 0.9 over a blurred 0.2 gives 1.2, so
        // readers must accept values outside 0 to 1.
        return premultiply({c.r - b.r + 0.5f, c.g - b.g + 0.5f, c.b - b.b + 0.5f, c.a});
    });
}

void composeTwoMasks(Args args, const KernelSpan& span)
{
    const Reader first(args[0], span), second(args[1], span);
    eachPixel(span, [&](int x) {
        const Vec4 a = first.at(x), b = second.at(x);
        // Taking the larger value means overlapping masks do not add up: 0.6 and 0.8 give 0.8, and
        // merging the same mask again changes nothing.
        return Vec4{maxf(a.r, b.r), maxf(a.g, b.g), maxf(a.b, b.b), maxf(a.a, b.a)};
    });
}

void eraseFilter(Args args, const KernelSpan& span)
{
    const Reader shape(args[0], span), mask(args[1], span);
    eachPixel(span, [&](int x) {
        const float v = clampf(shape.at(x).r, 0.0f, 1.0f);
        const Vec4 m = mask.at(x);
        // The shape's red channel sets a ceiling of 1 - v on the mask. A mask of 0.8 under a shape
        // of 0.5 drops to 0.5, while one of 0.3 stays; the mask's alpha is kept.
        const float keep = 1.0f - v;
        return Vec4{minf(m.r, keep), minf(m.g, keep), minf(m.b, keep), m.a};
    });
}

void composeEraseMasks(Args args, const KernelSpan& span)
{
    const Reader shape(args[0], span), mask(args[1], span);
    eachPixel(span, [&](int x) {
        const float v = clampf(shape.at(x).r, 0.0f, 1.0f);
        const Vec4 m = mask.at(x);
        // Here the shape raises the mask, alpha included, instead of lowering it.
        return Vec4{maxf(m.r, v), maxf(m.g, v), maxf(m.b, v), maxf(m.a, v)};
    });
}

void radialBrush(Args args, const KernelSpan& span)
{
    const Reader white(args[0], span);
    const float cx = param(args, 1, 0), cy = param(args, 1, 1);
    const float ex = param(args, 2, 0), ey = param(args, 2, 1);
    const float radius0 = param(args, 5), radius1 = param(args, 6);
    const float opacity = clampf(param(args, 7), 0.0f, 1.0f);
    const float s = clampf(param(args, 8), 0.0f, 1.0f);
    // Softness opens the falloff outwards from the middle radius. Radii 10 and 20 give edges 10
    // and 20 at softness 1, 12.5 and 17.5 at 0.5, and both 15 at 0, a hard edge.
    const float middle = (radius0 + radius1) * 0.5f;
    const float outer = mixf(middle, radius1, s);
    const float inner = minf(mixf(middle, radius0, s), outer);
    // Widens a hard edge slightly, so that the smoothstep does not divide by a zero gap.
    const float upper = maxf(outer, inner + 0.001f);
    // The segment from the centre to its end; a dab when they meet.
    const float ax = ex - cx, ay = ey - cy;
    float span2 = ax * ax;
    span2 = ay * ay + span2;
    const float y = float(double(span.y) + 0.5);
    eachPixel(span, [&](int x) {
        const float px = float(double(x) + 0.5);
        float along = (px - cx) * ax;
        along = (y - cy) * ay + along;
        // The position of the nearest point along the segment, clamped so that pixels past an end
        // measure from that end and give the stroke round caps. A zero-length segment uses the
        // centre.
        const float t = span2 > 0.0f ? clampf(along / span2, 0.0f, 1.0f) : 0.0f;
        const float dx = px - (cx + ax * t);
        const float dy = y - (cy + ay * t);
        float squared = dx * dx;
        squared = dy * dy + squared;
        const float d = std::sqrt(squared);
        const float fall = 1.0f - smoothstepf(inner, upper, d);
        // The cut at the outer edge removes the sliver between outer and upper that a hard edge
        // would otherwise show.
        const float strength = (d >= outer ? 0.0f : fall) * opacity;
        const Vec4 w = white.at(x);
        return Vec4{w.r * strength, w.g * strength, w.b * strength, w.a * strength};
    });
}

struct Entry
{
    std::string_view resource; // the bundle's file name
    std::string_view kernel;   // the function's name in it
    std::uint64_t fingerprint;
    ci::Kernel::NativeFunction function;
};

// The array size must follow the rows: too many do not compile, and too few leave blank entries
// that registerAll would register with a null function.
const std::array<Entry, 13>& entries()
{
    static const std::array<Entry, 13> table{{
        {"CropColorValues", "cropColorValues", 0xda98ded6fd82f042ull, &cropColorValues},
        {"ShadowsHelper", "shadowsHelper", 0xd39d4dd15d14b6caull, &shadowsHelper},
        {"ShadowsHelperBlend", "shadowsHelperBlend", 0x202aab4fa438ad2eull, &shadowsHelperBlend},
        {"HighlightsHelper", "highlightsHelper", 0xf8bd32c96606fd79ull, &highlightsHelper},
        {"HighlightsHelperBlend", "highlightsHelperBlend", 0x7232ee999130ff85ull, &highlightsHelperBlend},
        {"ClarityHelper", "clarityHelper", 0x741c3cc873a4857dull, &clarityHelper},
        {"ClarityHelperBlend", "clarityHelperBlend", 0x0824c6fa28c1dedfull, &clarityHelperBlend},
        {"ClarityHelperMask", "clarityHelperMask", 0x11caa27ce14d7940ull, &clarityHelperMask},
        {"HighPassFilter", "highPassFilter", 0xcb3e4ba3304f2673ull, &highPassFilter},
        {"ComposeTwoMasks", "composeTwoMasks", 0xeaf33e470f42ab77ull, &composeTwoMasks},
        {"EraseFilter", "eraseFilter", 0xf0e538930e8bf36cull, &eraseFilter},
        {"ComposeEraseMasks", "composeEraseMasks", 0xc560c1d5912c68c2ull, &composeEraseMasks},
        {"RadialBrush", "radialBrush", 0x1bd6ed861c162f9dull, &radialBrush},
    }};
    return table;
}

} // namespace

void CompiledKernels::registerAll()
{
    // Threads that call at the same moment wait until the first has finished registering.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const Entry& entry : entries())
            ci::Kernel::registerNative(entry.kernel, entry.fingerprint, entry.function);
    });
}

const std::vector<std::string_view>& CompiledKernels::resourceNames()
{
    // The names come from the table that registerAll uses, so the two cannot drift apart.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> list;
        for (const Entry& entry : entries())
            list.push_back(entry.resource);
        return list;
    }();
    return names;
}
