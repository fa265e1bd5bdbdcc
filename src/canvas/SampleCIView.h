#pragma once

#include "platform/appkit/Picture.h"
#include "platform/appkit/View.h"
#include "platform/coreimage/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A view that shows one pipeline image: the paint canvas's surface. Only the visible part is
// drawn, clipped to the dirty rectangle, and never rendered on the main thread: the screen is
// composed from a bounded cache of tiles (square pieces of device pixels at the current zoom)
// that worker threads fill. A change of image says which rectangle changed; tiles elsewhere
// stay as they are. A change of the whole picture, and any part of the view not drawn yet, is
// first shown from the smaller stand-in image (`additionalSmallImage`), then refined from the
// main image; while the zoom changes, the tiles of the old zoom stand in, scaled, until the new
// ones arrive.
//
// Where the image lies is the subclass's business: `realFrame()` is the whole zoomed image in
// the superview's coordinates (here, the view's own frame), and the view shows the part of it
// that its frame covers. All calls on the main thread.
class SampleCIView : public View
{
public:
    explicit SampleCIView(const Rect& frame = Rect());
    ~SampleCIView() override;

    // The attribute list of the surface's pixel format: accelerated, no recovery, 32-bit
    // colour, offline renderers allowed, terminated by 0. Kept for callers that ask; the
    // surface draws through the tile cache whatever it says.
    static const std::vector<int>& defaultPixelFormat();

    const ci::Image& image() const { return image_; }
    // Shows an image; the part of the view that changed is dirtyRect (view coordinates):
    // everything when it is infinite, nothing when it is empty (the same pixels made anew).
    // The image already shown changes nothing.
    void setImageDirtyRect(const ci::Image& image, const Rect& dirtyRect);
    void setImage(const ci::Image& image);
    // The image unchanged for factor 1, else scaled by the factor in both directions.
    static ci::Image scaledImageFromImage(const ci::Image& image, double scale);
    static ci::Image identityFromImage(const ci::Image& image);

    // The clone-target marker, centred on a point of the view.
    void showCloneCursorAtPoint(Point point);
    void hideCloneCursor();
    bool isCloneCursorShown() const { return cloneCursor_ != nullptr; }
    Rect cloneCursorRect() const { return cloneCursorRect_; }

    // The rectangle of the whole zoomed image in the superview's coordinates.
    virtual Rect realFrame() const { return frame(); }
    // Called after every change of the drawable bounds (in device pixels).
    virtual void viewBoundsDidChange(const Rect&) {}
    // The colour space of the numbers an image shown here holds; the tiles are converted from it
    // into the monitor's as the last step before they are painted.
    virtual ColorSpace displayedColorSpace(const ci::Image& image) const;
    double scale() const { return scale_; }
    virtual void setScale(double scale);
    const ci::Image& additionalSmallImage() const { return additionalSmallImage_; }
    void setAdditionalSmallImage(const ci::Image& image);
    // Fast drawing asks for the stand-in while the main image is slow to render; the stand-in
    // now comes first after every change until the main image's tiles arrive, whatever it says.
    bool needFastDraw() const { return needFastDraw_; }
    virtual void setNeedFastDraw(bool fast);

    // Observers of the key path "scale": called after every change of the value (the editor
    // shows the zoom from it). Answers a token for removing the observer.
    int addObserverForScale(std::function<void(double)> observer);
    void removeObserverForScale(int token);

    // The part of an image of the given extent that the visible rectangle shows, in the image's
    // pixels: the visible rectangle moved by the frame's offset into the zoomed image and
    // divided by the zoom, each number rounded in single precision, then shortened a pixel at
    // a time while it passes the image's right or top edge.
    static Rect sourceRectForVisibleRect(const Rect& visible, const Rect& frame, const Rect& realFrame,
                                         const Rect& extent);

    void setFrame(const Rect& frame) override;
    void drawRect(const Rect& dirtyRect) override;
    // The screen changed (its pixel ratio or profile): everything is rendered anew.
    void displayProfileChanged();
    bool displaysWhenScreenProfileChanges() const { return true; }

    // --- For tests and benchmarks -------------------------------------------------------
    // Every tile the view shows comes from the image shown now (not a stand-in, not stale).
    bool isDisplayComplete() const;
    // Each change of the picture gets the next version.
    std::uint64_t imageVersion() const;
    // What one paint put on the screen.
    struct PaintRecord
    {
        std::uint64_t version = 0;     // the picture the view was asked to show
        std::uint64_t newestShown = 0; // the newest picture any piece painted shows
        bool covered = false;          // every visible part showed pixels (stand-in or main)
        bool complete = false;         // every visible part showed the main image's current picture
        // When every visible part showed the main image at full resolution: the oldest picture
        // among them (0 otherwise). The screen shows this picture or newer ones everywhere.
        std::uint64_t sharpSince = 0;
    };
    // Called at the end of every paint of the view.
    void setPaintObserver(std::function<void(const PaintRecord&)> observer);
    // Tiles rendered since the view was made (by a worker, whether used or not).
    std::uint64_t tilesRendered() const;
    // Blocks until the tile renders started so far have ended; their tiles may still wait on
    // the main queue.
    void waitForTileRenders() const;

protected:
    // Shows both images at once with one dirty rectangle (view coordinates): the subclass's
    // redraw, which changes the stand-in together with the main image.
    void setImagesDirtyRect(const ci::Image& image, const ci::Image& smallImage, const Rect& dirtyRect);
    // Matrices of the drawable: compares the bounds in device pixels with the last ones and
    // reports a change through viewBoundsDidChange.
    void updateMatrices();

private:
    struct Tiles;
    void tilesGeometryMayHaveChanged();

    ci::Image image_;
    ci::Image additionalSmallImage_;
    double scale_ = 0;
    bool needFastDraw_ = false;
    Rect lastBounds_;
    PicturePtr cloneCursor_;
    Rect cloneCursorRect_;
    std::vector<std::pair<int, std::function<void(double)>>> scaleObservers_;
    int nextScaleObserver_ = 1;
    std::unique_ptr<Tiles> tiles_;
};
