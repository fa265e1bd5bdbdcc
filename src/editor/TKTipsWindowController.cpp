#include "editor/TKTipsWindowController.h"

#include "editor/TKPageControl.h"
#include "kit/ServiceUtils.h"
#include "kit/TKSpinner.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/TKAbstractButton.h"

#include <QLineEdit>
#include <QString>

#include <chrono>

namespace {

constexpr double kWidth = 720;
constexpr double kHeight = 440;
const Rect kSubscribeBoxFrame(20, 20, 420, 40);

std::string localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key)).toStdString();
}

View* makeFilledView(View* container)
{
    auto* view = new View(container->bounds());
    view->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    container->addSubview(view);
    return view;
}

TKAbstractButton* makeButton(View* parent, const Rect& frame, const std::string& title, int behavior)
{
    auto* button = new TKAbstractButton(frame);
    button->setTitle(title);
    button->setBehavior(behavior);
    parent->addSubview(button);
    return button;
}

} // namespace

TKTipsWindowController::TKTipsWindowController() = default;

TKTipsWindowController::~TKTipsWindowController()
{
    *alive_ = false;
    if (pageControlView_)
        pageControlView_->setChangeObserver({});
    if (window_)
        window_->setDelegate(nullptr);
}

bool TKTipsWindowController::showsAtStartup()
{
    return UserDefaults::standardUserDefaults().boolForKey(kShowWelcomeScreenOnStartupKey);
}

Window* TKTipsWindowController::window()
{
    if (!window_) {
        loadWindow();
        windowDidLoad();
    }
    return window_.get();
}

int TKTipsWindowController::runModal()
{
    Window* shown = window();
    ending_ = false;
    if (modalRun_.run)
        return modalRun_.run(shown);
    return Application::shared().runModalForWindow(shown);
}

void TKTipsWindowController::loadWindow()
{
    window_ = std::make_unique<Window>(Rect(0, 0, kWidth, kHeight), WindowStyleTitled | WindowStyleClosable);
    window_->setDelegate(this);
    containerView_ = window_->contentView();
    containerView_->setAutoresizesSubviews(true);
    buildTipView();
    buildWelcomeView();

    progressView_ = std::make_unique<View>(kSubscribeBoxFrame);
    progressIndicator_ = new TKSpinner(Rect(0, 0, 32, 32));
    progressView_->addSubview(progressIndicator_);
}

void TKTipsWindowController::buildWelcomeView()
{
    welcomeView_ = makeFilledView(containerView_);

    welcomeIconImageView_ = new ImageView(Rect(kWidth / 2 - 64, kHeight - 180, 128, 128));
    welcomeIconImageView_->setImage(Picture::imageNamed("app_icon"));
    welcomeView_->addSubview(welcomeIconImageView_);

    showTipsAtStartButton1_ = makeButton(welcomeView_, Rect(kWidth - 240, 80, 220, 24),
                                         localized("Show this window at startup"),
                                         TKAbstractButton::TKButtonBehaviorToggle);
    showTipsAtStartButton1_->setTargetAction(this, &TKTipsWindowController::showTipsAtStart);

    auto* tipsButton = makeButton(welcomeView_, Rect(kWidth / 2 - 170, 140, 160, 32), localized("Show Tips"),
                                  TKAbstractButton::TKButtonBehaviorPush);
    tipsButton->setTargetAction(this, &TKTipsWindowController::showTips);

    launchAppButton_ = makeButton(welcomeView_, Rect(kWidth / 2 + 10, 140, 160, 32), localized("Launch Kelvane"),
                                  TKAbstractButton::TKButtonBehaviorPush);
    launchAppButton_->setTargetAction(this, &TKTipsWindowController::launchApp);

    welcomeViewSubscribeBox_ = new View(kSubscribeBoxFrame);
    welcomeViewEmailTextField_ = new TextField(Rect(0, 8, 300, 24));
    welcomeViewEmailTextField_->setPlaceholderString(localized("Your e-mail address"));
    welcomeViewSubscribeBox_->addSubview(welcomeViewEmailTextField_);
    welcomeViewSubscribeButton_ = makeButton(welcomeViewSubscribeBox_, Rect(310, 6, 110, 28), localized("Subscribe"),
                                             TKAbstractButton::TKButtonBehaviorPush);
    welcomeViewSubscribeButton_->setTargetAction(this, &TKTipsWindowController::subscribe);
    welcomeView_->addSubview(welcomeViewSubscribeBox_);
}

