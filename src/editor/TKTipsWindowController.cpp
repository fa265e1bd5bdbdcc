/*
 * Builds and runs a modal window that switches between a greeting view and a pager of tips, both
 * filling one content view. Nothing is built until window() is first called; runModal() makes that
 * call, and endModal() is the common exit for the buttons and the title bar. The tip index, the
 * start-up choice and the sign-up box's hidden flag live in the controller, and refreshTipsView()
 * copies them into the controls. Sign-up goes from subscribe() through a delayed
 * finishSubscription() to an asynchronous service reply, with a spinner over the box meanwhile.
 */
#include "editor/TKTipsWindowController.h"

#include "editor/TKPageControl.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "kit/TKSpinner.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/AttributedString.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/TextField.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/services/TKAbstractButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QString>
#include <QStyle>
#include <QStyleOptionButton>

#include <chrono>

namespace {

// Fits a 1366 x 768 screen with its title bar and the desktop's panels.
constexpr double kWidth = 720;
constexpr double kHeight = 460;
constexpr double kMargin = 24;
const Size kButtonSize(150, 30);
const Rect kSubscribeBoxFrame(kMargin, 20, 452, 34);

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

// A control of the desktop's own style, drawn by its style into an image of `size`.
PicturePtr styledImage(Size size, const std::function<void(QPainter&, const QRect&)>& draw)
{
    return Picture::withSize(size, [&](GraphicsContext& context) {
        context.drawUpright(Rect(0, 0, size.width, size.height),
                            [&](QPainter& painter, const QRectF& rect) { draw(painter, rect.toRect()); });
    });
}

PicturePtr pushButtonImage(Size size, QStyle::State state)
{
    // The bevel element draws no text, so the title comes from the button itself. The enabled flag
    // is added to whichever state is passed.
    return styledImage(size, [state](QPainter& painter, const QRect& rect) {
        QStyleOptionButton option;
        option.rect = rect;
        option.palette = QApplication::palette();
        option.state = state | QStyle::State_Enabled;
        QApplication::style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter);
    });
}

// A check box with its title, on or off.
PicturePtr checkBoxImage(Size size, const std::string& title, bool on, bool over)
{
    return styledImage(size, [&](QPainter& painter, const QRect& rect) {
        QStyleOptionButton option;
        option.rect = rect;
        option.palette = QApplication::palette();
        option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off)
            | (over ? QStyle::State_MouseOver : QStyle::State_None);
        // CE_CheckBox draws both the indicator and the label, so the title is part of each picture
        // and makeCheckBox() sets none on the button.
        option.text = QString::fromStdString(title);
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &option, &painter);
    });
}

// A push button that looks like one: raised, sunken while pressed, lit under the pointer.
TKAbstractButton* makeButton(View* parent, const Rect& frame, const std::string& title)
{
    auto* button = new TKAbstractButton(frame);
    button->setTitle(title);
    button->setBehavior(TKAbstractButton::TKButtonBehaviorPush);
    button->setNormalStateImage(pushButtonImage(frame.size, QStyle::State_Raised));
    button->setPushedStateImage(pushButtonImage(frame.size, QStyle::State_Sunken));
    button->setMouseOverImage(pushButtonImage(frame.size, QStyle::State_Raised | QStyle::State_MouseOver));
    // The title doubles as the accessible name. A caller whose title is only a symbol replaces it
    // afterwards, as buildTipView() does for the two arrows.
    button->setAccessibleName(QString::fromStdString(title));
    parent->addSubview(button);
    return button;
}

// A toggle drawn as a check box with its title: pushed is checked.
TKAbstractButton* makeCheckBox(View* parent, const Rect& frame, const std::string& title)
{
    auto* button = new TKAbstractButton(frame);
    button->setBehavior(TKAbstractButton::TKButtonBehaviorToggle);
    button->setNormalStateImage(checkBoxImage(frame.size, title, false, false));
    button->setPushedStateImage(checkBoxImage(frame.size, title, true, false));
    button->setMouseOverImage(checkBoxImage(frame.size, title, false, true));
    button->setAccessibleName(QString::fromStdString(title));
    parent->addSubview(button);
    return button;
}

