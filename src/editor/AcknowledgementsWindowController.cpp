/*
 * Builds the window that shows the bundled acknowledgements text. makeWindow creates the window
 * and a read-only text view and fills it once from the file helper, so the file is read on each
 * build of the window and not again afterwards. Closing goes through windowWillClose, which hands
 * the release to the base class.
 */
#include "editor/AcknowledgementsWindowController.h"

#include "editor/EditorLocalization.h"
#include "platform/appkit/TextView.h"
#include "platform/foundation/Bundle.h"

#include <QFile>

namespace {

// The text is ours and small; a larger file is not ours and is not shown.
constexpr qint64 kMaxTextBytes = 256 * 1024;

QString acknowledgementsText()
{
    const QString path = Bundle::mainBundle().pathForResource(QStringLiteral("Acknowledgements"), QStringLiteral("txt"));
    QFile file(path);
    // A missing resource, a failed open and an oversized file all give an empty text, so the
    // window still opens, only blank. The size is tested before readAll, so a file above the limit
    // is never loaded into memory.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxTextBytes)
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

AcknowledgementsWindowController::AcknowledgementsWindowController() = default;

std::unique_ptr<Window> AcknowledgementsWindowController::makeWindow()
{
    auto window = std::make_unique<Window>(Rect(0, 0, 520, 420),
                                           WindowStyleTitled | WindowStyleClosable | WindowStyleResizable);
    window->setClosesOnEscape(true);
    window->setTitle(localizedText("Acknowledgements").toStdString());
    View* content = window->contentView();
    // textView_ stays null until makeWindow has run.
    textView_ = new TextView(content->bounds());
    textView_->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    textView_->setTextContainerInset({12, 12});
    textView_->setEditable(false);
    textView_->setSelectable(true);
    textView_->setString(acknowledgementsText().toStdString());
    content->addSubview(textView_);
    return window;
}

void AcknowledgementsWindowController::windowWillClose(Window*)
{
    orderOutAndRequestRelease(false);
}
