/*
 * Builds the small about window and sees to its closing. makeWindow() lays out the icon, name,
 * version line, link and button, and leaves the version and link empty; windowDidLoad() fills
 * those two in, so it relies on the label pointers makeWindow() stored. The button and the
 * window's own closing both end in finish(), which acts only once.
 */
#include "editor/AboutWindowController.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include "editor/KelvaneLinks.h"
#include "editor/EditorLocalization.h"
#include "kit/TKHyperlinkTextField.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Bundle.h"

namespace {

// The rows are placed by hand against these sizes: icon at y 150 to 230, name 120 to 144, version
// 96 to 114, link 60 to 78, button 16 to 44. A change of height moves the first three only, as the
// link and button have fixed positions.
constexpr double kWidth = 380;
constexpr double kHeight = 250;

TextField* centredLabel(View* parent, double y, double height)
{
    // Leaves a margin of 20 on both sides: 380 − 40 gives a label 340 wide.
    TextField* label = TextField::labelWithString("", Rect(20, y, kWidth - 40, height));
    label->setAlignment(TextAlignment::Center);
    parent->addSubview(label);
    return label;
}

} // namespace

AboutWindowController::AboutWindowController() = default;

AboutWindowController::~AboutWindowController()
{
    // Detaches the controller first, so that its window does not call back into an object being
    // destroyed.
    setDelegate(nullptr);
}

QString AboutWindowController::versionString()
{
    const Bundle& bundle = Bundle::mainBundle();
    const QString shortVersion = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").string().value_or(QString());
    // Without a short version the whole line stays empty; a missing build number only leaves the
    // brackets empty.
    if (shortVersion.isEmpty())
        return {};
    const QString build = bundle.objectForInfoDictionaryKey("CFBundleVersion").string().value_or(QString());
    // arg() applies to the bracketed part alone, so a percent sign in the short version is not
    // taken for a placeholder.
    return localizedText("Version") + QLatin1Char(' ') + shortVersion + QStringLiteral(" (%1)").arg(build);
}

AttributedString AboutWindowController::hyperlinkFromStringWithURL(const QString& string, const QUrl& url)
{
    TextAttributes attributes;
    // The link target is stored percent-encoded, while the visible string is passed in separately.
    attributes.link = url.toString(QUrl::FullyEncoded).toStdString();
    attributes.foregroundColor = Color::blueColor();
    attributes.underlineStyle = UnderlineStyleSingle;
    return AttributedString(string, attributes);
}

std::unique_ptr<Window> AboutWindowController::makeWindow()
{
    auto window = std::make_unique<Window>(Rect(0, 0, kWidth, kHeight), WindowStyleTitled | WindowStyleClosable);
    window->setClosesOnEscape(true);
    window->setTitle(localizedText("About Kelvane").toStdString());
    View* content = window->contentView();
    auto* icon = new ImageView(Rect(kWidth / 2 - 40, kHeight - 100, 80, 80), Picture::imageNamed("app_icon"));
    content->addSubview(icon);
    TextField* name = centredLabel(content, kHeight - 130, 24);
    name->setFont(Font::boldSystemFontOfSize(17));
    name->setStringValue(Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName").string().value_or(
                             QStringLiteral("Kelvane")).toStdString());
    versionLabel_ = centredLabel(content, kHeight - 154, 18);
    hyperlinkLabel_ = new TKHyperlinkTextField(Rect(20, 60, kWidth - 40, 18));
    hyperlinkLabel_->setAlignment(TextAlignment::Center);
    content->addSubview(hyperlinkLabel_);
    okButton_ = new Button(Rect(kWidth - 110, 16, 90, 28));
    okButton_->setTitle(localizedText("Ok").toStdString());
    okButton_->setBordered(true);
    // The Return key presses the button; Escape closes the window through setClosesOnEscape above.
    okButton_->setKeyEquivalent("\r");
    okButton_->setTargetAction(this, &AboutWindowController::okButtonClick);
    content->addSubview(okButton_);
    return window;
}

void AboutWindowController::windowDidLoad()
{
    versionLabel_->setStringValue(versionString().toStdString());
    delayedHyperlinkInitializer();
}

void AboutWindowController::delayedHyperlinkInitializer()
{
    // With the scheme removed the text still starts with the two slashes before the host, which
    // mid(2) cuts off.
    const QUrl site = KelvaneLinks::current().makerWebSite;
    hyperlinkLabel_->setEditable(false);
    hyperlinkLabel_->setSelectable(true);
    // The address is shown without its scheme; only an https address becomes a link.
    const QString shown = site.toDisplayString(QUrl::RemoveScheme | QUrl::StripTrailingSlash).mid(2);
    if (site.scheme() == u"https" && !site.host().isEmpty())
        hyperlinkLabel_->setAttributedStringValue(hyperlinkFromStringWithURL(shown, site));
    else
        hyperlinkLabel_->setStringValue(shown.toStdString());
}

void AboutWindowController::finish()
{
    if (finished_)
        return;
    // Set before the window is ordered out, so that a windowWillClose() arriving during that call
    // returns at the check above and the release is requested once.
    finished_ = true;
    orderOutAndRequestRelease(true);
}

void AboutWindowController::okButtonClick(Control*)
{
    finish();
}

void AboutWindowController::windowWillClose(Window*)
{
    finish();
}
