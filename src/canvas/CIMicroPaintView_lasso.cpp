/*
 * Builds a freehand or polygonal selection in a temporary subview and merges it into the mask as a
 * raster. A freehand lasso starts on the press, grows with the drag and finishes on the release. A
 * polygon starts on a release, gains corners by clicks while mouseMoved moves its loose end, and
 * relies on event monitors to follow clicks anywhere in the application. Both finish in
 * finishLassoWithEvent, while cancelLasso drops the path without merging; either way the subview,
 * monitors and cursor override are taken down. The path stays in view points until it is finished.
 */
#include "canvas/CIMicroPaintView.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/EventMonitor.h"
#include "canvas/TKImageView.h"
#include "platform/appkit/Cursor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelFormat.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace {

Point rounded(Point p)
{
    // Rounds in single precision, with halves going away from zero: 2.5 becomes 3 and -2.5 becomes
    // -3.
    return {std::round(float(p.x)), std::round(float(p.y))};
}

bool inside(const Rect& rect, Point p)
{
    // The lower edges belong to the rectangle and the upper ones don't, so an empty rectangle
    // contains no point.
    return rect.size.width > 0 && p.x >= rect.origin.x && p.x < rect.origin.x + rect.size.width &&
           p.y >= rect.origin.y && p.y < rect.origin.y + rect.size.height;
}

BezierPath transformed(const BezierPath& path, const AffineTransform& t)
{
    BezierPath result;
    for (const auto& element : path.elements()) {
        const auto& p = element.points;
        switch (element.type) {
        case BezierPath::ElementType::MoveTo:
            result.moveToPoint(t.apply(p[0]));
            break;
        case BezierPath::ElementType::LineTo:
            result.lineToPoint(t.apply(p[0]));
            break;
        case BezierPath::ElementType::CurveTo:
            // A curve element stores its two control points first and its end point last, while
            // the call takes the end point first.
            result.curveToPointControlPoint1ControlPoint2(t.apply(p[2]), t.apply(p[0]), t.apply(p[1]));
            break;
        case BezierPath::ElementType::ClosePath:
            result.closePath();
            break;
        }
    }
    return result;
}

// White where the path encloses, black elsewhere; y grows upwards as in the mask.
ci::Image rasterise(const BezierPath& path, int width, int height)
{
    // An empty size gives a null image.
    if (width <= 0 || height <= 0)
        return {};
    QImage canvas(width, height, QImage::Format_Grayscale8);
    canvas.fill(Qt::black);
    // Without a drawable path the canvas stays black, which is an empty selection.
    if (const auto quartz = path.quartzPath()) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        // Flips the y axis, as QPainter counts downwards: at a height of 100, a path point at y =
        // 10 is drawn at 90.
        painter.translate(0, height);
        painter.scale(1, -1);
        painter.fillPath(*quartz, Qt::white);
    }
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Rows are fetched one at a time because QImage pads each to a multiple of four bytes: a
        // width of 5 takes 8.
        const uchar* row = canvas.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            // Alpha comes first and is opaque; the coverage goes into all three colours, so
            // antialiased edges become greys.
            p[0] = 255;
            p[1] = p[2] = p[3] = row[x];
        }
    }
    return ci::Image::imageWithBitmap(Bitmap::make(width, height, PixelFormat::argb8(), std::move(pixels)));
}

} // namespace

void CIMicroPaintView::makeLassoView(Point location)
{
    // There is at most one lasso view, and a new lasso discards an unfinished one.
    removeLassoView();
    // The view has the canvas's size and a zero origin, so its coordinates are the canvas's own
    // view points.
    lassoView_ = std::make_unique<TKLassoView>(Rect(0, 0, frame().size.width, frame().size.height));
    addSubview(lassoView_.get());
    lassoView_->setLassoBezierPath(BezierPath());
    lassoView_->lassoBezierPath().moveToPoint(rounded(location));
}

void CIMicroPaintView::removeLassoView()
{
    if (!lassoView_)
        return;
    // Detached before it is destroyed, because the superview was handed only a bare pointer to it.
    lassoView_->removeFromSuperview();
    lassoView_.reset();
}

