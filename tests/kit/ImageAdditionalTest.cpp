/*
 * Checks image conversion, orientation, scaling, trimming and saving by building small bitmaps of
 * known colours and reading pixels back. makeBitmap() turns a colour function into pixels of a
 * chosen format and rgbAt() turns them back into 0..1 values, so results of different depth and
 * layout can be compared. Both count rows from the top, whereas the orientation table, the drawing
 * origins and the kept rectangles count y upwards, which is why several tests flip y. One test
 * also installs fake editor services, and the writer tests work in a temporary folder.
 */
#include "kit/ImageAdditional.h"

#include "FakeEditorServices.h"
#include "platform/coreimage/Image.h"
#include "platform/graphics/ImageSource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Rgb = std::array<double, 3>;

// Red, green and blue of pixel (x, y), y counted from the top, normalised to 0..1 whatever the
// layout.
Rgb rgbAt(const Bitmap& bitmap, int x, int y)
{
    const PixelFormat& format = bitmap.format();
    const std::uint8_t* pixel = bitmap.row(y) + std::size_t(x) * std::size_t(format.bytesPerPixel());
    Rgb rgb{};
    for (int c = 0; c < 3; ++c) {
        // Red, green and blue are taken to be adjacent, so a leading alpha or skipped component
        // merely moves the start: with redIndex() 1, blue is component 3.
        const std::uint8_t* component = pixel + std::size_t(format.redIndex() + c) * std::size_t(format.bytesPerComponent());
        switch (format.component) {
        case ComponentType::UInt8:
            rgb[std::size_t(c)] = *component / 255.0;
            break;
        case ComponentType::UInt16: {
            // Putting the value together from bytes keeps the result independent of the host's own
            // order. The shift binds tighter than the bar, so the little-endian bytes 0x34, 0x12
            // give 0x34 | 0x1200 = 0x1234.
            const unsigned value = format.byteOrder16 == ByteOrder16::Little ? component[0] | component[1] << 8
                                                                              : component[1] | component[0] << 8;
            rgb[std::size_t(c)] = value / 65535.0;
            break;
        }
        case ComponentType::Float32: {
            float value;
            // Copied rather than read through a cast pointer, since the bytes need not be aligned
            // for a float.
            std::memcpy(&value, component, sizeof value);
            rgb[std::size_t(c)] = value;
            break;
        }
        }
    }
    return rgb;
}

