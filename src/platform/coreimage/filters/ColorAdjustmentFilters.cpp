/*
 * Builds per-pixel colour steps from the declared inputs. Each outputImage answers a null image
 * when the input image is missing; all but the inversion then return the input itself if the
 * settings change nothing. Otherwise the settings are captured by value in a lambda handed to
 * pixelsteps::apply, so the step keeps no reference to the filter. Matrix and colour controls add
 * constants and so go through forEachStraight, while exposure, hue and inversion work directly on
 * premultiplied colour.
 */
#include "platform/coreimage/filters/ColorAdjustmentFilters.h"

#include "platform/coreimage/filters/PixelSteps.h"

#include <array>
#include <cmath>
#include <numbers>

namespace ci {

using pixelsteps::forEachStraight;

ColorMatrixFilter::ColorMatrixFilter()
{
    declareInput("inputImage");
    declareVector("inputRVector", {1, 0, 0, 0});
    declareVector("inputGVector", {0, 1, 0, 0});
    declareVector("inputBVector", {0, 0, 1, 0});
    declareVector("inputAVector", {0, 0, 0, 1});
    declareVector("inputBiasVector", {0, 0, 0, 0});
}

Image ColorMatrixFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    std::array<float, 20> m{}; // four rows of (r, g, b, a, bias)
    bool identity = true;
    const char* keys[4] = {"inputRVector", "inputGVector", "inputBVector", "inputAVector"};
    const std::vector<double> bias = vectorInputOr("inputBiasVector", 4);
    for (int row = 0; row < 4; ++row) {
        const std::vector<double> v = vectorInputOr(keys[row], 4);
        for (int column = 0; column < 4; ++column) {
            m[std::size_t(row * 5 + column)] = float(v[std::size_t(column)]);
            // Compared as doubles, before the narrowing to float, and exactly: the slightest
            // deviation from the identity builds a step.
            identity = identity && v[std::size_t(column)] == (row == column ? 1.0 : 0.0);
        }
        // Each row takes five slots with the bias last, so green's blue weight sits at index 7 and
        // green's bias at 9.
        m[std::size_t(row * 5 + 4)] = float(bias[std::size_t(row)]);
        identity = identity && bias[std::size_t(row)] == 0.0;
    }
    if (identity)
        return input;
    return pixelsteps::apply({input.node()}, [m](const PixelRow& row) {
        forEachStraight(row, [&m](float* c) {
            // Every row reads all four old components, so the results wait in out until the last
            // row is done.
            float out[4];
            for (int k = 0; k < 4; ++k) {
                const float* v = &m[std::size_t(k * 5)];
                // With a red bias of 0.1 and identity rows, stored red 0.2 at alpha 0.5 is 0.4
                // straight, becomes 0.5 and is stored as 0.25. Nothing clamps the result.
                out[k] = v[0] * c[0] + v[1] * c[1] + v[2] * c[2] + v[3] * c[3] + v[4];
            }
            for (int k = 0; k < 4; ++k)
                c[k] = out[k];
        });
    });
}

ColorInvertFilter::ColorInvertFilter() { declareInput("inputImage"); }

Image ColorInvertFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    return pixelsteps::apply({input.node()}, [](const PixelRow& row) {
        // On premultiplied colour 1 − c becomes a − c.
        float* p = row.rgba;
        for (int i = 0; i < row.count; ++i, p += 4) {
            // Stored red 0.2 at alpha 0.5 becomes 0.3, which is straight 0.4 turned into 0.6.
            // Alpha is read by all three lines and must stay unchanged.
            p[0] = p[3] - p[0];
            p[1] = p[3] - p[1];
            p[2] = p[3] - p[2];
        }
    });
}

ExposureAdjustFilter::ExposureAdjustFilter()
{
    declareInput("inputImage");
    declareScalar("inputEV", 0.5, 0.0, -10.0, 10.0);
}

Image ExposureAdjustFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    const double ev = scalarInput("inputEV");
    if (ev == 0.0)
        return input;
    // Each unit of EV doubles the light: 1 gives a gain of 2, −1 a gain of 0.5.
    const float gain = float(std::exp2(ev));
    return pixelsteps::apply({input.node()}, [gain](const PixelRow& row) {
        float* p = row.rgba;
        for (int i = 0; i < row.count; ++i, p += 4) {
            // A pure gain commutes with the multiplication by alpha, so no division is needed.
            // Bright colours may end up above 1.
            p[0] *= gain;
            p[1] *= gain;
            p[2] *= gain;
        }
    });
}

ColorControlsFilter::ColorControlsFilter()
{
    declareInput("inputImage");
    declareScalar("inputSaturation", 1.0, 1.0, 0.0, 2.0);
    declareScalar("inputBrightness", 0.0, 0.0, -1.0, 1.0);
    declareScalar("inputContrast", 1.0, 1.0, 0.25, 4.0);
}

Image ColorControlsFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    const float saturation = float(scalarInput("inputSaturation"));
    const float brightness = float(scalarInput("inputBrightness"));
    const float contrast = float(scalarInput("inputContrast"));
    if (saturation == 1.0f && brightness == 0.0f && contrast == 1.0f)
        return input;
    return pixelsteps::apply({input.node()}, [saturation, brightness, contrast](const PixelRow& row) {
        forEachStraight(row, [=](float* c) {
            // Taken once before the loop, because the loop overwrites the channels that luma
            // reads.
            const float l = pixelsteps::luma(c);
            // For a channel of 0.6 with luma 0.4, saturation 0.5, brightness 0.1 and contrast 2:
            // 0.5 after saturation, 0.6 after brightness, 0.7 after contrast.
            for (int k = 0; k < 3; ++k)
                c[k] = ((l + saturation * (c[k] - l) + brightness) - 0.5f) * contrast + 0.5f;
        });
    });
}

HueAdjustFilter::HueAdjustFilter()
{
    declareInput("inputImage");
    declareScalar("inputAngle", 0.0, 0.0, -std::numbers::pi, std::numbers::pi);
}

Image HueAdjustFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    const double angle = scalarInput("inputAngle");
    if (angle == 0.0)
        return input;
    // Rotation about the unit grey axis (1, 1, 1)/√3; linear, so it applies to premultiplied
    // colour as it stands.
    const double cosA = std::cos(angle), sinA = std::sin(angle);
    const double third = (1.0 - cosA) / 3.0, axis = sinA / std::sqrt(3.0);
    // The three coefficients sum to 1 in every row, so greys stay as they are. At 120° they are 0,
    // 1 and 0 (diagonal, plus, minus), which moves red to green, green to blue and blue to red.
    const float diagonal = float(cosA + third);
    const float plus = float(third + axis);
    const float minus = float(third - axis);
    return pixelsteps::apply({input.node()}, [=](const PixelRow& row) {
        float* p = row.rgba;
        for (int i = 0; i < row.count; ++i, p += 4) {
            // Copies, since each output channel needs all three old values.
            const float r = p[0], g = p[1], b = p[2];
            p[0] = diagonal * r + minus * g + plus * b;
            p[1] = plus * r + diagonal * g + minus * b;
            p[2] = minus * r + plus * g + diagonal * b;
        }
    });
}

} // namespace ci
