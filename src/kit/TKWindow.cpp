/*
 * Builds a window whose title bar is a view inserted beneath the frame view's other subviews, and
 * keeps bar, buttons and content in step with titleBarHeight_. Both constructors run setUp, which
 * installs the delegate proxy and the observers, creates the container and the bar, and then
 * applies the defaults through the setters. Geometry goes through layoutTrafficLightsAndContent,
 * which places the container first and derives the buttons, title label and content from it.
 * Window changes and setters call it directly, while the default bar, after drawing, asks for it
 * through setNeedsLayout. The measured system metrics are shared by all windows of the process.
 */
#include "kit/TKWindow.h"

#include "kit/EditorServices.h"
#include "kit/EventKeyEquivalent.h"
#include "kit/ResignFirstResponderMonitor.h"
#include "kit/TKTitlebarContainer.h"
#include "kit/TKTitlebarView.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <cmath>
#include <optional>

namespace {

constexpr double kTitleBarHeight = 69.0;
constexpr double kFullScreenTitleBarHeight = 50.0;
constexpr double kButtonTopInset = 3.0;

// Measured once, from the first window asked, as the system's own metrics.
std::optional<double> standardTitleBarHeight;
std::optional<double> standardCloseButtonX;
std::optional<double> standardButtonSeparation;

// The height is what the frame has beyond its content: a frame 422 high around content 400 high
// gives 22. Later windows get the first one's value, whatever their style.
double measuredTitleBarHeight(const Window& window)
{
    if (!standardTitleBarHeight) {
        const Rect frame = window.frame();
        standardTitleBarHeight = frame.size.height - window.contentRectForFrameRect(frame).size.height;
    }
    return *standardTitleBarHeight;
}

// The qualified call uses Window's own lookup, past any override in a subclass. A window without a
// close button gets 0 and stores nothing, so a later window can still supply the measurement.
double measuredCloseButtonX(Window& window)
{
    if (!standardCloseButtonX)
        if (Button* close = window.Window::standardWindowButton(WindowButton::Close))
            standardCloseButtonX = close->frame().origin.x;
    return standardCloseButtonX.value_or(0.0);
}

double measuredButtonSeparation(Window& window)
{
    // Stored only when both buttons exist; until then the answer is 0. Close at 7 and miniaturize
    // at 27 give 20.
    if (!standardButtonSeparation) {
        Button* close = window.Window::standardWindowButton(WindowButton::Close);
        Button* mini = window.Window::standardWindowButton(WindowButton::Miniaturize);
        if (close && mini)
            standardButtonSeparation = mini->frame().origin.x - close->frame().origin.x;
    }
    return standardButtonSeparation.value_or(0.0);
}

// Drawing the default bar requests a layout, so a layout that set unchanged frames again could
// cause another drawing and keep the two going. Equal frames are therefore skipped, as are null
// views.
void setFrameIfChanged(View* view, const Rect& frame)
{
    if (view && !(view->frame() == frame))
        view->setFrame(frame);
}

} // namespace

TKWindow::TKWindow(const Rect& contentRect, unsigned styleMask) : Window(contentRect, styleMask)
{
    setUp();
    monitor_ = std::make_unique<ResignFirstResponderMonitor>(this);
    contentBorderThickness_ = 20.0;
}

TKWindow::TKWindow(const Rect& contentRect, unsigned styleMask, Plain) : Window(contentRect, styleMask)
{
    setUp();
}

TKWindow::~TKWindow()
{
    // The observers and the delayed layout hold a plain pointer to this window, so both must be
    // withdrawn before it goes away.
    NotificationCenter::defaultCenter().removeObserver(this);
    Dispatch::cancelPreviousPerformRequests(this);
}

