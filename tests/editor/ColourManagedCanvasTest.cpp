// The screen shows a photo's colours converted into the monitor's profile, while the histogram
// and the mask handed to the erase read the photo's own numbers.

#include "canvas/PaintCanvasFakes.h"
#include "editor/TKHistogramView.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/graphics/ColorTransform.h"
#include "support/TestColorProfiles.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace testprofiles;

// On a tie the lowest bin wins, and an empty histogram gives 0, so check that there is data first.
std::size_t peakBin(const std::array<std::uint64_t, 256>& counts)
{
    return std::size_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

TEST(ColourManagedCanvas, HistogramAndEraseMaskReadThePhotosNumbersWhileTheScreenIsConverted)
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
    // The display profile is shared by the whole process, so it is set before the canvas draws and
    // put back to sRGB at the end.
    DisplayProfile::setCurrentForTesting(ColorSpace::fromICCProfile(monitor()));
    const std::uint8_t numbers[3] = {200, 80, 40};
    // One flat colour fills the photo, so each channel should peak in a single known bin and any
    // photo pixel can be sampled.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 64 * 64; ++i)
        pixels.insert(pixels.end(), {255, numbers[0], numbers[1], numbers[2]});
    const ColorSpace adobe = ColorSpace::fromICCProfile(adobeRGB());
    auto photo = AppImage::withBitmap(Bitmap::make(64, 64, PixelFormat::argb8(), std::move(pixels), 0, adobe));

    View content(Rect(0, 0, 1063, 722));
    auto canvas = CIMicroPaintView::create(Rect(0, 0, 800, 700), photo);
    ASSERT_TRUE(canvas);
    content.addSubview(canvas.get());
    UndoManager undo;
    canvas->setUndoManager(&undo);
    TKHistogramView histogram(Rect(0, 0, 256, 100));
    canvas->setHistogram(&histogram);
    canvas->viewBoundsDidChange(canvas->bounds());
    canvas->zoomToFitRectAnimated(Rect(), false);
    settle(canvas.get());

    const std::array<int, 3> onScreen = reference(adobeRGB(), TYPE_RGB_8, numbers, monitor());
    // Without a clear difference between converted and original numbers, the screen checks below
    // could pass with no conversion at all.
    ASSERT_GT(std::abs(onScreen[0] - numbers[0]) + std::abs(onScreen[1] - numbers[1]), 10);
    const QColor shown = canvas->grab().toImage().pixelColor(32, 32);
    EXPECT_NEAR(shown.red(), onScreen[0], 1);
    EXPECT_NEAR(shown.green(), onScreen[1], 1);
    EXPECT_NEAR(shown.blue(), onScreen[2], 1);

    ASSERT_TRUE(histogram.hasData());
    // These are exact matches with 200, 80 and 40, unlike the screen, where rounding may cost one
    // step.
    for (std::size_t c = 0; c < 3; ++c)
        EXPECT_EQ(peakBin(histogram.histogram()[c]), numbers[c]) << "channel " << c;

    // A mid-grey selection: colour matching would move it away from half.
    canvas->applyMask(ci::Image::imageWithColor(0.5, 0.5, 0.5).imageByCroppingToRect(Rect(0, 0, 64, 64)));
    settle(canvas.get());
    const auto mask = canvas->model().renderMaskFullSize();
    ASSERT_TRUE(mask && mask->bitmap());
    // Four bytes per pixel with alpha first, so the loop below starts at 1 to skip it.
    const std::uint8_t* argb = mask->bitmap()->row(32) + 32 * 4;
    // Half of 255 is 127.5, so both 127 and 128 have to pass.
    for (int c = 1; c < 4; ++c)
        EXPECT_NEAR(argb[c], 128, 1) << "mask channel " << c;
    EXPECT_TRUE(ColorTransform::sameSpace(mask->bitmap()->colorSpace(), adobe));

    // The canvas was given the address of a local declared after it, which would be destroyed
    // first, so the histogram is detached before the canvas goes.
    canvas->setHistogram(nullptr);
    canvas.reset();
    finishTurn();
    DisplayProfile::setCurrentForTesting(ColorSpace::sRGB());
}

} // namespace
