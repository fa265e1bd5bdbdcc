/*
 * Takes the pane from sign-in to upload as a chain of asynchronous calls, each step started by the
 * completion of the one before. The constructor looks up a stored token; testAuthToken confirms
 * it, and any failure there other than a cancellation falls back to getAuthToken, whose browser
 * round trip returns through handleIncomingURL to getAccessToken and then to testAuthToken again.
 * Only that test call sets signedIn_, which performOperation requires before it sends a photo.
 * Sign-in, test and upload share activeRequest_, so it refers to the latest request started, and
 * the delegate hears of progress along the way.
 */
#include "sharing/TKFlickrViewController.h"

#include "kit/ImageAdditional.h"
#include "kit/NGTextView.h"
#include "kit/TKAttributedTextField.h"
#include "platform/net/BrowserOpener.h"
#include "platform/net/JsonReader.h"
#include "platform/net/MultipartBody.h"
#include "platform/net/OAuth1Fetcher.h"
#include "sharing/OAuthCallbackDispatcher.h"
#include "sharing/SharingWindowController.h"

#include <QDebug>
#include <QXmlStreamReader>

using namespace net;

namespace {

// High-quality interpolation of the image conversions.
constexpr int kHighInterpolation = 3;
// The upload answers within this time, or fails.
constexpr std::chrono::milliseconds kUploadTimeout{10'000};

// The service's verdict on an upload. It starts as a refusal, so a reply without an rsp element,
// or an empty one, counts as failed.
struct UploadAnswer
{
    bool ok = false;
    QString message;
};

// The upload's answer: <rsp stat="ok">…</rsp>, or <rsp stat="fail"><err code="…" msg="…"/></rsp>.
UploadAnswer readUploadAnswer(const QByteArray& body)
{
    // Reads element by element and picks out rsp and err wherever they stand. For example,
    // stat="fail" with an err whose msg is "Filesize was zero" gives ok = false and that text, cut
    // to 300 characters, for the alert.
    QXmlStreamReader xml(body);
    UploadAnswer answer;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"rsp")
            answer.ok = xml.attributes().value(QLatin1String("stat")) == u"ok";
        else if (xml.name() == u"err")
            answer.message = xml.attributes().value(QLatin1String("msg")).toString().left(300);
    }
    // A reply cut off after <rsp stat="ok"> has already set ok to true, so a parse error must take
    // it back.
    if (xml.hasError())
        answer.ok = false;
    return answer;
}

} // namespace

// Building the pane also starts it: the view is made, the browser's return is subscribed to, and
// the keyring lookup decides between the test call and a new sign-in.
TKFlickrViewController::TKFlickrViewController(TKFlickrViewControllerDelegate* delegate,
                                               TKFlickrViewControllerDataSource* dataSource)
    : delegate_(delegate),
      dataSource_(dataSource),
      visibilityChooser_(kFlickrVisibilityPopoverSelectedCellKey,
                         [] {
                             // The list shows the choices in the user's language.
                             std::vector<std::string> titles;
                             // The titles keep the order of possibleVisibilityValues, because
                             // performOperation works from the selected index and not from the
                             // text.
                             for (const std::string& value : possibleVisibilityValues())
                                 titles.push_back(localized(value.c_str()).toStdString());
                             return titles;
                         },
                         {})
{
    // Has to come first: the sign-in and the test call write to infoString_, which is null until
    // loadView has run.
    view();
    OAuthCallbackDispatcher::setHandler(this, [this](const QString& url) { handleIncomingURL(url); });
    // Both halves of the stored token, then the test call; else the sign-in.
    QPointer<TKFlickrViewController> self(this);
    // The lookup is given no owner, so its answer may come after the pane is gone; the guarded
    // pointer is checked in both callbacks before anything else is touched.
    secretStore()->lookup(QLatin1String(kAuthTokenItem), [self](Result<std::optional<QString>> token) {
        if (!self)
            return;
        // A keyring that fails and one that holds no token are treated alike: the user signs in
        // again.
        if (!token.ok() || !token.value())
            return self->getAuthToken();
        const QString key = *token.value();
        secretStore()->lookup(QLatin1String(kTokenSecretItem), [self, key](Result<std::optional<QString>> secret) {
            if (!self)
                return;
            if (!secret.ok() || !secret.value())
                return self->getAuthToken();
            self->accessToken_ = {key, *secret.value()};
            self->testAuthToken();
        });
    });
}

