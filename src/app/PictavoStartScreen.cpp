/*
 * Builds a dimmed layer with a button panel over the content view, shows it while no photo is
 * open, and takes it away again. build() makes the views once; show() fills them according to the
 * recent files and attaches them, and hide() detaches them but keeps them for the next time. Reads
 * go through state_ and writes through own_, two views of one object. Thumbnail decoding and the
 * plug-in prompts finish on a later turn, so they hold the controller by QPointer and do nothing
 * once it is gone.
 */
#include "app/PictavoStartScreen.h"

#include "app/PictavoPasteboard.h"
#include "app/PictavoPluginMode.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "kit/NGButton.h"
#include "kit/NGDropView.h"
#include "kit/Preferences.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/ImageSource.h"
#include "platform/services/TKSPluginsInstallWindow.h"

#include <QPointer>

namespace {

// The button columns span x 55 to 225 and 295 to 465, which leaves 55 on both sides of the
// 520-wide panel. Changing a width means moving the origins too.
constexpr double kPanelWidth = 520;
constexpr double kPanelHeight = 300;
constexpr double kButtonWidth = 170;
constexpr double kButtonHeight = 40;
constexpr Point kOpenOrigin{55, 43};
constexpr Point kImportOrigin{55, 95};
constexpr Point kOpenRecentOrigin{295, 43};
constexpr char kPluginApplicationName[] = "Kelvane Pro";
constexpr char kPluginAppName[] = "KelvanePro";

NGButton* makeButton(View* parent, Point origin, const char* titleKey)
{
    auto* button = new NGButton(Rect(origin.x, origin.y, kButtonWidth, kButtonHeight));
    button->setThreePartImageName("toolbar_btn");
    button->setTitle(titleKey);
    button->initialize();
    button->setEnabled(true);
    parent->addSubview(button);
    return button;
}

// Plain text without border or background, so the black panel shows through. `white` is a grey
// level from 0 (black) to 1.
TextField* makeLabel(View* parent, const Rect& frame, double white)
{
    auto* label = new TextField(frame);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setTextColor(Color::deviceWhite(white));
    parent->addSubview(label);
    return label;
}

// Empty when the bundle has no version, so that the label stays blank instead of showing the word
// without a number.
QString versionText()
{
    const auto version = Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").string();
    if (!version || version->isEmpty())
        return {};
    return localizedText("Version") + QLatin1Char(' ') + *version;
}

} // namespace

