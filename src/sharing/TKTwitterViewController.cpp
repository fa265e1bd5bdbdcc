/*
 * Posts a picture and a status to Twitter as one chain of requests, each started by the answer to
 * the one before. performOperation() trades the typed name and password for a token, signedIn()
 * stores the account, uploadToTwitPic() sends the picture, and twitPicFinished() takes its address
 * from the answer for postStatus() to add to the tweet. posting_ bars a second run until the
 * status is answered or failed() ends the chain early. activeRequest_ follows the chain, so a
 * cancel reaches the step under way.
 */
#include "sharing/TKTwitterViewController.h"

#include "kit/NGTextView.h"
#include "kit/Preferences.h"
#include "kit/ServiceUtils.h"
#include "platform/net/JsonReader.h"
#include "platform/net/MultipartBody.h"
#include "platform/net/OAuth1Fetcher.h"
#include "sharing/SharingWindowController.h"

using namespace net;

namespace {

// The first message of an answer's "errors" list, as the picture host and the service write it.
QString twitterErrorMessage(const QByteArray& body)
{
    // A body that is not a JSON object, or whose first error has no message, gives an empty
    // string, so callers can pass a successful answer as well. {"errors":[{"message":"Bad key"}]}
    // gives "Bad key".
    auto reply = JsonReader::parse(body);
    if (!reply || !reply->isObject())
        return {};
    if (auto errors = reply->optionalMember("errors")) {
        const auto list = errors->elements(16);
        if (!list.empty() && list.front().isObject())
            if (auto first = list.front().optionalMember("message"))
                return first->string(300);
    }
    return {};
}

} // namespace

TKTwitterViewController::TKTwitterViewController(TKTwitterViewControllerDelegate* delegate,
                                                 TKTwitterViewControllerDataSource* dataSource)
    : delegate_(delegate), dataSource_(dataSource)
{
    // Has to come first: loadView() makes the fields that the lines below fill in.
    view();
    // The remembered account: the name from the settings, the password from the keyring.
    if (const auto name = Preferences::twitterUserName())
        usernameTextField_->setStringValue(name->toStdString());
    QPointer<TKTwitterViewController> self(this);
    secretStore()->lookup(QLatin1String(kPasswordItem), [self](Result<std::optional<QString>> found) {
        // The last test keeps a password typed while the lookup was running; the stored one must
        // not overwrite it.
        if (!self || !found.ok() || !found.value() || !self->passwordTextField_->originalPassword().isEmpty())
            return;
        self->passwordTextField_->setOriginalPassword(*found.value());
        // canUpload() depends on the password just filled in, so the owner is told of the change.
        if (self->delegate_)
            self->delegate_->tkTwitterControllerDidChangePassword(self);
    });
}

TKTwitterViewController::~TKTwitterViewController()
{
    // The request callbacks use a bare this, so a running step is cancelled before the pane goes.
    if (activeRequest_)
        activeRequest_->cancel();
}

Rect TKTwitterViewController::paneFrame() const
{
    return SharingWindowController::paneFrameForSharingType(SharingWindowController::Twitter);
}

void TKTwitterViewController::loadView(View* view)
{
    // The window shows the pane 50 points shorter: everything stands in its lower part.
    const double width = view->frame().width();
    // Rows are 34 points apart, measured down from here: fields at top - 30, - 64 and - 98, the
    // button at top - 132. Labels stand 3 points higher than their fields.
    const double top = view->frame().height() - 50;
    addLabel(view, Rect(20, top - 27, 85, 20), "User name:");
    usernameTextField_ = addTextView(view, Rect(110, top - 30, 125, 26), NGTextView::Plain, {});
    addLabel(view, Rect(245, top - 27, 75, 20), "Password:");
    passwordTextField_ = addTextView(view, Rect(325, top - 30, width - 345, 26), NGTextView::Plain, {});
    // The pane reads this field through originalPassword(), never through string().
    passwordTextField_->setSequired(true);
    addLabel(view, Rect(20, top - 61, 85, 20), "Message:");
    customMessageTextField_ = addTextView(view, Rect(110, top - 64, width - 130, 26), NGTextView::LongText,
                                          localized("kStringTwitterImageDescriptionUploadText").toStdString());
    addLabel(view, Rect(20, top - 95, 85, 20), "Tweet:");
    // The owner's text wins; the localized default stands in when there is no data source or it
    // has no text.
    const std::string tweet = dataSource_ && dataSource_->textToTwit() ? *dataSource_->textToTwit()
                                                                       : localized("kStringTwitterImageUploadText").toStdString();
    tweetTextField_ = addTextView(view, Rect(110, top - 98, width - 130, 26), NGTextView::LongText, tweet);
    addButton(view, Rect(width - 120, top - 132, 100, 26), "Log Out", &TKTwitterViewController::logoutButtonClick);
    // Connected once both fields exist, because textDidChangeInTextView() reads both, whichever of
    // them changed.
    usernameTextField_->setTextDelegate(this);
    passwordTextField_->setTextDelegate(this);
}

