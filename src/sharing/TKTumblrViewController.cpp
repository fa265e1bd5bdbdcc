/*
 * Takes a Tumblr photo post from sign-in to upload. Construction looks for a stored token: with
 * one it goes straight to the blog list, without one it gets a request token, opens the browser,
 * waits for the callback URL and trades the verifier for an access token before it asks for the
 * blogs. A 401 on the blog list drops the token and starts the sign-in again. Posting needs an
 * access token and at least one blog. The steps share activeRequest_, which holds the latest
 * request, and that is the one a cancel reaches.
 */
#include "sharing/TKTumblrViewController.h"

#include "kit/NGTextView.h"
#include "kit/TKAttributedTextField.h"
#include "platform/net/BrowserOpener.h"
#include "platform/net/JsonReader.h"
#include "platform/net/MultipartBody.h"
#include "platform/net/OAuth1Fetcher.h"
#include "sharing/OAuthCallbackDispatcher.h"
#include "sharing/SharingWindowController.h"

#include <QDebug>
#include <QRegularExpression>

using namespace net;

namespace {

constexpr int kMaximumBlogs = 500;

} // namespace

TKTumblrViewController::TKTumblrViewController(TKTumblrViewControllerDelegate* delegate,
                                               TKTumblrViewControllerDataSource* dataSource)
    : delegate_(delegate),
      dataSource_(dataSource),
      blogChooser_(
          kBlogsPopoverSelectedCellKey,
          [this] {
              // Titles keep the order of blogs_, because performOperation() uses the chooser's
              // selected index directly as an index into blogs_.
              std::vector<std::string> titles;
              for (const Blog& blog : blogs_)
                  titles.push_back(blog.blogTitle.toStdString());
              return titles;
          },
          {})
{
    OAuthCallbackDispatcher::setHandler(this, [this](const QString& url) { handleIncomingURL(url); });
    // The keyring may answer after the pane is gone; the guarded pointer is null by then and the
    // answer is dropped.
    QPointer<TKTumblrViewController> self(this);
    secretStore()->lookup(QLatin1String(kAccessTokenItem), [self](Result<std::optional<QString>> found) {
        if (!self)
            return;
        // A failed lookup, an absent item and a text that decodeToken() turns down all end as
        // nullopt, and so in a new sign-in.
        const std::optional<OAuthToken> stored =
            found.ok() && found.value() ? decodeToken(*found.value()) : std::nullopt;
        if (stored) {
            self->accessToken_ = *stored;
            self->getUserInfo();
        } else {
            self->getRequestToken();
        }
    });
}

TKTumblrViewController::~TKTumblrViewController()
{
    // The handler holds a bare this, so it has to be taken out before the object goes.
    OAuthCallbackDispatcher::removeHandler(this);
    if (activeRequest_)
        activeRequest_->cancel();
}

Rect TKTumblrViewController::paneFrame() const
{
    return SharingWindowController::paneFrameForSharingType(SharingWindowController::Tumblr);
}

void TKTumblrViewController::loadView(View* view)
{
    // The window shows the pane 50 points shorter: everything stands in its lower part.
    const double width = view->frame().width();
    // Rows are measured down from here, 32 points apart: the labels stand at top - 24, top - 56
    // and top - 88.
    const double top = view->frame().height() - 50;
    infoString_ = addLabel(view, Rect(20, top - 24, width - 40, 20), "kStringTumblrSigningIn");
    addLabel(view, Rect(20, top - 56, 70, 20), "Blog:");
    blogChooser_.setButton(addDropDown(view, Rect(95, top - 58, 220, 26), &TKTumblrViewController::buttonBlogClick));
    addLabel(view, Rect(20, top - 88, 70, 20), "Caption:");
    captionTextField_ = addTextView(view, Rect(95, top - 90, width - 115, 26), NGTextView::LongText,
                                    localized("kStringTumblrImageUploadText").toStdString());
    updateComboBoxController();
}

// Carries the consumer pair only; the user's token, where a step has one, is set on the request
// itself.
OAuth1Signer TKTumblrViewController::signer() const
{
    return OAuth1Signer({keys().tumblrConsumerKey, keys().tumblrConsumerSecret});
}

// --- Sign-in ----------------------------------------------------------------------------------

void TKTumblrViewController::getRequestToken()
{
    // infoString_ is null until loadView() has run, so the view is asked for first.
    view();
    infoString_->setStringValue("kStringTumblrSigningIn");
    setSpinnerVisible(true);
    OAuth1Request request;
    request.method = "POST";
    request.url = serviceURL(keys().tumblrWebRoot, QStringLiteral("/oauth/request_token"));
    activeRequest_ = fetchOAuthToken(client(), signer(), request, this, [this](Result<OAuthTokenReply> reply) {
        setSpinnerVisible(false);
        if (!reply)
            return signInFailed(reply.error().message);
        // Needed twice more: its key goes into the authorise address and is handed over when the
        // callback is read, and the whole token goes with the access token request.
        requestToken_ = reply->token;
        // Raised before the browser opens, so that a quick return is not ignored by
        // handleIncomingURL().
        waitingForCallback_ = true;
        infoString_->setStringValue("kStringSignInInBrowser");
        const QUrl authorize = urlByAddingParameters(serviceURL(keys().tumblrWebRoot, QStringLiteral("/oauth/authorize")),
                                                     {{QStringLiteral("oauth_token"), requestToken_.key}});
        if (auto refused = BrowserOpener::open(authorize))
            alert(refused->message);
    });
}

