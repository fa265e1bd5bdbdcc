/*
 * Signs the user in to Facebook through the browser, keeps the access token in the secret store
 * and posts a photo to a chosen or newly made album. The constructor looks up a stored token, and
 * run() then checks it or starts the sign-in, whose return passes through handleIncomingURL and
 * exchangeCode to the same check. A successful check shows the upload form and loads the albums.
 * performOperation uploads at once, or first creates an album, reloads the list and uploads from
 * albumsArrived. uploading_ blocks a second run meanwhile, and possibleAlbums_ and albumIDs_ must
 * match position for position.
 */
#include "sharing/TKFacebookViewController.h"

#include "kit/NGTextView.h"
#include "kit/Preferences.h"
#include "kit/TKAttributedTextField.h"
#include "platform/net/BrowserOpener.h"
#include "platform/net/JsonReader.h"
#include "platform/net/MultipartBody.h"
#include "sharing/OAuthCallbackDispatcher.h"
#include "sharing/SharingWindowController.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace net;

namespace {

// The limit given to the reader when albumsArrived goes through the album list.
constexpr int kMaximumAlbums = 1000;

// An album id the upload address may carry.
bool isValidAlbumID(const QString& id)
{
    // The id becomes a path segment in uploadImage, so characters such as '/' and '?' must not get
    // through. An empty id fails as well, which createNewAlbum relies on when the reply holds
    // none.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    return pattern.match(id).hasMatch();
}

// A PKCE code verifier: 43 characters of base64url from 32 random bytes.
QString codeVerifier()
{
    QByteArray bytes(32, '\0');
    // fillRange counts 32-bit words, not bytes: 32 / 4 gives 8 words. The system generator is used
    // because the verifier must not be predictable.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Its S256 challenge: base64url of its SHA-256, without padding.
QString codeChallenge(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Four 32-bit numbers make 32 hexadecimal digits. The padding keeps leading zeros, so 0x1f becomes
// "0000001f" and the length stays the same.
QString randomState()
{
    QString state;
    for (int i = 0; i < 4; ++i)
        state += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    return state;
}

// The Graph API's error message in a reply, if any.
QString graphErrorMessage(const QByteArray& body)
{
    auto reply = JsonReader::parse(body);
    if (!reply || !reply->isObject() || !reply->has("error"))
        return {};
    if (auto error = reply->member("error").optionalMember("message"))
        return error->string(300);
    return {};
}

} // namespace

TKFacebookViewController::TKFacebookViewController(TKFacebookViewControllerDelegate* delegate,
                                                   TKFacebookViewControllerDataSource* dataSource)
    : delegate_(delegate),
      dataSource_(dataSource),
      albumChooser_(kAlbumsPopoverSelectedCellKey, [this] { return possibleAlbums(); }, [this] { updateAlbumControls(); })
{
    // Both panes are built before the lookup starts, because later callbacks write to their labels
    // and updateAlbumControls needs the chooser's button.
    view();
    secondView();
    // A new controller starts at the default album: a remembered position would refer to an album
    // list that is not loaded yet.
    Preferences::removeListIndex(kAlbumsPopoverSelectedCellKey);
    updateAlbumControls();
    QPointer<TKFacebookViewController> self(this);
    // The lookup may answer after the controller is gone, hence the guarded pointer. A failed
    // lookup counts as no token, and tokenLoaded_ is set either way so that a run() asked for in
    // the meantime is carried out now.
    secretStore()->lookup(QLatin1String(kAccessTokenItem), [self](Result<std::optional<QString>> found) {
        if (!self)
            return;
        if (found.ok() && found.value())
            self->accessToken_ = *found.value();
        self->tokenLoaded_ = true;
        if (self->runRequested_)
            self->run();
    });
}

TKFacebookViewController::~TKFacebookViewController()
{
    // The dispatcher's handler and the requests' callbacks capture this, so they are withdrawn
    // before the members go.
    OAuthCallbackDispatcher::removeHandler(this);
    albumChooser_.close();
    for (const auto& task : {activeRequest_, validationRequest_, albumsRequest_, tokenRequest_})
        if (task)
            task->cancel();
    if (secondView_ && !secondView_->superview())
        delete secondView_.data();
}

Rect TKFacebookViewController::paneFrame() const
{
    return SharingWindowController::paneFrameForSharingType(SharingWindowController::Facebook);
}

QUrl TKFacebookViewController::graphURL(const QString& path) const
{
    // The token is read when the address is built, so a new token must be set before the next
    // request is made.
    return urlByAddingParameters(serviceURL(keys().facebookGraphRoot, path), {{QStringLiteral("access_token"), accessToken_}});
}

// --- Views ------------------------------------------------------------------------------------

void TKFacebookViewController::loadView(View* view)
{
    const double width = view->frame().width();
    const double middle = (view->frame().height() - 50) / 2;
    signInLabel_ = addLabel(view, Rect(20, middle + 10, width - 40, 40), "kStringFacebookSignIn");
    signInLabel_->setAlignment(TextAlignment::Center);
    addButton(view, Rect((width - 120) / 2, middle - 30, 120, 30), "Sign In", &TKFacebookViewController::signInButtonClick);
}

View* TKFacebookViewController::secondView()
{
    if (!secondView_) {
        // The upload form, in the lower part the window shows.
        auto* form = new View(paneFrame());
        secondView_ = form;
        const double width = form->frame().width();
        // The rows are laid out downwards from 50 below the top: at a height of 350, top is 300
        // and the last field starts at 86.
        const double top = form->frame().height() - 50;
        userNameLabel_ = addLabel(form, Rect(20, top - 30, width - 40, 20), {});
        addLabel(form, Rect(20, top - 62, width - 40, 20), "Caption:");
        customMessageTextField_ = addTextView(form, Rect(20, top - 90, width - 40, 26), NGTextView::LongText,
                                              localized("kStringFacebookImageUploadText").toStdString());
        addLabel(form, Rect(20, top - 124, width - 40, 20), "Album:");
        albumChooser_.setButton(
            addDropDown(form, Rect(20, top - 152, width - 40, 26), &TKFacebookViewController::buttonAlbumClick));
        customAlbumNameLabel_ = addLabel(form, Rect(20, top - 186, width - 40, 20), "New album:");
        customAlbumNameTextField_ = addTextView(form, Rect(20, top - 214, width - 40, 26), NGTextView::LongText,
                                                localized("kStringFacebookDefaultAlbumName").toStdString());
    }
    return secondView_;
}

bool TKFacebookViewController::isShowingUploadForm() const
{
    return secondView_ && secondView_->superview();
}

void TKFacebookViewController::showUploadForm(bool show)
{
    View* from = show ? view() : secondView();
    View* to = show ? secondView() : view();
    // If the wanted pane is already the one shown, the other has no superview and the swap is
    // skipped, but the delegate is still told to update its controls.
    if (View* host = from->superview()) {
        to->setFrame(from->frame());
        from->removeFromSuperview();
        host->addSubview(to);
    }
    if (delegate_)
        delegate_->updateControls();
}

// --- Sign-in ----------------------------------------------------------------------------------

void TKFacebookViewController::run()
{
    // The request is remembered until the constructor's lookup has answered, and its callback then
    // calls run() again. Without the wait a stored token would be missed and the browser opened
    // for nothing.
    runRequested_ = true;
    if (!tokenLoaded_)
        return;
    runRequested_ = false;
    if (accessToken_.isEmpty())
        runAuthorization();
    else
        validateAccessToken();
}

void TKFacebookViewController::signInButtonClick(Control*)
{
    runAuthorization();
}

void TKFacebookViewController::runAuthorization()
{
    setSpinnerVisible(false);
    showUploadForm(false);
    // The browser comes back to the application's own address through a second start of the
    // program, whose command line every local user can read: it carries only a one-time code,
    // which is worth nothing without the verifier that stays in this process (PKCE, S256). The
    // random state ties that return to this sign-in.
    expectedState_ = randomState();
    codeVerifier_ = codeVerifier();
    // Registered before the browser opens, so that even a quick return finds its handler.
    OAuthCallbackDispatcher::setHandler(this, [this](const QString& url) { handleIncomingURL(url); });
    const QUrl dialog =
        urlByAddingParameters(serviceURL(keys().facebookDialogRoot, QStringLiteral("/dialog/oauth")),
                              {{QStringLiteral("client_id"), keys().facebookClientId},
                               {QStringLiteral("response_type"), QStringLiteral("code")},
                               {QStringLiteral("display"), QStringLiteral("touch")},
                               {QStringLiteral("scope"),
                                QStringLiteral("photo_upload,user_photos,read_friendlists,friends_photos,read_stream")},
                               {QStringLiteral("redirect_uri"), QLatin1String(OAuthCallbackDispatcher::kCallbackURL)},
                               {QStringLiteral("state"), expectedState_},
                               {QStringLiteral("code_challenge"), codeChallenge(codeVerifier_)},
                               {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
    if (auto refused = BrowserOpener::open(dialog))
        alert(refused->message);
}

void TKFacebookViewController::handleIncomingURL(const QString& url)
{
    if (expectedState_.isEmpty()) {
        qInfo("Facebook: a sign-in return arrived while none was expected; ignored.");
        return;
    }
    // Only the registered return address counts: its fragment first, then its query.
    const QString base = QLatin1String(OAuthCallbackDispatcher::kCallbackURL);
    // The address must end after the base or go on with '#' or '?'; a longer path that merely
    // begins with it is refused. The size test comes first, so the character read lies within the
    // string.
    if (!url.startsWith(base) || (url.size() > base.size() && url[base.size()] != u'#' && url[base.size()] != u'?'))
        return alert(QStringLiteral("kStringFacebookLoginFailed"));
    const qsizetype hash = url.indexOf(u'#');
    const qsizetype question = url.indexOf(u'?');
    const QString fragment = hash >= 0 ? url.mid(hash + 1) : QString();
    // The query stops where a following fragment starts. With '?' at 30 and '#' at 37 its length
    // is 37 - 30 - 1 = 6, as in "code=a"; without a '#' the -1 takes all the rest.
    const QString query = question >= 0 ? url.mid(question + 1, hash > question ? hash - question - 1 : -1) : QString();
    std::map<QString, QString> parameters;
    // The query is read first, so a name that appears in both takes the fragment's value.
    for (const QString& part : {query, fragment})
        if (auto read = OAuthCallbackDispatcher::extractURLQueryParameters(part))
            for (auto& [name, value] : *read)
                parameters[name] = value;
    const auto value = [&](const char* name) {
        const auto it = parameters.find(QLatin1String(name));
        return it == parameters.end() ? QString() : it->second;
    };
    // Tested before anything is cleared: a return with a wrong state leaves the pending sign-in as
    // it was, and the right one can still arrive.
    if (value("state") != expectedState_)
        return alert(QStringLiteral("kStringFacebookLoginFailed"));
    expectedState_.clear();
    OAuthCallbackDispatcher::removeHandler(this);
    // A return that carries a token is not the one this sign-in asked for: it is never used.
    if (value("error_reason") == u"user_denied" || value("code").isEmpty()
        || parameters.count(QStringLiteral("access_token"))) {
        codeVerifier_.clear();
        setAccessToken({});
        return alert(QStringLiteral("kStringFacebookLoginFailed"));
    }
    exchangeCode(value("code"));
}

void TKFacebookViewController::exchangeCode(const QString& code)
{
    setSpinnerVisible(true);
    HttpClient::Callbacks callbacks;
    callbacks.completion = [this](Result<HttpResponse> result) {
        setSpinnerVisible(false);
        if (!result) {
            if (!result.error().isCancelled())
                alert(failureText(result.error()));
            return;
        }
        auto reply = JsonReader::parse(result->body);
        QString token;
        // A token is taken only from a successful reply that is a JSON object. Otherwise it stays
        // empty and the service's own message, if there is one, is added to the alert.
        if (result->isSuccess() && reply && reply->isObject())
            if (auto member = reply->optionalMember("access_token"))
                token = member->string(4096);
        if (token.isEmpty()) {
            const QString why = graphErrorMessage(result->body);
            return alert(why.isEmpty() ? QStringLiteral("kStringFacebookLoginFailed")
                                       : localized("kStringFacebookLoginFailed") + QStringLiteral(" (") + why + u')');
        }
        // The order matters, since validateAccessToken builds its address from the token set here.
        // That check also fetches the user's name and leads on to the album list.
        setAccessToken(token);
        validateAccessToken();
    };
    // The verifier goes in the request's body, once.
    const QString verifier = std::exchange(codeVerifier_, QString());
    tokenRequest_ = client().send(
        HttpRequest::postForm(serviceURL(keys().facebookGraphRoot, QStringLiteral("/oauth/access_token")),
                              {{QStringLiteral("client_id"), keys().facebookClientId},
                               {QStringLiteral("redirect_uri"), QLatin1String(OAuthCallbackDispatcher::kCallbackURL)},
                               {QStringLiteral("code_verifier"), verifier},
                               {QStringLiteral("code"), code}}),
        this, std::move(callbacks));
}

void TKFacebookViewController::setAccessToken(const QString& token)
{
    // An unchanged token causes neither a store nor a notice. An empty one removes the stored
    // item, which is how logOut and a refused token clear it.
    if (token == accessToken_)
        return;
    accessToken_ = token;
    if (token.isEmpty())
        secretStore()->remove(QLatin1String(kAccessTokenItem), {});
    else
        secretStore()->store(QLatin1String(kAccessTokenItem), token, [](std::optional<Error> e) {
            // This callback captures nothing, so it does not depend on the controller still being
            // there.
            if (e)
                alert(e->message);
        });
    if (delegate_)
        delegate_->tkFacebookControllerDidChangeAccessToken(this);
}

void TKFacebookViewController::validateAccessToken()
{
    setSpinnerVisible(true);
    // performOperation refuses to start while operation_ has this value. The callback resets it
    // before looking at the result, so a failed check does not leave it set.
    operation_ = kOperationFetchingName;
    HttpClient::Callbacks callbacks;
    callbacks.completion = [this](Result<HttpResponse> result) {
        operation_ = kOperationUpload;
        setSpinnerVisible(false);
        if (!result) {
            // A network failure says nothing about the token: it is kept.
            if (!result.error().isCancelled())
                alert(failureText(result.error()));
            return;
        }
        auto reply = JsonReader::parse(result->body);
        if (reply && reply->isObject() && reply->has("error")) {
            // The service refused the token: sign in again.
            setAccessToken({});
            return runAuthorization();
        }
        QString name;
        if (reply && reply->isObject())
            if (auto member = reply->optionalMember("name"))
                name = member->string(256);
        if (!result->isSuccess() || !reply || !reply->ok())
            return alert(failureText(result->status, {}));
        userNameLabel_->setStringValue(localized("You are logged in as %@").replace(QLatin1String("%@"), name).toStdString());
        showUploadForm(true);
        // A token from the secret store went straight into accessToken_ without a notice, so this
        // is where the delegate first hears of it.
        if (delegate_)
            delegate_->tkFacebookControllerDidChangeAccessToken(this);
        reloadAlbums();
    };
    validationRequest_ = client().send(HttpRequest::get(graphURL(QStringLiteral("/me"))), this, std::move(callbacks));
}

// --- Albums -----------------------------------------------------------------------------------

std::vector<std::string> TKFacebookViewController::possibleAlbums() const
{
    // uploadImage and performOperation rely on the positions: 0 is the default album, the loaded
    // albums follow, and while a token is held the entry for a new album comes last. With two
    // loaded albums that entry is at 3.
    std::vector<std::string> albums{kDefaultAlbumName};
    for (const QString& name : possibleAlbums_)
        albums.push_back(name.toStdString());
    if (!accessToken_.isEmpty())
        albums.push_back(localized("Create New Album").toStdString());
    return albums;
}

void TKFacebookViewController::reloadAlbums()
{
    // Only the latest list counts: an older request still under way could otherwise overwrite the
    // newer result.
    if (albumsRequest_)
        albumsRequest_->cancel();
    HttpClient::Callbacks callbacks;
    callbacks.completion = [this](Result<HttpResponse> result) {
        if (!result) {
            if (!result.error().isCancelled())
                runFailed(failureText(result.error()));
            return;
        }
        albumsArrived(*result);
    };
    albumsRequest_ = client().send(HttpRequest::get(graphURL(QStringLiteral("/me/albums"))), this, std::move(callbacks));
}

void TKFacebookViewController::albumsArrived(const HttpResponse& response)
{
    auto reply = JsonReader::parse(response.body);
    if (!response.isSuccess() || !reply || !reply->isObject())
        return runFailed(failureText(response.status, graphErrorMessage(response.body)));
    // Both lists are collected locally and take over together after the loop, so a reply that
    // fails halfway leaves the previous albums in place.
    std::vector<QString> names;
    std::vector<QString> ids;
    for (const JsonReader& album : reply->member("data").elements(kMaximumAlbums)) {
        if (!album.isObject())
            continue;
        const auto name = album.optionalMember("name");
        const auto id = album.optionalMember("id");
        const auto canUpload = album.optionalMember("can_upload");
        // An album is offered only if can_upload is a Boolean and true. A missing member or one of
        // another type skips that album without failing the whole reply.
        if (!name || !id || !canUpload || canUpload->value().type() != Value::Type::Bool || !canUpload->boolean())
            continue;
        const QString albumName = name->string(256);
        const QString albumID = id->identifier(64);
        if (!reply->ok())
            break;
        // An account album with the default album's name would put that title in the list twice,
        // so it is left out. Name and id are added together to keep the positions equal.
        if (albumName != QLatin1String(kDefaultAlbumName) && isValidAlbumID(albumID)) {
            names.push_back(albumName);
            ids.push_back(albumID);
        }
    }
    if (!reply->ok())
        return runFailed(failureText(reply->error()));
    possibleAlbums_ = std::move(names);
    albumIDs_ = std::move(ids);
    updateAlbumControls();

    // After an album was made for this upload, the upload goes into it.
    if (const QString created = std::exchange(createdAlbumID_, {}); !created.isEmpty()) {
        // The member was emptied when the id was taken out, so a later reload does not start the
        // upload again.
        const auto found = std::find(albumIDs_.begin(), albumIDs_.end(), created);
        if (found == albumIDs_.end())
            return runFailed(QStringLiteral("kStringFacebookImageUploadFailed"));
        // List position 0 is the default album, so an album found at 0 in albumIDs_ is selected as
        // 1.
        Preferences::setListIndex(kAlbumsPopoverSelectedCellKey, std::int64_t(found - albumIDs_.begin()) + 1);
        updateAlbumControls();
        if (!uploadImage())
            runFailed({});
    }
}

void TKFacebookViewController::updateAlbumControls()
{
    if (!albumChooser_.button())
        return;
    albumChooser_.update();
    const std::vector<std::string> albums = possibleAlbums();
    const std::string& chosen = albums[std::size_t(albumChooser_.selectedIndex())];
    const bool creating = !accessToken_.isEmpty() && chosen == albums.back() && albums.size() > 1;
    customAlbumNameLabel_->setHidden(!creating);
    customAlbumNameTextField_->setHidden(!creating);
    customAlbumNameTextField_->setEditable(creating);
    // A free default name: "Kelvane Album", else "Kelvane Album 2", 3, ...
    const QString base = localized("kStringFacebookDefaultAlbumName");
    const auto taken = [this](const QString& name) {
        return std::find(possibleAlbums_.begin(), possibleAlbums_.end(), name) != possibleAlbums_.end();
    };
    QString name = base;
    for (long n = 2; taken(name); ++n)
        name = base + u' ' + QString::number(n);
    customAlbumNameTextField_->setStringValue(name.toStdString());
}

void TKFacebookViewController::buttonAlbumClick(Control*)
{
    albumChooser_.toggle();
}

// --- Upload -----------------------------------------------------------------------------------

bool TKFacebookViewController::performOperation()
{
    if (accessToken_.isEmpty()) {
        alert(QStringLiteral("kStringTwitterInvalidUserInput"));
        return false;
    }
    // Nothing while the account is being checked, or while a run goes on.
    if (operation_ != kOperationUpload || uploading_)
        return false;
    const std::vector<std::string> albums = possibleAlbums();
    // Title and position are both compared, so an account album that happens to be called "Create
    // New Album" is still uploaded to like the others.
    if (albums[std::size_t(albumChooser_.selectedIndex())] == localized("Create New Album").toStdString()
        && std::size_t(albumChooser_.selectedIndex()) == albums.size() - 1)
        return createNewAlbum();
    return uploadImage();
}

bool TKFacebookViewController::createNewAlbum()
{
    const QString name = QString::fromStdString(customAlbumNameTextField_->string()).trimmed();
    if (name.isEmpty()) {
        alert(QStringLiteral("kStringFacebookEmptyAlbumNameError"));
        return false;
    }
    if (name == QLatin1String(kDefaultAlbumName)
        || std::find(possibleAlbums_.begin(), possibleAlbums_.end(), name) != possibleAlbums_.end()) {
        alert(QStringLiteral("kStringFacebookExistingAlbumNameError"));
        return false;
    }
    // Set before the request goes out and kept through the reload, so creating the album, reading
    // the list and uploading count as one run.
    uploading_ = true;
    HttpClient::Callbacks callbacks;
    callbacks.completion = [this](Result<HttpResponse> result) {
        if (!result)
            return runFailed(result.error().isCancelled() ? QString() : failureText(result.error()));
        QString id;
        if (auto reply = JsonReader::parse(result->body); reply && reply->isObject() && reply->has("id"))
            id = reply->member("id").identifier(64);
        if (!result->isSuccess() || !isValidAlbumID(id))
            return runFailed(failureText(result->status, graphErrorMessage(result->body)));
        // The list is read again; the upload follows once the new album is in it.
        createdAlbumID_ = id;
        // createdAlbumID_ has to be set before the reload, since albumsArrived goes on to the
        // upload only if it finds an id there.
        reloadAlbums();
    };
    activeRequest_ = client().send(HttpRequest::postForm(graphURL(QStringLiteral("/me/albums")), {{QStringLiteral("name"), name}}),
                                   this, std::move(callbacks));
    return true;
}

bool TKFacebookViewController::uploadImage()
{
    const QString file = writeUploadFile(dataSource_ ? dataSource_->imageForFacebookUpload() : nullptr,
                                         delegate_ ? delegate_->sharedImageProperties() : std::nullopt);
    // After an album was created uploading_ is already true here. It is cleared on this way out,
    // or performOperation would refuse the next attempt.
    if (file.isEmpty()) {
        uploading_ = false;
        return false;
    }
    // List position 1 belongs to albumIDs_[0] and gives "/<id>/photos". Position 0, or one beyond
    // the ids, posts to "/me/photos".
    const long index = albumChooser_.selectedIndex();
    const QString path = index >= 1 && std::size_t(index - 1) < albumIDs_.size()
        ? u'/' + albumIDs_[std::size_t(index - 1)] + QStringLiteral("/photos")
        : QStringLiteral("/me/photos");
    auto body = std::make_shared<MultipartBody>();
    if (auto unreadable = body->addFile(QStringLiteral("media"), file, QStringLiteral("file"))) {
        uploading_ = false;
        alert(failureText(*unreadable));
        return false;
    }
    body->addField(QStringLiteral("caption"), QString::fromStdString(customMessageTextField_->string()));

    uploading_ = true;
    if (delegate_)
        delegate_->tkStartUpladingFacebookViewController(this);
    HttpClient::Callbacks callbacks;
    callbacks.uploadProgress = [this](qint64 sent, qint64 total) {
        if (delegate_)
            delegate_->tkUpladingFacebookViewControllerUploadPercents(this, uploadPercent(sent, total, true));
    };
    callbacks.completion = [this](Result<HttpResponse> result) { uploadFinished(result); };
    activeRequest_ = client().send(HttpRequest::postMultipart(graphURL(path), body), this, std::move(callbacks));
    return true;
}

void TKFacebookViewController::uploadFinished(const Result<HttpResponse>& result)
{
    if (!result)
        return runFailed(result.error().isCancelled() ? QString() : failureText(result.error()));
    // Posted only when the service says so.
    const QString refusal = graphErrorMessage(result->body);
    if (!result->isSuccess() || !refusal.isEmpty())
        return runFailed(localized("kStringFacebookImageUploadFailed") + u' ' + failureText(result->status, refusal));
    uploading_ = false;
    if (delegate_)
        delegate_->tkFinishUpladingFacebookViewController(this);
    alert(QStringLiteral("Image was successfully posted"));
}

void TKFacebookViewController::runFailed(const QString& message)
{
    // Remembers whether a run was going, because failed album reloads outside an upload also end
    // here: they show the message but must not report an upload as finished.
    const bool running = uploading_;
    uploading_ = false;
    // Forgotten with the failed run, or the next album reload would start an upload nobody asked
    // for.
    createdAlbumID_.clear();
    if (running && delegate_)
        delegate_->tkFinishUpladingFacebookViewController(this);
    if (!message.isEmpty())
        alert(message);
}

void TKFacebookViewController::cancelRequest()
{
    // Cancelling the album's creation or the upload ends in that request's callback, which calls
    // runFailed with an empty text and so shows no alert.
    if (activeRequest_)
        activeRequest_->cancel();
    if (albumsRequest_ && uploading_)
        albumsRequest_->cancel();
}

void TKFacebookViewController::quitController()
{
    // The delegate is cleared before the call, so a second call does nothing. No member is used
    // afterwards, which lets the owner destroy the controller from within.
    TKFacebookViewControllerDelegate* owner = std::exchange(delegate_, nullptr);
    if (owner)
        owner->tkFacebookViewControllerWantsRelease(this);
}

void TKFacebookViewController::logOut()
{
    albumChooser_.close();
    showUploadForm(false);
    // With the state empty, handleIncomingURL ignores a browser return that is still on its way.
    expectedState_.clear();
    codeVerifier_.clear();
    OAuthCallbackDispatcher::removeHandler(this);
    // The token goes before the controls are updated, because possibleAlbums offers a new album
    // only while one is held. With the lists emptied too, the default album alone remains.
    setAccessToken({});
    possibleAlbums_.clear();
    albumIDs_.clear();
    Preferences::removeListIndex(kAlbumsPopoverSelectedCellKey);
    updateAlbumControls();
    userNameLabel_->setStringValue({});
}
