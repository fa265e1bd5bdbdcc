/*
 * Chooses and applies the pointer for the paint canvas, answers drags by asking the owner about
 * the pasteboard, and renders a sample brush dab. The cursor follows from tool and modifier state:
 * events change the flags first, then validateCursor or resetCursorRects calls currentBrushCursor,
 * which reads them and keeps its result in currentCursor_ for the methods that set it again later.
 * The ring shown during a stroke is cached separately, with the values it was drawn from.
 */
#include "canvas/CIMicroPaintView.h"

#include "kit/ImageAdditional.h"
#include "platform/appkit/Cursor.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TrackingArea.h"
#include "platform/appkit/Window.h"

#include <QPainter>
#include <cmath>

namespace {


QRectF rect(double x, double y, double w, double h)
{
    return QRectF(x, y, w, h);
}

// The ring of a brush of diameter d with its plus or minus sign and hardness ring.
PicturePtr brushRing(double d, double hardness, bool minus, bool hardnessRing, double alpha)
{
    // The block copies its numbers, so it stays valid even if it runs after this function has
    // returned.
    return Picture::withSize(Size{d, d}, [=](GraphicsContext& context) {
        QPainter& p = context.painter();
        p.setRenderHint(QPainter::Antialiasing);
        const QColor white(255, 255, 255, int(std::lround(alpha * 255)));
        const QColor black(0, 0, 0, int(std::lround(alpha * 255)));
        // A faint fill with an alpha of 38 (0.15 * 255 = 38.25), whatever alpha the ring itself
        // has.
        p.setBrush(QColor(255, 255, 255, int(std::lround(0.15 * 255))));
        p.setPen(QPen(white, 1.5));
        // A white ring with a black one a pixel further in, so that one of them contrasts with
        // light and dark pixels alike. For d = 40 they are 38 and 36 wide.
        p.drawEllipse(rect(1, 1, d - 2, d - 2));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(black, 1.5));
        p.drawEllipse(rect(2, 2, d - 4, d - 4));
        if (d > 20) {
            // Flooring keeps the bars on whole pixels. With d = 25, c is 12: the white bar covers
            // x 9 to 16 and the black one x 10 to 15, which leaves a one-pixel white border.
            const double c = std::floor(d / 2);
            p.setPen(Qt::NoPen);
            if (!minus)
                p.fillRect(rect(c - 1, c - 3, 3, 7), white);
            p.fillRect(rect(c - 3, c - 1, 7, 3), white);
            if (!minus)
                p.fillRect(rect(c, c - 2, 1, 5), black);
            p.fillRect(rect(c - 2, c, 5, 1), black);
        }
        // The ring is inset by one pixel on each side, so a hardness diameter of 2 or less would
        // leave nothing to draw. With d = 40 and hardness = 30 it starts at 6 and is 28 wide.
        if (hardnessRing && hardness - 2 > 0) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(QColor(255, 255, 0, alpha < 1 ? 128 : 255), 1));
            p.drawEllipse(rect((d - hardness) / 2 + 1, (d - hardness) / 2 + 1, hardness - 2, hardness - 2));
        }
    });
}

} // namespace

// The branches stand in order of precedence: a disabled canvas shows the arrow whatever the tool,
// and the hand for panning wins over the adjust, clone and lasso cursors. The brush ring is what
// remains.
std::shared_ptr<Cursor> CIMicroPaintView::currentBrushCursor()
{
    validateShowHandForDragging();
    std::shared_ptr<Cursor> cursor;
    if (!enabled_) {
        cursor = Cursor::arrowCursor();
    } else if (showHandForDragging_) {
        cursor = dragged_ ? Cursor::closedHandCursor() : Cursor::openHandCursor();
    } else if (mode() == PaintModeAdjust) {
        cursor = Cursor::arrowCursor();
    } else if (showCroossForClone_) {
        cursor = Cursor::crosshairCursor();
    } else if (lassoTool_) {
        PicturePtr picture = Picture::imageNamed(isPoligonalLasso_ ? "poly_lasso_cursor" : "lasso_cursor");
        // The hot spot is the middle of the picture; if the picture can't be loaded, the crosshair
        // stands in.
        cursor = picture ? Cursor::make(picture, {picture->size().width / 2, picture->size().height / 2})
                         : Cursor::crosshairCursor();
    } else {
        const double d = std::max(1.0, double(std::round(float(brushSize_))));
        // Diameter of the hard core: a softness of 0 gives d and 100 gives half of d. A brush of
        // 40 at softness 50 gives 0.75 * 40 = 30.
        const double hardness = (1 - brushSoftness_ / 200) * d;
        cursor = Cursor::make(brushRing(d, hardness, eraseMask(), mode() != PaintModeErase, 0.7), {d / 2, d / 2});
    }
    currentCursor_ = cursor;
    return cursor;
}