void TKTumblrViewController::handleIncomingURL(const QString& url)
{
    // Only the return of this pane's own sign-in counts, once.
    if (!waitingForCallback_) {
        qInfo("Tumblr: a sign-in return arrived while none was expected; ignored.");
        return;
    }
    const std::optional<QString> verifier = OAuthCallbackDispatcher::verifierFromCallbackURL(url, requestToken_.key);
    // The wait stays on after a URL without a usable verifier, so a later proper return is still
    // taken.
    if (!verifier) {
        alert(QStringLiteral("kStringTumblrLoginFailed"));
        return;
    }
    // Cleared before the exchange starts: a second delivery of the same URL then stops at the
    // first check.
    waitingForCallback_ = false;
    getAccessTokenWithVerifier(*verifier);
}

void TKTumblrViewController::getAccessTokenWithVerifier(const QString& verifier)
{
    setSpinnerVisible(true);
    OAuth1Request request;
    request.method = "POST";
    request.url = serviceURL(keys().tumblrWebRoot, QStringLiteral("/oauth/access_token"));
    request.token = requestToken_;
    request.verifier = verifier;
    activeRequest_ = fetchOAuthToken(client(), signer(), request, this, [this](Result<OAuthTokenReply> reply) {
        setSpinnerVisible(false);
        if (!reply)
            return signInFailed(reply.error().message);
        requestToken_ = {};
        accessToken_ = reply->token;
        // The blog list does not wait for this write. The token in memory already works, so a
        // failed write is reported and the session goes on; what is lost is the token for the next
        // start.
        secretStore()->store(QLatin1String(kAccessTokenItem), encodeToken(accessToken_), [](std::optional<Error> e) {
            if (e)
                alert(e->message);
        });
        getUserInfo();
    });
}

// Both token requests end here when they fail. The key is localized before the reason is added,
// since a key with more text behind it is no longer a key.
void TKTumblrViewController::signInFailed(const QString& why)
{
    infoString_->setStringValue("kStringTumblrLoginFailed");
    alert(localized("kStringTumblrLoginFailed") + u' ' + why);
}

void TKTumblrViewController::getUserInfo()
{
    // With a stored token this can be the first use of the view, and the answer's handler writes
    // to infoString_.
    view();
    setSpinnerVisible(true);
    OAuth1Request request;
    request.method = "POST";
    request.url = serviceURL(keys().tumblrApiRoot, QStringLiteral("/v2/user/info"));
    request.token = accessToken_;
    request.realm = serviceURL(keys().tumblrApiRoot, QStringLiteral("/")).toString();
    HttpClient::Callbacks callbacks;
    callbacks.completion = [this](Result<HttpResponse> result) {
        setSpinnerVisible(false);
        if (!result) {
            // A cancelled request ends quietly; other failures are shown.
            if (!result.error().isCancelled())
                alert(failureText(result.error()));
            return;
        }
        // Answers with an error status come this way too, so the status is judged there.
        parseUserInfoResponse(*result);
    };
    activeRequest_ = client().send(signedRequest(signer(), request), this, std::move(callbacks));
}

void TKTumblrViewController::parseUserInfoResponse(const HttpResponse& response)
{
    if (response.status == 401) {
        // The stored token was revoked: forget it and sign in again.
        accessToken_ = {};
        // The blogs go with the token, so the list does not offer the old ones while the new
        // sign-in runs.
        blogs_.clear();
        updateComboBoxController();
        secretStore()->remove(QLatin1String(kAccessTokenItem), {});
        return getRequestToken();
    }
    if (!response.isSuccess())
        return alert(failureText(response.status, {}));
    auto reply = JsonReader::parse(response.body);
    if (!reply)
        return alert(failureText(reply.error()));
    // Collected apart: blogs_ is replaced only when the whole answer has been read without error,
    // so a malformed answer leaves the earlier list in place.
    std::vector<Blog> blogs;
    // The chain is not checked step by step; a wrong step shows in reply->ok(). It is asked inside
    // the loop and again after it, because a list that yields no elements never reaches the inner
    // check.
    for (const JsonReader& blog : reply->member("response").member("user").member("blogs").elements(kMaximumBlogs)) {
        const QString name = blog.member("name").string(256);
        // The title may be missing or empty, and the name then stands in: a blog with only the
        // name "demo" is listed as "demo".
        const QString title = blog.optionalMember("title") ? blog.member("title").string(1024) : QString();
        if (!reply->ok())
            break;
        // A name the post address cannot carry is not offered.
        if (isValidBlogName(name))
            blogs.push_back({name, title.isEmpty() ? name : title});
    }
    if (!reply->ok())
        return alert(failureText(reply->error()));
    blogs_ = std::move(blogs);
    // Blogs whose names were all turned down count as none here, just like an empty list.
    infoString_->setStringValue(blogs_.empty() ? "kStringTumblrNoBlogs" : "kStringTumblrSignedIn");
    updateComboBoxController();
}

