/*
 * Each view test hands an image to a histogram view, then reads back the measured size, the counts
 * per channel or the bar image drawn from them. Solid colours put all pixels of a channel into one
 * bin, so the expected counts and bar columns can be worked out by hand. Setting an image measures
 * it, while an empty image or a resize drops the data, so the order of setter and check matters.
 * The last test leaves the view out and compares the counting function with a plain loop.
 */
#include "editor/TKHistogramView.h"

#include "platform/appkit/Picture.h"

#include <gtest/gtest.h>

namespace {

// A plain colour image has no bounds of its own, so the crop gives it a finite extent. A zero
// width or height gives an empty one.
ci::Image flatImage(double width, double height, double red, double green, double blue)
{
    return ci::Image::imageWithColor(red, green, blue).imageByCroppingToRect(Rect(0, 0, width, height));
}

struct SizeCase
{
    double width, height, measuredWidth, measuredHeight;
};

TEST(TKHistogramView, MeasuresARenditionWhoseLongSideIs500)
{
    // Small images are enlarged as well as large ones reduced: 100x50 becomes 500x250. For
    // 333x1000 the factor is 0.5, and the short side of 166.5 rounds up to 167.
    for (const SizeCase& c : {SizeCase{2000, 1000, 500, 250}, SizeCase{100, 50, 500, 250},
                              SizeCase{333, 1000, 167, 500}, SizeCase{1, 1, 500, 500}}) {
        TKHistogramView view(Rect(0, 0, 256, 100));
        view.setCIImage(flatImage(c.width, c.height, 0.5, 0.5, 0.5));
        EXPECT_EQ(view.imageSize(), (Size{c.measuredWidth, c.measuredHeight})) << c.width << "x" << c.height;
        // The bins must add up to the measured area, 125000 for 500x250, so no pixel is lost or
        // counted twice at a rounded edge.
        std::uint64_t counted = 0;
        for (std::uint64_t count : view.histogram()[0])
            counted += count;
        EXPECT_EQ(counted, static_cast<std::uint64_t>(c.measuredWidth * c.measuredHeight));
    }
}

TEST(TKHistogramView, BitmapsAreMeasuredAtFullSize)
{
    // 700 is above the 500 used for the other setter, so getting 700x300 back shows that bitmaps
    // are not rescaled.
    QImage image(700, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(10, 20, 30));
    TKHistogramView view(Rect(0, 0, 256, 100));
    view.setCGImage(Picture::bitmapFromQImage(image));
    EXPECT_EQ(view.imageSize(), (Size{700, 300}));
    EXPECT_EQ(view.histogram()[0][10], 700u * 300u);
    EXPECT_EQ(view.histogram()[1][20], 700u * 300u);
    EXPECT_EQ(view.histogram()[2][30], 700u * 300u);
    view.setCGImage(nullptr);
    EXPECT_FALSE(view.hasData());
}

TEST(TKHistogramView, NoImageOrAnEmptyExtentMeasuresNothing)
{
    TKHistogramView view(Rect(0, 0, 256, 100));
    // A real image goes in first so that the first empty one has data to clear.
    view.setCIImage(flatImage(10, 10, 0.5, 0.5, 0.5));
    ASSERT_TRUE(view.hasData());
    // Three ways to have nothing to measure: no image, a zero width, and a colour without bounds.
    for (const ci::Image& image : {ci::Image(), flatImage(0, 10, 1, 1, 1), ci::Image::imageWithColor(1, 1, 1)}) {
        view.setCIImage(image);
        EXPECT_FALSE(view.hasData());
        EXPECT_TRUE(view.newHistogramImage().isNull());
    }
}

bool columnIsEmpty(const QImage& image, int column)
{
    for (int r = 0; r < image.height(); ++r)
        if (image.pixelColor(column, r).alpha() != 0)
            return false;
    return true;
}

TEST(TKHistogramView, AllBlackDrawsNoBars)
{
    TKHistogramView view(Rect(0, 0, 256, 100));
    // All pixels land in bin 0, yet column 0 must stay clear too: an image is made, but bin 0 gets
    // no bar.
    view.setCIImage(flatImage(40, 30, 0, 0, 0));
    const QImage bars = view.newHistogramImage();
    ASSERT_FALSE(bars.isNull());
    for (int i = 0; i < bars.width(); ++i)
        ASSERT_TRUE(columnIsEmpty(bars, i)) << i;
}

struct ColumnCase
{
    double viewWidth;
    int grey;          // value of every channel
    int barColumn;     // -1: no column shows it
};

TEST(TKHistogramView, ColumnsSampleBinsAcrossTheWidth)
{
    // With 128 columns, column i shows bin 2i: bin 128 appears in column 64, while bin 129 lies
    // between columns 64 and 65 and is not drawn.
    for (const ColumnCase& c : {ColumnCase{256, 128, 128}, ColumnCase{256, 129, 129}, ColumnCase{128, 128, 64},
                                ColumnCase{128, 129, -1}}) {
        TKHistogramView view(Rect(0, 0, c.viewWidth, 50));
        const double v = c.grey / 255.0;
        view.setCIImage(flatImage(20, 20, v, v, v));
        const QImage bars = view.newHistogramImage();
        ASSERT_EQ(bars.width(), c.viewWidth);
        ASSERT_EQ(bars.height(), 50);
        for (int i = 0; i < bars.width(); ++i) {
            if (i != c.barColumn) {
                ASSERT_TRUE(columnIsEmpty(bars, i)) << c.viewWidth << " " << c.grey << " column " << i;
                continue;
            }
            // Identical channels add up to white: a full-height bar with an opaque top line.
            EXPECT_EQ(bars.pixelColor(i, 0), QColor(255, 255, 255, 255));
            for (int r = 1; r < bars.height(); ++r)
                ASSERT_EQ(bars.pixelColor(i, r), QColor(255, 255, 255, 190)) << r;
        }
    }
}

TEST(TKHistogramView, BarsAreProportionalPerChannelAndColoursAdd)
{
    // Red is 128 everywhere; green is 128 in three quarters of the pixels and 64 in the rest,
    // so green's bar at 64 is a third as tall as its peak.
    TKHistogramView view(Rect(0, 0, 256, 100));
    // Bytes run alpha, red, green, blue. Green gets 15 * 10 = 150 pixels at 128 and 50 at 64.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            pixels.insert(pixels.end(), {255, 128, static_cast<std::uint8_t>(x < 15 ? 128 : 64), 0});
    // Measuring enlarges this 20x10 image, and nearest sampling keeps 128 and 64 from blending
    // into bins between them. Without a colour space the values are not converted.
    view.setCIImage(ci::Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(
        pixels.data(), 80, Size{20, 10}, ci::kCIFormatARGB8, std::nullopt)
                        .imageBySamplingNearest());
    ASSERT_EQ(view.histogram()[1][64] * 3, view.histogram()[1][128]);
    const QImage bars = view.newHistogramImage();
    EXPECT_EQ(bars.pixelColor(128, 0), QColor(255, 255, 0, 255));
    EXPECT_EQ(bars.pixelColor(128, 99), QColor(255, 255, 0, 190));
    // level = 100 - floor(100 * 1/3) = 67
    EXPECT_EQ(bars.pixelColor(64, 66).alpha(), 0);
    EXPECT_EQ(bars.pixelColor(64, 67), QColor(0, 255, 0, 255));
    EXPECT_EQ(bars.pixelColor(64, 99), QColor(0, 255, 0, 190));
}

TEST(TKHistogramView, ResizingClearsUntilTheNextImage)
{
    TKHistogramView view(Rect(0, 0, 256, 100));
    view.setCIImage(flatImage(10, 10, 0.5, 0.5, 0.5));
    ASSERT_FALSE(view.newHistogramImage().isNull());
    view.setFrame(Rect(0, 0, 128, 100));
    EXPECT_FALSE(view.hasData());
    EXPECT_TRUE(view.newHistogramImage().isNull());
    view.setCIImage(flatImage(10, 10, 0.5, 0.5, 0.5));
    EXPECT_EQ(view.newHistogramImage().width(), 128);
}

TEST(CountARGB8Histogram, ParallelCountMatchesTheSinglePass)
{
    // Large enough to be counted in parallel.
    const std::size_t width = 1200, height = 1000, rowBytes = 4 * width + 8;
    // Each row ends in 8 spare bytes that also hold noise, so counting them by mistake would
    // change the totals.
    std::vector<std::uint8_t> pixels(rowBytes * height);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    RGBAHistogram expected{};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* p = pixels.data() + y * rowBytes + 4 * x;
            ++expected[3][p[0]];
            ++expected[0][p[1]];
            ++expected[1][p[2]];
            ++expected[2][p[3]];
        }
    EXPECT_EQ(countARGB8Histogram(pixels.data(), width, height, rowBytes), expected);
}

} // namespace
