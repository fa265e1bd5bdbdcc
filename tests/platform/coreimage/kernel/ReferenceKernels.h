/*
 * Provides kernels as source strings beside C++ functions that fill a KernelSpan with the same
 * results. Each function walks the span's pixels, maps the pixel centre to sampler space, samples
 * the image, and writes four floats per pixel to span.rgba. The colour matrix and the tone curve
 * also undo premultiplication first and multiply by alpha again at the end. Float addition is not
 * associative, so the grouping of sums should change only together with the source strings.
 */
#pragma once

// Three kernels of different shapes, each as kernel-language source and as hand-written C++
// computing the same formulas in the same order. Tests compare the two; benchmarks time them.

#include "platform/coreimage/kernel/KernelSpan.h"
#include "platform/coreimage/kernel/SamplerView.h"

#include <algorithm>
#include <array>

namespace ci::reference {

using Vec4 = std::array<float, 4>;

// Arithmetic on one sample: a colour matrix on unpremultiplied colour.
inline constexpr const char* kColorMatrixSource = R"(
kernel vec4 colorMatrix(sampler image, vec4 r, vec4 g, vec4 b, vec4 bias)
{
    vec4 c = unpremultiply(sample(image, samplerCoord(image)));
    vec4 m = vec4(dot(c, r), dot(c, g), dot(c, b), c.a) + bias;
    return premultiply(clamp(m, 0.0, 1.0));
}
)";

// Sampler-bound: five bilinear taps.
inline constexpr const char* kBlurSource = R"(
kernel vec4 blur5(sampler image, float radius)
{
    vec2 p = samplerCoord(image);
    vec4 sum = sample(image, p) * 0.4;
    sum += sample(image, p + vec2(radius, 0.0)) * 0.15;
    sum += sample(image, p - vec2(radius, 0.0)) * 0.15;
    sum += sample(image, p + vec2(0.0, radius)) * 0.15;
    sum += sample(image, p - vec2(0.0, radius)) * 0.15;
    return sum;
}
)";

// Data-dependent branches: a three-way tone curve by luminance.
inline constexpr const char* kToneSource = R"(
kernel vec4 tone(sampler image, float amount)
{
    vec4 c = unpremultiply(sample(image, samplerCoord(image)));
    if (c.a <= 0.0)
        return vec4(0.0);
    float l = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    vec3 rgb;
    if (l < 0.25) {
        rgb = c.rgb * (1.0 + amount);
    } else if (l > 0.75) {
        rgb = c.rgb * (1.0 - amount) + amount * 0.5;
    } else {
        rgb = mix(c.rgb, vec3(l), amount);
    }
    return premultiply(vec4(clamp(rgb, 0.0, 1.0), c.a));
}
)";

// Alpha of zero or less gives zero colour instead of a division by zero, and alpha itself is
// returned unchanged. {0.2, 0.1, 0, 0.5} becomes {0.4, 0.2, 0, 0.5}. Colour above alpha gives
// values above 1, which the callers clamp later.
inline Vec4 unpremultiplied(const Vec4& c)
{
    const float a = c[3];
    return {a > 0.0f ? c[0] / a : 0.0f, a > 0.0f ? c[1] / a : 0.0f, a > 0.0f ? c[2] / a : 0.0f, a};
}

inline float clamp01(float x)
{
    // Raises first and then lowers. Both comparisons are false for NaN, so NaN passes through.
    const float raised = x < 0.0f ? 0.0f : x;
    return 1.0f < raised ? 1.0f : raised;
}

inline void samplerCoord(const SamplerView& view, const KernelSpan& span, int i, float& x, float& y)
{
    const SamplerBinding::Transform& t = view.binding().transform;
    // Adding 0.5 selects the pixel centre. The arithmetic stays in double and is narrowed once at
    // the end, so rounding does not build up between the steps.
    const double dx = static_cast<double>(span.x) + i + 0.5;
    const double dy = static_cast<double>(span.y) + 0.5;
    x = static_cast<float>(t.a * dx + (t.c * dy + t.tx));
    y = static_cast<float>(t.b * dx + (t.d * dy + t.ty));
}