// A w × h opaque bitmap in `format` whose pixels come from colour(x, y), y counted from the top.
std::shared_ptr<const Bitmap> makeBitmap(int w, int h, const PixelFormat& format,
                                         const std::function<Rgb(int x, int y)>& colour)
{
    // Rows are packed without padding, which the index (y * w + x) below relies on.
    std::vector<std::uint8_t> pixels(std::size_t(w * h * format.bytesPerPixel()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* pixel = pixels.data() + std::size_t((y * w + x) * format.bytesPerPixel());
            const Rgb rgb = colour(x, y);
            for (int c = 0; c < format.componentsPerPixel(); ++c) {
                const bool isAlpha = c == format.alphaIndex();
                const int index = c - format.redIndex();
                // Components outside red to blue, whether alpha or a skipped one, are filled with
                // 1.0. With redIndex() 1, c = 0 gives index -1 and so 1.0, while c = 1 gives index
                // 0, which is red.
                const double value = isAlpha ? 1.0 : (index >= 0 && index < 3 ? rgb[std::size_t(index)] : 1.0);
                std::uint8_t* component = pixel + std::size_t(c * format.bytesPerComponent());
                if (format.component == ComponentType::UInt8) {
                    *component = std::uint8_t(std::lround(value * 255));
                } else if (format.component == ComponentType::UInt16) {
                    // The two bytes are copied in the host's order, so a 16-bit format passed in
                    // has to declare that same order, or rgbAt() reads back a swapped value.
                    const auto v = std::uint16_t(std::lround(value * 65535));
                    std::memcpy(component, &v, 2);
                } else {
                    const float v = float(value);
                    std::memcpy(component, &v, 4);
                }
            }
        }
    return Bitmap::make(w, h, format, std::move(pixels));
}

std::shared_ptr<const Bitmap> solid(int w, int h, Rgb rgb)
{
    return makeBitmap(w, h, PixelFormat::rgba8(), [rgb](int, int) { return rgb; });
}

TEST(ImageAdditionalTest, PipelineImagesConvertAtTheirTruncatedSizeInTheDepthsLayout)
{
    // The fractional crop has to come out as 10 × 5. Rounding to the nearest whole size would give
    // 11 × 5, so this input tells truncation from rounding.
    const ci::Image image = ci::Image::imageWithColor(1, 0.5, 0).imageByCroppingToRect(Rect(0, 0, 10.7, 5.2));
    struct Case
    {
        int bitsPerComponent;
        PixelFormat layout;
    };
    // A depth of 12 is accepted and shares the 8-bit layout. The 8-bit results put the skipped
    // component first, the deeper ones put it last.
    const Case cases[] = {
        {8, {ComponentType::UInt8, AlphaLayout::NoneSkipFirst}},
        {12, {ComponentType::UInt8, AlphaLayout::NoneSkipFirst}},
        {16, {ComponentType::UInt16, AlphaLayout::NoneSkipLast, ByteOrder16::Little}},
        {32, {ComponentType::Float32, AlphaLayout::NoneSkipLast}},
    };
    for (const Case& c : cases) {
        const auto converted =
            ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(image, c.bitsPerComponent, ColorSpace::sRGB());
        ASSERT_NE(converted, nullptr) << c.bitsPerComponent;
        EXPECT_EQ(converted->size(), (Size{10, 5}));
        const auto bitmap = converted->bitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->size(), (Size{10, 5}));
        EXPECT_EQ(bitmap->format(), c.layout) << c.bitsPerComponent;
        // Column 9 of row 4 is the last pixel of the 10 × 5 result, so an edge left unfilled by
        // the cropped fraction would show here.
        const Rgb rgb = rgbAt(*bitmap, 9, 4);
        EXPECT_NEAR(rgb[0], 1.0, 1e-6);
        // Half an 8-bit step is the least tolerance that works: 0.5 falls between 127/255 and
        // 128/255, and both are 0.5/255 away from it.
        EXPECT_NEAR(rgb[1], 0.5, 0.5 / 255);
        EXPECT_NEAR(rgb[2], 0.0, 1e-6);
    }
}

TEST(ImageAdditionalTest, UnsupportedDepthsPrintTheirValueAndGiveNothing)
{
    const ci::Image image = ci::Image::imageWithColor(1, 1, 1).imageByCroppingToRect(Rect(0, 0, 4, 4));
    // Covers zero, a negative depth, and values below, between and above the supported ones. Being
    // a multiple of 8 is not enough, as 24 and 40 show.
    for (int bits : {24, 0, 7, 40, -8}) {
        // Capturing starts anew in each round because fetching the captured text also ends the
        // capture. The comparison is exact, so the trailing newline and any extra output count
        // too.
        testing::internal::CaptureStdout();
        const auto converted = ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(image, bits, ColorSpace::sRGB());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Wrong bits per component: " + std::to_string(bits) + "\n");
        EXPECT_EQ(converted, nullptr);
    }
}

TEST(ImageAdditionalTest, PipelineImagesWithoutPixelsGiveEmptyImages)
{
    // A plain colour that was never cropped has no finite area, so it is treated like the null and
    // the empty image. The result is then an invalid image object, not the null pointer that an
    // unsupported depth gives.
    for (const ci::Image& image : {ci::Image(), ci::Image::emptyImage(), ci::Image::imageWithColor(1, 0, 0)}) {
        const auto converted = ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(image, 8, ColorSpace::sRGB());
        ASSERT_NE(converted, nullptr);
        EXPECT_FALSE(converted->isValid());
    }
}

