/*
 * Checks image helpers that read orientation, size and depth from metadata, format and round
 * numbers, turn and scale bitmaps, and load images from paths. Metadata tests work on hand-made
 * dictionaries, pixel tests on small bitmaps in memory whose known pixels are looked up after the
 * change, and the path test on a JPEG written to a temporary folder. Rectangles and transforms
 * have y pointing up while bitmap rows count from the top, so some checks flip y. Missing input is
 * expected to give a null result, a zero size or depth, or orientation 1.
 */
#include "kit/TKImageUtils.h"

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QLocale>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Builds a bitmap without alpha, three bytes per pixel, each byte 200. The width is widened before
// multiplying, so the byte count is not computed in int.
std::shared_ptr<const Bitmap> opaque(int w, int h)
{
    return Bitmap::make(w, h, {ComponentType::UInt8, AlphaLayout::None},
                        std::vector<std::uint8_t>(std::size_t(w) * h * 3, 200));
}

} // namespace

TEST(TKImageUtils, ReadsOrientationSizeAndDepthFromMetadata)
{
    // The top-level 0 is no valid orientation (they run from 1 to 8), so the value in the {TIFF}
    // dictionary is used instead.
    const Dictionary tiffOnly{{"Orientation", 0}, {"{TIFF}", Dictionary{{"Orientation", 6}}}};
    EXPECT_EQ(TKImageUtils::imageOrientationFromMetadata(tiffOnly), 6);
    EXPECT_EQ(TKImageUtils::imageOrientationFromMetadata(Dictionary{}), 1);
    EXPECT_EQ(TKImageUtils::imageOrientationFromMetadata(std::nullopt), 1);
    // 9 is out of range and there is no {TIFF} entry to turn to, so the answer is the default 1.
    EXPECT_EQ(TKImageUtils::imageOrientationFromMetadata(Dictionary{{"Orientation", 9}}), 1);

    const Dictionary photo{{"PixelWidth", 4000}, {"PixelHeight", 3000}, {"Orientation", 6}, {"Depth", 16}};
    // Orientation 6 includes a quarter turn, so width and height swap here; the plain size method
    // below ignores the orientation.
    EXPECT_EQ(TKImageUtils::imageSizeConsideringOrientationFromMetadata(photo), (Size{3000, 4000}));
    EXPECT_EQ(TKImageUtils::imageSizeFromMetadata(photo), (Size{4000, 3000}));
    EXPECT_EQ(TKImageUtils::imageSizeFromMetadata(std::nullopt), (Size{0, 0}));
    EXPECT_EQ(TKImageUtils::dephtFromMetadata(photo), 16);
    EXPECT_EQ(TKImageUtils::dephtFromMetadata(std::nullopt), 0);

    struct Case
    {
        int orientation;
        AffineTransform expected;
    };
    // Transforms for a 40 x 30 image, read as x' = a*x + c*y + tx and y' = b*x + d*y + ty. For
    // orientation 6 that is x' = y and y' = 40 - x: the corner (40, 0) goes to (0, 0) and (0, 30)
    // to (30, 40), so the result fills a 30 x 40 area. The translations bring the turned or
    // mirrored image back to the origin.
    const Case table[] = {
        {1, {1, 0, 0, 1, 0, 0}},       {2, {-1, 0, 0, 1, 40, 0}},  {3, {-1, 0, 0, -1, 40, 30}},
        {4, {1, 0, 0, -1, 0, 30}},     {5, {0, -1, -1, 0, 30, 40}}, {6, {0, -1, 1, 0, 0, 40}},
        {7, {0, 1, 1, 0, 0, 0}},       {8, {0, 1, -1, 0, 30, 0}},
    };
    for (const Case& c : table) {
        const Dictionary m{{"PixelWidth", 40}, {"PixelHeight", 30}, {"Orientation", c.orientation}};
        EXPECT_EQ(TKImageUtils::imageOrientationTransformForMetadata(m), c.expected) << c.orientation;
    }
}