void TKWindow::setUp()
{
    // These fields are written directly because the setters lay out at once, and the layout reads
    // titleBarContainer_, which does not exist yet.
    showsBaselineSeparator_ = true;
    centerTrafficLightButtons_ = false;
    // Both metrics are read before the first layout moves anything, so that they show the system's
    // own placement.
    titleBarHeight_ = measuredTitleBarHeight(*this);
    trafficLightButtonsLeftMargin_ = measuredCloseButtonX(*this);

    // The qualified call matters: TKWindow::setDelegate would make the proxy its own secondary
    // delegate.
    Window::setDelegate(&delegateProxy_);

    auto& center = NotificationCenter::defaultCenter();
    const Value self = Value::fromQObject(this);
    // Passing self limits these three to notifications about this window; the registrations below
    // name no sender.
    for (std::string_view name : {WindowDidResizeNotification, WindowDidMoveNotification, WindowDidEndSheetNotification})
        center.addObserver(this, name, self, [this](const Notification&) { layoutTrafficLightsAndContent(); });
    // The application can become active or inactive without the main window changing, and the
    // bar's look depends on both.
    for (std::string_view name : {ApplicationDidBecomeActiveNotification, ApplicationDidResignActiveNotification})
        center.addObserver(this, name, [this](const Notification&) { updateTitlebarView(); });
    // Any window's full-screen change counts, not only this one's.
    center.addObserver(this, WindowDidExitFullScreenNotification,
                       [this](const Notification&) { setupTrafficLightsTrackingArea(); });
    center.addObserver(this, WindowWillEnterFullScreenNotification,
                       [this](const Notification&) { windowWillEnterFullScreen(); });
    center.addObserver(this, WindowWillExitFullScreenNotification,
                       [this](const Notification&) { windowWillExitFullScreen(); });

    View* frame = frameView();
    // The container must be in place before setTitleBarView, which takes its bounds and adds the
    // bar to it. Going below the first subview keeps the window buttons in front of the bar.
    titleBarContainer_ = new TKTitlebarContainer(Rect());
    View* first = frame->subviews().empty() ? nullptr : frame->subviews().front();
    frame->addSubviewPositioned(titleBarContainer_, WindowOrderingMode::Below, first);
    setTitleBarView(new TKTitlebarView(Rect()));

    layoutTrafficLightsAndContent();
    setupTrafficLightsTrackingArea();

    // From here on the setters are usable: container and bar exist, and each value that differs
    // from the current one triggers its own update.
    setTrafficLightButtonsLeftMargin(7);
    setFullScreenButtonRightMargin(7);
    setCenterFullScreenButton(false);
    setTitleBarHeight(kTitleBarHeight);
    setHideTitleBarInFullScreen(true);
    setShowsBaselineSeparator(false);

    if (View* content = contentView())
        content->setFrame(Rect(0, 0, 1, 1));
}

void TKWindow::setTitleBarView(View* view)
{
    if (!view || view == titleBarView_)
        return;
    // If the title label is destroyed with the old bar, its QPointer becomes null and the next
    // layout makes a new label in the new bar.
    if (titleBarView_)
        titleBarView_->removeFromSuperviewAndRelease();
    titleBarView_ = view;
    // The frame is set once by hand; after that the autoresizing mask makes the bar follow the
    // container.
    view->setFrame(titleBarContainer_->bounds());
    view->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    titleBarContainer_->addSubview(view);
}

void TKWindow::setTitleBarHeight(double height)
{
    if (titleBarHeight_ == height)
        return;
    titleBarHeight_ = height;
    // The second copy is what windowWillExitFullScreen restores, since entering full screen
    // overwrites only titleBarHeight_.
    cachedTitleBarHeight_ = height;
    layoutTrafficLightsAndContent();
    updateTitlebarView();
}

void TKWindow::setShowsBaselineSeparator(bool shows)
{
    if (showsBaselineSeparator_ == shows)
        return;
    showsBaselineSeparator_ = shows;
    updateTitlebarView();
}

void TKWindow::setTrafficLightButtonsLeftMargin(double margin)
{
    if (trafficLightButtonsLeftMargin_ == margin)
        return;
    trafficLightButtonsLeftMargin_ = margin;
    layoutTrafficLightsAndContent();
    updateTitlebarView();
    setupTrafficLightsTrackingArea();
}

void TKWindow::setFullScreenButtonRightMargin(double margin)
{
    if (fullScreenButtonRightMargin_ == margin)
        return;
    // From now on the layout uses the given margin instead of measuring one from the button's
    // position.
    setFullScreenButtonRightMargin_ = true;
    fullScreenButtonRightMargin_ = margin;
    layoutTrafficLightsAndContent();
    updateTitlebarView();
}

void TKWindow::setCenterFullScreenButton(bool center)
{
    if (centerFullScreenButton_ == center)
        return;
    centerFullScreenButton_ = center;
    layoutTrafficLightsAndContent();
}

void TKWindow::setCenterTrafficLightButtons(bool center)
{
    if (centerTrafficLightButtons_ == center)
        return;
    centerTrafficLightButtons_ = center;
    layoutTrafficLightsAndContent();
    setupTrafficLightsTrackingArea();
}