TEST(ImageAdditionalTest, ImageWithCIImageAndTheAccumulatedImageKeepThePixels)
{
    const ci::Image image = ci::Image::imageWithColor(0.25, 0.5, 0.75).imageByCroppingToRect(Rect(0, 0, 4, 3));

    const auto converted = ImageAdditional::imageWithCIImage(image);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->size(), (Size{4, 3}));
    // Pixel (3, 2) is the bottom-right one. 0.75 * 255 = 191.25 is stored as a whole step, so half
    // a step of tolerance is needed.
    EXPECT_NEAR(rgbAt(*converted->bitmap(), 3, 2)[2], 0.75, 0.5 / 255);
    // This entry point answers a null image with a null pointer, unlike the conversion with an
    // explicit depth, which gives an empty image.
    EXPECT_EQ(ImageAdditional::imageWithCIImage(ci::Image()), nullptr);

    const ci::Image flattened = ImageAdditional::accumulatedImageFromImage(image);
    ASSERT_FALSE(flattened.isNull());
    // The flattened image must be a new one with the same extent and the same pixels. Handing the
    // input straight back would pass the other checks, so the inequality matters.
    EXPECT_FALSE(flattened == image);
    EXPECT_EQ(flattened.extent(), image.extent());
    const auto rendered = ImageAdditional::imageWithCIImage(flattened);
    EXPECT_TRUE(rendered->bitmap()->samePixels(*converted->bitmap()));

    EXPECT_TRUE(ImageAdditional::accumulatedImageFromImage(ci::Image()).isNull());
    // A colour without bounds cannot be rendered into a bitmap, so flattening it gives a null
    // image just as a null input does.
    EXPECT_TRUE(ImageAdditional::accumulatedImageFromImage(ci::Image::imageWithColor(1, 1, 1)).isNull());
}

TEST(ImageAdditionalTest, UnderThePhotoshopHostPixelsCarryOpaqueAlphaLast)
{
    ScopedEditorServices editor;
    // With these arguments in place the conversion yields premultiplied alpha last, where the
    // depth test above, run without them, expects a skipped component. The editor object has to
    // stay in scope while the conversions run.
    editor->arguments = QStringList{"/tmp/handover.tif", "-TKPluginMode", "-TKPhotoshopPluginOwner"};
    const ci::Image image = ci::Image::imageWithColor(0.2, 0.4, 0.6).imageByCroppingToRect(Rect(0, 0, 3, 2));
    for (int bits : {8, 16, 32}) {
        const auto converted = ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(image, bits, ColorSpace::sRGB());
        ASSERT_NE(converted, nullptr);
        const auto bitmap = converted->bitmap();
        EXPECT_EQ(bitmap->alphaLayout(), AlphaLayout::PremultipliedLast) << bits;
        EXPECT_EQ(bitmap->bitsPerComponent(), bits);
        // Skips three colour components to reach the alpha of the first pixel in row 1. At 16 bits
        // that is 3 * 2 = 6 bytes, at 32 bits 3 * 4 = 12.
        const std::uint8_t* alpha = bitmap->row(1) + 3 * std::size_t(bitmap->format().bytesPerComponent());
        const std::uint8_t opaque8 = 0xff;
        const std::uint16_t opaque16 = 0xffff;
        const float opaqueF = 1.0f;
        const void* expected = bits == 8 ? static_cast<const void*>(&opaque8)
            : bits == 16 ? static_cast<const void*>(&opaque16) : static_cast<const void*>(&opaqueF);
        // Alpha is checked as raw bytes because rgbAt() leaves it out. bits / 8 gives the 1, 2 or
        // 4 bytes to compare, and each constant has the type of that depth, so full opacity is
        // 0xff, 0xffff or 1.0f.
        EXPECT_EQ(std::memcmp(alpha, expected, std::size_t(bits / 8)), 0) << bits;
        EXPECT_NEAR(rgbAt(*bitmap, 0, 0)[2], 0.6, 1.0 / 255);
    }
}