// The font and alignment have to be set here because setWrappedText() reads them back from the
// label when it builds the text.
TextField* makeLabel(View* parent, const Rect& frame, const Font& font, TextAlignment alignment)
{
    auto* label = TextField::labelWithString("", frame);
    label->setFont(font);
    label->setAlignment(alignment);
    parent->addSubview(label);
    return label;
}

// Wrapped text in the label's font, starting at its top.
void setWrappedText(TextField* label, const std::string& text)
{
    TextAttributes attributes;
    attributes.font = label->font();
    attributes.foregroundColor = Color::fromQColor(QApplication::palette().color(QPalette::WindowText));
    ParagraphStyle paragraph;
    paragraph.alignment = label->alignment();
    paragraph.lineBreakMode = LineBreakMode::WordWrapping;
    attributes.paragraphStyle = paragraph;
    label->setAttributedStringValue(AttributedString(text, attributes));
}

} // namespace

TKTipsWindowController::TKTipsWindowController() = default;

// Callbacks that hold this are cut off before the members go. The page control gets an empty
// observer and the window loses its delegate, so neither calls into a half-destroyed controller.
// The delayed and service callbacks hold a weak pointer to alive_, whose lock() fails once that
// member is gone.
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
    return Preferences::showWelcomeScreenOnStartup();
}

// loadWindow() sets window_ before anything else, so a call made while windowDidLoad() is still
// running, such as the one in refreshTipsView(), returns the same window and does not load it
// again.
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
    // Cleared for each run, because endModal() leaves the flag set. Were it still set, Close in a
    // second run would return early without stopping it.
    ending_ = false;
    // run and stop are tested separately, so a replacement must supply both. With run alone,
    // endModal() would stop the application's modal loop instead.
    if (modalRun_.run)
        return modalRun_.run(shown);
    return Application::shared().runModalForWindow(shown);
}

void TKTipsWindowController::loadWindow()
{
    window_ = std::make_unique<Window>(Rect(0, 0, kWidth, kHeight), WindowStyleTitled | WindowStyleClosable);
    window_->setClosesOnEscape(true);
    window_->setTitle(localized("Kelvane Tips"));
    window_->center();
    window_->setDelegate(this);
    containerView_ = window_->contentView();
    containerView_->setAutoresizesSubviews(true);
    buildTipView();
    buildWelcomeView();

    // Created once and owned by the controller. showProgress() attaches it and hideProgress()
    // detaches it, so one spinner serves both views.
    progressView_ = std::make_unique<View>(kSubscribeBoxFrame);
    progressIndicator_ = new TKSpinner(Rect(0, 0, 32, 32));
    progressView_->addSubview(progressIndicator_);
}

// The last three parameters refer to the caller's own outlet pointers, so each view gets its own
// set from one layout. The field spans x 0 to 280 and the button 292 to 442 inside the 452-wide
// box. Both buttons share subscribe(), which finds the visible view's field through
// emailTextField().
void TKTipsWindowController::buildSubscribeBox(View* parent, View*& box, TextField*& field, TKAbstractButton*& button)
{
    box = new View(kSubscribeBoxFrame);
    field = new TextField(Rect(0, 2, 280, 30));
    field->setDrawsEntryBox(true);
    field->setEditable(true);
    field->setPlaceholderString(localized("Your e-mail address"));
    field->setAccessibleName(QString::fromStdString(localized("Your e-mail address")));
    box->addSubview(field);
    button = makeButton(box, Rect(292, 2, kButtonSize.width, kButtonSize.height), localized("Subscribe"));
    button->setTargetAction(this, &TKTipsWindowController::subscribe);
    parent->addSubview(box);
}

