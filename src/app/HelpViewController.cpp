/*
 * Builds the help overlay from a list of dictionaries, one per callout. HelpViewController stacks
 * a clear content layer on a dimmed one and adds a line and a bubble for each entry; the bubble
 * comes from a HelpImageViewController, which also answers its link. A click on the link becomes a
 * local help URL and goes to a replaceable opener, while a press on a layer queues the dismiss
 * handler on the main queue. Views belong to their superview once added, so the controllers watch
 * the bubble and the overlay through QPointer and must outlive the views that call them.
 */
#include "app/HelpViewController.h"

#include "kit/ServiceUtils.h"
#include "platform/appkit/AttributedString.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/ThreadContract.h"

#include <QLineEdit> // TextField.h needs the editor class complete
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>

namespace {

// Callouts keep their place relative to the top and right edges of the content.
constexpr unsigned kCalloutResizing = ViewMinXMargin | ViewMinYMargin;

// One opener for the whole program, returned by reference so that the test hook below can replace
// it.
std::function<void(const QUrl&)>& urlOpener()
{
    static std::function<void(const QUrl&)> opener = [](const QUrl& url) { ServiceUtils::openURL(url); };
    return opener;
}

// Anchors and book names go into a URL: plain names only.
bool isPlainName(const QString& name)
{
    // The pattern needs at least one character, so the empty string that stands in for a missing
    // dictionary entry is refused too. Slashes, dots and percent signs do not match, which keeps a
    // name from changing the path or the URL's structure.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(name).hasMatch();
}

} // namespace

// --- Link button ------------------------------------------------------------------------------

HelpMoreInfoButton::HelpMoreInfoButton(const Rect& frame) : Button(frame)
{
    setBordered(false);
}

void HelpMoreInfoButton::setTitle(const std::string& title)
{
    // The link style is built anew for each title, so a button whose text changes keeps its look.
    Button::setTitle(title);
    TextAttributes link;
    link.font = Font::systemFontOfSize(12);
    link.foregroundColor = Color::calibratedRGB(146 / 255.0, 60 / 255.0, 21 / 255.0, 1.0);
    link.underlineStyle = UnderlineStyleSingle;
    setAttributedTitle(AttributedString(title, link));
}

// --- Bubble -----------------------------------------------------------------------------------

NGHelpImageWithBackground::NGHelpImageWithBackground(const Rect& frame) : NGView(frame) {}

void NGHelpImageWithBackground::drawRect(const Rect& dirtyRect)
{
    // The base class draws first, so the bubble lies on top of whatever it paints.
    NGView::drawRect(dirtyRect);
    if (GraphicsContext* context = GraphicsContext::current()) {
        context->drawUpright(bounds(), [](QPainter& painter, const QRectF& r) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
            painter.setBrush(QColor(250, 247, 238));
            painter.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        });
    }
}

// --- One callout ------------------------------------------------------------------------------

HelpImageViewController::HelpImageViewController(Dictionary helpDictionary)
    : helpDictionary_(std::move(helpDictionary))
{
    const Bundle& bundle = Bundle::mainBundle();
    view_ = new NGHelpImageWithBackground(Rect(0, 0, 420, 110));
    const QString key = helpDictionary_.string("helpText").value_or(QString());
    // In the bubble of 420 the text is 392 wide, which leaves 14 on either side. The link below
    // takes y from 8 to 26 and the text starts at 30, so they do not overlap.
    textField_ = TextField::labelWithString(bundle.localizedString(key).toStdString(), Rect(14, 30, 392, 70));
    textField_->setFont(Font::systemFontOfSize(13));
    textField_->setTextColor(Color::deviceWhite(0.15));
    // The bubble's text wraps within it.
    TextAttributes text;
    // The attributed string carries its own font and colour, the same as those set on the field
    // above.
    text.font = Font::systemFontOfSize(13);
    text.foregroundColor = Color::deviceWhite(0.15);
    ParagraphStyle wrapping;
    wrapping.lineBreakMode = LineBreakMode::WordWrapping;
    text.paragraphStyle = wrapping;
    textField_->setAttributedStringValue(AttributedString(bundle.localizedString(key), text));
    textField_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    view_->addSubview(textField_);
    moreInfoButton_ = new HelpMoreInfoButton(Rect(14, 8, 120, 18));
    moreInfoButton_->setTitle(bundle.localizedString(QStringLiteral("More Info")).toStdString());
    // The button calls back into this controller, which therefore has to live as long as the
    // button can be clicked.
    moreInfoButton_->setTargetAction(this, &HelpImageViewController::moreInfoButtonClicked);
    view_->addSubview(moreInfoButton_);
}

// The QPointer reads null when a superview has already deleted the bubble, so it is not deleted
// twice. A bubble that still has a superview is left to that view.
HelpImageViewController::~HelpImageViewController()
{
    // A bubble never shown is still this controller's.
    if (view_ && !view_->superview())
        delete view_.data();
}