void CIMicroPaintView::setShouldShowPoligonalCursor(bool show)
{
    // Repeated calls with the same value stop here, so the rects below are not added twice. The
    // flag is kept even when there is no owner to act on.
    if (show == shouldShowPoligonalCursor_)
        return;
    shouldShowPoligonalCursor_ = show;
    if (!owner_)
        return;
    View* content = owner_->contentView();
    TKImageView* cropCanvas = owner_->responderView();
    PaintCanvasToolPanel* panel = owner_->drawingToolbar();
    View* panelView = panel ? panel->view() : nullptr;
    View* topBar = owner_->topBarView();
    if (show) {
        // The lasso's cursor over the whole window; the crop canvas ignores the pointer meanwhile.
        const std::shared_ptr<Cursor> cursor = currentBrushCursor();
        if (content)
            content->addCursorRect(content->bounds(), cursor);
        if (cropCanvas) {
            cropCanvas->setDisabled(true);
            cropCanvas->addCursorRect(cropCanvas->bounds(), cursor);
        }
        for (View* view : {panelView, topBar})
            if (view)
                view->addCursorRect(view->bounds(), cursor);
    } else {
        // The cast gives the braced list a single element type; a mix of View* and TKImageView*
        // would not compile.
        for (View* view : {content, panelView, static_cast<View*>(cropCanvas)})
            if (view)
                view->discardCursorRects();
        if (cropCanvas)
            cropCanvas->setDisabled(false);
        if (topBar)
            topBar->discardCursorRects();
    }
}

void CIMicroPaintView::lassoMouseDown(const Event& event)
{
    // The cached erase results go when the lasso's selection is merged, in the same undo step.
    setBlackMaskImageNumber(std::nullopt);
    const Point location = locationInView(event);
    // For a polygon a press counts only once a release has opened the lasso view: inside the start
    // rectangle it closes the shape, elsewhere it adds a corner.
    if (isPoligonalLasso_) {
        if (!lassoView_)
            return;
        if (inside(lassoView_->startPointLassoRect(), location)) {
            finishLassoWithEvent(event);
        } else {
            lassoView_->lassoBezierPath().lineToPoint(rounded(location));
            lassoView_->redraw();
        }
        return;
    }
    makeLassoView(location);
    lassoView_->redraw();
}

void CIMicroPaintView::lassoMouseDragged(const Event& event)
{
    // Polygon corners come from clicks, so dragging adds nothing to them.
    if (isPoligonalLasso_ || !lassoView_)
        return;
    lassoView_->lassoBezierPath().lineToPoint(rounded(locationInView(event)));
    lassoView_->redraw();
}

void CIMicroPaintView::lassoMouseUp(const Event& event)
{
    // Runs before the lasso is finished, so that the merge happens with undo registration on. The
    // check keeps the enabling calls from outnumbering the disabling ones.
    const auto enableRegistration = [this] {
        if (UndoManager* undo = undoManager(); undo && !undo->isUndoRegistrationEnabled())
            undo->enableUndoRegistration();
    };
    const Point location = locationInView(event);
    if (!isPoligonalLasso_) {
        enableRegistration();
        finishLassoWithEvent(event);
    } else if (event.clickCount() == 2 && lassoView_) {
        // Tested before the single click, which this event would match too. The trailing point
        // left by the first click or by a pointer move is dropped, because finishing adds the
        // release position again.
        lassoView_->lassoBezierPath().removeLastPoint();
        enableRegistration();
        finishLassoWithEvent(event);
    } else if (lassoView_) {
        enableRegistration();
        if (inside(lassoView_->startPointLassoRect(), location)) {
            finishLassoWithEvent(event);
        } else {
            lassoView_->lassoBezierPath().lineToPoint(rounded(location));
            lassoView_->redraw();
        }
    } else if (event.clickCount() != 2) {
        // Reached only without a lasso in progress. The click count keeps the second release of a
        // double click from opening a new polygon when the first has just closed one.
        NotificationCenter::defaultCenter().addObserver(this, kPictavoValidationMenuItem,
                                                        [this](const Notification&) { cancelLasso(); });
        NotificationCenter::defaultCenter().post(kChangePoligonalLassoState, Value(true));
        setShouldShowPoligonalCursor(true);
        makeLassoView(location);
        lassoView_->setStartPoint(location);
        lassoView_->setAnimatedMovable(false);
        lassoView_->redraw();
        // Comes last: from here on the monitors take over presses and releases, so the lasso view
        // must already exist.
        addMonitors();
    }
}

