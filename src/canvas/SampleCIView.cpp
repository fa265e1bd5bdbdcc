/*
 * Stands between the canvas and its tile cache: image changes are compared with what is shown,
 * stored, and passed to `tiles_`, which decides what to render. Setting an image asks for no
 * repaint here; the tiles do that as they arrive. A paint runs through drawRect, which compares
 * the bounds in device pixels, lets the tiles draw and puts the clone marker on top. Scale is only
 * stored and told to observers; the zoom the tiles use comes from realFrame().
 */
#include "canvas/SampleCIView.h"

#include "canvas/SampleCIView_tiles.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ThreadContract.h"

#include <cmath>

// Tiles gets a pointer to a view still under construction. Its constructor only stores it, so no
// virtual function of a subclass is called too early.
SampleCIView::SampleCIView(const Rect& frame) : View(frame), tiles_(std::make_unique<Tiles>(this))
{
    // Another monitor profile: every tile is converted for the screen again.
    NotificationCenter::defaultCenter().addObserver(this, kKelvaneDisplayProfileDidChangeNotification,
                                                    [this](const Notification&) {
                                                        // Finished tiles hold numbers already converted for
                                                        // the old profile, so none of them can be kept, not
                                                        // even as a backdrop.
                                                        tiles_->reset();
                                                        setNeedsDisplay(true);
                                                    });
}

SampleCIView::~SampleCIView()
{
    // The observer's block captured `this`, so it must be gone before the members it uses are.
    NotificationCenter::defaultCenter().removeObserver(this);
}

ColorSpace SampleCIView::displayedColorSpace(const ci::Image& image) const
{
    // An image that names no colour space is taken to hold sRGB numbers.
    return image.colorSpace().value_or(ColorSpace::sRGB());
}

const std::vector<int>& SampleCIView::defaultPixelFormat()
{
    static const std::vector<int> attributes{73, 72, 8, 32, 96, 0};
    return attributes;
}

void SampleCIView::setImageDirtyRect(const ci::Image& image, const Rect& dirtyRect)
{
    assertMainThread("SampleCIView::setImageDirtyRect");
    if (image == image_)
        return;
    image_ = image;
    tiles_->imagesChanged(image_, additionalSmallImage_, true, dirtyRect);
}

void SampleCIView::setImage(const ci::Image& image)
{
    setImageDirtyRect(image, ci::Image::infiniteRect());
}

void SampleCIView::setAdditionalSmallImage(const ci::Image& image)
{
    assertMainThread("SampleCIView::setAdditionalSmallImage");
    if (image == additionalSmallImage_)
        return;
    additionalSmallImage_ = image;
    tiles_->standInChanged(additionalSmallImage_);
}

void SampleCIView::setImagesDirtyRect(const ci::Image& image, const ci::Image& smallImage, const Rect& dirtyRect)
{
    assertMainThread("SampleCIView::setImagesDirtyRect");
    if (image == image_) {
        setAdditionalSmallImage(smallImage);
        return;
    }
    // Compared before the assignments below, after which the two would always be equal.
    const bool sameSmall = smallImage == additionalSmallImage_;
    image_ = image;
    additionalSmallImage_ = smallImage;
    tiles_->imagesChanged(image_, additionalSmallImage_, sameSmall, dirtyRect);
}

ci::Image SampleCIView::scaledImageFromImage(const ci::Image& image, double scale)
{
    if (image.isNull() || scale == 1)
        return image;
    return image.imageByApplyingTransform(AffineTransform::makeScale(scale, scale));
}

ci::Image SampleCIView::identityFromImage(const ci::Image& image)
{
    return image.isNull() ? image : image.imageByApplyingTransform(AffineTransform::identity());
}

void SampleCIView::setScale(double scale)
{
    if (scale == scale_)
        return;
    // Stored before anyone is told, so an observer that reads scale() gets the new value.
    scale_ = scale;
    // Observers may remove themselves while being told.
    const auto observers = scaleObservers_;
    // The loop runs over the copy: an observer removed during the round is still called in it, and
    // one added waits for the next change.
    for (const auto& [token, observer] : observers)
        observer(scale_);
}

int SampleCIView::addObserverForScale(std::function<void(double)> observer)
{
    // Tokens count up and are not given out again, so removing an old one twice cannot hit a newer
    // observer.
    const int token = nextScaleObserver_++;
    scaleObservers_.emplace_back(token, std::move(observer));
    return token;
}

