#include "canvas/CIMicroPaintView.h"

#include "kit/ImageAdditional.h"
#include "platform/coreimage/Context.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ThreadContract.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

// Long side of the rendition the histogram measures.
constexpr double kHistogramSide = 500.0;

} // namespace

ci::Image CIMicroPaintView::currentZoomedCIImage(bool overlays)
{
    if (image().isNull())
        return imageA();
    return model_->zoomedComposition(overlays);
}

ci::Image CIMicroPaintView::currentFullSizeCIImageForDisplay(bool overlays)
{
    if (image().isNull())
        return originA();
    return model_->fullSizeComposition(overlays);
}

void CIMicroPaintView::saveCurrentCIImage()
{
    if (!image().isNull())
        model_->saveCurrentCIImage();
}

void CIMicroPaintView::validateMask()
{
    validateImageInDirtyRect(ci::Image::infiniteRect());
    updateHistogram();
}

Rect CIMicroPaintView::viewRectForWorkingRect(const Rect& workingRect) const
{
    const double s = scale() > 0 ? scale() : 1;
    const Rect real = realFrame();
    const Rect f = frame();
    return Rect(workingRect.origin.x * s + real.origin.x - f.origin.x, workingRect.origin.y * s + real.origin.y - f.origin.y,
                workingRect.size.width * s, workingRect.size.height * s);
}

void CIMicroPaintView::validateImageInDirtyRect(const Rect& rect)
{
    assertMainThread("CIMicroPaintView::validateImageInDirtyRect");
    // The full-size image is shown from one view point per full-size pixel on. The smaller
    // composition beside it is what the screen shows first of each change: the working-size one
    // above that zoom, the thumbnail's below it.
    const double f = scale() / scaleFactorFromOriginal() + 0.0001;
    ci::Image main;
    ci::Image small;
    if (f >= 1) {
        main = currentFullSizeCIImageForDisplay(true);
        if (!main.isNull() && pixelizeFilter_) {
            pixelizeFilter_->setValueForKey(main.toValue(), "inputImage");
            main = pixelizeFilter_->outputImage();
        }
        small = currentZoomedCIImage(true);
    } else {
        main = currentZoomedCIImage(true);
        if (!image().isNull())
            small = model_->thumbnailComposition(true);
    }
    setNeedFastDraw(true);
    // After the compare view every pixel changes, whatever the caller says.
    const Rect dirty = compareShown_ ? ci::Image::infiniteRect() : rect;
    compareShown_ = false;
    setImagesDirtyRect(main, small, dirty);
}

void CIMicroPaintView::initializeAdvancedCompareCIImageWithImage(const std::shared_ptr<AppImage>& image)
{
    advancedCompareCIImage_ = {};
    advancedCompareCIImageSmall_ = {};
    const auto bitmap = image ? image->bitmap() : nullptr;
    if (!bitmap)
        return;
    const ci::Image full = ci::Image::imageWithBitmapColorSpace(bitmap, bitmap->colorSpace());
    advancedCompareCIImage_ = full;
    if (pixelizeFilter_) {
        pixelizeFilter_->setValueForKey(full.toValue(), "inputImage");
        advancedCompareCIImage_ = pixelizeFilter_->outputImage();
    }
    advancedCompareCIImageSmall_ = PaintImageState::workingCopyOf(full, scaleFactorFromOriginal(), model_->bitsPerComponent(),
                                                                  colorSpace(), model_->stateRenderer());
}

void CIMicroPaintView::showCompareView()
{
    const double f = scale() / scaleFactorFromOriginal() + 0.0001;
    setImagesDirtyRect(f >= 1 ? advancedCompareCIImage_ : advancedCompareCIImageSmall_, ci::Image(),
                       ci::Image::infiniteRect());
    compareShown_ = true;
}

void CIMicroPaintView::hideCompareView()
{
    validateImageInDirtyRect(ci::Image::infiniteRect());
}

void CIMicroPaintView::setHistogram(PaintCanvasHistogram* histogram)
{
    histogram_ = histogram;
    updateHistogram();
}

void CIMicroPaintView::updateHistogram()
{
    assertMainThread("CIMicroPaintView::updateHistogram");
    if (!histogram_)
        return;
    // Coalesced: one rendition at a time; changes meanwhile ask for one more, of the latest.
    histogramPending_ = true;
    if (histogramRendering_)
        return;
    histogramPending_ = false;
    const ci::Image composition = currentZoomedCIImage(false);
    const Rect extent = composition.extent();
    if (composition.isNull() || ci::Image::isInfinite(extent) || !(extent.size.width > 0) || !(extent.size.height > 0)) {
        histogram_->setCIImage(composition);
        return;
    }
    // The histogram measures a small rendition: make it on a worker and hand over its pixels,
    // which the histogram then counts without running the chains again.
    const double factor = std::min(1.0, kHistogramSide / std::max(extent.size.width, extent.size.height));
    const ci::Image small = scaledImageFromImage(composition, factor);
    const Rect smallExtent = small.extent();
    histogramRendering_ = true;
    QPointer<CIMicroPaintView> self(this);
    Dispatch::globalQueue(Dispatch::Priority::Default).async([self, small, smallExtent] {
        ci::Context context;
        // The chain's kept steps (the tone filters' blurred layers) serve here as on screen.
        ci::RenderSettings settings = context.renderSettings();
        settings.reuseAreaResults = true;
        context.setRenderSettings(settings);
        const auto bitmap = context.createBitmapFromRect(
            small, Rect(smallExtent.origin.x, smallExtent.origin.y, std::max(1.0, std::floor(smallExtent.size.width)),
                        std::max(1.0, std::floor(smallExtent.size.height))));
        Dispatch::mainQueue().async([self, bitmap] {
            if (!self)
                return;
            self->histogramRendering_ = false;
            if (self->histogram_ && bitmap)
                self->histogram_->setCIImage(ci::Image::imageWithBitmap(bitmap));
            if (self->histogramPending_)
                self->updateHistogram();
        });
    });
}
