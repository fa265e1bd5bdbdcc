/*
 * Measures how often each red, green and blue level occurs in an image and draws the counts as
 * bars. An image set from outside is rendered to ARGB bytes and counted once; drawing then turns
 * the counts into a picture at the view's size and reuses it until the size or the image changes.
 * A new image or frame first empties the pixels, counts and picture together, so old bars can't
 * outlive their source. Empty pixel data means that nothing is measured.
 */
#include "editor/TKHistogramView.h"

#include "platform/appkit/Picture.h"
#include "platform/coreimage/Context.h"
#include "platform/graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>

TKHistogramView::TKHistogramView(const Rect& frame) : View(frame) {}

void TKHistogramView::destroyData()
{
    // clear() keeps the capacity, so shrink_to_fit() asks for the pixel memory back as well.
    data_.clear();
    data_.shrink_to_fit();
    histogram_ = {};
    map_ = QImage();
    imageSize_ = {};
}

void TKHistogramView::setFrame(const Rect& frame)
{
    destroyData();
    View::setFrame(frame);
}

void TKHistogramView::setCIImage(const ci::Image& image)
{
    destroyData();
    setNeedsDisplay(true);
    if (image.isNull())
        return;
    const Rect extent = image.extent();
    const double W = extent.size.width;
    const double H = extent.size.height;
    if (ci::Image::isInfinite(extent) || !(W > 0) || !(H > 0))
        return;

    // The smaller ratio fits both sides: 4000x3000 gives 0.125 and so 500x375, while 100x50 is
    // enlarged to 500x250. A 4000x2 strip rounds to a height of 0 and is not measured.
    const double s = std::min(kMeasuredSide / W, kMeasuredSide / H);
    const double w = std::round(W * s);
    const double h = std::round(H * s);
    if (w < 1 || h < 1)
        return;

    measure(image, w, h);
}

void TKHistogramView::setCGImage(const std::shared_ptr<const Bitmap>& bitmap)
{
    destroyData();
    setNeedsDisplay(true);
    const ci::Image image = ci::Image::imageWithBitmap(bitmap);
    if (image.isNull())
        return;
    const Size size = image.extent().size;
    if (size.width >= 1 && size.height >= 1)
        measure(image, size.width, size.height);
}

void TKHistogramView::measure(const ci::Image& image, double w, double h)
{
    const Rect extent = image.extent();
    // The image's own values: no colour matching on the way to the bitmap.
    ci::Context context(ci::Context::turnOffColorSpaceConversionFromOptions(Dictionary()));
    // The extent's origin moves to 0,0 before scaling, so the result fills the area rendered
    // below.
    const ci::Image scaled =
        image.imageByApplyingTransform(AffineTransform::makeTranslation(-extent.origin.x, -extent.origin.y))
            .imageByApplyingTransform(AffineTransform::makeScale(w / extent.size.width, h / extent.size.height));
    const std::size_t width = static_cast<std::size_t>(w);
    const std::size_t height = static_cast<std::size_t>(h);
    std::vector<std::uint8_t> pixels(4 * width * height);
    // On failure the members stay as destroyData left them, so hasData() remains false.
    if (!context.renderToBitmapRowBytesBoundsFormatColorSpace(scaled, pixels.data(), 4 * width, Rect(0, 0, w, h),
                                                              ci::kCIFormatARGB8, std::nullopt))
        return;
    data_ = std::move(pixels);
    imageSize_ = Size{w, h};
    histogram_ = countARGB8Histogram(data_.data(), width, height, 4 * width);
}

QImage TKHistogramView::newHistogramImage()
{
    if (data_.empty())
        return QImage();
    const int CW = static_cast<int>(bounds().size.width);
    const int CH = static_cast<int>(bounds().size.height);
    if (CW <= 0 || CH <= 0)
        return QImage();
    if (!map_.isNull() && map_.width() == CW && map_.height() == CH)
        return map_;

    map_ = QImage(CW, CH, QImage::Format_RGBA8888);
    map_.fill(0);

    std::array<std::uint64_t, 3> peak{};
    // Bins 0 and 255 are left out of the peak, so large black or white areas don't flatten the
    // other bars.
    for (std::size_t c = 0; c < 3; ++c)
        peak[c] = *std::max_element(histogram_[c].begin() + 1, histogram_[c].begin() + 255);

    const float binsPerColumn = 256.0f / static_cast<float>(CW);
    for (int i = 0; i < CW; ++i) {
        // At 128 columns a step is 2 bins, so column 10 shows bin 20; at 512 columns, 10 and 11
        // both show bin 5.
        const int bin = std::min(255, static_cast<int>(static_cast<float>(i) * binsPerColumn));
        // Top row of each channel's bar; a count above the peak (bins 0 and 255 only) is
        // drawn full height.
        std::array<std::int64_t, 3> level{};
        for (std::size_t c = 0; c < 3; ++c) {
            if (peak[c] == 0)
                continue;
            const std::uint64_t count = std::min(histogram_[c][bin], peak[c]);
            // Counts never exceed an image's pixel count, so the product stays inside 64 bits.
            level[c] = CH - static_cast<std::int64_t>(static_cast<std::uint64_t>(CH) * count / peak[c]);
        }
        // With CH 100, peak 50 and count 20 the level is 60: rows 60 to 99 are painted, with row
        // 60 opaque as the edge. A count of 0 gives level 100, so nothing is painted.
        for (int r = 0; r < CH; ++r) {
            std::uint8_t* px = map_.scanLine(r) + 4 * i;
            for (std::size_t c = 0; c < 3; ++c) {
                if (peak[c] == 0 || r < level[c])
                    continue;
                const std::uint8_t opacity = r == level[c] ? 255 : 190;
                px[c] = 255;
                px[3] = std::max(px[3], opacity);
            }
        }
    }
    return map_;
}

void TKHistogramView::drawRect(const Rect&)
{
    const Rect area = bounds();
    if (const PicturePtr backdrop = Picture::imageNamed("histogram"))
        backdrop->drawInRect(area);
    const QImage bars = newHistogramImage();
    if (!bars.isNull())
        if (const PicturePtr picture = Picture::fromQImage(bars))
            picture->drawInRect(area);
}