void CIMicroPaintView::mouseMoved(const Event& event)
{
    if (!isPoligonalLasso_ || !lassoView_) {
        // With a clone source set, no pan, no clone key and the pointer inside, the preview state
        // and the remembered event are left as they are.
        if (mode() == PaintModeClone && !moveImage_ && !moveImageUsingSpace_ && !(event.modifierFlags() & kCloneSourceKeys)
            && cloneCenter() != Point{} && isEventInsideImage(event))
            return;
        // The same move can arrive more than once; equal type, place and time mark it as already
        // handled.
        const bool sameEvent = cloneDraggingEvent_ && cloneDraggingEvent_->type() == event.type()
            && cloneDraggingEvent_->locationInWindow() == event.locationInWindow()
            && cloneDraggingEvent_->timestamp() == event.timestamp();
        if (!sameEvent)
            hideClonePreviewIfNeaded();
        cloneDraggingEvent_ = event;
        return;
    }
    Point location = locationInView(event);
    if (inside(lassoView_->startPointLassoRect(), location)) {
        // Near the start the loose end snaps to the start point, showing that a click there will
        // close the shape.
        location = lassoView_->startPoint();
        lassoView_->setShowStartPoint(true);
    } else {
        lassoView_->setShowStartPoint(false);
    }
    BezierPath& path = lassoView_->lassoBezierPath();
    // The last element is the loose end that follows the pointer, so it is replaced rather than
    // added to. The first element is the opening move and must stay: after one move the path has
    // two elements, and it keeps two until a click appends a third, which then becomes the loose
    // end.
    if (path.elementCount() > 1)
        path.removeLastPoint();
    path.lineToPoint(rounded(location));
    lassoView_->redraw();
}

void CIMicroPaintView::finishLassoWithEvent(const Event& event)
{
    const Point location = locationInView(event);
    NotificationCenter::defaultCenter().post(kChangePoligonalLassoState, Value(false));
    setShouldShowPoligonalCursor(false);
    // With no path or no mask nothing is merged, but the cleanup below still runs.
    if (lassoView_ && !lassoView_->lassoBezierPath().isEmpty() && !mask().isNull()) {
        BezierPath& path = lassoView_->lassoBezierPath();
        path.lineToPoint(rounded(location));
        path.closePath();
        lassoView_->redraw();
        // A scale of zero falls back to 1, since the transform divides by it. At scale 2, with the
        // frame at 0 and the image at x = 10, a view x of 110 becomes pixel (110 - 10) / 2 = 50.
        const double s = scale() > 0 ? scale() : 1;
        const Rect r = realFrame();
        const Rect fr = frame();
        // The raster has one pixel per working-image pixel at any device-pixel ratio (a raster at
        // half size would shrink the selection towards the image's corner).
        const AffineTransform toPixels{1 / s, 0, 0, 1 / s, (fr.origin.x - r.origin.x) / s, (fr.origin.y - r.origin.y) / s};
        const BezierPath pixels = transformed(path, toPixels);
        // The raster takes the mask's size, with fractions cut off, so that the two line up pixel
        // for pixel.
        const Rect extent = mask().extent();
        model_->mergeLassoRaster(rasterise(pixels, int(extent.size.width), int(extent.size.height)));
    }
    // Only after the merge, as the path used above lives inside this view.
    removeLassoView();
    clearMonitors();
    validateImageInDirtyRect(ci::Image::infiniteRect());
}

// Ends a lasso without touching the mask. The monitors call it on a key press or scroll, and the
// menu validation notification calls it too.
void CIMicroPaintView::cancelLasso()
{
    clearMonitors();
    NotificationCenter::defaultCenter().post(kChangePoligonalLassoState, Value(false));
    setShouldShowPoligonalCursor(false);
    removeLassoView();
}

void CIMicroPaintView::addMonitors()
{
    // Starting from an empty list keeps a second call from doubling the handlers. They hold a bare
    // this, so clearMonitors has to run before the canvas goes away.
    clearMonitors();
    NotificationCenter::defaultCenter().addObserver(this, kPictavoValidationMenuItem,
                                                    [this](const Notification&) { cancelLasso(); });
    // Only the application's own events can be watched here.
    eventMonitors_.push_back(EventMonitor::addLocalMonitorForEventsMatchingMask(
        eventMaskFor(EventType::LeftMouseDown) | eventMaskFor(EventType::RightMouseDown),
        [](const Event&) -> std::optional<Event> { return std::nullopt; }));
    // Releases anywhere in the application go to mouseUp, so corners can be placed outside the
    // canvas as well. Returning no event keeps it from travelling further.
    eventMonitors_.push_back(EventMonitor::addLocalMonitorForEventsMatchingMask(
        eventMaskFor(EventType::LeftMouseUp), [this](const Event& event) -> std::optional<Event> {
            mouseUp(event);
            return std::nullopt;
        }));
    eventMonitors_.push_back(EventMonitor::addLocalMonitorForEventsMatchingMask(
        eventMaskFor(EventType::KeyDown) | eventMaskFor(EventType::ScrollWheel),
        [this](const Event&) -> std::optional<Event> {
            cancelLasso();
            return std::nullopt;
        }));
}

void CIMicroPaintView::clearMonitors()
{
    NotificationCenter::defaultCenter().removeObserver(this, kPictavoValidationMenuItem);
    // The tokens are the only handle on the monitors, so each is removed before the list is
    // emptied.
    for (auto token : eventMonitors_)
        EventMonitor::removeMonitor(token);
    eventMonitors_.clear();
}