TEST(ImageAdditionalTest, OrientationTableMovesEveryPixelOfA3x2Bitmap)
{
    constexpr int w = 3, h = 2;
    // Distinct pixels: red says x, green says y (y-up), both in steps of 1/8.
    const auto source = makeBitmap(w, h, PixelFormat::rgba8(), [](int x, int top) {
        // h - 1 - top turns the row from the top into y counted upwards, so the green value agrees
        // with the y used by the table below. For h = 2, top row 0 carries green 1/8.
        return Rgb{x / 8.0, (h - 1 - top) / 8.0, 1.0};
    });
    // Where the centre of source pixel (x, y) lands (origin bottom left, y up).
    using Mapping = std::function<std::pair<double, double>(double x, double y)>;
    // Traced for orientation 6: the source centre (0.5, 0.5) goes to (0.5, 3 - 0.5) = (0.5, 2.5)
    // in a 2 × 3 result, so the bottom-left pixel ends up top left. The values 0 and 9 lie outside
    // 1 to 8 and have to leave the picture as it is, like 1.
    const std::pair<long, Mapping> table[] = {
        {1, [](double x, double y) { return std::pair{x, y}; }},
        {2, [](double x, double y) { return std::pair{w - x, y}; }},
        {3, [](double x, double y) { return std::pair{w - x, h - y}; }},
        {4, [](double x, double y) { return std::pair{x, h - y}; }},
        {5, [](double x, double y) { return std::pair{h - y, w - x}; }},
        {6, [](double x, double y) { return std::pair{y, w - x}; }},
        {7, [](double x, double y) { return std::pair{y, x}; }},
        {8, [](double x, double y) { return std::pair{h - y, x}; }},
        {0, [](double x, double y) { return std::pair{x, y}; }},
        {9, [](double x, double y) { return std::pair{x, y}; }},
    };
    for (const auto& [orientation, mapping] : table) {
        const auto upright = ImageAdditional::initWithCGImageOrientation(source, orientation);
        ASSERT_NE(upright, nullptr);
        const auto bitmap = upright->bitmap();
        // Orientations 5 to 8 turn the picture onto its side, so width and height change places.
        const bool swaps = orientation >= 5 && orientation <= 8;
        ASSERT_EQ(bitmap->size(), (swaps ? Size{h, w} : Size{w, h})) << orientation;
        EXPECT_EQ(bitmap->format().alpha, AlphaLayout::NoneSkipFirst);
        EXPECT_EQ(bitmap->colorSpace(), ColorSpace::genericRGB());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Centres are mapped rather than corners so that cutting off the fraction stays
                // inside the right pixel. Mirroring corner x = 0 would give column 3 of a 3-wide
                // row, while 0.5 gives 2.5 and so column 2.
                const auto [ox, oy] = mapping(x + 0.5, y + 0.5);
                const int column = int(ox);
                // Converts the upward y of the table to a row from the top, using the result's
                // height, which differs from h when the sides are swapped.
                const int topRow = bitmap->height() - 1 - int(oy);
                const Rgb rgb = rgbAt(*bitmap, column, topRow);
                EXPECT_NEAR(rgb[0], x / 8.0, 0.5 / 255) << "orientation " << orientation << " pixel " << x << "," << y;
                EXPECT_NEAR(rgb[1], y / 8.0, 0.5 / 255) << "orientation " << orientation << " pixel " << x << "," << y;
            }
    }
    // Orientation 6 on 300 × 200: the bottom-left pixel is the source's bottom-right one.
    const auto wide = makeBitmap(300, 200, PixelFormat::rgba8(), [](int x, int top) {
        return Rgb{x == 299 && top == 199 ? 1.0 : 0.0, 0, 0};
    });
    const auto turned = ImageAdditional::initWithCGImageOrientation(wide, 6)->bitmap();
    EXPECT_EQ(turned->size(), (Size{200, 300}));
    // By the table's rule the centre (299.5, 0.5) goes to (0.5, 300 - 299.5), which is column 0 of
    // the bottom row, number 299 from the top. An exact comparison holds because the full 8-bit
    // value 255 / 255 is 1.
    EXPECT_EQ(rgbAt(*turned, 0, 299)[0], 1.0);
}

TEST(ImageAdditionalTest, OrientedImagesKeepTheSourceDepth)
{
    // Pairs a source format with the one expected after turning. The last source has no alpha
    // component at all; it keeps its 8 bits per component but gains a skipped one in front.
    const std::pair<PixelFormat, PixelFormat> cases[] = {
        {PixelFormat::rgba16(), {ComponentType::UInt16, AlphaLayout::NoneSkipLast, ByteOrder16::Little}},
        {PixelFormat::rgbaF(), {ComponentType::Float32, AlphaLayout::NoneSkipLast}},
        {{ComponentType::UInt8, AlphaLayout::None}, {ComponentType::UInt8, AlphaLayout::NoneSkipFirst}},
    };
    for (const auto& [source, expected] : cases) {
        const auto bitmap = makeBitmap(4, 3, source, [](int x, int y) { return Rgb{x / 3.0, y / 2.0, 0.25}; });
        const auto upright = ImageAdditional::initWithCGImageOrientation(bitmap, 8);
        ASSERT_NE(upright, nullptr);
        EXPECT_EQ(upright->bitmap()->format(), expected);
        // Orientation 8 swaps the sides, so the 4 × 3 source reports 3 × 4.
        EXPECT_EQ(ImageAdditional::realSize(*upright), (Size{3, 4}));
    }
    // A null bitmap gives a null result, not an empty image.
    EXPECT_EQ(ImageAdditional::initWithCGImageOrientation(nullptr, 1), nullptr);
}

