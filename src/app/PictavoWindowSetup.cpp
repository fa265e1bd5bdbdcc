#include "app/PictavoWindowSetup.h"

#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "kit/NGButton.h"
#include "kit/NGButtonController.h"
#include "kit/NGDialog.h"
#include "kit/NGView.h"
#include "kit/Preferences.h"
#include "kit/TKDisablingView.h"
#include "kit/TKSpinner.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/Screen.h"
#include "platform/appkit/Scroller.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr double kTopBarRowY = 6.0;
constexpr double kTopBarButtonHeight = 26.0;
constexpr double kMenuBarHeight = 24.0;
constexpr double kMenuBarLeft = 8.0;
constexpr double kMinimumWindowHeight = 700.0;
constexpr double kModeButtonWidth = 92.0;
constexpr double kModeButtonIconRoom = 40.0; // the icon, its gap and the button's ends
constexpr QSize kFirstWindowSize(1280, 820);
constexpr int kMinimumWindowWidth = 400;
// The window manager's frame before the window is on screen and its own frame is known: a title
// bar and thin borders as the common desktops draw them.
constexpr QMargins kAssumedFrame(4, 32, 4, 4);

// Once the window manager has framed the window, its real frame is fitted to the screen again:
// a title bar taller than assumed must not push the window's bottom off the screen.
class FitWhenFramed : public QObject
{
public:
    FitWhenFramed(QWidget* window, std::function<void()> fit) : QObject(window), fit_(std::move(fit))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        // The frame is known from the first event after the window manager has framed it
        // (often a paint or an activation: a frame that leaves the window in place moves nothing).
        if (event->type() != QEvent::Destroy && window->isVisible() && window->frameGeometry() != window->geometry()) {
            window->removeEventFilter(this);
            // After the window system's own handling of this move.
            QTimer::singleShot(0, this, [this] {
                fit_();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> fit_;
};

} // namespace

PictavoWindow::PictavoWindow(const Rect& contentRect, PictavoViewController& controller)
    : TKWindow(contentRect), controller_(controller)
{
}

void PictavoWindow::sendEvent(const Event& event)
{
    if (event.type() == EventType::KeyDown && controller_.keyDown(event))
        return;
    if (event.type() == EventType::KeyUp)
        controller_.keyUp(event);
    TKWindow::sendEvent(event);
}

PictavoWindowSetup::PictavoWindowSetup(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

PictavoWindowSetup::~PictavoWindowSetup() = default;

std::unique_ptr<TKWindow> PictavoWindowSetup::makeWindow()
{
    auto window = std::make_unique<PictavoWindow>(Rect(80, 80, 1280, 820), controller_);
    window->setTitle("Kelvane");
    window->setDelegate(&controller_);
    // The bar holds the menus and the tool buttons: it keeps its height in full screen.
    window->setHideTitleBarInFullScreen(false);
    window->setAcceptsMouseMovedEvents(true);

    View* content = window->contentView();
    own_.contentView = content;
    content->setAutoresizesSubviews(true);
    const Rect bounds = content->bounds();

    auto* background = new NGView(bounds);
    background->setPatternImageName("back_dark_grey");
    background->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    content->addSubview(background);
    own_.backgroundView = background;

    // Laid out below the information bar with the content (PictavoCrop::layoutCropCanvas).
    auto* responder = new TKImageView(bounds);
    responder->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    responder->setDelegate(&controller_);
    content->addSubview(responder);
    own_.responderView = responder;

    buildTopBar(*window);
    buildSmallProgressView();
    // The window may grow and shrink, but never below this height (less on a smaller screen).
    window->widget()->setMinimumHeight(int(kMinimumWindowHeight));
    return window;
}

Button* PictavoWindowSetup::makeToolButton(View* parent, double& x, const char* icon, const char* titleKey,
                                          double width, void (PictavoViewController::*action)(Control*))
{
    auto* button = new NGButton(Rect(x, kTopBarRowY, width, kTopBarButtonHeight));
    button->setThreePartImageName("toolbar_btn");
    if (icon)
        button->setIconImageName(icon);
    // Buttons with an icon narrower than a title show the icon alone; the title is the tip.
    if (!icon || width > 40)
        button->setTitle(titleKey);
    button->setToolTip(Bundle::mainBundle().localizedString(QString::fromUtf8(titleKey)));
    button->initialize();
    button->setEnabled(true);
    button->setTargetAction(&controller_, action);
    parent->addSubview(button);
    x += width + 4;
    return button;
}

Button* PictavoWindowSetup::makeModeButton(View* parent, double& x, const char* icon, const char* titleKey,
                                          void (PictavoViewController::*action)(Control*))
{
    // A translated title wider than the usual button widens it, so that it never wraps.
    double width = kModeButtonWidth;
    {
        NGButton probe(Rect(0, 0, kModeButtonWidth, kTopBarButtonHeight));
        probe.setTitle(titleKey);
        width = std::max(width, std::ceil(probe.attributedTitle().size().width) + kModeButtonIconRoom);
    }
    auto* button = static_cast<NGButton*>(makeToolButton(parent, x, icon, titleKey, width, action));
    // The chosen mode shows the pressed face with its title in the accent colour.
    button->setButtonType(ButtonType::Toggle);
    button->setSelectedButtonFontColor(Color::calibratedRGB(0.94, 0.54, 0.14));
    button->setAlternateTitle(titleKey);
    return button;
}

void PictavoWindowSetup::buildTopBar(TKWindow& window)
{
    View* titleBar = window.titleBarView();
    const Rect barBounds = titleBar->bounds();
    auto* topBar = new TKDisablingView(barBounds);
    // Covered, it shows that its buttons wait.
    topBar->setDisablingAlpha(0.45);
    topBar->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    titleBar->addSubview(topBar);
    own_.topBarView = topBar;

    double x = 12;
    using C = PictavoViewController;
    if (state_.pluginMode) {
        // The host's photo: Apply writes it back, Cancel leaves it; nothing else is opened or sent.
        own_.applyButton = makeToolButton(topBar, x, nullptr, "Apply", 64, &C::onOk);
        own_.cancelButton = makeToolButton(topBar, x, nullptr, "Cancel", 64, &C::onCancel);
    } else {
        own_.openButton = makeToolButton(topBar, x, nullptr, "Open", 64, &C::openImageClick);
        own_.saveButton = makeToolButton(topBar, x, nullptr, "Save", 64, &C::saveImageClick);
        own_.shareButton = makeToolButton(topBar, x, nullptr, "Share", 64, &C::buttonShareClick);
    }
    x += 12;
    own_.undoButton = makeToolButton(topBar, x, "tool_undo", "Undo", 34, &C::buttonUndoClick);
    own_.redoButton = makeToolButton(topBar, x, "tool_redo", "Redo", 34, &C::buttonRedoClick);
    x += 12;
    own_.eraseButton = makeModeButton(topBar, x, "tool_erase", "Erase", &C::eraseButtonClick);
    own_.retouchButton = makeModeButton(topBar, x, "tool_retouch", "Retouch", &C::retouchButtonClick);
    own_.adjustButton = makeModeButton(topBar, x, "tool_adjust", "Adjust", &C::adjustButtonClick);
    state_.eraseButton->setTag(0);
    state_.retouchButton->setTag(1);
    state_.adjustButton->setTag(2);
    own_.buttonController = std::make_unique<NGButtonController>();
    state_.buttonController->addButtons({state_.eraseButton, state_.retouchButton, state_.adjustButton});
    // The chosen mode shows pressed.
    for (Button* mode : {state_.eraseButton.data(), state_.retouchButton.data(), state_.adjustButton.data()})
        mode->setButtonType(ButtonType::Toggle);
    x += 12;
    own_.cropModeButton = makeToolButton(topBar, x, "tool_crop", "Crop", 34, &C::cropButtonClick);
    // The filter plug-in's host crops its own document: the crop tool is not offered there.
    state_.cropModeButton->setHidden(state_.isPhotoshopPlugin);
    x += 12;
    own_.moveImageButton = makeToolButton(topBar, x, "tool_move_image", "Move", 34, &C::moveImageButtonClick);
    own_.actualSizeButton = makeToolButton(topBar, x, "tool_actual_size", "Actual Size", 34, &C::zoomToActualSizeClick);
    own_.fitToScreenButton = makeToolButton(topBar, x, "tool_fit_to_screen", "Fit to Screen", 34, &C::zoomToFitClick);
    own_.zoomInButton = makeToolButton(topBar, x, "tool_zoom_in", "Zoom In", 34, &C::zoomInClick);
    own_.zoomOutButton = makeToolButton(topBar, x, "tool_zoom_out", "Zoom Out", 34, &C::zoomOutClick);
    own_.compareButton = makeToolButton(topBar, x, nullptr, "Compare", 80, &C::buttonCompareClick);
    own_.fullScreenButton = makeToolButton(topBar, x, nullptr, "Full Screen", 90, &C::toggleFullScreen);

    // The menu bar lies above the top bar, so a disabled top bar never covers it.
    menuBar_ = new QMenuBar(titleBar);
    menuBar_->setNativeMenuBar(false);
    menuBar_->setStyleSheet(QStringLiteral("QMenuBar { background: transparent; color: #202020; }"
                                           "QMenuBar::item:selected { background: rgba(0, 0, 0, 40); }"));
    if (Menu* main = Menu::mainMenu())
        for (int i = 0; i < main->numberOfItems(); ++i)
            if (MenuItem* item = main->itemAtIndex(i); item && item->submenu() && !item->isHidden())
                menuBar_->addMenu(item->submenu()->qMenu());
    menuBar_->raise();
    layoutTopBar();
}

void PictavoWindowSetup::layoutTopBar()
{
    // The content view fills the window below the title bar, whatever its first size was.
    if (auto* window = controller_.window(); window && state_.contentView) {
        const Size size = window->frameView()->frame().size;
        const Rect wanted(0, 0, size.width, std::max(0.0, size.height - window->titleBarHeight()));
        if (!(state_.contentView->frame() == wanted))
            state_.contentView->setFrame(wanted);
    }
    if (!menuBar_ || !menuBar_->parentWidget())
        return;
    const int width = menuBar_->parentWidget()->width() - int(kMenuBarLeft) - 8;
    menuBar_->setGeometry(int(kMenuBarLeft), 4, std::max(100, width), int(kMenuBarHeight));
    menuBar_->raise();
}

void PictavoWindowSetup::buildSmallProgressView()
{
    View* content = state_.contentView;
    auto* backdrop = new NGView(content->bounds());
    backdrop->setBackgroundColor(Color::deviceWhite(0, 0.35));
    backdrop->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    const Rect b = content->bounds();
    auto* spinner = new TKSpinner(Rect(b.size.width / 2 - 16, b.size.height / 2 - 16, 32, 32));
    spinner->setAutoresizingMask(ViewMinXMargin | ViewMaxXMargin | ViewMinYMargin | ViewMaxYMargin);
    backdrop->addSubview(spinner);
    own_.smallProgressView = backdrop;
    own_.effectCenterProgress = spinner;
    // Kept out of the window until the small busy indicator is started; owned by the content
    // view so that it goes with the window.
    backdrop->setParent(content);
    backdrop->hide();
}

void PictavoWindowSetup::validateUndoRedoButtonsState()
{
    UndoManager* undo = controller_.undoManager();
    if (undo && (undo->isUndoing() || undo->isRedoing())) {
        Dispatch::performAfterDelay(&controller_, "validateUndoRedoButtonsState",
                                    [this] { validateUndoRedoButtonsState(); }, std::chrono::seconds(0));
        return;
    }
    const bool disabled = state_.isUndoDisabled || !undo;
    if (state_.undoButton)
        state_.undoButton->setEnabled(!disabled && undo->canUndo());
    if (state_.redoButton)
        state_.redoButton->setEnabled(!disabled && undo->canRedo());
}

bool PictavoWindowSetup::validateMoveButton()
{
    Button* move = state_.moveImageButton;
    if (!move)
        return false;
    const bool hidden = (!state_.hScroller || state_.hScroller->isHidden()) &&
                        (!state_.vScroller || state_.vScroller->isHidden());
    if (hidden) {
        if (move->state() == OnState) {
            move->setState(OffState);
            controller_.moveImageButtonClick(move);
        }
        move->setEnabled(false);
        return false;
    }
    move->setEnabled(true);
    return true;
}

void PictavoWindowSetup::validateTopBarButtons()
{
    const bool photo = state_.image != nullptr;
    for (Button* button : {state_.saveButton.data(), state_.shareButton.data(), state_.cropModeButton.data()})
        if (button)
            button->setEnabled(photo);
    // The mode buttons are also off while the crop tool holds the photo.
    if (state_.buttonController)
        state_.buttonController->setEnabled(photo && state_.tool != PictavoTool::Crop);
}

void PictavoWindowSetup::validateResizebleButtons()
{
    Button* buttons[] = {state_.actualSizeButton, state_.fitToScreenButton, state_.zoomInButton,
                         state_.zoomOutButton};
    bool enabled[4] = {false, false, false, false};
    if (state_.tool == PictavoTool::Paint) {
        for (bool& e : enabled)
            e = true;
    } else if (isCropCanvasTool(state_.tool) && state_.responderView) {
        TKImageView* view = state_.responderView;
        enabled[0] = view->canZoomToActualSize();
        enabled[1] = view->canZoomToFit();
        enabled[2] = view->canZoomIn();
        enabled[3] = view->canZoomOut();
    }
    for (int i = 0; i < 4; ++i)
        if (buttons[i])
            buttons[i]->setEnabled(enabled[i]);
}

void PictavoWindowSetup::setDisabledInteractions(bool disabled)
{
    own_.isDisabledInteraction = disabled;
    // Without a photo (the start screen) the bar stays usable: Open and Full Screen act, the
    // buttons that need a photo are off. A dialog or a running erase covers the whole bar.
    const bool cover = disabled && (state_.image || NGDialog::countOfDialogs() > 0);
    if (state_.topBarView)
        state_.topBarView->setEnableInteractions(!cover);
    validateTopBarButtons();
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setEnabled(!disabled);
    if (state_.responderView)
        state_.responderView->setDisabled(disabled);
    layoutTopBar();
}

void PictavoWindowSetup::saveFrame()
{
    Window* window = controller_.window();
    if (!window || !window->isVisible() || window->isFullScreen() || window->isMiniaturized() || window->isZoomed())
        return;
    const QRect frame = window->widget()->geometry();
    const QString value =
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    Preferences::setWindowFrame(value);
}

void PictavoWindowSetup::restoreFrame()
{
    Window* window = controller_.window();
    if (!window)
        return;
    const auto stored = Preferences::windowFrame();
    const QStringList parts = stored ? stored->split(QLatin1Char(' '), Qt::SkipEmptyParts) : QStringList();
    int numbers[4] = {0, 0, 0, 0};
    bool valid = parts.size() == 4;
    for (int i = 0; valid && i < 4; ++i)
        numbers[i] = parts[i].toInt(&valid);
    QRect wanted;
    if (valid && numbers[2] > 0 && numbers[3] > 0) {
        // A stored frame is only a wish: one on no screen any more is not kept.
        wanted = QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
        if (!QGuiApplication::screenAt(wanted.center()))
            wanted = QRect();
    }
    if (wanted.isEmpty()) {
        // The first start: the window's first size, centred on the free area of the main screen.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        wanted = QRect(QPoint(0, 0), kFirstWindowSize);
        wanted.moveCenter(available.center());
    }
    fitToScreen(wanted);
    // With the real frame, the same wish again: no room is lost to the assumed one.
    new FitWhenFramed(window->widget(), [this, wanted] { fitToScreen(wanted); });
}

void PictavoWindowSetup::fitToScreen(QRect wanted)
{
    Window* window = controller_.window();
    if (!window || window->isFullScreen() || window->isZoomed())
        return;
    QWidget* widget = window->widget();
    const QScreen* screen = QGuiApplication::screenAt(wanted.center());
    if (!screen)
        screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = widget->frameGeometry();
    const QRect client = widget->geometry();
    const QMargins margins = widget->isVisible() && frame != client
                                 ? QMargins(client.left() - frame.left(), client.top() - frame.top(),
                                            frame.right() - client.right(), frame.bottom() - client.bottom())
                                 : kAssumedFrame;
    const QRect available = screen->availableGeometry();
    // The window may grow and shrink, but never below this height where the screen has room.
    const int roomHeight = available.height() - margins.top() - margins.bottom();
    widget->setMinimumHeight(std::max(1, std::min(int(kMinimumWindowHeight), roomHeight)));
    const QRect fitted =
        fittedClientRect(wanted, available, margins, QSize(kMinimumWindowWidth, widget->minimumHeight()));
    if (fitted != client) {
        // Through the window, so that its views take the new size before it is shown.
        const double screenHeight = Screen::mainScreenFrame().size.height;
        window->setFrame(Rect(fitted.x(), screenHeight - fitted.y() - fitted.height(), fitted.width(), fitted.height()));
    }
}

QRect PictavoWindowSetup::fittedClientRect(const QRect& wanted, const QRect& available, const QMargins& frame,
                                           const QSize& minimum)
{
    const QRect room = available.marginsRemoved(frame);
    if (room.width() <= 0 || room.height() <= 0)
        return wanted;
    const int width = std::clamp(wanted.width(), std::min(minimum.width(), room.width()), room.width());
    const int height = std::clamp(wanted.height(), std::min(minimum.height(), room.height()), room.height());
    const int x = std::clamp(wanted.x(), room.left(), room.left() + room.width() - width);
    const int y = std::clamp(wanted.y(), room.top(), room.top() + room.height() - height);
    return QRect(x, y, width, height);
}
