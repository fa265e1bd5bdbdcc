/*
 * Exercises the plug-in's proxy preview in two ways. Scale, display mode and sample conversion are
 * plain functions checked against tables; drawing is checked by rendering a TKProxyView against a
 * fake host. The host callbacks here hand out real memory and record the pixel map given to
 * display, so the last test can compare layout, position and samples after the render, then check
 * through a live count that TKDeleteProxyBuffer gives the buffers back.
 */
#include "FakeHost.h"

#include "bridges/plugin/TKProxyView.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

TEST(ProxyViewTest, ScaleAlongTheTighterSide)
{
    // Rectangles list top, left, bottom, right. A side of 1000 shown in 90 gives a factor of 11.11
    // and sampling 11, while 40 / 14 is 2.86 and gives 3, as rounding to nearest does. The 50 x 50
    // case would fit its view unscaled and still gets the minimum of 2. In the last row the edges
    // lose their fraction: 10 / 2.86 is 3.5 and becomes 3.
    const struct {
        HostRect32 filter;
        int width, height;
        HostRect32 preview;
        int sampling;
        float factor;
    } cases[] = {
        {{0, 0, 1000, 1000}, 200, 100, {0, 0, 90, 90}, 11, 1000.0f / 90},
        {{0, 0, 100, 1000}, 104, 300, {0, 0, 9, 90}, 11, 1000.0f / 90},
        {{0, 0, 50, 50}, 400, 400, {0, 0, 25, 25}, 2, 2.0f},
        {{10, 20, 30, 60}, 24, 24, {3, 6, 10, 20}, 3, 40.0f / 14},
    };
    for (const auto& c : cases) {
        const PreviewScale scale = previewScaleFor(c.filter, c.width, c.height);
        EXPECT_EQ(scale.sampling, c.sampling);
        EXPECT_EQ(scale.previewRect.top, c.preview.top);
        EXPECT_EQ(scale.previewRect.left, c.preview.left);
        EXPECT_EQ(scale.previewRect.bottom, c.preview.bottom);
        EXPECT_EQ(scale.previewRect.right, c.preview.right);
        EXPECT_FLOAT_EQ(scale.scaleFactor, c.factor);
    }
}

TEST(ProxyViewTest, DisplayModesAndSamples)
{
    const std::pair<int16_t, int16_t> modes[] = {{10, 1}, {17, 1}, {11, 3}, {16, 3}, {12, 9}, {13, 4},
                                                 {14, 7}, {15, 8}, {3, 3}, {2, 2}};
    for (const auto& [document, display] : modes)
        EXPECT_EQ(displayModeFor(document), display) << document;

    const uint8_t eight = 200;
    EXPECT_EQ(previewSample(&eight, 8), 200);
    // The 16-bit range ends at 32768, so 1285 reads as 10; on a range up to 65535 it would read as
    // 5.
    const uint16_t sixteen[] = {32768, 1285, 0};
    EXPECT_EQ(previewSample(reinterpret_cast<const uint8_t*>(&sixteen[0]), 16), 255);
    EXPECT_EQ(previewSample(reinterpret_cast<const uint8_t*>(&sixteen[1]), 16), 10);
    // Values outside 0 to 1 are clamped, and 0.5 * 255 = 127.5 is cut to 127.
    const float floats[] = {-1.0f, 0.5f, 3.0f};
    EXPECT_EQ(previewSample(reinterpret_cast<const uint8_t*>(&floats[0]), 32), 0);
    EXPECT_EQ(previewSample(reinterpret_cast<const uint8_t*>(&floats[1]), 32), 127);
    EXPECT_EQ(previewSample(reinterpret_cast<const uint8_t*>(&floats[2]), 32), 255);
}

namespace {

int liveBuffers = 0;
HostPixelMap drawnMap{};
HostRect32 drawnSource{};
int32_t drawnRow = -1, drawnColumn = -1;
std::vector<uint8_t> drawnPixels;

// The buffer ID is the memory address itself, which is why locking is only a cast. The memory
// starts zeroed, so a nonzero byte found later was written by the plug-in.
HostError allocate(int32_t size, HostBufferID* buffer)
{
    ++liveBuffers;
    *buffer = reinterpret_cast<HostBufferID>(std::calloc(std::size_t(size), 1));
    return 0;
}

char* lockBuffer(HostBufferID buffer, uint8_t)
{
    return reinterpret_cast<char*>(buffer);
}

void unlockBuffer(HostBufferID) {}

void freeBuffer(HostBufferID buffer)
{
    --liveBuffers;
    std::free(buffer);
}

HostError display(const HostPixelMap* map, const HostRect32* source, int32_t row, int32_t column, void*)
{
    drawnMap = *map;
    drawnSource = *source;
    drawnRow = row;
    drawnColumn = column;
    const auto* base = static_cast<const uint8_t*>(map->baseAddr);
    // The map only points at its pixels, so three planes, lying planeBytes apart, are copied out
    // for the checks after the render.
    drawnPixels.assign(base, base + std::size_t(map->planeBytes) * 3);
    return 0;
}

} // namespace

TEST(ProxyViewTest, DrawsTheSampledPlanesCentred)
{
    FakeHost host;
    host.width = 20;
    host.height = 10;
    host.filter = {0, 0, 10, 20};
    host.fill([](int p, int x, int y) { return uint16_t(p * 100 + y * 20 + x); });
    host.setUp();
    host.bigDocument.pluginUsing32BitCoordinates = 1;
    HostBufferProcs bufferProcs{allocate, lockBuffer, unlockBuffer, freeBuffer};
    host.record.bufferProcs = &bufferProcs;
    host.record.displayPixels = display;
    int16_t result = 0;
    DataRecord data{};
    PluginCall call;
    call.filterRecord = &host.record;
    call.result = &result;
    call.data = &data;

    TKProxyView view(call);
    view.resize(100, 60);
    QImage canvas(100, 60, QImage::Format_ARGB32);
    view.render(&canvas);

    // The quotients are at least 2, so the preview is sampled every second pixel: 10 x 5, centred.
    EXPECT_EQ(drawnMap.version, 1);
    EXPECT_EQ(drawnMap.imageMode, kImageModeRGBColor);
    EXPECT_EQ(drawnMap.rowBytes, 10);
    EXPECT_EQ(drawnMap.planeBytes, 50);
    EXPECT_EQ(host.record.inputRate, 2 << 16);
    EXPECT_EQ(host.record.inputPadding, 255);
    // A 10 x 5 preview in a 100 x 60 view starts at row (60 - 5) / 2 = 27 and column (100 - 10) /
    // 2 = 45.
    EXPECT_EQ(drawnRow, 27);
    EXPECT_EQ(drawnColumn, 45);
    EXPECT_EQ(drawnSource.right - drawnSource.left, 10);
    // This host hands the requested rectangle's samples without sampling them itself.
    ASSERT_EQ(drawnPixels.size(), 150u);
    // Skipping one plane of 50 bytes, three rows of 10 and seven columns lands on plane 1, y 3, x
    // 7, whose fill value is 167.
    EXPECT_EQ(drawnPixels[50 + 3 * 10 + 7], 100 + 3 * 20 + 7);
    EXPECT_EQ(liveBuffers, 2);
    EXPECT_EQ(static_cast<uint8_t*>(data.workBuffer)[0], 1);
    TKDeleteProxyBuffer(call);
    EXPECT_EQ(liveBuffers, 0);
    EXPECT_EQ(data.previewBuffer, nullptr);
}
