/*
 * Link runs are found by walking the text's link attribute and laying each run out as rectangles
 * at the current width. Cursor areas and clicks both work from that list, and drawing uses the
 * same width, so what is seen, hovered and clicked agree. Opening goes through one opener shared
 * by all fields.
 */
#include "kit/TKHyperlinkTextField.h"

#include "platform/appkit/Cursor.h"
#include "platform/appkit/Event.h"

#include "kit/ServiceUtils.h"

#include <QUrl>

namespace {

void openWithDesktop(const std::string& url)
{
    // A value that is not a URL opens nothing.
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    if (target.isValid() && !target.scheme().isEmpty())
        ServiceUtils::openURL(target);
}

TKHyperlinkTextField::UrlOpener& urlOpener()
{
    // Built on first use, so a call made during static initialization still finds the desktop
    // opener.
    static TKHyperlinkTextField::UrlOpener opener = openWithDesktop;
    return opener;
}

} // namespace

TKHyperlinkTextField::TKHyperlinkTextField(const Rect& frame) : TextField(frame)
{
    setEditable(false);
    setSelectable(false);
    setFlipped(true);
}

TKHyperlinkTextField::UrlOpener TKHyperlinkTextField::setUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(urlOpener());
    // An empty argument restores the desktop opener, because calling an empty std::function would
    // throw on the next click.
    urlOpener() = opener ? std::move(opener) : UrlOpener(openWithDesktop);
    return previous;
}

std::optional<std::vector<TKHyperlinkTextField::HyperlinkInfo>> TKHyperlinkTextField::hyperlinkInfos() const
{
    const AttributedString text = attributedStringValue();
    const double width = bounds().size.width;
    std::vector<HyperlinkInfo> infos;
    int index = 0;
    while (index < text.length()) {
        const std::optional<std::string> link = text.attributesAtIndex(index).link;
        int end = index + 1;
        // Neighbours with equal links, or equally none, form one run: a link on characters 0 to 3
        // ends at 4, where the next run starts.
        while (end < text.length() && text.attributesAtIndex(end).link == link)
            ++end;
        if (link)
            for (const Rect& rect : text.rectsForCharacterRange(index, end - index, width))
                infos.push_back({index, end - index, *link, rect});
        index = end;
    }
    if (infos.empty())
        return std::nullopt;
    return infos;
}

void TKHyperlinkTextField::resetCursorRects()
{
    TextField::resetCursorRects();
    if (const auto infos = hyperlinkInfos())
        for (const HyperlinkInfo& info : *infos)
            addCursorRect(info.rect, Cursor::pointingHandCursor());
}

void TKHyperlinkTextField::mouseUp(const Event& event)
{
    const Point point = convertPointFromView(event.locationInWindow(), nullptr);
    const int index = attributedStringValue().characterIndexAtPoint(point, bounds().size.width);
    if (index < 0)
        return;
    // A link wrapped over two lines has two entries with the same range; the rectangle test keeps
    // one click from opening it twice.
    if (const auto infos = hyperlinkInfos())
        for (const HyperlinkInfo& info : *infos)
            if (index >= info.location && index < info.location + info.length && info.rect.contains(point))
                urlOpener()(info.url);
}

void TKHyperlinkTextField::drawRect(const Rect&)
{
    const AttributedString text = attributedStringValue();
    if (!text.empty())
        text.drawInRect(Rect(0, 0, bounds().size.width, text.heightForWidth(bounds().size.width)));
}