TEST(TKImageUtils, ByteCountsAndRounding)
{
    // The expected texts use a decimal point, so the default locale is pinned first; afterwards it
    // is set to the system's.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Units step by 1000, not 1024, and show one decimal, while counts below 1000 are whole bytes.
    // Rounding may carry: 1999999 is 1.999999 MB and reads 2.0 MB.
    const std::pair<std::int64_t, const char*> counts[] = {
        {999, "999 bytes"},  {1000, "1.0 kB"},       {695070, "695.1 kB"},      {1999999, "2.0 MB"},
        {2500000, "2.5 MB"}, {5000000000, "5.0 GB"}, {1500000000000, "1.5 TB"}, {0, "0 bytes"},
    };
    for (const auto& [count, text] : counts)
        EXPECT_EQ(TKImageUtils::stringFromByteCount(count), QString(text)) << count;
    QLocale::setDefault(QLocale::system());

    // Halves go up, towards the larger number: 12.5 becomes 13, and below -12.5 becomes -12 rather
    // than -13.
    EXPECT_DOUBLE_EQ(TKImageUtils::roundNumbersAfterPoint(1.25, 1), 1.3);
    EXPECT_DOUBLE_EQ(TKImageUtils::roundNumbersAfterPoint(-1.25, 1), -1.2);
    EXPECT_DOUBLE_EQ(TKImageUtils::roundNumbersAfterPoint(2.5, 0), 3.0);
    // Past the 32-bit range the value comes back instead of an overflowed one.
    EXPECT_DOUBLE_EQ(TKImageUtils::roundNumbersAfterPoint(1e12, 2), 1e12);
    // Ten to the power 400 does not fit in a double, so scaling is impossible and the value comes
    // back unchanged.
    EXPECT_DOUBLE_EQ(TKImageUtils::roundNumbersAfterPoint(3.0, 400), 3.0);
}

TEST(TKImageUtils, RotatesResizesAndNormalizes)
{
    auto image = opaque(100, 50);
    auto quarter = TKImageUtils::newRotatedCGImageByAngleAngle(image, 90);
    ASSERT_TRUE(quarter);
    EXPECT_EQ(quarter->width(), 50);
    EXPECT_EQ(quarter->height(), 100);
    // The turned image has four bytes per pixel with alpha first; this reads the alpha of the
    // pixel at its centre.
    EXPECT_EQ(quarter->row(50)[25 * 4], 255); // opaque inside
    auto diagonal = TKImageUtils::newRotatedCGImageByAngleAngle(image, 45);
    // The box round the turned image measures (100 + 50) x cos 45 = 106.07 on both sides, cut to
    // 106.
    EXPECT_EQ(diagonal->width(), 106);
    EXPECT_EQ(diagonal->height(), 106);
    EXPECT_EQ(diagonal->row(0)[0], 0); // corners stay transparent
    EXPECT_FALSE(TKImageUtils::newRotatedCGImageByAngleAngle(nullptr, 10));

    auto bigger = TKImageUtils::newResizedImageFromImageMaxSide(image, 300);
    // The maximum side is a target as well as a limit: 100 grows to 300, and 50 follows in
    // proportion to 150.
    EXPECT_EQ(bigger->width(), 300);
    EXPECT_EQ(bigger->height(), 150);

    auto upright = TKImageUtils::newNormalizedImageFromImageMetadata(
        image, Dictionary{{"PixelWidth", 100}, {"PixelHeight", 50}, {"Orientation", 6}});
    EXPECT_EQ(upright->width(), 50);
    EXPECT_EQ(upright->height(), 100);
    // Compares pointers, not pixels: where no turn is needed the same bitmap is handed back.
    EXPECT_EQ(TKImageUtils::newNormalizedImageFromImageMetadata(image, Dictionary{{"Orientation", 4}}), image);
}

