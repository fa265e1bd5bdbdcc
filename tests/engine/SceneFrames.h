#pragma once

// Generated engine input frames: a picture-like scene (sky, horizon, textured
// ground) with one object marked for removal. Deterministic, so runs compare.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace scene {

inline constexpr float kKnownAlpha = 255.0f;
inline constexpr float kFillAlpha = 0.0f;
inline constexpr float kForbiddenAlpha = 1.0f;
// The colour of the object to remove.
inline constexpr float kObjectRed = 230.0f;
inline constexpr float kObjectGreen = 20.0f;
inline constexpr float kObjectBlue = 30.0f;

struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<float> rgba; // red, green, blue, alpha per pixel, rows top first
    float* pixel(int x, int y) { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const float* pixel(int x, int y) const { return rgba.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
};

// Value noise in 0 to 1 from a pixel position.
inline float hashNoise(int x, int y)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<float>((h ^ (h >> 16)) & 0xffffu) / 65535.0f;
}

// Sky above a wavy horizon, textured ground below; whole numbers as from an 8-bit picture.
inline Frame landscape(int width, int height)
{
    Frame frame{width, height, std::vector<float>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float horizon = height * (0.4f + 0.05f * std::sin(x * 6.2831853f / width * 2.0f));
            const float v = static_cast<float>(y) / height;
            float* p = frame.pixel(x, y);
            if (y < horizon) {
                p[0] = 90.0f + 60.0f * v;
                p[1] = 140.0f + 50.0f * v;
                p[2] = 225.0f - 20.0f * v;
            } else {
                const float grain = hashNoise(x, y) * 30.0f;
                const float stripes = 15.0f * std::sin((x + 2 * y) * 0.15f);
                p[0] = 70.0f + grain + stripes;
                p[1] = 115.0f + grain + stripes * 0.5f;
                p[2] = 40.0f + grain * 0.5f;
            }
            for (int c = 0; c < 3; ++c)
                p[c] = std::floor(p[c]);
            p[3] = kKnownAlpha;
        }
    }
    return frame;
}

// Whether (x, y) lies in a lobed blob of mean radius r around (cx, cy).
inline bool inBlob(int x, int y, float cx, float cy, float r)
{
    const float dx = x - cx;
    const float dy = y - cy;
    const float lobes = 1.0f + 0.2f * std::sin(3.0f * std::atan2(dy, dx));
    return dx * dx + dy * dy <= r * r * lobes * lobes;
}

// Paints an object of the removal colour (or of `colour`) covering about `share` of the
// frame around (cx, cy) and marks it, with a margin of two pixels, for filling.
inline void addObject(Frame& frame, float cx, float cy, double share, const float* colour = nullptr)
{
    const float removal[3] = {kObjectRed, kObjectGreen, kObjectBlue};
    if (!colour)
        colour = removal;
    const float r = static_cast<float>(std::sqrt(share * frame.width * frame.height / 3.14159265 / 1.02));
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            float* p = frame.pixel(x, y);
            if (inBlob(x, y, cx, cy, r)) {
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
            }
            if (inBlob(x, y, cx, cy, r + 2.0f))
                p[3] = kFillAlpha;
        }
    }
}

// Paints a wire of `colour`, `width` pixels across, along the segment from (x0, y0) to
// (x1, y1), and marks it with a margin of `margin` pixels for filling.
inline void addWire(Frame& frame, float x0, float y0, float x1, float y1, float width, const float colour[3],
                    float margin)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    const float reach = width + margin + 1.0f;
    const int left = static_cast<int>(std::max(std::min(x0, x1) - reach, 0.0f));
    const int right = static_cast<int>(std::min(std::max(x0, x1) + reach, frame.width - 1.0f));
    const int top = static_cast<int>(std::max(std::min(y0, y1) - reach, 0.0f));
    const int bottom = static_cast<int>(std::min(std::max(y0, y1) + reach, frame.height - 1.0f));
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            const float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0f, 1.0f);
            const float ex = x - (x0 + t * dx);
            const float ey = y - (y0 + t * dy);
            const float distance = std::sqrt(ex * ex + ey * ey);
            float* p = frame.pixel(x, y);
            if (distance <= width / 2.0f) {
                p[0] = colour[0];
                p[1] = colour[1];
                p[2] = colour[2];
            }
            if (distance <= width / 2.0f + margin)
                p[3] = kFillAlpha;
        }
    }
}

} // namespace scene