void TKTipsWindowController::buildTipView()
{
    tipView_ = makeFilledView(containerView_);

    tipImageView_ = new ImageView(Rect(kWidth - 380, 120, 360, 225));
    tipView_->addSubview(tipImageView_);
    tipTitleLabel_ = TextField::labelWithString("", Rect(20, 260, 300, 100));
    tipView_->addSubview(tipTitleLabel_);
    tipDescriptionLabel_ = TextField::labelWithString("", Rect(20, 130, 300, 120));
    tipView_->addSubview(tipDescriptionLabel_);

    auto* previous = makeButton(tipView_, Rect(20, 80, 32, 24), "<", TKAbstractButton::TKButtonBehaviorPush);
    previous->setTargetAction(this, &TKTipsWindowController::previousTip);
    pageControlView_ = new TKPageControl(Rect(kWidth / 2 - 40, 88, 80, 9));
    tipView_->addSubview(pageControlView_);
    auto* next = makeButton(tipView_, Rect(kWidth - 52, 80, 32, 24), ">", TKAbstractButton::TKButtonBehaviorPush);
    next->setTargetAction(this, &TKTipsWindowController::nextTip);

    showTipsAtStartButton2_ = makeButton(tipView_, Rect(kWidth - 240, 400, 220, 24),
                                         localized("Show this window at startup"),
                                         TKAbstractButton::TKButtonBehaviorToggle);
    showTipsAtStartButton2_->setTargetAction(this, &TKTipsWindowController::showTipsAtStart);
    auto* close = makeButton(tipView_, Rect(kWidth - 130, 20, 110, 28), localized("Close"),
                             TKAbstractButton::TKButtonBehaviorPush);
    close->setTargetAction(this, &TKTipsWindowController::closeTips);

    tipSubscribeBox_ = new View(kSubscribeBoxFrame);
    tipEmailTextField_ = new TextField(Rect(0, 8, 300, 24));
    tipEmailTextField_->setPlaceholderString(localized("Your e-mail address"));
    tipSubscribeBox_->addSubview(tipEmailTextField_);
    tipSubscribeButton_ = makeButton(tipSubscribeBox_, Rect(310, 6, 110, 28), localized("Subscribe"),
                                     TKAbstractButton::TKButtonBehaviorPush);
    tipSubscribeButton_->setTargetAction(this, &TKTipsWindowController::subscribe);
    tipView_->addSubview(tipSubscribeBox_);
}

void TKTipsWindowController::windowDidLoad()
{
    pageControlView_->setChangeObserver([this](std::string_view key, long value) {
        if (key == "selectedIndex")
            setCurrentIndex(value);
    });

    currentIndex_ = 0;
    showTipsAtStartup_ = showsAtStartup();
    showTipsAtStartButton1_->setPushed(showTipsAtStartup_);
    showTipsAtStartButton2_->setPushed(showTipsAtStartup_);

    pageControlView_->setNumberOfItems(long(tips().size()));
    pageControlView_->setSelectedIndex(currentIndex_);
    const Size dots = pageControlView_->intrinsicContentSize();
    pageControlView_->setFrame(Rect((kWidth - dots.width) / 2, 88, dots.width, dots.height));

    if (showWelcomeScreen_) {
        welcomeView_->setHidden(false);
        tipView_->setHidden(true);
    } else {
        showTips(nullptr);
    }
}

const std::vector<TKTip>& TKTipsWindowController::tips()
{
    if (tips_.empty()) {
        tips_ = {
            {"Experiment\nwith three erasing\nmodes and\nprecision levels",
             "Kelvane Pro brings you 3 advanced erasing modes for different types of photos and objects you want to "
             "remove.  Try each of them 'til you achieve the best results.",
             "Screen2"},
            {"Erased?\nNow Enhance!",
             "Kelvane Pro brings you powerful retouching tools to enhance your images. Use the Adjust panel to edit "
             "the whole image, or Retouch for selective enhancements.",
             "Screen4"},
            {"Get Instant\nResults",
             "Simply draw a rough mask over the object you want to remove and click ERASE. Preview the results, then "
             "share your improved images with the world.",
             "Screen3"},
            {"Add Kelvane Pro\nTo Your Workflow",
             "Kelvane Pro can be used as a standalone and also run as a plug-in for Adobe Photoshop, Lightroom or "
             "Apple Aperture. Integration takes seconds.",
             "Screen1"},
            {"Get more with\nthe App Centre",
             "Click the red T button to launch the App Center. Then, export your Kelvane Pro images to other Talvik "
             "apps to make them even better.",
             "Screen5"},
        };
    }
    return tips_;
}

const TKTip* TKTipsWindowController::currentTip()
{
    const std::vector<TKTip>& all = tips();
    if (currentIndex_ < 0 || currentIndex_ >= long(all.size()))
        return nullptr;
    return &all[size_t(currentIndex_)];
}

bool TKTipsWindowController::isWelcomeScreen() const
{
    return welcomeView_ && !welcomeView_->isHidden();
}

TextField* TKTipsWindowController::emailTextField() const
{
    return isWelcomeScreen() ? welcomeViewEmailTextField_ : tipEmailTextField_;
}

View* TKTipsWindowController::subscribeBox() const
{
    return isWelcomeScreen() ? welcomeViewSubscribeBox_ : tipSubscribeBox_;
}

