/*
 * Builds a dimmed prompt that fades in with a text and three answer buttons, and reports the
 * answer to a delegate. The constructor creates the views and then fills and styles them, so the
 * object is ready once constructed. Each button has its own handler, which ends by calling the
 * delegate with a flag that is true only for the refusal. The review answer first opens the
 * configured store address through a replaceable function shared by all instances.
 */
#include "editor/TKReviewAppViewController.h"

#include "kit/NGButton.h"
#include "kit/NGView.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "kit/TKAttributedTextField.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/AttributedString.h"
#include "platform/foundation/Bundle.h"

#include <QString>
#include <QUrl>

namespace {

// The prompt as laid out before its owner stretches it over the content view; the box with the
// text and the answers stays centred.
constexpr double kWidth = 600;
constexpr double kHeight = 400;
constexpr double kBoxWidth = 460;
constexpr double kBoxHeight = 200;
constexpr unsigned kCentred = ViewMinXMargin | ViewMaxXMargin | ViewMinYMargin | ViewMaxYMargin;

void openWithDesktop(const std::string& url)
{
    ServiceUtils::openURL(QUrl(QString::fromStdString(url), QUrl::StrictMode));
}

TKReviewAppViewController::UrlOpener& urlOpener()
{
    // Built on first use, so it doesn't depend on the order of static initialisation. The returned
    // reference lets setUrlOpener replace it for every controller.
    static TKReviewAppViewController::UrlOpener opener = openWithDesktop;
    return opener;
}

QString localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

} // namespace

TKReviewAppViewController::TKReviewAppViewController()
{
    // viewDidLoad uses the view and the text field that loadView creates, so this order is fixed.
    loadView();
    viewDidLoad();
}

TKReviewAppViewController::~TKReviewAppViewController() = default;

void TKReviewAppViewController::loadView()
{
    view_ = std::make_unique<NGView>(Rect(0, 0, kWidth, kHeight));

    // The box lands at 70,100, from (600 - 460) / 2 and (400 - 200) / 2.
    auto* box = new NGView(Rect((kWidth - kBoxWidth) / 2, (kHeight - kBoxHeight) / 2, kBoxWidth, kBoxHeight), 2);
    box->setAutoresizingMask(kCentred);
    view_->addSubview(box);

    reviewTextField_ = new TKAttributedTextField(Rect(20, 70, kBoxWidth - 40, kBoxHeight - 90));
    reviewTextField_->setEditable(false);
    reviewTextField_->setSelectable(false);
    reviewTextField_->setBezeled(false);
    reviewTextField_->setTextColor(Color::whiteColor());
    box->addSubview(reviewTextField_);

    struct Answer
    {
        // Points at the member to fill, so one loop can create each button, connect its handler
        // and store it.
        NGButton** button;
        const char* title;
        void (TKReviewAppViewController::*action)(Control*);
    };
    const Answer answers[] = {
        {&noButton_, "No, Thanks", &TKReviewAppViewController::noButtonClick},
        {&remindMeLaterButton_, "Remind Me Later", &TKReviewAppViewController::remindMeLaterButtonClick},
        {&reviewButton_, "Review Now", &TKReviewAppViewController::reviewButtonClick},
    };
    // Buttons of 130 with gaps of 15 start at 20, 165 and 310 and end at 440, which leaves a
    // margin of 20 in the 460 wide box, as on the left.
    constexpr double buttonWidth = 130;
    double x = 20;
    for (const Answer& answer : answers) {
        auto* button = new NGButton(Rect(x, 20, buttonWidth, 28));
        button->setTitle(answer.title);
        button->initialize();
        button->setEnabled(true);
        button->setTargetAction(this, answer.action);
        box->addSubview(button);
        *answer.button = button;
        x += buttonWidth + 15;
    }
}

void TKReviewAppViewController::viewDidLoad()
{
    view_->setBackgroundColor(Color::blackColor().withAlphaComponent(0.5));
    // Alpha is 0 first so that the animator has a range to fade through.
    view_->setAlphaValue(0);
    view_->animator().setAlphaValue(1);

    // The plain string goes in first, because reviewText colours the attributed value read back
    // from the field.
    reviewTextField_->setStringValue("TKReviewAppText");
    reviewTextField_->setAttributedStringValue(
        reviewText(reviewTextField_->attributedStringValue(), localized("Green Text").toStdString()));
}

AttributedString TKReviewAppViewController::reviewText(const AttributedString& base, const std::string& highlighted)
{
    AttributedString text = base;
    const QString green = QString::fromStdString(highlighted);
    // An empty phrase is ruled out first, since indexOf would find it at 0. A phrase that doesn't
    // occur leaves the text unchanged.
    const int location = green.isEmpty() ? -1 : int(text.qString().indexOf(green));
    if (location < 0)
        return text;
    // Starting from the attributes in place changes only the colour. For "review" in "Please
    // review now" the location is 7 and six characters turn green; later occurrences keep their
    // colour.
    TextAttributes attributes = text.attributesAtIndex(location);
    attributes.foregroundColor = Color::calibratedRGB(127 / 255.0, 186 / 255.0, 0, 1);
    text.setAttributes(attributes, location, int(green.size()));
    return text;
}

std::string TKReviewAppViewController::storeURL()
{
    const QString value = Preferences::reviewAppStoreURL();
    // The setting can be edited by hand: anything but a store page opens nothing.
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QString::fromUtf8(kReviewAppStoreScheme.data(),
                                                            qsizetype(kReviewAppStoreScheme.size())))
        return {};
    // The setting is returned as written, not in parsed form; an empty result makes
    // reviewButtonClick open nothing.
    return value.toStdString();
}

TKReviewAppViewController::UrlOpener TKReviewAppViewController::setUrlOpener(UrlOpener opener)
{
    // The old opener is handed back so that a caller can restore it. An empty argument selects
    // openWithDesktop, so the stored function can be called without a check.
    UrlOpener previous = std::move(urlOpener());
    urlOpener() = opener ? std::move(opener) : UrlOpener(openWithDesktop);
    return previous;
}

void TKReviewAppViewController::reviewButtonClick(Control*)
{
    const std::string url = storeURL();
    if (!url.empty())
        urlOpener()(url);
    // The prompt ends even when no address was opened. Remind Me Later passes the same false, so
    // the flag alone doesn't tell the two answers apart.
    finish(false);
}

void TKReviewAppViewController::remindMeLaterButtonClick(Control*)
{
    finish(false);
}

void TKReviewAppViewController::noButtonClick(Control*)
{
    finish(true);
}

void TKReviewAppViewController::finish(bool isCanceled)
{
    // This is the last step of each handler, and no member is used after the call returns.
    if (delegate_)
        delegate_->modalViewControllerDidFinish(this, isCanceled);
}
