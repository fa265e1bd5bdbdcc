#pragma once

#include "editor/TKTip.h"
#include "kit/Preferences.h"
#include "platform/appkit/WindowDelegate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Control;
class ImageView;
class TKAbstractButton;
class TKPageControl;
class TKSpinner;
class TextField;
class View;
class Window;

// The welcome and tips window: a welcome view or one of five tips with page dots, the
// start-up choice and the mailing-list sign-up. The caller sets showWelcomeScreen, then
// runModal(); Close, Launch and the title bar's close end the run. Main thread only.
class TKTipsWindowController : public WindowDelegate
{
public:
    // How the window is run modally and how that run is stopped; the application's by default.
    struct ModalRun
    {
        std::function<int(Window*)> run;
        std::function<void()> stop;
    };

    TKTipsWindowController();
    ~TKTipsWindowController() override;

    // Whether start-up shows this window with the welcome view.
    static bool showsAtStartup();

    bool showWelcomeScreen() const { return showWelcomeScreen_; }
    // Before the window is loaded.
    void setShowWelcomeScreen(bool show) { showWelcomeScreen_ = show; }

    void setModalRun(ModalRun modalRun) { modalRun_ = std::move(modalRun); }
    int runModal();

    // Loads the window on first use.
    Window* window();

    // Actions.
    void closeTips(Control* sender);
    void launchApp(Control* sender);
    void showTips(Control* sender);
    void showTipsAtStart(Control* sender);
    void previousTip(Control* sender);
    void nextTip(Control* sender);
    void subscribe(Control* sender);

    long currentIndex() const { return currentIndex_; }
    void setCurrentIndex(long index);
    bool showTipsAtStartup() const { return showTipsAtStartup_; }
    void setShowTipsAtStartup(bool show);
    bool subscribeBoxHidden() const { return subscribeBoxHidden_; }
    void setSubscribeBoxHidden(bool hidden);
    void refreshTipsView();
    void showProgress();
    void hideProgress();

    const std::vector<TKTip>& tips();
    const TKTip* currentTip();
    bool isWelcomeScreen() const;
    // The visible view's sign-up controls.
    TextField* emailTextField() const;
    View* subscribeBox() const;
    TKAbstractButton* subscribeButton() const;

    // Outlets, for the owner's tests and layout.
    View* containerView() const { return containerView_; }
    View* welcomeView() const { return welcomeView_; }
    View* tipView() const { return tipView_; }
    TextField* welcomeViewEmailTextField() const { return welcomeViewEmailTextField_; }
    View* welcomeViewSubscribeBox() const { return welcomeViewSubscribeBox_; }
    TKAbstractButton* welcomeViewSubscribeButton() const { return welcomeViewSubscribeButton_; }
    TKAbstractButton* showTipsAtStartButton1() const { return showTipsAtStartButton1_; }
    TKAbstractButton* launchAppButton() const { return launchAppButton_; }
    TextField* tipEmailTextField() const { return tipEmailTextField_; }
    View* tipSubscribeBox() const { return tipSubscribeBox_; }
    TKAbstractButton* tipSubscribeButton() const { return tipSubscribeButton_; }
    TKAbstractButton* showTipsAtStartButton2() const { return showTipsAtStartButton2_; }
    TKPageControl* pageControlView() const { return pageControlView_; }
    TextField* tipTitleLabel() const { return tipTitleLabel_; }
    TextField* tipDescriptionLabel() const { return tipDescriptionLabel_; }
    ImageView* tipImageView() const { return tipImageView_; }
    View* progressView() const { return progressView_.get(); }

    void windowWillClose(Window* window) override;

private:
    void loadWindow();
    void windowDidLoad();
    void buildWelcomeView();
    void buildTipView();
    void buildSubscribeBox(View* parent, View*& box, TextField*& field, TKAbstractButton*& button);
    void endModal();
    void finishSubscription();
    void showAlert(const std::string& message, const std::string& informative);

    std::unique_ptr<Window> window_;
    ModalRun modalRun_;
    bool showWelcomeScreen_ = true;
    bool showTipsAtStartup_ = false;
    bool subscribeBoxHidden_ = false;
    long currentIndex_ = 0;
    std::vector<TKTip> tips_;
    bool ending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    View* containerView_ = nullptr;
    View* welcomeView_ = nullptr;
    View* tipView_ = nullptr;
    TextField* welcomeViewEmailTextField_ = nullptr;
    View* welcomeViewSubscribeBox_ = nullptr;
    TKAbstractButton* welcomeViewSubscribeButton_ = nullptr;
    TKAbstractButton* showTipsAtStartButton1_ = nullptr;
    ImageView* welcomeIconImageView_ = nullptr;
    TKAbstractButton* launchAppButton_ = nullptr;
    TextField* tipEmailTextField_ = nullptr;
    View* tipSubscribeBox_ = nullptr;
    TKAbstractButton* tipSubscribeButton_ = nullptr;
    TKAbstractButton* showTipsAtStartButton2_ = nullptr;
    TKPageControl* pageControlView_ = nullptr;
    TextField* tipTitleLabel_ = nullptr;
    TextField* tipDescriptionLabel_ = nullptr;
    ImageView* tipImageView_ = nullptr;
    std::unique_ptr<View> progressView_;
    TKSpinner* progressIndicator_ = nullptr;
};
