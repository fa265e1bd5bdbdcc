/*
 * Opens a video's player page in the web browser and shows a window with a message about it.
 * Either event can come first: setYouTubeVideoName() stores the identifier and windowDidLoad()
 * reports the window, and both call reloadVideo(), which does nothing until it has both. The
 * page's address is built by playerURL(), which refuses a malformed identifier.
 */
#include "editor/TKYouTubeWindowController.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include "editor/KelvaneLinks.h"
#include "editor/EditorLocalization.h"
#include "editor/TKYouTubeVideoSharedManager.h"
#include "kit/NGView.h"
#include "kit/ServiceUtils.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/TextField.h"
#include "platform/net/BrowserOpener.h"

#include <QtDebug>

namespace {

constexpr double kWidth = 640;
constexpr double kHeight = 370;

} // namespace

TKYouTubeWindowController::TKYouTubeWindowController() = default;

TKYouTubeWindowController::~TKYouTubeWindowController() = default;

std::unique_ptr<Window> TKYouTubeWindowController::makeWindow()
{
    auto window = std::make_unique<Window>(Rect(0, 0, kWidth, kHeight),
                                           WindowStyleTitled | WindowStyleClosable | WindowStyleMiniaturizable);
    window->setTitle(localizedText("Tutorial Video").toStdString());
    View* content = window->contentView();
    backgroundView_ = new NGView(content->bounds());
    backgroundView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    content->addSubview(backgroundView_);
    // The label spans 165 to 205 in a height of 370, so its centre is at 185. It stays empty until
    // reloadVideo() has tried the browser.
    messageLabel_ = TextField::labelWithString("", Rect(20, kHeight / 2 - 20, kWidth - 40, 40));
    messageLabel_->setAlignment(TextAlignment::Center);
    messageLabel_->setTextColor(Color::deviceWhite(0.85));
    messageLabel_->setFont(Font::systemFontOfSize(15));
    messageLabel_->setAutoresizingMask(ViewWidthSizable | ViewMinYMargin | ViewMaxYMargin);
    backgroundView_->addSubview(messageLabel_);
    return window;
}

void TKYouTubeWindowController::windowDidLoad()
{
    backgroundView_->setBackgroundColor(Color::blackColor());
    reloadVideo();
}

void TKYouTubeWindowController::setYouTubeVideoName(const QString& identifier)
{
    // Without this test, setting the same identifier again would open the page a second time.
    if (identifier == youTubeVideoName_)
        return;
    // Stored before the call, because reloadVideo() reads the member.
    youTubeVideoName_ = identifier;
    reloadVideo();
}

QUrl TKYouTubeWindowController::playerURL(const QString& identifier)
{
    QUrl url = KelvaneLinks::current().videoPlayer;
    if (!TKYouTubeVideoSharedManager::isValidVideoIdentifier(identifier) || url.scheme() != u"https"
        || url.host().isEmpty())
        return {};
    // The identifier "abc_123" gives the path "/v/abc_123". setQuery() replaces a query the
    // configured address may have had.
    url.setPath(QStringLiteral("/v/") + identifier);
    url.setQuery(QStringLiteral("version=3&feature=player_embedded&autoplay=1&showinfo=0"));
    return url;
}

void TKYouTubeWindowController::reloadVideo()
{
    // Before the window is loaded messageLabel_ may still be null. An identifier set that early is
    // not lost, since windowDidLoad() calls here again. There is no test for a repeated
    // identifier, so each direct call opens the page anew.
    if (!isWindowLoaded() || youTubeVideoName_.isEmpty())
        return;
    const QUrl url = playerURL(youTubeVideoName_);
    // The label keeps its earlier text in this case; only the log tells of it.
    if (url.isEmpty()) {
        qWarning() << "Tutorial video: no player page for the video" << youTubeVideoName_;
        return;
    }
    // open() returns an error on failure and nothing on success, so a true condition means that
    // the browser did not open.
    if (const std::optional<net::Error> error = net::BrowserOpener::open(url)) {
        messageLabel_->setStringValue(localizedText("kStringNoWebBrowserAlertText").toStdString());
        return;
    }
    messageLabel_->setStringValue(localizedText("The video plays in your web browser.").toStdString());
}

void TKYouTubeWindowController::windowWillClose(Window*)
{
    orderOutAndRequestRelease(false);
}
