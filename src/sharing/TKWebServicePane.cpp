/*
 * Builds a service pane's view on demand and supplies the helpers its subclasses draw on:
 * percentages, error texts, the upload file, addresses and token storage. The first call to view()
 * creates the view, lets the subclass fill it through loadView(), then adds the hidden spinner, so
 * showing the spinner goes through view() too. Failures are either turned into text for the caller
 * or, when writing the upload file, shown at once and reported as an empty path. The secret store
 * override is one process-wide slot shared by all panes.
 */
#include "sharing/TKWebServicePane.h"

#include "kit/NGTextView.h"
#include "kit/ServiceUtils.h"
#include "kit/TKAttributedTextField.h"
#include "kit/TKSpinner.h"
#include "platform/appkit/Color.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"

#include <algorithm>

namespace {

// Returned by reference so the setter and secretStore() work on the same slot; while it is null,
// the system store is used.
std::shared_ptr<net::SecretStore>& storeForTesting()
{
    static std::shared_ptr<net::SecretStore> store;
    return store;
}

// Light text on the sharing dialog's dark panel.
Color paneTextColor()
{
    return Color::calibratedWhite(0.85, 1.0);
}

} // namespace

TKWebServicePane::TKWebServicePane()
{
    Q_ASSERT_X(Dispatch::isMainThread(), "TKWebServicePane", "main thread only");
}

TKWebServicePane::~TKWebServicePane()
{
    // A view with a superview is left to that hierarchy. The QPointer reads null if the view was
    // already destroyed, which prevents a second delete.
    if (view_ && !view_->superview())
        delete view_.data();
}

View* TKWebServicePane::view()
{
    if (!view_) {
        auto* made = new View(paneFrame());
        // Stored before loadView() so that a subclass calling view() from there gets this view
        // instead of starting a second build.
        view_ = made;
        loadView(made);
        const Rect bounds = made->bounds();
        spinner_ = new TKSpinner(Rect(bounds.midX() - 20, bounds.midY() - 20, 40, 40));
        spinner_->setHidden(true);
        // Added after the subclass's controls, so it sits above them.
        made->addSubview(spinner_);
    }
    return view_;
}

std::shared_ptr<net::SecretStore> TKWebServicePane::secretStore()
{
    return storeForTesting() ? storeForTesting() : net::SecretStore::system();
}

void TKWebServicePane::setSecretStoreForTesting(std::shared_ptr<net::SecretStore> store)
{
    storeForTesting() = std::move(store);
}

std::uint64_t TKWebServicePane::uploadPercent(qint64 sent, qint64 total, bool plusOne)
{
    if (total <= 0 || sent < 0)
        return 0;
    // The cast drops the fraction: 1 of 3 bytes gives 33, or 34 with plusOne. Capping sent at
    // total keeps an overshoot at 100, and the outer min stops plusOne from making it 101.
    const std::uint64_t whole = std::uint64_t(double(std::min(sent, total)) / double(total) * 100.0);
    return std::min<std::uint64_t>(100, whole + (plusOne ? 1 : 0));
}

QString TKWebServicePane::failureText(const net::Error& error)
{
    return localized("Error: %@").replace(QLatin1String("%@"), error.message);
}

QString TKWebServicePane::failureText(int httpStatus, const QString& serviceMessage)
{
    QString detail = localized("kStringServiceRefused").replace(QLatin1String("%ld"), QString::number(httpStatus));
    // The service's text is cut to 300 characters to bound the alert's length.
    if (!serviceMessage.isEmpty())
        detail += QStringLiteral(" (") + serviceMessage.left(300) + u')';
    return localized("Error: %@").replace(QLatin1String("%@"), detail);
}

QString TKWebServicePane::writeUploadFile(const std::shared_ptr<AppImage>& image,
                                          const std::optional<Dictionary>& properties)
{
    if (!image) {
        alert(QStringLiteral("kStringUploadImageNotWritten"));
        return {};
    }
    ServiceUtils::Error error;
    const QString path =
        ServiceUtils::preparedImagePathToExportImageImageProperties(&error, *image, properties.value_or(Dictionary()));
    if (path.isEmpty())
        alert(error.description.isEmpty() ? QStringLiteral("kStringUploadImageNotWritten")
                                          : localized("kStringUploadImageNotWritten") + QStringLiteral(" ")
                                                + error.description);
    return path;
}

QUrl TKWebServicePane::serviceURL(const QUrl& root, const QString& path)
{
    QString base = root.toString(QUrl::FullyEncoded);
    // Trailing slashes go because `path` brings its own: a root ending in "/v1//" plus "/photos"
    // ends in "/v1/photos". `path` must already be percent-encoded, since strict parsing yields an
    // invalid URL otherwise.
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path, QUrl::StrictMode);
}

QString TKWebServicePane::encodeToken(const net::OAuthToken& token)
{
    return QString::fromLatin1(
        net::formEncode({{QStringLiteral("oauth_token"), token.key}, {QStringLiteral("oauth_token_secret"), token.secret}}));
}

std::optional<net::OAuthToken> TKWebServicePane::decodeToken(const QString& stored)
{
    const auto parameters = net::formDecode(stored.toUtf8(), 8);
    if (!parameters)
        return std::nullopt;
    const auto key = net::parameterValue(*parameters, QStringLiteral("oauth_token"));
    const auto secret = net::parameterValue(*parameters, QStringLiteral("oauth_token_secret"));
    // An empty secret is accepted, but an empty key counts as no token.
    if (!key || !secret || key->isEmpty())
        return std::nullopt;
    return net::OAuthToken{*key, *secret};
}

void TKWebServicePane::alert(const QString& message)
{
    ServiceUtils::displayDropdownAlertViewWithMessage(message);
}

void TKWebServicePane::alert(const QString& message, const QString& reason)
{
    ServiceUtils::displayDropdownAlertViewWithMessageInformativeText(message, reason);
}

QString TKWebServicePane::localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

void TKWebServicePane::setSpinnerVisible(bool visible)
{
    // Called for its side effect: it creates spinner_ if the view was not built yet.
    view();
    spinner_->setHidden(!visible);
}

bool TKWebServicePane::isSpinnerVisible() const
{
    return spinner_ && !spinner_->isHidden();
}

TKAttributedTextField* TKWebServicePane::addLabel(View* parent, const Rect& frame, const std::string& text)
{
    auto* label = new TKAttributedTextField(frame);
    label->setTextColor(paneTextColor());
    label->setStringValue(text);
    parent->addSubview(label);
    return label;
}

NGTextView* TKWebServicePane::addTextView(View* parent, const Rect& frame, int style, const std::string& text)
{
    auto* field = new NGTextView(frame);
    field->setStyle(style);
    field->setStringValue(text);
    parent->addSubview(field);
    return field;
}

NGButton* TKWebServicePane::makeButton(View* parent, const Rect& frame, const std::string& title, bool dropDown)
{
    auto* button = new NGButton(frame, NGButton::NibLoading{});
    button->setDropDown(dropDown);
    if (!title.empty())
        button->setTitle(title);
    // Runs after the drop-down flag and title are set, so the button's setup sees both.
    button->awakeFromNib();
    parent->addSubview(button);
    return button;
}