// The dispatcher's handler captures this, so it must be removed before the object goes away. A
// request still running is cancelled with the pane.
TKFlickrViewController::~TKFlickrViewController()
{
    OAuthCallbackDispatcher::removeHandler(this);
    if (activeRequest_)
        activeRequest_->cancel();
}

Rect TKFlickrViewController::paneFrame() const
{
    return SharingWindowController::paneFrameForSharingType(SharingWindowController::Flickr);
}

void TKFlickrViewController::loadView(View* view)
{
    // The window shows the pane 50 points shorter: everything stands in its lower part.
    const double width = view->frame().width();
    // y grows upwards here, so every position is measured down from this line.
    const double top = view->frame().height() - 50;
    const double fieldX = 110;
    infoString_ = addLabel(view, Rect(20, top - 32, width - 40, 20), "You still not logged in");
    // Places the label of one row and returns the frame for its field. Rows are 34 points apart
    // and fields 26 high, which leaves a gap of 8; row 3, the visibility, starts at top - 68 - 102
    // = top - 170.
    const auto row = [&](int index, const char* label) {
        const double y = top - 68 - index * 34;
        addLabel(view, Rect(20, y + 3, fieldX - 25, 20), label);
        return Rect(fieldX, y, width - fieldX - 20, 26);
    };
    titleTextField_ = addTextView(view, row(0, "Title:"), NGTextView::LongText,
                                  localized("kStringFlickrImageUploadText").toStdString());
    descriptionTextField_ = addTextView(view, row(1, "Description:"), NGTextView::LongText, {});
    tagsTextField_ = addTextView(view, row(2, "Tags:"), NGTextView::LongText, {});
    Rect visibility = row(3, "Visibility:");
    visibility.size.width = 180;
    visibilityChooser_.setButton(addDropDown(view, visibility, &TKFlickrViewController::visibilityComboBoxClick));
    updateVisibilityControls();
}

OAuth1Signer TKFlickrViewController::signer() const
{
    return OAuth1Signer({keys().flickrApiKey, keys().flickrSharedSecret});
}

// --- Sign-in ----------------------------------------------------------------------------------

void TKFlickrViewController::getAuthToken()
{
    // Withdraws the upload offer and forgets the token in memory before a new one is asked for.
    // The keyring items stay until getAccessToken overwrites them.
    signedIn_ = false;
    accessToken_ = {};
    setSpinnerVisible(false);
    infoString_->setStringValue("You still not logged in");
    infoString_->setHidden(false);
    OAuth1Request request;
    request.method = "POST";
    request.url = serviceURL(keys().flickrApiRoot, QStringLiteral("/oauth/request_token"));
    request.callback = QLatin1String(OAuthCallbackDispatcher::kCallbackURL);
    activeRequest_ = fetchOAuthToken(client(), signer(), request, this, [this](Result<OAuthTokenReply> reply) {
        if (!reply)
            return signInFailed(reply.error());
        // Kept until the browser returns: its key is what the callback is matched against, and the
        // token is needed again for the trade in getAccessToken.
        requestToken_ = reply->token;
        // Set before the browser opens, so that even a quick return finds the pane waiting.
        waitingForCallback_ = true;
        infoString_->setStringValue("kStringSignInInBrowser");
        const QUrl authorize =
            urlByAddingParameters(serviceURL(keys().flickrApiRoot, QStringLiteral("/oauth/authorize")),
                                  {{QStringLiteral("oauth_token"), requestToken_.key}, {QStringLiteral("perms"), QStringLiteral("write")}});
        if (auto refused = BrowserOpener::open(authorize))
            alert(refused->message);
    });
}

void TKFlickrViewController::handleIncomingURL(const QString& url)
{
    // Only the return of this pane's own sign-in counts, once.
    if (!waitingForCallback_) {
        qInfo("Flickr: a sign-in return arrived while none was expected; ignored.");
        return;
    }
    // The verifier is taken only from a return that fits the current request token. Otherwise the
    // pane goes on waiting, and a later return that fits is still accepted.
    const std::optional<QString> verifier = OAuthCallbackDispatcher::verifierFromCallbackURL(url, requestToken_.key);
    if (!verifier) {
        alert(QStringLiteral("kStringFlickrLoginFailed"));
        return;
    }
    // Cleared before the trade starts, so a second delivery of the same URL is ignored instead of
    // trading the token twice.
    waitingForCallback_ = false;
    getAccessToken(*verifier);
}