void TKWindow::setTitleBarDrawingBlock(TitleBarDrawingBlock block)
{
    titleBarDrawingBlock_ = std::move(block);
}

void TKWindow::setDelegate(WindowDelegate* delegate)
{
    delegateProxy_.setSecondaryDelegate(delegate);
    Window::setDelegate(&delegateProxy_);
}

void TKWindow::setContentView(View* view)
{
    Window::setContentView(view);
    // The new view has to give up the height of the bar at once, without waiting for the next
    // layout.
    repositionContentView();
}

void TKWindow::becomeKeyWindow()
{
    Window::becomeKeyWindow();
    updateTitlebarView();
    layoutTrafficLightsAndContent();
    setupTrafficLightsTrackingArea();
}

void TKWindow::resignKeyWindow()
{
    Window::resignKeyWindow();
    updateTitlebarView();
    layoutTrafficLightsAndContent();
}

void TKWindow::becomeMainWindow()
{
    Window::becomeMainWindow();
    updateTitlebarView();
}

void TKWindow::resignMainWindow()
{
    Window::resignMainWindow();
    updateTitlebarView();
}

void TKWindow::keyDown(const Event& event)
{
    Window::keyDown(event);
    if (EventKeyEquivalent::keyEquivalent(event) == QStringLiteral(" "))
        EditorServices::shared()->mainWindowControllerKeyDown(event);
}

void TKWindow::windowWillEnterFullScreen()
{
    if (!hideTitleBarInFullScreen_)
        return;
    // Written directly, not through setTitleBarHeight, which would also replace the cached height
    // needed on the way back: 69 becomes 50 here and 69 again on exit.
    titleBarHeight_ = kFullScreenTitleBarHeight;
    layoutTrafficLightsAndContent();
    updateTitlebarView();
}

void TKWindow::windowWillExitFullScreen()
{
    if (!hideTitleBarInFullScreen_)
        return;
    titleBarHeight_ = cachedTitleBarHeight_;
    layoutTrafficLightsAndContent();
    updateTitlebarView();
    if (titleBarView_)
        titleBarView_->setHidden(false);
}

void TKWindow::setNeedsLayout()
{
    // Requests made while one is waiting are dropped, so several drawings in one turn lead to a
    // single layout.
    if (layoutPending_)
        return;
    layoutPending_ = true;
    // Not from inside the drawing: moving views while painting would paint again.
    Dispatch::performAfterDelay(
        this, "layoutTrafficLightsAndContent",
        [this] {
            // Cleared before the layout runs, so that a request made during it schedules another
            // turn and is not lost.
            layoutPending_ = false;
            layoutTrafficLightsAndContent();
        },
        std::chrono::duration<double>(0));
}

// The y axis points up. For a container from 431 to 500 and a button 16 high, centring gives 431 +
// 34.5 - 8 = 457.5, rounded to 458; otherwise the button's top stays 3 below the container's, at y
// = 481.
double TKWindow::buttonY(const Rect& container, double buttonHeight, bool centred) const
{
    if (centred)
        return std::round(container.origin.y + container.size.height / 2 - buttonHeight / 2);
    return container.origin.y + container.size.height - buttonHeight - kButtonTopInset;
}

void TKWindow::recalculateFrameForTitleBarContainer()
{
    const Rect frame = frameView()->frame();
    // The bar hangs from the top edge: a frame view 500 high at origin 0 with a 69 high bar puts
    // the container at 431.
    setFrameIfChanged(titleBarContainer_,
                      Rect(0, frame.origin.y + frame.size.height - titleBarHeight_, frame.size.width, titleBarHeight_));
}

void TKWindow::layoutTrafficLightsAndContent()
{
    // This has to come first, since every button position below is computed from the container's
    // new frame.
    recalculateFrameForTitleBarContainer();
    const Rect container = titleBarContainer_->frame();

    Button* close = standardWindowButton(WindowButton::Close);
    // In full screen the three buttons stay where they are; the full-screen button, title and
    // content are still laid out.
    if (!isFullScreen() && close) {
        // Read before the loop, because the first measurement needs the buttons in their original
        // places. With a margin of 7 and a separation of 20 they go to 7, 27 and 47.
        const double separation = measuredButtonSeparation(*this);
        const double y = buttonY(container, close->frame().size.height, centerTrafficLightButtons_);
        const WindowButton kinds[] = {WindowButton::Close, WindowButton::Miniaturize, WindowButton::Zoom};
        for (int i = 0; i < 3; ++i)
            if (Button* button = standardWindowButton(kinds[i]))
                setFrameIfChanged(button, Rect({trafficLightButtonsLeftMargin_ + i * separation, y},
                                               button->frame().size));
    }
    layoutFullScreenButtonAndTitle(container);
    repositionContentView();
}

