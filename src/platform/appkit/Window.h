#pragma once

#include "platform/appkit/Responder.h"
#include "platform/appkit/SheetHost.h"
#include "platform/appkit/View.h"
#include "platform/graphics/Rect.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Animator;
class Button;
class Event;
class QEvent;
class WindowDelegate;

enum class WindowButton { Close = 0, Miniaturize = 1, Zoom = 2, Toolbar = 3, DocumentIcon = 4, DocumentVersions = 6,
                          FullScreen = 7 };

enum WindowStyleMask : unsigned {
    WindowStyleBorderless = 0,
    WindowStyleTitled = 1 << 0,
    WindowStyleClosable = 1 << 1,
    WindowStyleMiniaturizable = 1 << 2,
    WindowStyleResizable = 1 << 3,
    WindowStyleFullScreen = 1 << 14,
    WindowStyleFullSizeContentView = 1 << 15,
};

inline constexpr std::string_view WindowDidResizeNotification = "WindowDidResizeNotification";
inline constexpr std::string_view WindowDidMoveNotification = "WindowDidMoveNotification";
inline constexpr std::string_view WindowDidBecomeKeyNotification = "WindowDidBecomeKeyNotification";
inline constexpr std::string_view WindowDidResignKeyNotification = "WindowDidResignKeyNotification";
inline constexpr std::string_view WindowDidBecomeMainNotification = "WindowDidBecomeMainNotification";
inline constexpr std::string_view WindowDidResignMainNotification = "WindowDidResignMainNotification";
inline constexpr std::string_view WindowWillCloseNotification = "WindowWillCloseNotification";
inline constexpr std::string_view WindowWillEnterFullScreenNotification = "WindowWillEnterFullScreenNotification";
inline constexpr std::string_view WindowDidEnterFullScreenNotification = "WindowDidEnterFullScreenNotification";
inline constexpr std::string_view WindowWillExitFullScreenNotification = "WindowWillExitFullScreenNotification";
inline constexpr std::string_view WindowDidExitFullScreenNotification = "WindowDidExitFullScreenNotification";
inline constexpr std::string_view WindowDidMiniaturizeNotification = "WindowDidMiniaturizeNotification";
inline constexpr std::string_view WindowDidDeminiaturizeNotification = "WindowDidDeminiaturizeNotification";
inline constexpr std::string_view WindowDidEndSheetNotification = "WindowDidEndSheetNotification";

// A top-level window: a Qt top-level widget whose root view (the frame view, unflipped, in
// window coordinates) holds the content view. The frame is in screen coordinates with y up.
// Window notifications are posted to the default NotificationCenter with the window (as a
// QObject) as object. The creator owns the window; the window owns its views.
class Window : public QObject, public Responder
{
public:
    explicit Window(const Rect& contentRect,
                    unsigned styleMask = WindowStyleTitled | WindowStyleClosable | WindowStyleMiniaturizable
                        | WindowStyleResizable);
    ~Window() override;

    QWidget* widget() const;
    View* frameView() const;
    View* contentView() const { return contentView_; }
    // Installs `view` (the window owns it) filling the window, width and height sizable.
    virtual void setContentView(View* view);

    // Frame in screen coordinates (points, y up from the bottom of the main screen).
    Rect frame() const;
    void setFrame(const Rect& frame, bool display = true);
    void setFrameOrigin(Point origin);
    void setContentSize(Size size);
    Rect contentRectForFrameRect(const Rect& frame) const { return frame; }
    Rect frameRectForContentRect(const Rect& content) const { return content; }