OAuth1Signer TKTwitterViewController::signer() const
{
    return OAuth1Signer({keys().twitterConsumerKey, keys().twitterConsumerSecret});
}

// Asks for the password only; a missing or invalid user name is caught in performOperation().
bool TKTwitterViewController::canUpload()
{
    return !passwordTextField_->originalPassword().isEmpty();
}

// Stays quiet until name and password are both there, so typing the first of them does not call
// the owner.
void TKTwitterViewController::textDidChangeInTextView(NGTextView*)
{
    if (delegate_ && !usernameTextField_->string().empty() && !passwordTextField_->originalPassword().isEmpty())
        delegate_->tkTwitterControllerDidChangePassword(this);
}

// --- Posting: sign-in, picture, status ----------------------------------------------------------

bool TKTwitterViewController::performOperation()
{
    if (posting_)
        return false;
    const QString user = QString::fromStdString(usernameTextField_->string());
    const QString password = passwordTextField_->originalPassword();
    if (user.isEmpty() || password.isEmpty() || !ServiceUtils::isTextFieldStringValidForTextFieldType(user, 1)
        || !ServiceUtils::isTextFieldStringValidForTextFieldType(password, 1)) {
        alert(QStringLiteral("kStringTwitterInvalidUserInput"));
        return false;
    }
    // From here on each way out must pass through failed() or the completion in postStatus(). A
    // path that leaves the flag set would make every later post return false.
    posting_ = true;
    // Every post signs in again with the name and password in the fields.
    OAuth1Request request;
    request.method = "POST";
    request.url = serviceURL(keys().twitterApiRoot, QStringLiteral("/oauth/access_token"));
    request.parameters = {{QStringLiteral("x_auth_username"), user},
                          {QStringLiteral("x_auth_password"), password},
                          {QStringLiteral("x_auth_mode"), QStringLiteral("client_auth")}};
    // The callback carries its own copies of name and password, so signedIn() stores the pair that
    // was sent even if the fields were edited in the meantime.
    activeRequest_ = fetchOAuthToken(client(), signer(), request, this,
                                     [this, user, password](Result<OAuthTokenReply> reply) {
                                         if (!reply) {
                                             // An empty message lets failed() end the run without
                                             // an alert, as the user needs no notice of a cancel.
                                             if (reply.error().isCancelled())
                                                 return failed({});
                                             return failed(QStringLiteral("kStringTwitterImageUploadFailed"),
                                                           reply.error().message);
                                         }
                                         signedIn(reply->token, user, password);
                                     });
    // True means only that the sign-in is under way; later failures reach the user as alerts.
    return true;
}

// Runs only after the service has accepted the name and password, so a refused pair never replaces
// the stored one. The picture upload does not wait for the keyring writes; a failed write is
// reported and the post goes on.
void TKTwitterViewController::signedIn(const OAuthToken& token, const QString& user, const QString& password)
{
    accessToken_ = token;
    const auto said = [](std::optional<Error> e) {
        if (e)
            alert(e->message);
    };
    secretStore()->store(QLatin1String(kAccessTokenItem), encodeToken(token), said);
    secretStore()->store(QLatin1String(kPasswordItem), password, said);
    Preferences::setTwitterUser(user);
    uploadToTwitPic();
}

void TKTwitterViewController::uploadToTwitPic()
{
    const QString file = writeUploadFile(dataSource_ ? dataSource_->imageForTwitPicUpload() : nullptr,
                                         delegate_ ? delegate_->sharedImageProperties() : std::nullopt);
    if (file.isEmpty())
        return failed({});

    // OAuth Echo: the header the host would send to Twitter's credential check, signed here
    // and never sent by us; the host makes that call itself.
    const QUrl verify = serviceURL(keys().twitterApiRoot, QStringLiteral("/1.1/account/verify_credentials.json"));
    OAuth1Request echo;
    echo.method = "GET";
    echo.url = verify;
    echo.token = accessToken_;
    echo.realm = serviceURL(keys().twitterApiRoot, QStringLiteral("/")).toString();

    auto body = std::make_shared<MultipartBody>();
    body->addField(QStringLiteral("key"), keys().twitpicApiKey);
    body->addField(QStringLiteral("message"), QString::fromStdString(customMessageTextField_->string()));
    // The alert is given here, so failed() gets an empty message and does not raise a second one.
    if (auto unreadable = body->addFile(QStringLiteral("media"), file, QStringLiteral("file"))) {
        alert(failureText(*unreadable));
        return failed({});
    }
    HttpRequest request = HttpRequest::postMultipart(serviceURL(keys().twitpicApiRoot, QStringLiteral("/2/upload.json")), body);
    request.setHeader("X-Verify-Credentials-Authorization", signer().authorizationHeader(echo));
    // Must be the same address the echo header was signed for, since the OAuth signature covers
    // method and address; both are therefore taken from verify.
    request.setHeader("X-Auth-Service-Provider", verify.toString(QUrl::FullyEncoded).toUtf8());

    // The owner hears of the start only now, with the picture ready to go, and not when the
    // sign-in begins.
    if (delegate_)
        delegate_->tkStartUpladingTwitterViewController(this);
    HttpClient::Callbacks callbacks;
    callbacks.uploadProgress = [this](qint64 sent, qint64 total) {
        if (delegate_)
            delegate_->tkUpladingTwitterViewControllerUploadPercents(this, uploadPercent(sent, total, true));
    };
    callbacks.completion = [this](Result<HttpResponse> result) { twitPicFinished(result); };
    activeRequest_ = client().send(std::move(request), this, std::move(callbacks));
}

