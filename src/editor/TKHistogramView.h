#pragma once

#include "canvas/CIMicroPaintViewOwner.h"
#include "editor/HistogramCounts.h"
#include "platform/appkit/View.h"

#include <QImage>

#include <cstdint>
#include <vector>

// The red, green and blue histograms of the image being adjusted, drawn as translucent
// overlapping bars over the "histogram" backdrop.
class TKHistogramView : public View, public PaintCanvasHistogram
{
public:
    // Long side of the rendition that is measured.
    static constexpr double kMeasuredSide = 500.0;

    explicit TKHistogramView(const Rect& frame = Rect());

    void setCIImage(const ci::Image& image) override;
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

    Size imageSize_;
    std::vector<std::uint8_t> data_;
    RGBAHistogram histogram_{};
    QImage map_;
};