// Joins the book's file and the anchor: the book "KelvaneHelp" and the anchor "masks" give the
// path of KelvaneHelp.html with the fragment "masks". Both names are checked before use, and every
// failure returns no URL.
std::optional<QUrl> HelpImageViewController::moreInfoURL() const
{
    const QString anchor = helpDictionary_.string("moreInfoLink").value_or(QString());
    if (!isPlainName(anchor))
        return std::nullopt;
    const Bundle& bundle = Bundle::mainBundle();
    QString book = QStringLiteral("KelvaneHelp");
    // A name in the bundle's information replaces the default only when it is a string and not
    // empty.
    if (const auto name = bundle.objectForInfoDictionaryKey("CFBundleHelpBookName").string(); name && !name->isEmpty())
        book = *name;
    if (!isPlainName(book))
        return std::nullopt;
    const QString path = bundle.pathForResource(book, QStringLiteral("html"));
    if (path.isEmpty())
        return std::nullopt;
    // The path is made absolute first, because a relative one would not give a complete file URL.
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setFragment(anchor);
    return url;
}

void HelpImageViewController::moreInfoButtonClicked(Control*)
{
    assertMainThread("HelpImageViewController::moreInfoButtonClicked");
    if (const auto url = moreInfoURL())
        urlOpener()(*url);
    else
        qWarning("Help: the callout's link \"%s\" leads nowhere",
                 qPrintable(helpDictionary_.string("moreInfoLink").value_or(QString())));
}

void HelpImageViewController::setURLOpenerForTesting(std::function<void(const QUrl&)> opener)
{
    // An empty function brings the default back, so the stored opener can be called without a
    // check.
    urlOpener() = opener ? std::move(opener)
                         : std::function<void(const QUrl&)>([](const QUrl& url) { ServiceUtils::openURL(url); });
}

// --- Overlay ----------------------------------------------------------------------------------

void HelpOverlayView::mouseDown(const Event&)
{
    // Called last: the handler deletes this view.
    if (dismiss_)
        Dispatch::mainQueue().async([handler = dismiss_] { handler(); });
}

// --- Overlay controller ----------------------------------------------------------------------------------

HelpViewController::HelpViewController(const Rect& frame, std::vector<Dictionary> helpArray)
    : helpArray_(std::move(helpArray))
{
    // The content layer sits inside the dimmed one, so its origin is zero and not that of `frame`.
    const Rect bounds(0, 0, frame.size.width, frame.size.height);
    backgroundView_ = new HelpOverlayView(frame);
    backgroundView_->setBackgroundColor(Color::deviceWhite(0, 0.6));
    backgroundView_->setWantsLayer(true);
    contentView_ = new HelpOverlayView(bounds);
    contentView_->setWantsLayer(true);
    contentView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    backgroundView_->addSubview(contentView_);
    helpControllers_.reserve(helpArray_.size());
    for (const Dictionary& callout : helpArray_) {
        // A missing or malformed frame gives the zero rectangle, and the callout is still created.
        // The line is added before its bubble, so the bubble covers the line where they meet.
        auto* line = new NGView(rectFromString(callout.string("lineViewFrame").value_or(QString())));
        line->setWantsLayer(true);
        line->setAutoresizingMask(kCalloutResizing);
        line->setBackgroundColor(Color::deviceWhite(0.95, 0.9));
        contentView_->addSubview(line);

        auto controller = std::make_unique<HelpImageViewController>(callout);
        NGHelpImageWithBackground* bubble = controller->view();
        bubble->setWantsLayer(true);
        bubble->setAutoresizingMask(kCalloutResizing);
        // Replaces the default frame of 420 x 110 that the callout's controller gave the bubble.
        bubble->setFrame(rectFromString(callout.string("backgroundViewFrame").value_or(QString())));
        contentView_->addSubview(bubble);
        // The controller is kept because the bubble's link calls it; the bubble itself now belongs
        // to the content layer.
        helpControllers_.push_back(std::move(controller));
    }
}

// Both layers get the handler, because the content layer covers the dimmed one and receives the
// presses there.
void HelpViewController::setDismissHandler(const std::function<void()>& handler)
{
    if (backgroundView_)
        backgroundView_->setDismissHandler(handler);
    contentView_->setDismissHandler(handler);
}

// The QPointer is null if a superview has already deleted the overlay, and the delete then does
// nothing. Otherwise the bubbles go with the overlay, so the callout controllers destroyed
// afterwards find no view left to delete.
HelpViewController::~HelpViewController()
{
    // The views call back into the callout controllers: they go first.
    delete backgroundView_.data();
}

// Turns "{{10, 20},{300, 80}}" into x 10, y 20, width 300 and height 80. Spaces are allowed around
// the braces, commas and numbers.
Rect HelpViewController::rectFromString(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*\{\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*,\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*\}\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return Rect();
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // The pattern checks only which characters a number uses, so text such as "1-2" or "+-3"
        // gets this far and is refused by the conversion. One bad value discards the whole
        // rectangle.
        values[i] = match.captured(i + 1).toDouble(&ok);
        if (!ok || !std::isfinite(values[i]))
            return Rect();
    }
    return Rect(values[0], values[1], values[2], values[3]);
}
