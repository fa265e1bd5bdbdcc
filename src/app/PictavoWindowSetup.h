#pragma once

#include "kit/TKWindow.h"

#include <QMargins>
#include <QRect>

#include <memory>

class Button;
class Control;
class PictavoViewController;
class QMenuBar;
class View;
struct PictavoState;
struct PictavoWindowState;

// The main window: the title bar with the top bar (menu bar, file, undo, mode and zoom buttons),
// the editing area with its background and the crop and rotate canvas, the small busy
// indicator and the start screen; and the small validations that keep the buttons in step.
class PictavoWindowSetup
{
public:
    PictavoWindowSetup(PictavoViewController& controller, PictavoState& state);
    ~PictavoWindowSetup();

    std::unique_ptr<TKWindow> makeWindow();

    // The window's frame, kept between runs. Restoring places the window where it was, or
    // centred at its first size, always fitted to its screen.
    void saveFrame();
    void restoreFrame();
    // The client rectangle `wanted` becomes on a screen whose free area (without the desktop's
    // panels) is `available`, inside a window-manager frame of `frame`: the whole frame lies in
    // the free area, shrunk where it must be, never below `minimum` while the area allows it.
    static QRect fittedClientRect(const QRect& wanted, const QRect& available, const QMargins& frame,
                                  const QSize& minimum);

    void validateUndoRedoButtonsState();
    bool validateMoveButton();
    void validateResizebleButtons();
    // The buttons that need a photo are on only with one.
    void validateTopBarButtons();
    void setDisabledInteractions(bool disabled);
    void layoutTopBar();
    QMenuBar* menuBar() const { return menuBar_; }

private:
    Button* makeToolButton(View* parent, double& x, const char* icon, const char* titleKey, double width,
                           void (PictavoViewController::*action)(Control*));
    Button* makeModeButton(View* parent, double& x, const char* icon, const char* titleKey,
                           void (PictavoViewController::*action)(Control*));
    void buildTopBar(TKWindow& window);
    void buildSmallProgressView();
    void fitToScreen(QRect wanted);

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoWindowState& own_;
    QMenuBar* menuBar_ = nullptr; // a child of the top bar
};

// The main window's class: every key the window's views leave goes to the controller first, so
// the tool panel's shortcuts work wherever the pointer is.
class PictavoWindow : public TKWindow
{
public:
    PictavoWindow(const Rect& contentRect, PictavoViewController& controller);
    void sendEvent(const Event& event) override;

private:
    PictavoViewController& controller_;
};