    Point convertPointToScreen(Point point) const;
    Point convertPointFromScreen(Point point) const;
    Rect convertRectToScreen(const Rect& rect) const;
    Rect convertRectFromScreen(const Rect& rect) const;
    double backingScaleFactor() const;

    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title);
    unsigned styleMask() const { return styleMask_; }
    void setStyleMask(unsigned styleMask) { styleMask_ = styleMask; }

    WindowDelegate* delegate() const { return delegate_; }
    virtual void setDelegate(WindowDelegate* delegate) { delegate_ = delegate; }

    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    // Frame and alpha changes over the current animation duration (see Animator).
    Animator& animator();

    // Ordering and visibility
    void makeKeyAndOrderFront();
    void orderFront();
    void orderOut();
    bool isVisible() const;
    // Hides the window after telling the delegate and observers it will close.
    void close();
    // As the close button: asks the delegate first.
    void performClose();
    // Moves the window to the middle of the screen across and a little above the middle down.
    void center();
    // A window released when closed deletes itself on a later turn of the event loop; its
    // creator must then not own it. Off by default.
    // A small window the Escape key closes as its close button does (off by default).
    bool closesOnEscape() const { return closesOnEscape_; }
    void setClosesOnEscape(bool closes) { closesOnEscape_ = closes; }
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
    void setReleasedWhenClosed(bool released) { releasedWhenClosed_ = released; }

    // Key and main state
    bool isKeyWindow() const;
    bool isMainWindow() const;
    static Window* keyWindow();
    static Window* mainWindow();
    // Every window made and not yet destroyed, oldest first.
    static std::vector<Window*> allWindows();
    void makeKeyWindow();
    void makeMainWindow();
    virtual bool canBecomeKeyWindow() const { return true; }
    virtual bool canBecomeMainWindow() const { return !isSheet(); }
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();
    virtual void becomeMainWindow();
    virtual void resignMainWindow();

    // First responder and events
    Responder* firstResponder() const;
    bool makeFirstResponder(Responder* responder);
    // Delivers an event as the system does: mouse-down to the view under it, drags and ups to
    // the view of the last mouse-down, keys to the first responder after key equivalents.
    virtual void sendEvent(const Event& event);
    bool acceptsMouseMovedEvents() const { return acceptsMouseMovedEvents_; }
    void setAcceptsMouseMovedEvents(bool accepts) { acceptsMouseMovedEvents_ = accepts; }
    Point mouseLocationOutsideOfEventStream() const { return lastMouseLocation_; }

    // Asks the window system to keep this window above `parent` (null: no parent): its
    // transient parent. Both get their native windows for it.
    void setTransientParentWindow(Window* parent);
    Window* transientParentWindow() const;

    // Child windows move with their parent and stay above it; the window system knows them as
    // transient for it.
    void addChildWindowOrdered(Window* child, WindowOrderingMode place);
    void removeChildWindow(Window* child);
    const std::vector<Window*>& childWindows() const { return childWindows_; }
    Window* parentWindow() const { return parentWindow_; }

    // Sheets
    SheetHost& sheetHost() { return sheetHost_; }
    void beginSheet(Window* sheet, SheetHost::Completion completion = {});
    void endSheet(Window* sheet, int returnCode = 0);
    Window* attachedSheet() const { return sheetHost_.attachedSheet(); }
    bool isSheet() const { return sheetParent_ != nullptr; }
    Window* sheetParent() const { return sheetParent_; }

    // Full screen and miniaturising
    void toggleFullScreen();
    bool isFullScreen() const { return (styleMask_ & WindowStyleFullScreen) != 0; }
    void miniaturize();
    void deminiaturize();
    bool isMiniaturized() const { return miniaturized_; }
    // Toggles between the largest size the screen allows and the size before.
    void zoom();
    bool isZoomed() const { return zoomed_; }
    // Lets the window system move the window with the pointer (a drag on its background).
    void performWindowDragWithEvent(const Event& event);
    // The end of the responder chain: a mouse-down on a view that moves the window drags it.
    void mouseDown(const Event& event) override;

    // The window's own close, minimise, zoom and full-screen buttons, made on first request in
    // the top-left corner of the frame view (above the content view) for a window without the
    // window system's title bar whose style has them; null otherwise (a titled window has them
    // in the title bar the window manager draws). A window that draws its own title bar moves
    // them where it wants them.
    virtual Button* standardWindowButton(WindowButton kind);

    // Cursor rectangles
    void disableCursorRects() { cursorRectsEnabled_ = false; }
    void enableCursorRects() { cursorRectsEnabled_ = true; }
    bool areCursorRectsEnabled() const { return cursorRectsEnabled_; }
    void invalidateCursorRectsForView(View* view);
    void resetCursorRects();

    // Internal: called by views.
    void handleQtEvent(QEvent* event, View* receiver);
    void viewWillLeaveWindow(View* view);
    void frameViewDidResize();
    void frameViewDidMove();
    void frameViewActivationChanged(bool active);
    void frameViewStateChanged();
    // Becomes the key window without asking the system to activate it; false when it already
    // is or cannot be.
    bool takeKeyWindow();

private:
    friend class SheetHost;
    class FrameView;

    void post(std::string_view name);
    // Tells the delegate and observers around the change; asks the window system for it unless
    // the change came from there.
    void changeFullScreen(bool on, bool askSystem);
    void updateTracking(const Event& event, bool dragging);
    void exitAllTrackingAreas();
    void updateCursor(Point locationInWindow);
    void deliverMouse(const Event& event, View* receiver);

    std::unique_ptr<FrameView> frameView_;
    View* contentView_ = nullptr;
    unsigned styleMask_ = 0;
    std::string title_;
    WindowDelegate* delegate_ = nullptr;
    Responder* firstResponder_ = nullptr;
    QPointer<View> mouseDownView_;
    bool acceptsMouseMovedEvents_ = false;
    Point lastMouseLocation_;
    std::vector<Window*> childWindows_;
    Window* parentWindow_ = nullptr;
    SheetHost sheetHost_{*this};
    Window* sheetParent_ = nullptr;
    bool miniaturized_ = false;
    bool zoomed_ = false;
    bool releasedWhenClosed_ = false;
    bool closesOnEscape_ = false;
    double alpha_ = 1.0;
    std::unique_ptr<Animator> animator_;
    std::map<WindowButton, QPointer<View>> standardButtons_; // the buttons may be taken away
    bool cursorRectsEnabled_ = true;
    bool cursorRectsValid_ = false;
    bool inCursorRect_ = false;
    Rect lastFrame_;
};