void TKWindow::layoutFullScreenButtonAndTitle(const Rect& container)
{
    if (Button* fullScreen = standardWindowButton(WindowButton::FullScreen)) {
        const Size size = fullScreen->frame().size;
        // Until a margin is set, it is taken from where the button stands: in a container 600
        // wide, a button 16 wide at 577 leaves 7.
        if (!setFullScreenButtonRightMargin_)
            fullScreenButtonRightMargin_ = container.size.width - (fullScreen->frame().origin.x + size.width);
        setFrameIfChanged(fullScreen, Rect(container.size.width - size.width - fullScreenButtonRightMargin_,
                                           buttonY(container, size.height, centerFullScreenButton_), size.width,
                                           size.height));
        // The picture is kept in a member, so that later layouts can compare it with the button's
        // and set it only when it differs.
        if (!fullScreenImage_)
            fullScreenImage_ = Picture::imageNamed("fullscreen");
        if (fullScreen->image() != fullScreenImage_)
            fullScreen->setImage(fullScreenImage_);
    }

    // Created on the first layout that has a bar, and again whenever the QPointer has become null.
    if (!duplicateTitleName_ && titleBarView_) {
        auto* label = new TextField(Rect(0, 0, 20, 20));
        label->setAlignment(TextAlignment::Left);
        label->setEditable(false);
        label->setBezeled(false);
        label->setSelectable(false);
        label->setDrawsBackground(false);
        label->setFont(Font::systemFontOfSize(13));
        titleBarView_->addSubview(label);
        duplicateTitleName_ = label;
    }

    Button* icon = standardWindowButton(WindowButton::DocumentIcon);
    // Only the picture is removed; the icon button's frame still decides where the title starts.
    if (icon)
        icon->setImage(nullptr);
    // Without a versions button the label is neither given the current title nor moved.
    if (Button* versions = standardWindowButton(WindowButton::DocumentVersions); versions && duplicateTitleName_) {
        duplicateTitleName_->setStringValue(title());
        const Rect v = versions->frame();
        // The distance d runs from the bar's centre to the left edge of the versions button. With
        // the centre at 300 and that edge at 340, d is 40: without an icon the label starts at 260
        // and is 120 wide, ending at 380.
        const double d = v.origin.x - (container.origin.x + container.size.width / 2);
        const double x = icon ? std::roundf(float(icon->frame().maxX()))
                              : std::roundf(float(container.origin.x + container.size.width / 2 - d));
        duplicateTitleName_->setFrame(Rect(x, 31, std::roundf(float(3 * d)), v.size.height));
    }
}

void TKWindow::repositionContentView()
{
    View* content = contentView();
    if (!content || !titleBarContainer_)
        return;
    const Rect f = content->frame();
    // Only the height is computed, 500 - 69 = 431 for a window 500 high; origin and width stay as
    // the view has them.
    const Rect placed(f.origin, Size{f.size.width, frame().size.height - titleBarHeight_});
    // Only a content view that moved or changed size is drawn again: a window becoming or
    // ceasing to be key (a sheet coming and going) changes nothing in it, and drawing the whole
    // window for it held the main thread 5 ms and more.
    if (!(f == placed)) {
        setFrameIfChanged(content, placed);
        content->setNeedsDisplay(true);
    }
}

void TKWindow::updateTitlebarView()
{
    if (!titleBarView_)
        return;
    titleBarView_->setNeedsDisplay(true);
    // The same test as in TKTitlebarView::drawRect, so the controls are enabled just when the
    // default bar is drawn active.
    const bool active = isMainWindow() && Application::shared().isActive();
    // Only direct subviews of the bar are reached. Their enabled state is overwritten on every
    // update, so a control disabled for another reason is enabled again when the window is active.
    for (View* subview : titleBarView_->subviews())
        if (auto* control = dynamic_cast<Control*>(subview))
            control->setEnabled(active);
}

void TKWindow::setupTrafficLightsTrackingArea()
{
    // Nothing is resized: the two calls take the frame view through the start and end of a live
    // resize and must stay paired. The setters and becomeKeyWindow make them after the layout,
    // when the buttons have their new places.
    frameView()->viewWillStartLiveResize();
    frameView()->viewDidEndLiveResize();
}
