/*
 * Shared helpers for the filter tests: one builds an image from literal floats, one runs a named
 * filter on a Dictionary of inputs, and one compares rendered floats component by component.
 */
#pragma once

#include "platform/coreimage/CoreImageTestSupport.h"
#include "platform/coreimage/FilterFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ci::test {

// An image of premultiplied float pixels without a colour space, rows top first.
inline Image floatImage(int width, int height, const std::vector<float>& rgba)
{
    // Four floats make 16 bytes per pixel, with no padding between rows. The vector must hold
    // width × height × 4 values, as its size is not checked here.
    return Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(rgba.data(), std::size_t(width) * 16,
                                                                    Size{double(width), double(height)},
                                                                    kCIFormatRGBAf, std::nullopt);
}

// The named filter's output for the inputs.
inline Image filtered(const std::string& name, const Dictionary& inputs)
{
    auto filter = FilterFactory::filterWithNameKeysAndValues(name, inputs);
    // A non-fatal check, because the fatal ASSERT macros cannot be used in a function that returns
    // a value. The empty image below lets the caller carry on.
    EXPECT_TRUE(filter) << name;
    return filter ? filter->outputImage() : Image();
}

inline void expectPixelNear(const std::vector<float>& actual, const std::vector<float>& expected, float tolerance,
                            const std::string& what)
{
    // A size mismatch leaves this helper before the loop could read past the shorter vector, but
    // the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t c = 0; c < actual.size(); ++c)
        EXPECT_NEAR(actual[c], expected[c], tolerance) << what << ", component " << c;
}

} // namespace ci::test