void TKTipsWindowController::buildWelcomeView()
{
    welcomeView_ = makeFilledView(containerView_);

    welcomeIconImageView_ = new ImageView(Rect(kWidth / 2 - 64, kHeight - 184, 128, 128));
    welcomeIconImageView_->setImage(Picture::imageNamed("app_icon"));
    welcomeView_->addSubview(welcomeIconImageView_);
    auto* welcome = makeLabel(welcomeView_, Rect(kMargin, kHeight - 230, kWidth - 2 * kMargin, 34),
                              Font::boldSystemFontOfSize(22), TextAlignment::Center);
    welcome->setStringValue(localized("Welcome to Kelvane"));

    // The two buttons sit symmetrically about the middle, x = 360: this one spans 200 to 350 and
    // the next 370 to 520.
    auto* tipsButton = makeButton(welcomeView_, Rect(kWidth / 2 - kButtonSize.width - 10, 150, kButtonSize.width,
                                                     kButtonSize.height),
                                  localized("Show Tips"));
    tipsButton->setTargetAction(this, &TKTipsWindowController::showTips);
    launchAppButton_ = makeButton(welcomeView_, Rect(kWidth / 2 + 10, 150, kButtonSize.width, kButtonSize.height),
                                  localized("Launch Kelvane"));
    launchAppButton_->setTargetAction(this, &TKTipsWindowController::launchApp);

    showTipsAtStartButton1_ = makeCheckBox(welcomeView_, Rect(kWidth - 264, 86, 240, 24),
                                           localized("Show this window at startup"));
    showTipsAtStartButton1_->setTargetAction(this, &TKTipsWindowController::showTipsAtStart);
    buildSubscribeBox(welcomeView_, welcomeViewSubscribeBox_, welcomeViewEmailTextField_, welcomeViewSubscribeButton_);
}

void TKTipsWindowController::buildTipView()
{
    tipView_ = makeFilledView(containerView_);

    showTipsAtStartButton2_ = makeCheckBox(tipView_, Rect(kWidth - 264, kHeight - 40, 240, 24),
                                           localized("Show this window at startup"));
    showTipsAtStartButton2_->setTargetAction(this, &TKTipsWindowController::showTipsAtStart);

    tipImageView_ = new ImageView(Rect(kWidth - kMargin - 360, 130, 360, 225));
    tipView_->addSubview(tipImageView_);
    // 720 - 72 - 360 = 288, so the text spans x 24 to 312 and the image starts at 336, one margin
    // further on.
    const double textWidth = kWidth - 3 * kMargin - 360;
    tipTitleLabel_ = makeLabel(tipView_, Rect(kMargin, 265, textWidth, 110), Font::boldSystemFontOfSize(19),
                               TextAlignment::Left);
    tipDescriptionLabel_ = makeLabel(tipView_, Rect(kMargin, 110, textWidth, 150), Font::systemFontOfSize(13),
                                     TextAlignment::Left);

    auto* previous = makeButton(tipView_, Rect(kMargin, 72, 36, 28), "<");
    previous->setAccessibleName(QString::fromStdString(localized("Previous Tip")));
    previous->setTargetAction(this, &TKTipsWindowController::previousTip);
    pageControlView_ = new TKPageControl(Rect(kWidth / 2 - 40, 82, 80, 9));
    tipView_->addSubview(pageControlView_);
    auto* next = makeButton(tipView_, Rect(kWidth - kMargin - 36, 72, 36, 28), ">");
    next->setAccessibleName(QString::fromStdString(localized("Next Tip")));
    next->setTargetAction(this, &TKTipsWindowController::nextTip);

    auto* close = makeButton(tipView_, Rect(kWidth - kMargin - kButtonSize.width, 22, kButtonSize.width,
                                            kButtonSize.height),
                             localized("Close"));
    close->setTargetAction(this, &TKTipsWindowController::closeTips);
    buildSubscribeBox(tipView_, tipSubscribeBox_, tipEmailTextField_, tipSubscribeButton_);
}

void TKTipsWindowController::windowDidLoad()
{
    pageControlView_->setChangeObserver([this](std::string_view key, long value) {
        if (key == "selectedIndex")
            setCurrentIndex(value);
    });

    // Set before the dots are given their selection: if they report 0 back, setCurrentIndex()
    // finds it equal and does nothing.
    currentIndex_ = 0;
    showTipsAtStartup_ = showsAtStartup();
    showTipsAtStartButton1_->setPushed(showTipsAtStartup_);
    showTipsAtStartButton2_->setPushed(showTipsAtStartup_);

    pageControlView_->setNumberOfItems(long(tips().size()));
    pageControlView_->setSelectedIndex(currentIndex_);
    // The size is read after setNumberOfItems(), and it replaces the provisional frame from
    // buildTipView(). A width of 60, for instance, gives x = (720 - 60) / 2 = 330.
    const Size dots = pageControlView_->intrinsicContentSize();
    pageControlView_->setFrame(Rect((kWidth - dots.width) / 2, 82, dots.width, dots.height));

    if (showWelcomeScreen_) {
        window_->setTitle(localized("Welcome to Kelvane"));
        welcomeView_->setHidden(false);
        tipView_->setHidden(true);
    } else {
        showTips(nullptr);
    }
}

