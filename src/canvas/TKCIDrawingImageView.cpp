/*
 * Shows one pipeline image in a view, drawing only the part of it that the visible rectangle
 * needs. Setting an image stores it and marks an area for redisplay; painting then happens in
 * drawRect, which maps the visible rectangle to image pixels and hands both rectangles to a
 * pipeline context built on the current painter. The clone cursor methods keep a picture and its
 * rectangle, and mark that rectangle for redisplay whenever it moves or goes.
 */
#include "canvas/TKCIDrawingImageView.h"

#include "canvas/SampleCIView.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/coreimage/Context.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/graphics/ColorSpace.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

TKCIDrawingImageView::TKCIDrawingImageView(const Rect& frame) : View(frame) {}

TKCIDrawingImageView::~TKCIDrawingImageView() = default;

void TKCIDrawingImageView::setImageDirtyRect(const ci::Image& image, const Rect& dirtyRect)
{
    assertMainThread("TKCIDrawingImageView::setImageDirtyRect");
    // An equal image ends the call here, so its dirty rectangle is ignored and nothing is marked
    // for redisplay.
    if (image == image_)
        return;
    image_ = image;
    if (ci::Image::isInfinite(dirtyRect))
        setNeedsDisplay(true);
    else
        setNeedsDisplayInRect(dirtyRect);
}

void TKCIDrawingImageView::setImage(const ci::Image& image)
{
    setImageDirtyRect(image, ci::Image::infiniteRect());
}

ci::Image TKCIDrawingImageView::scaledImageFromImage(const ci::Image& image, double scale)
{
    return SampleCIView::scaledImageFromImage(image, scale);
}

std::optional<ColorSpace> TKCIDrawingImageView::colorSpace() const
{
    return std::nullopt;
}

void TKCIDrawingImageView::showCloneCursorAtPoint(Point point)
{
    if (!cloneCursor_)
        cloneCursor_ = Picture::imageNamed("clone_target_cursor");
    if (!cloneCursor_)
        return;
    // The old rectangle must be marked before it is overwritten, or the place the cursor left
    // would not be redrawn.
    setNeedsDisplayInRect(cloneCursorRect_);
    // Always in view points here.
    const Size size = cloneCursor_->size();
    // Centres the picture on the point, at whole coordinates: x 100 with width 25 gives 87.5,
    // rounded to 88.
    cloneCursorRect_ = Rect(std::round(float(point.x - size.width / 2)), std::round(float(point.y - size.height / 2)),
                            size.width, size.height);
    setNeedsDisplayInRect(cloneCursorRect_);
}

void TKCIDrawingImageView::hideCloneCursor()
{
    if (!cloneCursor_)
        return;
    cloneCursor_.reset();
    setNeedsDisplayInRect(cloneCursorRect_);
}

void TKCIDrawingImageView::drawRect(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    QPainter& painter = context->painter();
    // Printing and recording contexts draw nothing.
    if (!painter.device() || painter.device()->devType() == QInternal::Printer
        || painter.device()->devType() == QInternal::Picture)
        return;
    const ci::Image& img = needFastDraw_ && !additionalSmallImage_.isNull() ? additionalSmallImage_ : image_;
    if (img.isNull())
        return;
    const Rect visible = visibleRect();
    // Uses the chosen image's own extent, so the smaller image gets a source rectangle in its own
    // pixels.
    const Rect source = SampleCIView::sourceRectForVisibleRect(visible, frame(), realFrame(), img.extent());
    // Written as a negated comparison so that NaN sizes are rejected too.
    if (!(source.size.width > 0) || !(source.size.height > 0))
        return;
    // The pipeline's painter target places images from the device's bottom edge itself: it
    // gets the painter without the view's y-up user space.
    painter.save();
    painter.resetTransform();
    Dictionary options;
    options.set(ci::kCIContextWorkingColorSpace, ci::Context::colorSpaceValue(ColorSpace::genericRGB()));
    ci::Context ciContext(&painter, options);
    ciContext.drawImageInRectFromRect(img, Rect(visible.origin.x - bounds().origin.x, visible.origin.y - bounds().origin.y,
                                                visible.size.width, visible.size.height),
                                      source);
    painter.restore();
}