// unpremultiply(sample(image, samplerCoord(image))) at pixel i of the span.
inline Vec4 unpremultipliedAtCoord(const SamplerView& image, const KernelSpan& span, int i)
{
    float x, y;
    samplerCoord(image, span, i, x, y);
    Vec4 s;
    image.sample(x, y, s.data());
    return unpremultiplied(s);
}

inline void colorMatrix(const SamplerView& image, const Vec4& r, const Vec4& g, const Vec4& b, const Vec4& bias,
                        const KernelSpan& span)
{
    for (int i = 0; i < span.width; ++i) {
        const Vec4 c = unpremultipliedAtCoord(image, span, i);
        // Adds from left to right.
        const auto dot = [&c](const Vec4& v) { return ((c[0] * v[0] + c[1] * v[1]) + c[2] * v[2]) + c[3] * v[3]; };
        const float m[4] = {dot(r) + bias[0], dot(g) + bias[1], dot(b) + bias[2], c[3] + bias[3]};
        // Alpha is clamped before it multiplies the colour, because the source clamps all of m
        // before premultiplying.
        const float alpha = clamp01(m[3]);
        float* out = span.rgba + static_cast<std::size_t>(i) * 4;
        out[0] = clamp01(m[0]) * alpha;
        out[1] = clamp01(m[1]) * alpha;
        out[2] = clamp01(m[2]) * alpha;
        out[3] = alpha;
    }
}

inline void blur5(const SamplerView& image, float radius, const KernelSpan& span)
{
    for (int i = 0; i < span.width; ++i) {
        float x, y;
        samplerCoord(image, span, i, x, y);
        // The taps follow the order of the statements in the source, and the weights add up to 1,
        // so an area of constant colour keeps its value.
        const float taps[5][2] = {{x, y}, {x + radius, y}, {x - radius, y}, {x, y + radius}, {x, y - radius}};
        const float weights[5] = {0.4f, 0.15f, 0.15f, 0.15f, 0.15f};
        float sum[4] = {0, 0, 0, 0};
        for (int t = 0; t < 5; ++t) {
            float s[4];
            image.sample(taps[t][0], taps[t][1], s);
            // The first tap sets the sum, as the declaration in the source does, and the later
            // ones add to it.
            for (int c = 0; c < 4; ++c)
                sum[c] = t == 0 ? s[c] * weights[t] : sum[c] + s[c] * weights[t];
        }
        std::copy(sum, sum + 4, span.rgba + static_cast<std::size_t>(i) * 4);
    }
}

inline void tone(const SamplerView& image, float amount, const KernelSpan& span)
{
    for (int i = 0; i < span.width; ++i) {
        const Vec4 c = unpremultipliedAtCoord(image, span, i);
        float* out = span.rgba + static_cast<std::size_t>(i) * 4;
        // The zeros must be written out, since skipping the pixel would leave the caller's old
        // values in the span.
        if (c[3] <= 0.0f) {
            std::fill(out, out + 4, 0.0f);
            continue;
        }
        // Computed once from the original colour, so all three channels take the same branch.
        const float l = (c[0] * 0.299f + c[1] * 0.587f) + c[2] * 0.114f;
        float rgb[3];
        for (int k = 0; k < 3; ++k) {
            // Exactly 0.25 or 0.75 falls to the last branch. With amount 0.35, a channel of 0.2 at
            // l = 0.2 becomes 0.27, 0.8 at l = 0.8 becomes 0.695, and 0.6 at l = 0.5 becomes
            // 0.565.
            if (l < 0.25f)
                rgb[k] = c[k] * (1.0f + amount);
            else if (l > 0.75f)
                rgb[k] = c[k] * (1.0f - amount) + amount * 0.5f;
            else
                rgb[k] = c[k] + (l - c[k]) * amount;
        }
        // Only colour is clamped, and before multiplying; alpha is written as sampled.
        for (int k = 0; k < 3; ++k)
            out[k] = clamp01(rgb[k]) * c[3];
        out[3] = c[3];
    }
}

} // namespace ci::reference