TEST(TKImageUtils, NormalizingTurnsByTheRotationOfTheOrientationOnly)
{
    // 4 × 2, opaque, the top-left pixel red and the rest blue.
    std::vector<std::uint8_t> pixels(4 * 2 * 3, 0);
    // Byte 0 of the first pixel gets 255, which makes it red; in the others it is byte 2, which
    // makes them blue.
    for (std::size_t i = 0; i < pixels.size(); i += 3)
        pixels[i + (i == 0 ? 0 : 2)] = 255;
    const auto image = Bitmap::make(4, 2, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels));

    struct Case
    {
        int orientation;
        Size size;
        int redX, redY; // where the top-left pixel lands, y from the top
    };
    // Mirrored orientations are turned but not mirrored, so 2 lands like 3, 4 like 1, 5 like 6 and
    // 7 like 8. For 6 the red pixel goes from (0, 0) to the right column of a 2 x 4 image, (1, 0).
    const Case cases[] = {
        {1, {4, 2}, 0, 0}, {2, {4, 2}, 3, 1}, {3, {4, 2}, 3, 1}, {4, {4, 2}, 0, 0},
        // -90 degrees: clockwise, the top-left pixel goes to the top right.
        {5, {2, 4}, 1, 0}, {6, {2, 4}, 1, 0},
        // 90 degrees: counter-clockwise, to the bottom left.
        {7, {2, 4}, 0, 3}, {8, {2, 4}, 0, 3},
    };
    for (const Case& c : cases) {
        const auto normalized = TKImageUtils::newNormalizedImageFromImageMetadata(
            image, Dictionary{{"PixelWidth", 4}, {"PixelHeight", 2}, {"Orientation", c.orientation}});
        ASSERT_TRUE(normalized) << c.orientation;
        ASSERT_EQ(normalized->size(), c.size) << c.orientation;
        // The unturned image still has three bytes per pixel, so the scan below, which steps by
        // four, would read it wrongly.
        if (c.orientation == 1 || c.orientation == 4) {
            EXPECT_EQ(normalized, image) << c.orientation;
            continue;
        }
        // Premultiplied A R G B: the reddest pixel is the one the top-left pixel went to.
        int bestX = -1, bestY = -1, bestRed = -1;
        // Searches for the strongest red instead of an exact 255, so small shifts from drawing the
        // image do not matter. Starting at -1 makes the first pixel count in any case.
        for (int y = 0; y < normalized->height(); ++y)
            for (int x = 0; x < normalized->width(); ++x)
                if (const int red = normalized->row(y)[4 * x + 1]; red > bestRed) {
                    bestRed = red;
                    bestX = x;
                    bestY = y;
                }
        EXPECT_EQ(bestX, c.redX) << c.orientation;
        EXPECT_EQ(bestY, c.redY) << c.orientation;
    }
}

TEST(TKImageUtils, PathMethodsReadFilesAndAnswerNothingForMissingOnes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("photo.jpg");
    auto destination = ImageDestination::createWithFile(path, kImageTypeJPEG, 1);
    // The orientation is stored beside the pixels, which stay 400 x 300. Only the methods that
    // take it into account answer 300 x 400.
    destination->addImage(opaque(400, 300), Dictionary{{"Orientation", 6}});
    ASSERT_TRUE(destination->finalize());

    EXPECT_EQ(TKImageUtils::imageSizeConsideringOrientationAtPath(path), (Size{300, 400}));
    EXPECT_EQ(TKImageUtils::metadataDictionaryFromPath(path)->integer("PixelWidth"), 400);
    EXPECT_EQ(TKImageUtils::newCGImageFromPath(path)->width(), 400);
    EXPECT_EQ(TKImageUtils::imageFromPath(path)->size(), (Size{400, 300}));
    auto thumbnail = TKImageUtils::newCGImageThumbnailFromPathMaxPixelSizeWithTransformCanUseExistingThumbnail(
        path, 80, true, true);
    ASSERT_TRUE(thumbnail);
    // The longer side, 400, shrinks to 80 and 300 to 60; the transform then stands the thumbnail
    // upright.
    EXPECT_EQ(thumbnail->width(), 60);
    EXPECT_EQ(thumbnail->height(), 80);

    // The folder exists, so the file alone is what is missing.
    const QString missing = folder.filePath("missing.jpg");
    EXPECT_FALSE(TKImageUtils::newCGImageSourceFromPath(missing));
    EXPECT_FALSE(TKImageUtils::newCGImageFromPath(missing));
    EXPECT_FALSE(TKImageUtils::imageFromPath(missing));
    EXPECT_FALSE(TKImageUtils::metadataDictionaryFromPath(missing));
    EXPECT_FALSE(TKImageUtils::newCGImageThumbnailFromPathMaxPixelSizeWithTransformCanUseExistingThumbnail(
        missing, 80, true, true));
    EXPECT_EQ(TKImageUtils::imageSizeConsideringOrientationAtPath(missing), (Size{0, 0}));
    EXPECT_FALSE(TKImageUtils::newCGImageFromImageSource(nullptr));
}

