/*
 * Checks how samples travel between a host's filter record and the plugin's own images. Each test
 * sets the fields of a FakeHost, calls setUp() and then wraps the host in a Call, whose PluginCall
 * goes to the function under test.
 */
#include "FakeHost.h"

#include "bridges/plugin/FilterRects.h"
#include "bridges/plugin/PlaneTransfer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint16_t pattern(int plane, int x, int y)
{
    return uint16_t((plane * 50 + x * 7 + y * 31) % 256);
}

// Host samples of 16 bits go up to 32768. The remainder stops at 32767, so the first sample of
// plane 0 is set to the full value by hand.
uint16_t pattern16(int plane, int x, int y)
{
    return uint16_t(plane == 0 && x == 0 && y == 0 ? 32768 : (plane * 5000 + x * 700 + y * 3100) % 32768);
}

// The PluginCall points into the host and into this object, so the host must outlive it and a Call
// must not be copied.
struct Call
{
    int16_t result = 0;
    ParameterRecord params{50, 1, false};
    PluginCall call;
    explicit Call(FakeHost& host)
    {
        call.filterRecord = &host.record;
        call.result = &result;
        call.params = &params;
        host.bigDocument.pluginUsing32BitCoordinates = 1;
    }
};

} // namespace

TEST(PlaneTransferTest, FourChannelImageOfTheFilterRectangle)
{
    for (const int depth : {8, 16}) {
        FakeHost host;
        host.depth = depth;
        host.mode = depth == 8 ? kImageModeRGBColor : kImageModeRGB48;
        host.fill(depth == 8 ? pattern : pattern16);
        // Top, left, bottom, right: 5 columns from 2 and 4 rows from 1, hence x + 2 and y + 1
        // below.
        host.filter = {1, 2, 5, 7};
        host.setUp();
        Call call(host);
        const auto image = TKCreateCGImageWithFilterRecord(call.call);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(call.result, 0);
        ASSERT_EQ(image->width(), 5);
        ASSERT_EQ(image->height(), 4);
        const int bytes = depth / 8;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < 4; ++c) {
                    uint16_t value = 0;
                    std::memcpy(&value, image->row(y) + (x * 4 + c) * bytes, bytes);
                    uint16_t expected = c == 3 ? (depth == 8 ? 255 : 65535) : host.sample(c, x + 2, y + 1);
                    // The fraction is dropped: 32768 becomes 65280, not 65535.
                    if (depth == 16 && c < 3)
                        expected = uint16_t(expected * 255.0 / 128.0);
                    ASSERT_EQ(value, expected) << depth << " " << x << " " << y << " " << c;
                }
    }
}

TEST(PlaneTransferTest, WritingBackKeepsTransparentSavedSamplesAndTheSelection)
{
    FakeHost host;
    host.planes = 4;
    host.width = 3;
    host.height = 1;
    host.filter = {0, 0, 1, 3};
    host.fill(pattern);
    host.selection = {255, 255, 0};
    host.setUp();
    Call call(host);
    FourChannelBuffer buffer{3, 1, 1, std::vector<uint8_t>(12, 200)};
    // One saved value for each pixel: 100 comes back as it was, 255 gives way to the buffer's 200,
    // and 7 has no effect because the selection is 0 there.
    const SavedPlane saved{100, 255, 7};
    FilterRects::setOutRect(host.record, host.filter);
    FilterRects::setMaskRect(host.record, host.filter);
    const uint16_t untouched = host.sample(3, 2, 0);
    host.record.outLoPlane = host.record.outHiPlane = 3;
    ASSERT_EQ(host.advance(), 0);
    TKUpdatePlaneWithData(call.call, 3, buffer, &saved);
    host.commitOutput();
    EXPECT_EQ(host.sample(3, 0, 0), 100);
    EXPECT_EQ(host.sample(3, 1, 0), 200);
    EXPECT_EQ(host.sample(3, 2, 0), untouched);
}

TEST(PlaneTransferTest, BitmapContextFollowsTheDocumentDepth)
{
    FakeHost host;
    host.depth = 16;
    host.setUp();
    Call call(host);
    const auto image = Bitmap::make(3, 2, PixelFormat::rgba8(), std::vector<uint8_t>(24, 1));
    std::size_t rowBytes = 0;
    const auto context = CreateBitmapContext(call.call, *image, rowBytes);
    ASSERT_NE(context, nullptr);
    // Three pixels of four channels at two bytes each: 24, though a row of the 8-bit image passed
    // in takes 12.
    EXPECT_EQ(rowBytes, 3u * 4 * 2);
    EXPECT_EQ(context->bitsPerComponent(), 16);
    EXPECT_EQ(context->width(), 3);
}
