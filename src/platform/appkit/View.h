#pragma once

#include "platform/appkit/Responder.h"
#include "platform/graphics/Rect.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class Animator;
class Cursor;
class DraggingInfo;
class Layer;
class ScrollView;
class TrackingArea;
class Window;

// How a view follows its superview's size changes (margins are in the superview's coordinates,
// so MinYMargin is the bottom margin under an unflipped superview).
enum AutoresizingMask : unsigned {
    ViewNotSizable = 0,
    ViewMinXMargin = 1,
    ViewWidthSizable = 2,
    ViewMaxXMargin = 4,
    ViewMinYMargin = 8,
    ViewHeightSizable = 16,
    ViewMaxYMargin = 32,
};

enum class WindowOrderingMode { Below = -1, Out = 0, Above = 1 };

// A rectangle of a window that draws itself and takes events, on a QWidget. Geometry is in
// points with the origin at the bottom left and y up: the frame in the superview's coordinates
// (top-left origin when the superview is flipped), the bounds in the view's own. Qt's top-left
// geometry appears only where the widget is placed, painted and where events are translated.
//
// Subviews are Qt children, owned by their superview; a view taken out with
// removeFromSuperview() belongs to the caller again. All calls on the main thread.
class View : public QWidget, public Responder
{
public:
    explicit View(const Rect& frame = Rect());
    ~View() override;