TKAbstractButton* TKTipsWindowController::subscribeButton() const
{
    return isWelcomeScreen() ? welcomeViewSubscribeButton_ : tipSubscribeButton_;
}

void TKTipsWindowController::endModal()
{
    // Ordering the window out closes nothing, but a title-bar close comes back here too.
    if (ending_)
        return;
    ending_ = true;
    if (window_)
        window_->orderOut();
    if (modalRun_.stop)
        modalRun_.stop();
    else
        Application::shared().stopModal();
}

void TKTipsWindowController::closeTips(Control*)
{
    endModal();
}

void TKTipsWindowController::launchApp(Control*)
{
    endModal();
}

void TKTipsWindowController::windowWillClose(Window*)
{
    endModal();
}

void TKTipsWindowController::showTips(Control*)
{
    refreshTipsView();
    tipView_->setHidden(false);
    welcomeView_->setHidden(true);
}

void TKTipsWindowController::showTipsAtStart(Control*)
{
    setShowTipsAtStartup(!showTipsAtStartup_);
}

void TKTipsWindowController::previousTip(Control*)
{
    setCurrentIndex(currentIndex_ - 1);
}

void TKTipsWindowController::nextTip(Control*)
{
    setCurrentIndex(currentIndex_ + 1);
}

void TKTipsWindowController::setCurrentIndex(long index)
{
    if (index == currentIndex_)
        return;
    const long n = long(tips().size());
    if (index < 0)
        index = n - 1;
    else if (index > n - 1)
        index = 0;
    currentIndex_ = index;
    refreshTipsView();
}

void TKTipsWindowController::refreshTipsView()
{
    window();
    pageControlView_->setSelectedIndex(currentIndex_);
    showTipsAtStartButton2_->setPushed(showTipsAtStartup_);
    subscribeBox()->setHidden(subscribeBoxHidden_);
    if (const TKTip* tip = currentTip()) {
        tipTitleLabel_->setStringValue(tip->title);
        tipImageView_->setImage(Picture::imageNamed(tip->imageName));
        tipDescriptionLabel_->setStringValue(tip->detailedText);
    }
}

void TKTipsWindowController::setShowTipsAtStartup(bool show)
{
    if (show == showTipsAtStartup_)
        return;
    showTipsAtStartup_ = show;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBoolForKey(show, kShowWelcomeScreenOnStartupKey);
    defaults.synchronize();
}

void TKTipsWindowController::setSubscribeBoxHidden(bool hidden)
{
    if (hidden == subscribeBoxHidden_)
        return;
    subscribeBoxHidden_ = hidden;
    if (View* box = subscribeBox())
        box->setHidden(hidden);
}

void TKTipsWindowController::showAlert(const std::string& message, const std::string& informative)
{
    AlertRequest request;
    request.messageText = message;
    request.informativeText = informative;
    request.buttons = {"OK"};
    PanelService::shared().runAlert(request);
}

void TKTipsWindowController::subscribe(Control*)
{
    window();
    if (emailTextField()->stringValue().empty()) {
        showAlert(localized("Error"), localized("E-mail Address field cannot be empty"));
        return;
    }
    showProgress();
    std::weak_ptr<bool> alive = alive_;
    Dispatch::mainQueue().after(std::chrono::milliseconds(500), [this, alive] {
        if (alive.lock())
            finishSubscription();
    });
}

void TKTipsWindowController::finishSubscription()
{
    const QString email = QString::fromStdString(emailTextField()->stringValue()).trimmed();
    if (!ServiceUtils::validateEmail(email)) {
        showAlert(localized("Incorrect E-mail format"), "");
        setSubscribeBoxHidden(false);
        hideProgress();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The spinner stays until the service has answered.
    ServiceUtils::subscribeUserWithEmailCompletionHandler(email, [this, alive](bool succeeded) {
        if (!alive.lock())
            return;
        if (succeeded) {
            showAlert(localized("Thank You!"), "");
            setSubscribeBoxHidden(true);
        } else {
            showAlert(localized("Error"), localized("Could not subscribe you. Please check your internet connection."));
            setSubscribeBoxHidden(false);
        }
        hideProgress();
    });
}

void TKTipsWindowController::showProgress()
{
    View* box = subscribeBox();
    progressView_->setFrame(box->frame());
    const Rect bounds = progressView_->bounds();
    progressIndicator_->setFrame(Rect((bounds.size.width - 32) / 2, (bounds.size.height - 32) / 2, 32, 32));
    box->superview()->addSubview(progressView_.get());
    subscribeButton()->setEnabled(false);
    emailTextField()->setEnabled(false);
}

void TKTipsWindowController::hideProgress()
{
    subscribeButton()->setEnabled(true);
    emailTextField()->setEnabled(true);
    if (progressView_->superview())
        progressView_->removeFromSuperview();
}