TEST(ImageAdditionalTest, FitAndCoverSizes)
{
    struct Case
    {
        Size source, target, fit, cover;
    };
    // Fit uses the smaller of the two side ratios and cover the larger. For 200 × 100 into 50 × 50
    // the ratios are 0.25 and 0.5, hence 50 × 25 and 100 × 50. The last row has ratio 1 on both
    // sides, so both sizes equal the source.
    const Case cases[] = {
        {{200, 100}, {50, 50}, {50, 25}, {100, 50}},
        {{100, 200}, {50, 50}, {25, 50}, {50, 100}},
        {{100, 100}, {80, 60}, {60, 60}, {80, 80}},
        {{200, 100}, {100, 20}, {40, 20}, {100, 50}},
        {{300, 200}, {300, 200}, {300, 200}, {300, 200}},
    };
    for (const Case& c : cases) {
        const Size fit = ImageAdditional::scaledSizeToFitSize(c.source, c.target);
        const Size cover = ImageAdditional::scaledSizeToCoverSize(c.source, c.target);
        EXPECT_NEAR(fit.width, c.fit.width, 1e-4);
        EXPECT_NEAR(fit.height, c.fit.height, 1e-4);
        EXPECT_NEAR(cover.width, c.cover.width, 1e-4);
        EXPECT_NEAR(cover.height, c.cover.height, 1e-4);
    }
}

TEST(ImageAdditionalTest, CoverImagesAreDrawnWhereTheAlignmentSays)
{
    // 200 × 100: red left half, blue right half.
    const auto halves = AppImage::withBitmap(
        makeBitmap(200, 100, PixelFormat::rgba8(), [](int x, int) { return x < 100 ? Rgb{1, 0, 0} : Rgb{0, 0, 1}; }));
    const Rgb red{1, 0, 0}, blue{0, 0, 1};
    struct Case
    {
        int align;
        Rgb left, right; // at x = 10 and x = 40 of the 50 × 50 result
    };
    // Covering 50 × 50 draws the source at 100 × 50, with the colours meeting at x = 50 of the
    // drawing. Drawn at -25 the border falls on result column 25, between the two samples; drawn
    // at -50 everything visible is blue, and at 0 everything is red.
    const Case cases[] = {
        {0, red, blue},  // drawn at (-25, 0)
        {3, blue, blue}, // top right: (-50, 0)
        {2, red, red},   // top left: (0, 0)
        {42, red, red},  // others as bottom left
    };
    for (const Case& c : cases) {
        const auto covered = ImageAdditional::scaledImageToCoverSizeWithInterpolationAndBoxAlign(*halves, {50, 50}, 1,
                                                                                                false, c.align);
        const auto bitmap = covered->bitmap();
        ASSERT_NE(bitmap, nullptr);
        ASSERT_EQ(bitmap->size(), (Size{50, 50}));
        // The samples lie 15 columns from the border at its nearest, so blending there cannot
        // reach them and exact colours can be expected.
        EXPECT_EQ(rgbAt(*bitmap, 10, 25), c.left) << c.align;
        EXPECT_EQ(rgbAt(*bitmap, 40, 25), c.right) << c.align;
    }
}