// Called for each drag step that yields a stroke box, so the last ring is reused while its rounded
// diameter, hardness and opacity are unchanged. eraseMask() and mode() also shape the picture but
// aren't compared; needUpdateCursor_ forces a new one. A diameter of 0 means the current brush
// size, and anything under 8 is drawn as 8. mouseUp recognises this cursor by its pointer, so the
// cached object itself must be returned.
std::shared_ptr<Cursor> CIMicroPaintView::additionalDrawingCursorWithDiametr(double diameter)
{
    if (diameter == 0)
        diameter = brushSize_;
    const double d = std::round(float(std::max(diameter, 8.0)));
    const double hardness = (1 - brushSoftness_ / 200) * d;
    if (additionalDrawingCursor_ && d == lastDiametr_ && hardness == insideLastDiametr_ &&
        brushOpacity_ == lastBrushOpacity_ && !needUpdateCursor_)
        return additionalDrawingCursor_;
    needUpdateCursor_ = false;
    lastDiametr_ = d;
    insideLastDiametr_ = hardness;
    lastBrushOpacity_ = brushOpacity_;
    additionalDrawingCursor_ =
        Cursor::make(brushRing(d, hardness, eraseMask(), mode() != PaintModeErase, 1.0), {d / 2, d / 2});
    return additionalDrawingCursor_;
}

void CIMicroPaintView::resetCursorRects()
{
    discardCursorRects();
    addCursorRect(bounds(), currentBrushCursor());
}

void CIMicroPaintView::validateCursor()
{
    // With a window the rects are rebuilt through it; a canvas outside a window rebuilds its own.
    if (Window* w = window())
        w->invalidateCursorRectsForView(this);
    else
        resetCursorRects();
    // The pointer is already over the canvas, so the new cursor is set at once as well.
    if (isMouseEntered_)
        currentBrushCursor()->set();
}

void CIMicroPaintView::updateTrackingAreas()
{
    View::updateTrackingAreas();
    // The area is built from the current bounds, so the previous one has to go before its
    // replacement is added, or both would report to this view.
    if (trackingMouseOverArea_)
        removeTrackingArea(trackingMouseOverArea_);
    trackingMouseOverArea_ = std::make_shared<TrackingArea>(bounds(), 0x547, this);
    addTrackingArea(trackingMouseOverArea_);
}

void CIMicroPaintView::flagsChanged(const Event& event)
{
    flagsChanged(event.modifierFlags());
}

void CIMicroPaintView::flagsChanged(std::uint64_t modifierFlags)
{
    // Each branch writes both flags, so the hand and the clone crosshair are never requested
    // together, and panning wins over the clone keys.
    if (moveImage_ || moveImageUsingSpace_) {
        showHandForDragging_ = true;
        showCroossForClone_ = false;
    } else if ((modifierFlags & kCloneSourceKeys) && mode() == PaintModeClone) {
        showHandForDragging_ = false;
        showCroossForClone_ = true;
    } else {
        showHandForDragging_ = false;
        showCroossForClone_ = false;
    }
    // Must follow the flags, because choosing the cursor reads them.
    validateCursor();
    hideClonePreviewIfNeaded();
}

void CIMicroPaintView::mouseEntered(const Event&)
{
    // Crossing the edge during a stroke or pan changes nothing: the cursor in use stays until the
    // button is released.
    if (isDrawing() || dragged_)
        return;
    isMouseEntered_ = true;
    resetCursorRects();
    if (mode() == PaintModeClone)
        hideClonePreview_ = false;
}