void SampleCIView::removeObserverForScale(int token)
{
    std::erase_if(scaleObservers_, [token](const auto& entry) { return entry.first == token; });
}

void SampleCIView::setNeedFastDraw(bool fast)
{
    if (fast == needFastDraw_)
        return;
    needFastDraw_ = fast;
    tiles_->schedule();
    setNeedsDisplay(true);
}

Rect SampleCIView::sourceRectForVisibleRect(const Rect& visible, const Rect& frame, const Rect& realFrame,
                                            const Rect& extent)
{
    // Written as a negated comparison so that NaN widths are turned away too, before the division.
    if (!(extent.size.width > 0) || !(realFrame.size.width > 0))
        return Rect();
    // The width alone gives the zoom for both directions. A 4000 pixel wide image shown 2000 wide
    // gives 0.5; a visible part 300 wide, 100 into the zoomed image, becomes 600 pixels from 200.
    const float f = float(realFrame.size.width / extent.size.width);
    Rect s(std::round(float(frame.origin.x - realFrame.origin.x + visible.origin.x) / f),
           std::round(float(frame.origin.y - realFrame.origin.y + visible.origin.y) / f),
           std::round(float(visible.size.width) / f), std::round(float(visible.size.height) / f));
    // Only the size gives way, not the origin: 600 pixels from 3500 in a 4000 pixel wide image
    // shrink to 500.
    while (s.size.width > 0 && s.origin.x + s.size.width > extent.origin.x + extent.size.width)
        s.size.width -= 1;
    while (s.size.height > 0 && s.origin.y + s.size.height > extent.origin.y + extent.size.height)
        s.size.height -= 1;
    return s;
}

void SampleCIView::setFrame(const Rect& frame)
{
    View::setFrame(frame);
    // After the base class has taken the frame, since the bounds are read from it.
    updateMatrices();
    tilesGeometryMayHaveChanged();
}

void SampleCIView::tilesGeometryMayHaveChanged()
{
    tiles_->schedule();
}

void SampleCIView::updateMatrices()
{
    const double ratio = devicePixelRatioF();
    const Rect b = bounds();
    const Rect backing(b.origin.x * ratio, b.origin.y * ratio, b.size.width * ratio, b.size.height * ratio);
    if (backing == lastBounds_)
        return;
    // Stored before the call, so that a subclass that gets back here from viewBoundsDidChange
    // finds equal bounds and the calls end.
    lastBounds_ = backing;
    viewBoundsDidChange(backing);
}

void SampleCIView::displayProfileChanged()
{
    tiles_->reset();
    setNeedsDisplay(true);
}

void SampleCIView::showCloneCursorAtPoint(Point point)
{
    if (!cloneCursor_)
        cloneCursor_ = Picture::imageNamed("clone_target_cursor");
    if (!cloneCursor_)
        return;
    // The old place is repainted as well as the new one, or the marker would leave a copy of
    // itself behind.
    setNeedsDisplayInRect(cloneCursorRect_);
    const Size size = cloneCursor_->size();
    cloneCursorRect_ = Rect(std::round(float(point.x - size.width / 2)), std::round(float(point.y - size.height / 2)),
                            size.width, size.height);
    setNeedsDisplayInRect(cloneCursorRect_);
}

void SampleCIView::hideCloneCursor()
{
    if (!cloneCursor_)
        return;
    // The rectangle stays as it was: the repaint that wipes the marker needs it.
    cloneCursor_.reset();
    setNeedsDisplayInRect(cloneCursorRect_);
}

void SampleCIView::drawRect(const Rect& dirtyRect)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The pixel ratio can change without a new frame, so the bounds are compared again at each
    // paint.
    updateMatrices();
    tiles_->draw(*context, dirtyRect);
    if (cloneCursor_)
        ImageDrawing::drawImage(cloneCursor_, cloneCursorRect_);
}

bool SampleCIView::isDisplayComplete() const
{
    return tiles_->isComplete();
}

std::uint64_t SampleCIView::imageVersion() const
{
    return tiles_->version();
}

void SampleCIView::setPaintObserver(std::function<void(const PaintRecord&)> observer)
{
    tiles_->paintObserver = std::move(observer);
}

std::uint64_t SampleCIView::tilesRendered() const
{
    return tiles_->renderedCount();
}

void SampleCIView::waitForTileRenders() const
{
    tiles_->waitForRenders();
}