void TKTwitterViewController::twitPicFinished(const Result<HttpResponse>& result)
{
    if (!result)
        return failed(result.error().isCancelled() ? QString() : failureText(result.error()));
    // The picture's address, or the host's first error message.
    QString pictureURL;
    const QString message = twitterErrorMessage(result->body);
    if (auto reply = JsonReader::parse(result->body)) {
        if (auto url = reply->optionalMember("url"))
            pictureURL = url->string(2048);
        // Asked after the read, because a "url" of the wrong kind shows only then; whatever was
        // read is dropped.
        if (!reply->ok())
            pictureURL.clear();
    }
    const QUrl picture(pictureURL, QUrl::StrictMode);
    if (!result->isSuccess() || pictureURL.isEmpty() || !picture.isValid()
        || (picture.scheme() != u"https" && picture.scheme() != u"http")) {
        // An error status is reported with the host's message. A successful status without a
        // usable address falls back to that message alone, or to a general text when there is
        // none.
        if (!result->isSuccess())
            return failed(failureText(result->status, message));
        return failed(message.isEmpty() ? QStringLiteral("kStringTwitterNoPictureAddress") : message);
    }
    // Marks the end of the picture upload, not of the run: posting_ stays set until the status has
    // been answered.
    if (delegate_)
        delegate_->tkFinishUpladingTwitterViewController(this);
    postStatus(pictureURL);
}

void TKTwitterViewController::postStatus(const QString& pictureURL)
{
    OAuth1Request request;
    request.method = "POST";
    request.url = serviceURL(keys().twitterApiRoot, QStringLiteral("/1.1/statuses/update.json"));
    request.token = accessToken_;
    request.parameters = {{QStringLiteral("status"),
                           QString::fromStdString(tweetTextField_->string()) + u' ' + pictureURL}};
    HttpClient::Callbacks callbacks;
    callbacks.completion = [this](Result<HttpResponse> result) {
        // Cleared here and not through failed(), which would report the finish to the owner a
        // second time after twitPicFinished().
        posting_ = false;
        // A failed status leaves the picture on the host; the user is told why.
        if (!result && !result.error().isCancelled())
            alert(QStringLiteral("kStringTwitterImageUploadFailed"), failureText(result.error()));
        else if (result && !result->isSuccess())
            alert(QStringLiteral("kStringTwitterImageUploadFailed"),
                  failureText(result->status, twitterErrorMessage(result->body)));
    };
    activeRequest_ = client().send(signedRequest(signer(), request), this, std::move(callbacks));
}

// The early end for each step before the status. The owner may get the finish without a start
// before it, as when the sign-in is refused. A reason given with an empty message is not shown.
void TKTwitterViewController::failed(const QString& message, const QString& reason)
{
    // Cleared before the owner is called, so a new post begun from within that call is not
    // refused.
    posting_ = false;
    if (delegate_)
        delegate_->tkFinishUpladingTwitterViewController(this);
    if (!message.isEmpty())
        alert(message, reason);
}

// Does not touch posting_; the cancelled step's own completion clears it.
void TKTwitterViewController::cancelRequest()
{
    if (activeRequest_)
        activeRequest_->cancel();
}

void TKTwitterViewController::quitController()
{
    // The owner may destroy the pane during this call, so it stays the last statement.
    if (delegate_)
        delegate_->tkTwitterViewControllerWantsRelease(this);
}

// --- Log-out ----------------------------------------------------------------------------------

void TKTwitterViewController::logoutButtonClick(Control*)
{
    logout();
}

void TKTwitterViewController::logout()
{
    usernameTextField_->setStringValue({});
    // The field holds the password apart from its displayed text, so both are emptied.
    passwordTextField_->setOriginalPassword({});
    passwordTextField_->setStringValue({});
    accessToken_ = {};
    secretStore()->remove(QLatin1String(kPasswordItem), {});
    secretStore()->remove(QLatin1String(kAccessTokenItem), {});
    Preferences::setTwitterUser(std::nullopt);
    // Has to be sent from here: textDidChangeInTextView() says nothing while the fields are empty,
    // and the owner would not learn that canUpload() has changed.
    if (delegate_)
        delegate_->tkTwitterControllerDidChangePassword(this);
}