// Filled on the first call and not changed afterwards, so a pointer from currentTip() stays valid
// as long as the controller lives. Titles carry their own line breaks. Image numbers do not follow
// the order of the tips: the first one uses Screen2.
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

// False until the window is loaded, because welcomeView_ is still null. The three accessors below
// then return the tip view's pointers, which are null too at that stage, so load the window before
// dereferencing them.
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
    // Set before the window is ordered out and the run is stopped, so a call that re-enters from
    // either step returns at the guard and the run is stopped once.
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

// Starts nothing itself: ending the modal run hands control back to the caller of runModal().
void TKTipsWindowController::launchApp(Control*)
{
    endModal();
}

void TKTipsWindowController::windowWillClose(Window*)
{
    endModal();
}

// windowDidLoad() also calls this, with a null sender, which is not read. refreshTipsView() loads
// the window if need be, so it must come before the two views are dereferenced.
void TKTipsWindowController::showTips(Control*)
{
    if (window_)
        window_->setTitle(localized("Kelvane Tips"));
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

// Wraps at both ends: with five tips, Previous at 0 passes -1 and lands on 4, and Next at 4 passes
// 5 and lands on 0. A larger overshoot is not taken modulo the count: 7 gives 0, not 2.
void TKTipsWindowController::setCurrentIndex(long index)
{
    if (index == currentIndex_)
        return;
    const long n = long(tips().size());
    if (index < 0)
        index = n - 1;
    else if (index > n - 1)
        index = 0;
    // Stored before the refresh, which sets the same index on the dots. If their observer reports
    // it back, the equality test above ends the loop.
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
        setWrappedText(tipTitleLabel_, tip->title);
        tipImageView_->setImage(Picture::imageNamed(tip->imageName));
        setWrappedText(tipDescriptionLabel_, tip->detailedText);
    }
}

void TKTipsWindowController::setShowTipsAtStartup(bool show)
{
    if (show == showTipsAtStartup_)
        return;
    showTipsAtStartup_ = show;
    Preferences::setShowWelcomeScreenOnStartup(show);
}

// Before the window is loaded there is no box, so only the flag is recorded; refreshTipsView()
// reads it later.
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
    // Only a wholly empty field is refused here. Spaces alone pass, and finishSubscription() trims
    // them before validation.
    if (emailTextField()->stringValue().empty()) {
        showAlert(localized("Error"), localized("E-mail Address field cannot be empty"));
        return;
    }
    showProgress();
    std::weak_ptr<bool> alive = alive_;
    // The check runs half a second later on the main queue, with the spinner up meanwhile. The
    // weak pointer is tested first because the controller may be destroyed in that time, leaving
    // this dangling.
    Dispatch::mainQueue().after(std::chrono::milliseconds(500), [this, alive] {
        if (alive.lock())
            finishSubscription();
    });
}

// A rejected format and a service reply both end in hideProgress(). A new exit path needs it too,
// or the field and button stay disabled.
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
        // Success also records the hidden state in subscribeBoxHidden_, so later refreshes apply
        // it again; failure leaves the box visible for another try.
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
    // The box's frame is in its superview's coordinates, so the progress view must be added to
    // that same superview to lie over the box.
    progressView_->setFrame(box->frame());
    const Rect bounds = progressView_->bounds();
    // Centres the 32-point spinner: in the 452 by 34 box it lands at x = 210, y = 1.
    progressIndicator_->setFrame(Rect((bounds.size.width - 32) / 2, (bounds.size.height - 32) / 2, 32, 32));
    box->superview()->addSubview(progressView_.get());
    subscribeButton()->setEnabled(false);
    emailTextField()->setEnabled(false);
}

void TKTipsWindowController::hideProgress()
{
    subscribeButton()->setEnabled(true);
    emailTextField()->setEnabled(true);
    // The test allows a call with no spinner attached, which then only re-enables the controls.
    if (progressView_->superview())
        progressView_->removeFromSuperview();
}