// The name becomes the first label of the blog's host, so a dot is refused: "my-blog" passes,
// "my.blog" and an empty name do not.
bool TKTumblrViewController::isValidBlogName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return pattern.match(name).hasMatch();
}

// --- Blog list --------------------------------------------------------------------------------

void TKTumblrViewController::updateComboBoxController()
{
    blogChooser_.update();
}

void TKTumblrViewController::buttonBlogClick(Control*)
{
    blogChooser_.toggle();
}

// --- Posting ----------------------------------------------------------------------------------

bool TKTumblrViewController::performOperation()
{
    // One upload at a time; uploadFinished() opens the way again.
    if (uploading_)
        return false;
    if (accessToken_.isEmpty() || blogs_.empty()) {
        alert(accessToken_.isEmpty() ? QStringLiteral("kStringTumblrNotSignedIn") : QStringLiteral("kStringTumblrNoBlogs"));
        return false;
    }
    const QString file = writeUploadFile(dataSource_ ? dataSource_->imageForTumblrUpload() : nullptr,
                                         delegate_ ? delegate_->sharedImageProperties() : std::nullopt);
    // No file, no post. uploading_ is not set yet, so the user can simply try again.
    if (file.isEmpty())
        return false;
    const Blog& blog = blogs_[std::size_t(blogChooser_.selectedIndex())];
    // The blog's full host goes into the path, not into the address's own host: "demo" with the
    // domain "example.com" gives "/v2/blog/demo.example.com/post".
    const QString host = blog.blogName + u'.' + keys().tumblrBlogDomain;
    const QUrl url = serviceURL(keys().tumblrApiRoot, QStringLiteral("/v2/blog/") + QString::fromLatin1(percentEncode(host))
                                                    + QStringLiteral("/post"));
    const QString caption = QString::fromStdString(captionTextField_->string());

    // The header is signed over the form fields; the file is not signed.
    OAuth1Request signing;
    signing.method = "POST";
    signing.url = url;
    signing.token = accessToken_;
    signing.realm = serviceURL(keys().tumblrApiRoot, QStringLiteral("/")).toString();
    // Names and values must equal the body fields added below. The caption is read once, above, so
    // that the signed text and the sent text cannot differ.
    signing.parameters = {{QStringLiteral("type"), QStringLiteral("photo")}, {QStringLiteral("caption"), caption}};

    auto body = std::make_shared<MultipartBody>();
    body->addField(QStringLiteral("type"), QStringLiteral("photo"));
    body->addField(QStringLiteral("caption"), caption);
    if (auto unreadable = body->addFile(QStringLiteral("data"), file, QStringLiteral("file"))) {
        alert(failureText(*unreadable));
        return false;
    }
    HttpRequest request = HttpRequest::postMultipart(url, body);
    request.setHeader("Authorization", signer().authorizationHeader(signing));

    // Set after the last early return, so the failures above need no reset; from here on
    // uploadFinished() has to clear it.
    uploading_ = true;
    if (delegate_)
        delegate_->tkStartUpladingTumblrViewController(this);
    HttpClient::Callbacks callbacks;
    callbacks.uploadProgress = [this](qint64 sent, qint64 total) {
        if (delegate_)
            delegate_->tkUpladingTumblrViewControllerUploadPercents(this, uploadPercent(sent, total, true));
    };
    callbacks.completion = [this](Result<HttpResponse> result) { uploadFinished(result); };
    activeRequest_ = client().send(std::move(request), this, std::move(callbacks));
    // True means the upload has started, not that the post exists; the outcome comes through
    // uploadFinished().
    return true;
}

void TKTumblrViewController::uploadFinished(const Result<HttpResponse>& result)
{
    // Success, failure and cancel all pass here first, so the flag is cleared and the owner told
    // before the result is sorted out.
    uploading_ = false;
    // The post is done only when the service says so, however much of it was sent.
    if (delegate_)
        delegate_->tkFinishUpladingTumblrViewController(this);
    if (!result) {
        if (!result.error().isCancelled())
            alert(failureText(result.error()));
        return;
    }
    if (result->isSuccess())
        return;
    // Stays empty unless the body is JSON with a "msg" inside "meta"; failureText() then has the
    // status alone to go by.
    QString message;
    if (auto reply = JsonReader::parse(result->body); reply && reply->has("meta")) {
        if (auto meta = reply->member("meta").optionalMember("msg"))
            message = meta->string(300);
    }
    alert(failureText(result->status, message));
}

// Leaves uploading_ alone: the cancelled upload's completion clears it in uploadFinished(), which
// shows no alert for a cancel.
void TKTumblrViewController::cancelRequest()
{
    if (activeRequest_)
        activeRequest_->cancel();
}

void TKTumblrViewController::quitController()
{
    // The owner may destroy the pane during this call, so nothing may follow it.
    if (delegate_)
        delegate_->tkTumblrViewControllerWantsRelease(this);
}