TEST(ImageAdditionalTest, EveryAlignmentPlacesTheCoveringRectangle)
{
    // A wide source overhangs a square target sideways (dx = 50), a tall one up and down
    // (dy = 50). Red holds the source column, green the source row counted from the bottom, so
    // the pixel in a result corner tells where the source was drawn.
    const auto wide = AppImage::withBitmap(
        makeBitmap(200, 100, PixelFormat::rgba8(), [](int x, int) { return Rgb{x / 255.0, 0, 0}; }));
    const auto tall = AppImage::withBitmap(
        makeBitmap(100, 200, PixelFormat::rgba8(), [](int, int top) { return Rgb{0, (199 - top) / 255.0, 0}; }));
    struct Case
    {
        int align;
        double originX; // of the wide source
        double originY; // of the tall source
    };
    // Each source overhangs the target along one axis alone, so the wide one tests the x origin
    // and the tall one the y origin. With y upwards, -50 shows the upper half of the tall drawing
    // and 0 the lower half. The values 9 and -1 are outside the range and place the drawing like
    // 6.
    const Case cases[] = {
        {0, -25, -25}, {1, -25, -50}, {2, 0, -50}, {3, -50, -50}, {4, 0, -25},
        {5, -25, 0},   {6, 0, 0},     {7, -50, 0}, {8, -50, -25}, {9, 0, 0}, {-1, 0, 0},
    };
    constexpr double sampling = 1.5; // nearest source pixel of a half-size drawing
    for (const Case& c : cases) {
        const auto sideways =
            ImageAdditional::scaledImageToCoverSizeWithInterpolationAndBoxAlign(*wide, {50, 50}, 1, false, c.align);
        const auto upright =
            ImageAdditional::scaledImageToCoverSizeWithInterpolationAndBoxAlign(*tall, {50, 50}, 1, false, c.align);
        ASSERT_EQ(sideways->bitmap()->size(), (Size{50, 50}));
        ASSERT_EQ(upright->bitmap()->size(), (Size{50, 50}));
        // Result column 0 shows source column 2 × (0.5 − originX); the top row shows source
        // row 2 × (49.5 − originY).
        EXPECT_NEAR(rgbAt(*sideways->bitmap(), 0, 25)[0] * 255, 2 * (0.5 - c.originX), sampling) << c.align;
        EXPECT_NEAR(rgbAt(*upright->bitmap(), 25, 0)[1] * 255, 2 * (49.5 - c.originY), sampling) << c.align;
    }
    // The short form rounds the target to whole points and centres.
    const auto rounded = ImageAdditional::scaledImageToCoverSize(*wide, {50.4, 49.6});
    EXPECT_EQ(rounded->size(), (Size{50, 50}));
    EXPECT_NEAR(rgbAt(*rounded->bitmap(), 0, 25)[0] * 255, 2 * (0.5 + 25), sampling);
}

TEST(ImageAdditionalTest, FitImagesCentreTheFittedRectangle)
{
    const auto red = AppImage::withBitmap(solid(200, 100, {1, 0, 0}));
    const auto fitted = ImageAdditional::scaledImageToFitSize(*red, {50, 50});
    const auto bitmap = fitted->bitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->size(), (Size{50, 50}));
    EXPECT_EQ(rgbAt(*bitmap, 25, 25), (Rgb{1, 0, 0}));
    // The fitted rectangle is 50 × 25, leaving 12.5 rows free above and below. Row 5 is inside the
    // upper margin, and byte 3 is the alpha of its first pixel.
    EXPECT_EQ(bitmap->row(5)[3], 0) << "above the fitted rectangle stays transparent";

    // The longer form, with another interpolation value and the box flag set, has to place the
    // rectangle the same way.
    const auto boxed = ImageAdditional::scaledImageToFitSizeWithInterpolationAndBox(*red, {50, 50}, 3, true)->bitmap();
    EXPECT_EQ(rgbAt(*boxed, 25, 25), (Rgb{1, 0, 0}));
    EXPECT_EQ(boxed->row(5)[3], 0);
}

