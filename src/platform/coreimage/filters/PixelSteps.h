#pragma once

#include "platform/coreimage/Image.h"
#include "platform/coreimage/PixelOperationImageNode.h"

#include <array>

namespace ci::pixelsteps {

// Luma weights of the colour filters.
inline constexpr float kLumaRed = 0.2125f;
inline constexpr float kLumaGreen = 0.7154f;
inline constexpr float kLumaBlue = 0.0721f;

inline float luma(const float* p) { return kLumaRed * p[0] + kLumaGreen * p[1] + kLumaBlue * p[2]; }

// A per-pixel step over the inputs; the extent is the first input's unless given.
inline Image apply(std::vector<ImageNode::Ptr> inputs, PixelOperationImageNode::Function function,
                   const Rect& extent = Rect::null())
{
    return Image(std::make_shared<PixelOperationImageNode>(std::move(inputs), std::move(function), extent));
}

// Runs f on the straight colour of every pixel with some alpha and premultiplies the result
// again; f gets (rgba) in place and may change alpha. Fully transparent pixels stay as f makes
// them from straight black.
template <typename F>
void forEachStraight(const PixelRow& row, F&& f)
{
    float* p = row.rgba;
    for (int i = 0; i < row.count; ++i, p += 4) {
        const float a = p[3];
        const float inverse = a > 0.0f ? 1.0f / a : 0.0f;
        float c[4] = {p[0] * inverse, p[1] * inverse, p[2] * inverse, a};
        f(c);
        p[0] = c[0] * c[3];
        p[1] = c[1] * c[3];
        p[2] = c[2] * c[3];
        p[3] = c[3];
    }
}

} // namespace ci::pixelsteps