void CIMicroPaintView::mouseExited(const Event&)
{
    if (isDrawing() || dragged_)
        return;
    // From here on validateCursor leaves the pointer alone, since it is outside the canvas.
    isMouseEntered_ = false;
    resetCursorRects();
    if (mode() == PaintModeClone) {
        hideClonePreview_ = true;
        validateMask();
    }
}

bool CIMicroPaintView::isEventInsideImage(const Event& event) const
{
    // The location in window coordinates, taken as the canvas's own.
    return frame().contains(event.locationInWindow());
}

void CIMicroPaintView::setCurrentCursorForced()
{
    if (currentCursor_)
        currentCursor_->set();
}

void CIMicroPaintView::unhideCursor()
{
    // Unlike setCurrentCursorForced, this does nothing when the right cursor is already showing.
    if (currentCursor_ && Cursor::currentCursor() != currentCursor_)
        currentCursor_->set();
}

unsigned CIMicroPaintView::draggingEntered(const DraggingInfo& info)
{
    // No owner and an owner without an answer both end up as a refusal. The source must also
    // permit copying.
    const auto canRead = owner_ ? owner_->canReadDataFromPasteboard(info.draggingPasteboard()) : std::nullopt;
    if (canRead.value_or(false) && (info.draggingSourceOperationMask() & DragOperationCopy))
        return DragOperationCopy;
    return DragOperationNone;
}

bool CIMicroPaintView::prepareForDragOperation(const DraggingInfo& info)
{
    return owner_ && owner_->canReadDataFromPasteboard(info.draggingPasteboard()).value_or(false);
}

bool CIMicroPaintView::performDragOperation(const DraggingInfo& info)
{
    if (!owner_ || !owner_->canReadDataFromPasteboard(info.draggingPasteboard()).value_or(false))
        return false;
    // Answers YES whenever the owner opens pasteboards at all; what it opened is its business.
    return owner_->readDataFromPasteboard(info.draggingPasteboard()).has_value();
}

void CIMicroPaintView::setEnabled(bool enabled)
{
    // An unchanged value leaves the cursor rects and the frame untouched.
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (Window* w = window())
        w->invalidateCursorRectsForView(this);
    if (enabled)
        validateFrame(realFrame_);
}

std::shared_ptr<AppImage> CIMicroPaintView::previewImageWithSize(Size size, double brushSize, double brushSoftness,
                                                                 double brushOpacity)
{
    const std::shared_ptr<ci::Filter>& brush = model_->brushFilter();
    const std::shared_ptr<ci::Filter>& compose = model_->composeFilter();
    // Written as !(x > 0) so that a NaN size is refused along with zero and negative ones.
    if (!brush || !compose || !(size.width > 0) || !(size.height > 0))
        return nullptr;
    const double r = brushSize / 2;
    // Radii of the solid core and of the outer edge: a size of 40 at softness 50 gives 10 and 20.
    // These filters belong to the model and keep the values set here after the call.
    brush->setValueForKey(r * (1 - brushSoftness / 100), "inputRadius0");
    brush->setValueForKey(r, "inputRadius1");
    // The opacity is squared, so 0.5 reaches the filter as 0.25.
    brush->setValueForKey(ci::Filter::vectorValue({1, 1, 1, brushOpacity * brushOpacity}), "inputColor0");
    brush->setValueForKey(ci::Filter::vectorValue({size.width / 2, size.height / 2}), "inputCenter");
    const Rect extent(0, 0, size.width, size.height);
    ci::ImageAccumulator accumulator(extent, ci::kCIFormatRGBA16);
    // Opaque black serves twice: as the second input of the merge and as the background under its
    // result.
    accumulator.setImage(ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent));
    compose->setValueForKey(brush->outputImage().toValue(), "inputImage");
    compose->setValueForKey(accumulator.image().toValue(), "inputImageSecond");
    // The merge answers the dab's own extent; lay it on the black picture.
    auto over = ci::FilterFactory::filterWithName("CISourceOverCompositing");
    over->setValueForKey(compose->outputImage().toValue(), "inputImage");
    over->setValueForKey(accumulator.image().toValue(), "inputBackgroundImage");
    const ci::Image preview = over->outputImage().imageByCroppingToRect(extent);
    return ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(preview, 8, ColorSpace::sRGB());
}