void TKFlickrViewController::getAccessToken(const QString& verifier)
{
    setSpinnerVisible(true);
    infoString_->setHidden(true);
    OAuth1Request request;
    request.method = "POST";
    request.url = serviceURL(keys().flickrApiRoot, QStringLiteral("/oauth/access_token"));
    request.token = requestToken_;
    request.verifier = verifier;
    activeRequest_ = fetchOAuthToken(client(), signer(), request, this, [this](Result<OAuthTokenReply> reply) {
        setSpinnerVisible(false);
        infoString_->setHidden(false);
        if (!reply)
            return signInFailed(reply.error());
        // The request token has served its purpose once it is traded, and is dropped.
        requestToken_ = {};
        accessToken_ = reply->token;
        // Captures nothing, so it can still report a keyring failure if the pane has been closed
        // meanwhile.
        const auto said = [](std::optional<Error> e) {
            if (e)
                alert(e->message);
        };
        // Key and secret are separate items, and the constructor needs both. The test call does
        // not wait for them: it uses the token in memory, so a failed store raises an alert but
        // does not stop this sign-in.
        secretStore()->store(QLatin1String(kAuthTokenItem), accessToken_.key, said);
        secretStore()->store(QLatin1String(kTokenSecretItem), accessToken_.secret, said);
        testAuthToken();
    });
}

// The owner gets its finish call here too, although no upload was started, so it must accept one
// without a matching start.
void TKFlickrViewController::signInFailed(const Error& error)
{
    if (delegate_)
        delegate_->tkFinishUpladingFlickrViewController(this);
    alert(localized("kStringFlickrLoginFailed") + u' ' + error.message);
}

void TKFlickrViewController::testAuthToken()
{
    if (accessToken_.isEmpty())
        return;
    setSpinnerVisible(true);
    infoString_->setHidden(true);
    OAuth1Request request;
    request.url = serviceURL(keys().flickrRestRoot, QStringLiteral("/rest"));
    request.token = accessToken_;
    request.parameters = {{QStringLiteral("method"), QStringLiteral("flickr.test.login")},
                          {QStringLiteral("format"), QStringLiteral("json")},
                          {QStringLiteral("nojsoncallback"), QStringLiteral("1")}};
    HttpClient::Callbacks callbacks;
    callbacks.completion = [this](Result<HttpResponse> result) {
        setSpinnerVisible(false);
        infoString_->setHidden(false);
        // A cancelled call says nothing about the token. Without this return it would count as a
        // refusal below and start a new sign-in.
        if (!result && result.error().isCancelled())
            return;
        std::optional<Result<JsonReader>> reply;
        if (result && result->isSuccess())
            reply = JsonReader::parse(result->body);
        // A refused or unreadable test call (a revoked token, say) leads back to the sign-in.
        if (!reply || !reply->ok() || (*reply)->member("stat").string(16) != u"ok" || !(*reply)->ok())
            return getAuthToken();
        // The name is only for display. If a level of user, username, _content is absent, or
        // reading it fails, the sign-in still counts and the plain message is shown.
        QString name;
        if (auto user = (*reply)->optionalMember("user"))
            if (auto username = user->optionalMember("username"))
                if (auto content = username->optionalMember("_content"))
                    name = content->string(256);
        signedIn_ = true;
        if (name.isEmpty() || !(*reply)->ok())
            infoString_->setStringValue("You are logged in");
        else
            infoString_->setStringValue(localized("You are logged in as %@").replace(QLatin1String("%@"), name).toStdString());
        if (delegate_)
            delegate_->tkFlickrControllerDidChangeAuthToken(this);
    };
    activeRequest_ = client().send(signedRequest(signer(), request), this, std::move(callbacks));
}

// --- Visibility -------------------------------------------------------------------------------

const std::vector<std::string>& TKFlickrViewController::possibleVisibilityValues()
{
    // The position carries meaning: performOperation reads the index as two bits, so reordering or
    // inserting entries changes who can see the uploaded photo.
    static const std::vector<std::string> values = {"Only Me", "Me & Friends", "Anyone"};
    return values;
}

void TKFlickrViewController::updateVisibilityControls()
{
    visibilityChooser_.update();
}

void TKFlickrViewController::visibilityComboBoxClick(Control*)
{
    visibilityChooser_.toggle();
}

// --- Upload -----------------------------------------------------------------------------------

