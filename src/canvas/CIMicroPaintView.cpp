#include "canvas/CIMicroPaintView.h"

#include "filters/CustomFilterRegistration.h"
#include "kit/ImageAdditional.h"
#include "kit/ServiceUtils.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"

#include <QPainter>
#include <cmath>

namespace {

bool filtersRegistered = false;

std::shared_ptr<ci::Filter> makeFilter(std::string_view name)
{
    return ci::FilterFactory::filterWithName(name);
}

} // namespace

std::unique_ptr<CIMicroPaintView> CIMicroPaintView::create(const Rect& frame,
                                                           const std::shared_ptr<AppImage>& frontImage)
{
    if (!frontImage || !frontImage->bitmap())
        return nullptr;
    std::unique_ptr<CIMicroPaintView> view(new CIMicroPaintView(frame));
    view->applyNewImage(frontImage);
    return view;
}

CIMicroPaintView::CIMicroPaintView(const Rect& frame) : View(frame)
{
    // Every filter below is made by name, so the registration must come first.
    if (!filtersRegistered) {
        filtersRegistered = true;
        CustomFilterRegistration::registerCustomFilters();
    }
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, "retouchApplyButtonsReseted",
                       [this](const Notification&) { blackMaskImageNumber_.reset(); });

    brushFilter_ = makeFilter("CIFilterRadialBrush");
    if (brushFilter_) {
        const Value clear = ci::Filter::vectorValue({1, 1, 1, 0});
        brushFilter_->setValueForKey(clear, "inputColor0");
        brushFilter_->setValueForKey(clear, "inputColor1");
        brushFilter_->setValueForKey(10.0, "inputRadius0");
        brushFilter_->setValueForKey(100.0, "inputRadius1");
        brushFilter_->setValueForKey(1.0, "inputSoftness");
        brushFilter_->setValueForKey(1.0, "inputOpacity");
    }
    compositeEraseFilter_ = makeFilter("EraseFilter");
    compositeFilter_ = makeFilter("ComposeTwoMasks");
    pixelizeFilter_ = makeFilter("CIPixellate");
    if (pixelizeFilter_) {
        pixelizeFilter_->setValueForKey(ci::Filter::vectorValue({1, 1}), "inputCenter");
        pixelizeFilter_->setValueForKey(1.0, "inputScale");
    }
    center.addObserver(this, kResetEraseDictionary, [this](const Notification&) { resetEraseDictionary(); });
}

CIMicroPaintView::~CIMicroPaintView()
{
    clearMonitors(); // their handlers call this canvas
    NotificationCenter::defaultCenter().removeObserver(this);
    if (undoManager_)
        undoManager_->removeAllActionsWithTarget(this);
}

double CIMicroPaintView::maxSizeForSmallResolution()
{
    return ServiceUtils::isRetina() ? 4000000.0 : 2000000.0;
}

void CIMicroPaintView::postNotificationWithName(std::string_view name)
{
    NotificationCenter::defaultCenter().post(name);
}

bool CIMicroPaintView::undoingOrRedoing() const
{
    return undoManager_ && (undoManager_->isUndoing() || undoManager_->isRedoing());
}

void CIMicroPaintView::registerOnSelf(std::function<void()> action)
{
    if (undoManager_)
        undoManager_->registerUndo(static_cast<QObject*>(this), std::move(action));
}

void CIMicroPaintView::setCloneCenter(Point point)
{
    if (point == cloneCenter_)
        return;
    const Point old = cloneCenter_;
    registerOnSelf([this, old] { setCloneCenter(old); });
    postNotificationWithName(UndoManagerStackChanged);
    cloneCenter_ = point;
}

void CIMicroPaintView::setStartPoint(Point point)
{
    if (point == startPoint_)
        return;
    const Point old = startPoint_;
    registerOnSelf([this, old] { setStartPoint(old); });
    postNotificationWithName(UndoManagerStackChanged);
    startPoint_ = point;
}

void CIMicroPaintView::setMode(std::int32_t newMode)
{
    if (newMode == mode_)
        return;
    switch (mode_) {
    case PaintModeErase:
        resetEraseDictionary();
        break;
    case PaintModeClone:
        if (undoManager_)
            undoManager_->beginUndoGrouping();
        if (fastChangesCount_ > 0 && owner_)
            owner_->startSmallProgress();
        setCloneCenter({});
        setStartPoint({});
        if (undoManager_)
            undoManager_->endUndoGrouping();
        break;
    case PaintModeRetouch:
        if (!undoingOrRedoing() && haveChanges_) {
            if (undoManager_)
                undoManager_->beginUndoGrouping();
            applyMask({});
            fastSaveCurrentStateWithProgress(false);
            if (undoManager_)
                undoManager_->endUndoGrouping();
        }
        break;
    case PaintModeAdjust:
        if (!undoingOrRedoing() && haveChanges_) {
            fastSaveCurrentStateWithProgress(false);
            if (owner_ && owner_->drawingToolbar())
                owner_->drawingToolbar()->resetButtonClick();
            haveChanges_ = false;
        }
        break;
    default:
        break;
    }
    mode_ = newMode;
    if (mode_ == PaintModeAdjust)
        validateMask();
    if (undoingOrRedoing())
        validateMask();
    else
        applyMask({});
    needUndo_ = true;
}