TEST(ImageAdditionalTest, BlackMeansNoColourWhateverTheAlpha)
{
    const auto black = [](std::uint8_t alpha) {
        std::vector<std::uint8_t> pixels(4 * 3 * 4, 0);
        // Starts at byte 3 and steps by 4, so it touches the alpha bytes and leaves the colours at
        // zero.
        for (std::size_t i = 3; i < pixels.size(); i += 4)
            pixels[i] = alpha;
        return Bitmap::make(4, 3, PixelFormat::rgba8(), std::move(pixels));
    };
    EXPECT_TRUE(ImageAdditional::isBlackColorImage(*AppImage::withBitmap(black(255))));
    EXPECT_TRUE(ImageAdditional::isBlackColorImage(*AppImage::withBitmap(black(0))));
    EXPECT_TRUE(ImageAdditional::isBlackColorImage(*AppImage::withBitmap(black(17))));

    const auto oneBlue = makeBitmap(4, 3, PixelFormat::rgba8(), [](int x, int y) {
        // The one coloured pixel is the very last, and its blue is a single 8-bit step above zero.
        // A scan that stops early or applies a threshold would miss it.
        return Rgb{0, 0, x == 3 && y == 2 ? 1.0 / 255 : 0.0};
    });
    EXPECT_FALSE(ImageAdditional::isBlackColorImage(*AppImage::withBitmap(oneBlue)));
    // An image without pixels is not black: there is nothing to judge.
    EXPECT_FALSE(ImageAdditional::isBlackColorImage(AppImage()));
}

TEST(ImageAdditionalTest, TrimmingKeepsTheRectangleAroundWhatIsThere)
{
    // 6 × 5 black with a grey 2 × 2 block whose bottom-left pixel is (1, 2) (y up).
    const auto blocked = AppImage::withBitmap(makeBitmap(6, 5, PixelFormat::rgba8(), [](int x, int top) {
        const int y = 4 - top;
        return (x == 1 || x == 2) && (y == 2 || y == 3) ? Rgb{0.5, 0.5, 0.5} : Rgb{0, 0, 0};
    }));
    Rect kept;
    const auto trimmed = ImageAdditional::imageByRemovingBlackAreasWithFinalRect(blocked, &kept);
    // The block fills rows 1 and 2 from the top, which is y = 3 and 2 counted upwards, so the
    // rectangle's origin is the lower of them.
    EXPECT_EQ(kept, Rect(1, 2, 2, 2));
    ASSERT_NE(trimmed->bitmap(), nullptr);
    EXPECT_EQ(trimmed->bitmap()->size(), (Size{2, 2}));
    // Grey in the corner shows that the crop took the block itself and not the same area with y
    // read the wrong way round.
    EXPECT_NEAR(rgbAt(*trimmed->bitmap(), 0, 0)[0], 0.5, 1.0 / 255);

    // Nothing to keep: an empty image and rectangle, no reads past the pixels.
    const auto allBlack = AppImage::withBitmap(solid(3, 3, {0, 0, 0}));
    // The odd starting value makes a rectangle that was set to zero distinguishable from one that
    // was never written.
    kept = Rect(9, 9, 9, 9);
    const auto nothing = ImageAdditional::imageByRemovingBlackAreasWithFinalRect(allBlack, &kept);
    EXPECT_EQ(kept, Rect(0, 0, 0, 0));
    EXPECT_FALSE(nothing->isValid());

    // Without pixels the image itself comes back and the rectangle is left alone.
    const auto empty = std::make_shared<AppImage>(Size{4, 4});
    kept = Rect(9, 9, 9, 9);
    // Compares pointers: the very same image object is expected, not an equal copy.
    EXPECT_EQ(ImageAdditional::imageByRemovingBlackAreasWithFinalRect(empty, &kept), empty);
    EXPECT_EQ(kept, Rect(9, 9, 9, 9));
}

TEST(ImageAdditionalTest, TransparentTrimmingKeepsVisiblePixels)
{
    // 4 × 4, transparent but for pixel (3, 0) (bottom right) and a barely visible (0, 0).
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
    // Flips y to a row from the top and addresses the alpha byte. For (3, 0) that is ((3 * 4 + 3)
    // * 4 + 3) = 63, the last of the 64 bytes. The colours stay zero, so alpha alone decides what
    // is visible.
    const auto set = [&](int x, int y, std::uint8_t alpha) { pixels[std::size_t(((3 - y) * 4 + x) * 4 + 3)] = alpha; };
    set(3, 0, 255);
    set(0, 0, 2); // alpha 2/255 is not above 0.01
    const auto image = AppImage::withBitmap(Bitmap::make(4, 4, PixelFormat::rgba8(), std::move(pixels)));
    Rect kept;
    const auto trimmed = ImageAdditional::imageByRemovingTransparentAreasWithFinalRect(image, &kept);
    // Had the faint pixel at (0, 0) counted, the rectangle would span the bottom row as (0, 0, 4,
    // 1).
    EXPECT_EQ(kept, Rect(3, 0, 1, 1));
    EXPECT_EQ(ImageAdditional::realSize(*trimmed), (Size{1, 1}));
}