std::shared_ptr<AppImage> TKFlickrViewController::imageForUpload(const std::shared_ptr<AppImage>& image)
{
    // A null image is handed back as it is, and one that already fits is returned without a
    // conversion.
    if (!image)
        return image;
    const Size size = image->size();
    if (size.width <= kMaximumSide && size.height <= kMaximumSide)
        return image;
    const Size fitted = ImageAdditional::scaledSizeToFitSize(size, Size(kMaximumSide, kMaximumSide));
    // Rounds to whole pixels but never below 1: for a very long, thin image the fitted short side
    // could be 0.4, which would round to an empty size.
    const Size target(std::max(1.0, std::round(fitted.width)), std::max(1.0, std::round(fitted.height)));
    std::shared_ptr<AppImage> scaled =
        ImageAdditional::scaledImageToCoverSizeWithInterpolation(*image, target, kHighInterpolation);
    // If the scaling yields nothing, the image goes up at its original size.
    return scaled ? scaled : image;
}

bool TKFlickrViewController::performOperation()
{
    // One upload at a time, and only with a confirmed sign-in. Every return of false comes before
    // uploading_ is set and the delegate is told of a start.
    if (!signedIn_ || uploading_)
        return false;
    const QString file = writeUploadFile(imageForUpload(dataSource_ ? dataSource_->imageForFlickrUpload() : nullptr),
                                         delegate_ ? delegate_->sharedImageProperties() : std::nullopt);
    if (file.isEmpty())
        return false;
    const long visibility = visibilityChooser_.selectedIndex();
    // Bit 1 of the index means public and bit 0 friends: index 0 (Only Me) sends 0 and 0, index 1
    // (Me & Friends) sets is_friend, index 2 (Anyone) sets is_public. The same list fills the form
    // and the signature, which must agree or the service would compute a different signature.
    const Parameters fields = {
        {QStringLiteral("is_public"), (visibility & 2) ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("is_friend"), (visibility & 1) ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("title"), QString::fromStdString(titleTextField_->string())},
        {QStringLiteral("description"), QString::fromStdString(descriptionTextField_->string())},
        {QStringLiteral("tags"), QString::fromStdString(tagsTextField_->string())},
    };
    auto body = std::make_shared<MultipartBody>();
    for (const auto& [name, value] : fields)
        body->addField(name, value);
    if (auto unreadable = body->addFile(QStringLiteral("photo"), file, QStringLiteral("Novaglass_image.jpg"), "image/jpeg")) {
        alert(failureText(*unreadable));
        return false;
    }
    // The header is signed over the form fields; the photo is not signed.
    OAuth1Request signing;
    signing.method = "POST";
    signing.url = serviceURL(keys().flickrUploadRoot, QStringLiteral("/upload"));
    signing.token = accessToken_;
    signing.parameters = fields;
    // Posts to the very URL that is signed, since method and address are part of an OAuth 1
    // signature.
    HttpRequest request = HttpRequest::postMultipart(signing.url, body);
    request.setHeader("Authorization", signer().authorizationHeader(signing));
    request.timeout = kUploadTimeout;

    uploading_ = true;
    if (delegate_)
        delegate_->tkStartUpladingFlickrViewController(this);
    HttpClient::Callbacks callbacks;
    callbacks.uploadProgress = [this](qint64 sent, qint64 total) {
        if (delegate_)
            delegate_->tkUpladingFlickrViewControllerUploadPercents(this, uploadPercent(sent, total, false));
    };
    callbacks.completion = [this](Result<HttpResponse> result) { uploadFinished(result); };
    activeRequest_ = client().send(std::move(request), this, std::move(callbacks));
    return true;
}

void TKFlickrViewController::uploadFinished(const Result<HttpResponse>& result)
{
    // Cleared before the delegate is called, so the pane is ready for another upload by the time
    // the owner reacts.
    uploading_ = false;
    if (delegate_)
        delegate_->tkFinishUpladingFlickrViewController(this);
    if (!result) {
        // A cancellation ends quietly; other transport errors are shown.
        if (!result.error().isCancelled())
            alert(failureText(result.error()));
        return;
    }
    // Done only when the service says so.
    const UploadAnswer answer = readUploadAnswer(result->body);
    // Both checks are needed: a refusal can arrive with a successful HTTP status and stat="fail"
    // in the body.
    if (!result->isSuccess() || !answer.ok)
        alert(failureText(result->status, answer.message));
}

void TKFlickrViewController::cancelRequest()
{
    // Stops whichever request was started last, be it sign-in, test call or upload. The upload's
    // own state is reset in uploadFinished, not here.
    if (activeRequest_)
        activeRequest_->cancel();
}

void TKFlickrViewController::quitController()
{
    // The pane does not delete itself; it asks its owner to let go of it.
    if (delegate_)
        delegate_->tkFlickrViewControllerWantsRelease(this);
}