// own_ binds to the start-screen base of the same object as state_, so a write through own_ is
// seen at once through state_. The state must outlive this object.
PictavoStartScreen::PictavoStartScreen(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

// Needs the content view. A second call does nothing while the first screen exists; splashView
// clears itself if that view is destroyed, and then a new one can be built.
void PictavoStartScreen::build()
{
    View* content = state_.contentView;
    if (!content || state_.splashView)
        return;
    const Rect b = content->bounds();
    // The whole start screen takes drops, not only its panel.
    auto* splash = new NGDropView(b);
    splash->setBackgroundColor(Color::deviceWhite(0, 0.5));
    splash->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    splash->setDelegate(&controller_);

    // Centred: in a 1000 by 700 content view the panel starts at (240, 200). The four flexible
    // margins below keep it centred when the window is resized.
    auto* panel = new NGView(Rect((b.size.width - kPanelWidth) / 2, (b.size.height - kPanelHeight) / 2,
                                  kPanelWidth, kPanelHeight));
    panel->setBackgroundColor(Color::blackColor());
    panel->setAutoresizingMask(ViewMinXMargin | ViewMaxXMargin | ViewMinYMargin | ViewMaxYMargin);
    splash->addSubview(panel);
    own_.splashViewContent = panel;

    own_.splashMessageTextField = makeLabel(panel, Rect(20, kPanelHeight - 44, kPanelWidth - 40, 24), 0.9);
    state_.splashMessageTextField->setStringValue(localizedString("kStringSplashMessage"));

    // Centred on the Open Recent button: 295 + (170 - 160) / 2 gives x = 300.
    auto* thumbnail = new ImageView(Rect(kOpenRecentOrigin.x + (kButtonWidth - kThumbnailPixels) / 2, 90,
                                         kThumbnailPixels, kThumbnailPixels));
    thumbnail->setImageScaling(ImageScaling::ProportionallyDown);
    panel->addSubview(thumbnail);
    own_.recentsButtonImageView = thumbnail;

    NGButton* open = makeButton(panel, kOpenOrigin, "Open Image...");
    open->setTargetAction(&controller_, &PictavoViewController::openImageFromSplashClick);
    own_.splashOpenImageButton = open;
    NGButton* import = makeButton(panel, kImportOrigin, "Import...");
    import->setTargetAction(&controller_, &PictavoViewController::importItemClick);
    own_.splashImportPhotoButton = import;
    NGButton* recent = makeButton(panel, kOpenRecentOrigin, "Open Recent");
    recent->setTargetAction(&controller_, &PictavoViewController::openRecentFromSplashClick);
    own_.splashOpenRecentButton = recent;

    own_.versionLabel = makeLabel(panel, Rect(kPanelWidth - 180, 6, 170, 18), 0.55);
    state_.versionLabel->setAlignment(TextAlignment::Right);
    state_.versionLabel->setStringValue(versionText().toStdString());

    own_.splashView = splash;
    // As the Qt parent, the content view deletes the screen even if it is never shown. Adding it
    // as a subview is left to show().
    splash->setParent(content);
    splash->hide();
}

// Plug-in mode is handled before the views are checked, so the host's image opens even when
// build() has made nothing.
void PictavoStartScreen::show()
{
    View* content = state_.contentView;
    NGDropView* splash = state_.splashView;
    // Plug-in mode edits its host's photo only: it opens at once, with no start screen.
    if (state_.pluginMode) {
        controller_.pluginMode().openHostImage();
        return;
    }
    if (!content || !splash || state_.image)
        return;
    const QStringList urls = controller_.recentDocumentURLs();
    const bool hasRecent = !urls.isEmpty();
    // Stays in force until hide() lifts it, so a screen put up here has to be taken down through
    // hide().
    controller_.setDisabledInteractions(true);
    state_.recentsButtonImageView->setHidden(!hasRecent);
    state_.splashOpenRecentButton->setHidden(!hasRecent);
    // Without a recent photo the right column is empty, so Open moves to (520 - 170) / 2 = 175,
    // the middle of the panel. Import takes the same x and keeps its own y of 95.
    state_.splashOpenImageButton->setFrameOrigin(hasRecent ? kOpenOrigin : kOpenOriginWithoutRecents);
    state_.splashImportPhotoButton->setFrameOrigin(
        hasRecent ? kImportOrigin : Point{kOpenOriginWithoutRecents.x, kImportOrigin.y});
    // Clears the thumbnail of an earlier showing, which would otherwise stay if the new one is
    // slow or cannot be read.
    state_.recentsButtonImageView->setImage(nullptr);
    // The content view may have changed size while the screen was detached.
    splash->setFrame(content->bounds());
    if (splash->superview() != content)
        content->addSubview(splash);
    splash->show();
    splash->raise();
    if (hasRecent)
        loadThumbnail(urls.front());
    splash->registerForDraggedTypes(PictavoPasteboard::readablePasteboardTypes());
    controller_.setDocumentEdited(false);

    // Runs only in launches after the one that made the offer: continueLaunchingApplication() sets
    // the preference and the skip flag together, so the launch that offers does not check as well.
    if (Preferences::pluginInstallationOffered() && !state_.doNotCheckAndReinstallPlugins) {
        QPointer<PictavoViewController> self(&controller_);
        Dispatch::mainQueue().async([self] {
            if (!self)
                return;
            TKSPluginsInstallWindow installer(kPluginApplicationName, kPluginAppName);
            installer.chekAndReinstallPluginsIfNeedsForWindow(self->window());
        });
    }
}

// Decodes on a background queue and sets the image on the main queue. The worker only carries
// `self` along; it is tested and used on the main queue, where thumbnailRequest_ is also changed.
void PictavoStartScreen::loadThumbnail(const QString& path)
{
    // With requests 1 and 2 under way, the counter stands at 2 and the result of 1 is dropped,
    // whichever ends first.
    const int request = ++thumbnailRequest_;
    QPointer<PictavoViewController> self(&controller_);
    Dispatch::globalQueue(Dispatch::Priority::High).async([self, request, path] {
        // A recent photo that has gone, or no longer reads, simply gives no thumbnail.
        auto source = ImageSource::createWithFile(path);
        if (!source)
            return;
        ThumbnailOptions options;
        // Bounds the longer side at 160 pixels, the size of the image view.
        options.maxPixelSize = kThumbnailPixels;
        options.createWithTransform = true;
        options.createFromImageAlways = true;
        auto bitmap = source->createThumbnailAtIndex(0, options);
        if (!bitmap)
            return;
        QImage thumbnail = Picture::displayImageFromBitmap(*bitmap);
        Dispatch::mainQueue().async([self, request, thumbnail] {
            if (!self || request != self->startScreen().thumbnailRequest_)
                return;
            if (ImageView* view = self->state().recentsButtonImageView)
                view->setImage(Picture::fromQImage(thumbnail));
        });
    });
}

// Drops are registered before the early return, so the canvases accept them even if the start
// screen was never up.
void PictavoStartScreen::hide()
{
    // From now on a photo or a file dropped on either canvas is opened.
    PictavoPasteboard::registerDragDestinations(state_);
    NGDropView* splash = state_.splashView;
    if (!splash || !isShown())
        return;
    // Makes a thumbnail still being decoded out of date, so it cannot land in the detached view.
    ++thumbnailRequest_;
    splash->removeFromSuperview();
    // Gives the detached view its owner back, so the next show() can reuse it.
    splash->setParent(state_.contentView);
    splash->hide();
    controller_.setDisabledInteractions(false);
}

// Tells whether the screen is attached to the content view, not whether it is visible; hide()
// relies on this to do its work once per showing.
bool PictavoStartScreen::isShown() const
{
    return state_.splashView && state_.contentView && state_.splashView->superview() == state_.contentView;
}

void PictavoStartScreen::continueLaunchingApplication()
{
    // The offer comes once, where a host that takes the plug-in is found and lacks it; a run
    // for a host is that host's editing session and offers nothing. Without a host nothing is
    // shown, and a host installed later is offered on a later start.
    const std::vector<PluginHost> hosts = Preferences::pluginInstallationOffered() || state_.pluginMode
        ? std::vector<PluginHost>()
        : TKSPluginsInstallWindow::hostsWithoutPlugin();
    if (!hosts.empty()) {
        // Both marks are set before the user answers, so "Not Now" or quitting with the sheet open
        // also counts as offered.
        own_.doNotCheckAndReinstallPlugins = true;
        Preferences::setPluginInstallationOffered(true);
        QStringList names;
        for (const PluginHost& host : hosts)
            names << host.name;
        const QString hostNames = names.join(QStringLiteral(", "));
        AlertRequest request;
        request.style = AlertStyle::Informational;
        request.messageText = localizedText("kStringPluginInstallOffer").replace(QStringLiteral("%@"), hostNames).toStdString();
        request.informativeText =
            localizedText("kStringPluginInstallOfferInfo").replace(QStringLiteral("%@"), hostNames).toStdString();
        // The order matters: Install is the first button, and the handler below takes only
        // AlertFirstButtonReturn as consent.
        request.buttons = {localizedString("Install"), localizedString("Not Now")};
        QPointer<PictavoViewController> self(&controller_);
        // Once the window is up, so that the offer comes above it rather than before it.
        Dispatch::mainQueue().async([self, request] {
            if (!self)
                return;
            PanelService::shared().beginAlertSheet(request, self->window(), [self](AlertAnswer answer) {
                // The answer can come long after the sheet was opened, so the controller is tested
                // again.
                if (!self || answer.response != AlertFirstButtonReturn)
                    return;
                TKSPluginsInstallWindow installer(kPluginApplicationName, kPluginAppName);
                installer.startForWindow(self->window());
            });
        });
    }
    if (state_.image)
        return;
    QPointer<PictavoViewController> self(&controller_);
    Dispatch::performAfterDelay(&controller_, "_showSplashView", [self] {
        if (self)
            self->showSplashView();
    }, std::chrono::seconds(0));
}
