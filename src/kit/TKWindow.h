#pragma once

#include "kit/TKWindowDelegateProxy.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/Window.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <memory>

class BezierPath;
class ResignFirstResponderMonitor;
class TKTitlebarContainer;

// The editor's main window: a tall custom-drawn title bar (69 pt, 50 pt in full screen) holding
// the window buttons and a title-bar view the editor fills, the content view below it, sheets
// coming out of the bar's bottom, and space-bar presses handed on to the editor.
class TKWindow : public Window
{
public:
    // Draws the whole bar: whether it is drawn as the active main window, the title-bar view's
    // bounds, and the outline of the bar (rounded top corners) to clip to.
    using TitleBarDrawingBlock = std::function<void(bool active, const Rect& bounds, const BezierPath& clipPath)>;
    // Picks the constructor without the text-editing monitor and the content border.
    struct Plain
    {
    };

    // With a monitor that ends text editing on clicks elsewhere and a 20-pt bottom content border.
    explicit TKWindow(const Rect& contentRect, unsigned styleMask = WindowStyleTitled | WindowStyleClosable
                                                   | WindowStyleMiniaturizable | WindowStyleResizable);
    TKWindow(const Rect& contentRect, unsigned styleMask, Plain);
    ~TKWindow() override;

    View* titleBarView() const { return titleBarView_; }
    // A new, non-null, different view replaces the old one (which is released) and fills the bar.
    void setTitleBarView(View* view);
    TKTitlebarContainer* titleBarContainer() const { return titleBarContainer_; }

    double titleBarHeight() const { return titleBarHeight_; }
    void setTitleBarHeight(double height);
    bool showsBaselineSeparator() const { return showsBaselineSeparator_; }
    void setShowsBaselineSeparator(bool shows);
    double trafficLightButtonsLeftMargin() const { return trafficLightButtonsLeftMargin_; }
    void setTrafficLightButtonsLeftMargin(double margin);
    double fullScreenButtonRightMargin() const { return fullScreenButtonRightMargin_; }
    void setFullScreenButtonRightMargin(double margin);
    bool centerFullScreenButton() const { return centerFullScreenButton_; }
    void setCenterFullScreenButton(bool center);
    bool centerTrafficLightButtons() const { return centerTrafficLightButtons_; }
    void setCenterTrafficLightButtons(bool center);
    bool hideTitleBarInFullScreen() const { return hideTitleBarInFullScreen_; }
    void setHideTitleBarInFullScreen(bool hide) { hideTitleBarInFullScreen_ = hide; }
    const TitleBarDrawingBlock& titleBarDrawingBlock() const { return titleBarDrawingBlock_; }
    void setTitleBarDrawingBlock(TitleBarDrawingBlock block);
    TextField* duplicateTitleName() const { return duplicateTitleName_; }
    void setDuplicateTitleName(TextField* field) { duplicateTitleName_ = field; }
    // The thickness of the content border along the bottom edge (0 without one).
    double contentBorderThickness() const { return contentBorderThickness_; }

    // The real delegate; the window system itself talks to the proxy in front of it.
    WindowDelegate* delegate() const { return delegateProxy_.secondaryDelegate(); }
    void setDelegate(WindowDelegate* delegate) override;
    void setContentView(View* view) override;

    void becomeKeyWindow() override;
    void resignKeyWindow() override;
    void becomeMainWindow() override;
    void resignMainWindow() override;
    // The normal handling, then space-bar presses also go to the editor's window controller.
    void keyDown(const Event& event) override;

    void windowWillEnterFullScreen();
    void windowWillExitFullScreen();

    // Lays the bar, its buttons and the content view out on a later turn (once however often
    // asked); the title-bar view asks after each drawing.
    void setNeedsLayout();
    // Lays the bar, its buttons and the content view out now.
    void layoutTrafficLightsAndContent();

private:
    void setUp();
    void recalculateFrameForTitleBarContainer();
    void layoutFullScreenButtonAndTitle(const Rect& container);
    void repositionContentView();
    void updateTitlebarView();
    void setupTrafficLightsTrackingArea();
    double buttonY(const Rect& container, double buttonHeight, bool centred) const;

    double titleBarHeight_ = 0.0;
    double cachedTitleBarHeight_ = 0.0;
    TKTitlebarContainer* titleBarContainer_ = nullptr; // owned by the frame view
    QPointer<View> titleBarView_;                       // owned by the container
    TKWindowDelegateProxy delegateProxy_;
    TitleBarDrawingBlock titleBarDrawingBlock_;
    bool showsBaselineSeparator_ = true;
    double trafficLightButtonsLeftMargin_ = 0.0;
    double fullScreenButtonRightMargin_ = 0.0;
    bool setFullScreenButtonRightMargin_ = false;
    bool centerTrafficLightButtons_ = false;
    bool centerFullScreenButton_ = false;
    bool hideTitleBarInFullScreen_ = false;
    QPointer<TextField> duplicateTitleName_; // lives in the title-bar view
    double contentBorderThickness_ = 0.0;
    PicturePtr fullScreenImage_;
    bool layoutPending_ = false;
    std::unique_ptr<ResignFirstResponderMonitor> monitor_;
};