TEST(TKImageUtils, PermutingMovesEveryPixelWholeInAnyFormat)
{
    // Each pixel's bytes are its own: the byte pattern tells where every pixel came from.
    const PixelFormat formats[] = {{ComponentType::UInt8, AlphaLayout::None}, PixelFormat::rgba8(),
                                   PixelFormat::rgba16(), PixelFormat::rgbaF()};
    // Unequal sides make a mix-up of width and height show.
    constexpr int W = 7, H = 5;
    for (const PixelFormat& format : formats) {
        const int bpp = format.bytesPerPixel();
        std::vector<std::uint8_t> bytes(std::size_t(W) * H * bpp);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = std::uint8_t(i * 7 + i / 3);
        const auto source = Bitmap::make(W, H, format, bytes, 0, ColorSpace::genericRGB());
        ASSERT_TRUE(source);
        // Goes past both ends of 0 to 3: -1 must act like 3 turns and 4 like none.
        for (int turns = -1; turns <= 4; ++turns)
            for (const bool flipH : {false, true})
                for (const bool flipV : {false, true}) {
                    // In C++ -1 % 2 is -1, so the test is against 0; comparing with 1 would miss
                    // the negative turn.
                    const bool odd = turns % 2 != 0;
                    const int tw = odd ? H : W, th = odd ? W : H;
                    // A cut one pixel in from the lower left, two short of the top right.
                    const auto out = TKImageUtils::newPermutedImage(*source, turns, flipH, flipV,
                                                                    Rect(1, 1, tw - 2, th - 3));
                    ASSERT_TRUE(out) << format.description();
                    EXPECT_EQ(out->format(), format);
                    EXPECT_EQ(out->colorSpace(), ColorSpace::genericRGB());
                    // With W = 7 and H = 5 the cut is 5 x 2 without a turn and 3 x 4 after a
                    // quarter turn.
                    ASSERT_EQ(out->width(), tw - 2);
                    ASSERT_EQ(out->height(), th - 3);
                    // Every source pixel carried forward (y up): the mirrors, then the quarters.
                    for (int sy = 0; sy < H; ++sy)
                        for (int sx = 0; sx < W; ++sx) {
                            // The mirrors come before the turns; after a quarter turn the same
                            // flip would act along the other side of the image.
                            int x = flipH ? W - 1 - sx : sx, y = flipV ? H - 1 - sy : sy;
                            int curH = H;
                            // Brings the count into 0 to 3, as % keeps the sign: -1 gives -1 + 4 =
                            // 3.
                            for (int k = 0; k < ((turns % 4) + 4) % 4; ++k) {
                                // One counter-clockwise quarter with y up: in an image 5 high, (0,
                                // 0) moves to (4, 0), from the lower left to the lower right.
                                const int nx = curH - 1 - y, ny = x;
                                // A quarter turn swaps the sides, so the next one has to use the
                                // other length as its height.
                                curH = curH == H ? W : H;
                                x = nx, y = ny;
                            }
                            // Subtracts the cut's lower left corner; pixels that fall outside the
                            // cut are skipped next.
                            const int ox = x - 1, oyUp = y - 1;
                            if (ox < 0 || oyUp < 0 || ox >= out->width() || oyUp >= out->height())
                                continue;
                            // Rows count from the top while sy counts from the bottom, so the row
                            // is flipped here and again for the output.
                            const std::uint8_t* expected = source->row(H - 1 - sy) + sx * bpp;
                            ASSERT_EQ(0, std::memcmp(out->row(out->height() - 1 - oyUp) + ox * bpp, expected, bpp))
                                << format.description() << " turns " << turns << " " << flipH << flipV << " from "
                                << sx << "," << sy;
                        }
                }
        // A cut that is not whole pixels, or leaves the image, is refused.
        EXPECT_FALSE(TKImageUtils::newPermutedImage(*source, 0, false, false, Rect(0.5, 0, 2, 2)));
        // After one turn the image is 5 wide and 7 high, so a cut 7 wide reaches beyond it. The
        // cut of zero width below is refused as well.
        EXPECT_FALSE(TKImageUtils::newPermutedImage(*source, 1, false, false, Rect(0, 0, W, H)));
        EXPECT_FALSE(TKImageUtils::newPermutedImage(*source, 0, false, false, Rect(0, 0, 0, 2)));
    }
}