    // Geometry
    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin);
    void setFrameSize(Size size);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBoundsOrigin(Point origin);
    virtual bool isFlipped() const { return flipped_; }
    void setFlipped(bool flipped);

    // The view tree
    View* superview() const { return superview_; }
    const std::vector<View*>& subviews() const { return subviews_; }
    void addSubview(View* view);
    void addSubviewPositioned(View* view, WindowOrderingMode place, View* relativeTo);
    void removeFromSuperview();
    // Takes the view out and deletes it on a later turn of the event loop (safe from inside
    // its own event handlers), as releasing the last reference does on the system.
    void removeFromSuperviewAndRelease();
    bool isDescendantOf(const View* view) const;
    Window* window() const;
    virtual int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    View* viewWithTag(int tag);

    // Visibility
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    // Frames and alpha changed through the animator move over the current animation duration.
    Animator& animator();

    // Layer backing: the view's layer tree is drawn above its drawRect, below its subviews.
    bool wantsLayer() const { return layer_ != nullptr; }
    void setWantsLayer(bool wants);
    Layer* layer() const { return layer_.get(); }

    // Display
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needsDisplay);
    void setNeedsDisplayInRect(const Rect& rect);
    // Paints now rather than on the next turn of the event loop.
    void display();
    // Draws the view's own content; the current GraphicsContext is set up in the bounds' space.
    virtual void drawRect(const Rect& dirtyRect);
    Rect visibleRect() const;
    // Whether a keyboard focus ring is drawn round the view (a control Tab has reached).
    virtual bool showsFocusRing() const { return false; }

    // Autoresizing
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool autoresizes) { autoresizesSubviews_ = autoresizes; }
    virtual void resizeSubviewsWithOldSize(Size oldSize);
    // Called after a subview's frame changed (the clip view follows its document this way).
    virtual void subviewFrameDidChange(View*) {}
    virtual void resizeWithOldSuperviewSize(Size oldSuperviewSize);

    // Coordinate conversion; a null view means the window's coordinates.
    Point convertPointFromView(Point point, const View* view) const;
    Point convertPointToView(Point point, const View* view) const;
    Rect convertRectFromView(const Rect& rect, const View* view) const;
    Rect convertRectToView(const Rect& rect, const View* view) const;
    // The deepest visible view containing a point given in the superview's coordinates.
    virtual View* hitTest(Point pointInSuperview);
    // `mouse:inRect:` honouring the view's flippedness.
    bool mouseInRect(Point point, const Rect& rect) const;

    // Tracking areas (pointer entered, exited, moved) and cursor rectangles.
    void addTrackingArea(std::shared_ptr<TrackingArea> area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
    // Called when the view's frame, bounds or window change: rebuild frame-bound areas here.
    virtual void updateTrackingAreas() {}
    // The older form: a tag to remove it by; the owner gets mouseEntered/mouseExited.
    int addTrackingRect(const Rect& rect, Responder* owner, bool assumeInside);
    void removeTrackingRect(int tag);

    struct CursorRect
    {
        Rect rect;
        std::shared_ptr<Cursor> cursor;
    };
    // Called by the window when its cursor rectangles are rebuilt.
    virtual void resetCursorRects() {}
    void addCursorRect(const Rect& rect, std::shared_ptr<Cursor> cursor);
    void discardCursorRects();
    const std::vector<CursorRect>& cursorRects() const { return cursorRects_; }

    // Drag destination: drags carrying one of the registered pasteboard types are offered to
    // the view; the answers are DragOperation bits.
    void registerForDraggedTypes(const std::vector<std::string>& types);
    void unregisterDraggedTypes();
    const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
    virtual unsigned draggingEntered(const DraggingInfo&) { return 0; }
    virtual unsigned draggingUpdated(const DraggingInfo&) { return lastDragOperation_; }
    virtual void draggingExited() {}
    virtual bool prepareForDragOperation(const DraggingInfo&) { return true; }
    virtual bool performDragOperation(const DraggingInfo&) { return false; }
    virtual void concludeDragOperation(const DraggingInfo&) {}

    // A point of the widget's Qt coordinates in the view's own.
    Point pointFromQt(QPointF position) const;

    // The nearest scroll view above this view, and scrolling it so `point` (in this view's
    // coordinates) comes to the visible area's origin.
    ScrollView* enclosingScrollView() const;
    void scrollPoint(Point point);

    // A mouse-down that reaches the window unhandled drags the window when this answers true.
    virtual bool mouseDownCanMoveWindow() const { return false; }
    // Qt gives no live-resize phases: a view is never in one, and the hooks run only when
    // called directly.
    virtual bool inLiveResize() const { return false; }
    virtual void viewWillStartLiveResize() {}
    virtual void viewDidEndLiveResize() {}

    // Hooks
    virtual void viewWillMoveToWindow(Window*) {}
    virtual void viewDidMoveToWindow() {}
    virtual void viewDidMoveToSuperview() {}

    Responder* nextResponder() const override;
    // Offers the key equivalent to the subviews, front to back.
    bool performKeyEquivalent(const Event& event) override;

    // The Qt geometry of a frame inside a superview of the given bounds and flippedness.
    static QRect qtGeometry(const Rect& frame, const Rect& superviewBounds, bool superviewFlipped);

protected:
    // The window the view is the frame view of; only the window's own root view answers one.
    virtual Window* hostWindow() const { return nullptr; }

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void placeWidget();
    void placeSubviews();
    void attach(View* view, std::size_t index);
    void notifyMovedToWindow(Window* window);
    bool handleDragEvent(QEvent* event);
    void geometryDidChange();

    Rect frame_;
    Point boundsOrigin_;
    bool flipped_ = false;
    View* superview_ = nullptr;
    std::vector<View*> subviews_;
    int tag_ = -1;
    bool hidden_ = false;
    double alpha_ = 1.0;
    bool needsDisplay_ = false;
    unsigned autoresizingMask_ = ViewNotSizable;
    bool autoresizesSubviews_ = true;
    std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
    std::vector<std::pair<int, std::shared_ptr<TrackingArea>>> trackingRects_;
    std::vector<CursorRect> cursorRects_;
    std::unique_ptr<Animator> animator_;
    std::unique_ptr<Layer> layer_;
    std::vector<std::string> draggedTypes_;
    unsigned lastDragOperation_ = 0;
};