void CIMicroPaintView::viewBoundsDidChange(const Rect& rect)
{
    if (imageAccumulator_ && (!displayedImage_.isNull() || imageAccumulator_->extent() == rect))
        return;
    const Rect extent = imageA_.isNull() ? Rect() : imageA_.extent();
    auto accumulator = std::make_shared<ci::ImageAccumulator>(extent, ci::kCIFormatRGBA16);
    const ci::Image black = ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent);
    accumulator->setImage(black);
    if (imageAccumulator_) {
        // Keep the selection painted so far where the extents overlap.
        auto over = makeFilter("CISourceOverCompositing");
        over->setValueForKey(imageAccumulator_->image().toValue(), "inputImage");
        over->setValueForKey(accumulator->image().toValue(), "inputBackgroundImage");
        accumulator->setImage(over->outputImage().imageByCroppingToRect(extent));
    }
    imageAccumulator_ = accumulator;
    mask_ = imageAccumulator_->image();
    brightnessSaturationContrastChanged_ = true;
    validateMask();
}

void CIMicroPaintView::setFrame(const Rect& newFrame)
{
    View::setFrame(newFrame);
    viewBoundsDidChange(bounds());
}

void CIMicroPaintView::makeWorkingCopy()
{
    const auto bitmap = lastModifyedImage_->bitmap();
    const double width = bitmap->width();
    const double height = bitmap->height();
    const double budget = maxSizeForSmallResolution();
    if (width * height > budget) {
        const double longSide = std::max(width, height);
        const double shortSide = std::min(width, height);
        const double side = std::floor(std::sqrt(budget * longSide / shortSide)) - 1;
        const Size fitted = ImageAdditional::scaledSizeToFitSize(Size{width, height}, Size{side, side});
        scaleFactorFromOriginal_ = width / fitted.width;
        const ci::Image scaled = scaledImageFromImage(originA_, 1.0 / scaleFactorFromOriginal_);
        const Rect scaledExtent = scaled.extent();
        const ci::Image cropped = scaled.imageByCroppingToRect(
            Rect(0, 0, std::floor(scaledExtent.size.width), std::floor(scaledExtent.size.height)));
        const auto rendered = ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(
            cropped, bitsPerComponent_, colorSpace_.value_or(ColorSpace::sRGB()));
        imageA_ = rendered && rendered->bitmap()
                      ? ci::Image::imageWithBitmapColorSpace(rendered->bitmap(), colorSpace_)
                      : cropped;
    } else {
        imageA_ = originA_;
        scaleFactorFromOriginal_ = 1;
    }
}

ci::Image CIMicroPaintView::scaledImageFromImage(const ci::Image& image, double scale)
{
    if (image.isNull() || scale == 1)
        return image;
    return image.imageByApplyingTransform(AffineTransform::makeScale(scale, scale));
}

void CIMicroPaintView::drawRect(const Rect& dirtyRect)
{
    View::drawRect(dirtyRect);
    GraphicsContext* context = GraphicsContext::current();
    if (!context || displayedImage_.isNull())
        return;
    // The view shows the part of the zoomed image (realFrame) that its frame covers.
    const Rect extent = displayedImage_.extent();
    const Rect real = realFrame();
    if (!(extent.size.width > 0) || !(real.size.width > 0))
        return;
    const double pointsPerPixel = real.size.width / extent.size.width;
    const Rect f = frame();
    const Rect from(extent.origin.x + (f.origin.x - real.origin.x) / pointsPerPixel,
                    extent.origin.y + (f.origin.y - real.origin.y) / pointsPerPixel, f.size.width / pointsPerPixel,
                    f.size.height / pointsPerPixel);
    // The pipeline's painter target places images from the device's bottom edge itself, so it
    // gets the painter without the view's y-up user space (else the picture comes out upside down).
    QPainter& painter = context->painter();
    painter.save();
    painter.resetTransform();
    ci::Context ciContext(&painter, {});
    ciContext.drawImageInRectFromRect(displayedImage_, Rect(0, 0, f.size.width, f.size.height), from);
    painter.restore();
}
