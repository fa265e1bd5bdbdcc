#pragma once

#include "canvas/CIMicroPaintViewOwner.h"
#include "editor/HistogramCounts.h"
#include "platform/appkit/View.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

class Bitmap;

// The red, green and blue histograms of the image being adjusted, drawn as translucent
// overlapping bars over the "histogram" backdrop.
class TKHistogramView : public View, public PaintCanvasHistogram
{
public:
    // Long side of the rendition that is measured.
    static constexpr double kMeasuredSide = 500.0;

    explicit TKHistogramView(const Rect& frame = Rect());

    void setCIImage(const ci::Image& image) override;
    // Measures a bitmap at its full pixel size.
    void setCGImage(const std::shared_ptr<const Bitmap>& bitmap);
    // Drops the measurement, so a resized view shows only its backdrop until the next image.
    void setFrame(const Rect& frame) override;
    void drawRect(const Rect& dirtyRect) override;

    // The bars at the view's size (one pixel per point); null while nothing is measured.
    QImage newHistogramImage();

    Size imageSize() const { return imageSize_; }
    bool hasData() const { return !data_.empty(); }
    const RGBAHistogram& histogram() const { return histogram_; }

private:
    void destroyData();
    // Renders the image's extent scaled to width x height pixels and counts it.
    void measure(const ci::Image& image, double width, double height);

    Size imageSize_;
    std::vector<std::uint8_t> data_;
    RGBAHistogram histogram_{};
    QImage map_;
};