// Gives a writer test its own temporary folder, which QTemporaryDir deletes together with the
// fixture.
class ImageAdditionalWriterTest : public ::testing::Test
{
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

TEST_F(ImageAdditionalWriterTest, TIFFRoundTripsKeepDepthAndPixels)
{
    // Software and Make are there to be dropped by the writer, while the exposure time has to
    // survive. 0.125 is a power of two, so it can be compared exactly after reading.
    const Dictionary properties{
        {"{TIFF}", Dictionary{{"Software", "Some Editor"}, {"Make", "Camera"}}},
        {"{Exif}", Dictionary{{"ExposureTime", 0.125}}},
    };
    for (const PixelFormat& format : {PixelFormat::rgba8(), PixelFormat::rgba16(), PixelFormat::rgbaF()}) {
        const auto source = makeBitmap(5, 3, format, [](int x, int y) { return Rgb{x / 4.0, y / 2.0, 0.375}; });
        // Through the conversion, so the writer sees the layouts the editor makes.
        const auto image = ImageAdditional::initWithCGImageOrientation(source, 1);
        // The three depths share one path, so the later rounds also check that an existing file is
        // replaced.
        ASSERT_TRUE(ImageAdditional::saveTIFFPathImageProperties(*image, path("round.tiff"), properties));

        const auto file = ImageSource::createWithFile(path("round.tiff"));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->type(), "public.tiff");
        const Dictionary written = file->propertiesAtIndex(0);
        EXPECT_EQ(written.dictionary("{TIFF}").integer("Compression"), 5);
        EXPECT_FALSE(written.dictionary("{TIFF}").contains("Software"));
        EXPECT_FALSE(written.dictionary("{TIFF}").contains("Make"));
        EXPECT_EQ(written.dictionary("{Exif}").number("ExposureTime"), 0.125);

        const auto read = file->createImageAtIndex(0);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->bitsPerComponent(), format.bitsPerComponent());
        EXPECT_EQ(read->isFloat(), format.isFloat());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(rgbAt(*read, x, y), rgbAt(*image->bitmap(), x, y)) << format.description() << " " << x << "," << y;
    }
}

TEST_F(ImageAdditionalWriterTest, PNGAndJPEGWritersAndFailures)
{
    const auto image = AppImage::withBitmap(makeBitmap(6, 4, PixelFormat::rgba8(), [](int x, int) {
        return Rgb{x / 5.0, 0.5, 0.25};
    }));
    ASSERT_TRUE(ImageAdditional::savePNGPath(*image, path("a.png")));
    const auto png = ImageSource::createWithFile(path("a.png"));
    EXPECT_EQ(png->type(), "public.png");
    EXPECT_EQ(rgbAt(*png->createImageAtIndex(0), 5, 3), rgbAt(*image->bitmap(), 5, 3));

    ASSERT_TRUE(ImageAdditional::saveJPEGPath(*image, path("a.jpg")));
    const auto jpeg = ImageSource::createWithFile(path("a.jpg"));
    EXPECT_EQ(jpeg->type(), "public.jpeg");
    // JPEG is lossy, so its size is checked but not its colours; the PNG above is compared
    // exactly.
    EXPECT_EQ(jpeg->createImageAtIndex(0)->size(), (Size{6, 4}));

    ASSERT_TRUE(ImageAdditional::saveTIFFPath(*image, path("plain.tiff")));
    EXPECT_EQ(ImageSource::createWithFile(path("plain.tiff"))->propertiesAtIndex(0).dictionary("{TIFF}").integer("Compression"), 5);

    // Saving into a folder that does not exist has to fail and leave no file behind.
    EXPECT_FALSE(ImageAdditional::savePNGPath(*image, path("missing/folder/a.png")));
    EXPECT_FALSE(QFile::exists(path("missing/folder/a.png")));
    // An image without pixels fails before a file appears, even though the folder can be written
    // to.
    EXPECT_FALSE(ImageAdditional::saveTIFFPath(AppImage(), path("none.tiff")));
    EXPECT_FALSE(QFile::exists(path("none.tiff")));
}

} // namespace
