/*
 * Works out where a photo goes on the sheet and builds the print job that draws it there.
 * printOperation() only prepares the request; the drawing waits in its renderPage callback, which
 * asks imageRectOnPage() for the target once the real page is known. That in turn relies on
 * equalMargin().
 */
#include "app/DocumentPrinting.h"

#include "platform/appkit/Picture.h"
#include "platform/graphics/ColorTransform.h"

#include <QPageSize>
#include <QPainter>

#include <algorithm>

double DocumentPrinting::equalMargin(const QRectF& paper, const QRectF& imageable)
{
    if (paper.isEmpty() || imageable.isEmpty())
        return 0;
    const double insets[] = {imageable.left() - paper.left(), imageable.top() - paper.top(),
                             paper.right() - imageable.right(), paper.bottom() - imageable.bottom()};
    // Insets of 10, 12, 10 and 30 give 30. The lower bound of 0 covers an imageable area that
    // reaches beyond the paper.
    const double margin = std::max(0.0, *std::max_element(std::begin(insets), std::end(insets)));
    // A printer that claims it can mark nothing is not believed.
    if (2 * margin >= std::min(paper.width(), paper.height()))
        return 0;
    return margin;
}

QRectF DocumentPrinting::imageRectOnPage(QSizeF imageSize, const PrintPage& page)
{
    if (imageSize.isEmpty() || page.paperRect.isEmpty())
        return {};
    const double margin = equalMargin(page.paperRect, page.imageableRect);
    const QRectF printable = page.paperRect.adjusted(margin, margin, -margin, -margin);
    // On 600 x 800 paper with a margin of 30, 540 x 740 is left. A 1080 x 740 photo is scaled by
    // 0.5 to 540 x 370 and starts at (30, 215).
    const double scale =
        std::min({1.0, printable.width() / imageSize.width(), printable.height() / imageSize.height()});
    const QSizeF size = imageSize * scale;
    const QPointF origin(printable.center().x() - size.width() / 2, printable.center().y() - size.height() / 2);
    return QRectF(origin, size);
}

std::optional<PrintRequest> DocumentPrinting::printOperation(const std::shared_ptr<AppImage>& image,
                                                             const std::optional<QPageLayout>& layout,
                                                             const QString& jobTitle)
{
    const auto bitmap = image ? image->bitmap() : nullptr;
    if (!bitmap || bitmap->width() <= 0 || bitmap->height() <= 0)
        return std::nullopt;
    PrintRequest request;
    request.jobTitle = jobTitle.toStdString();
    request.pageLayout = layout;
    request.landscape = layout && layout->orientation() == QPageLayout::Landscape;
    // The callback holds its own share of the bitmap, since it runs after this function has
    // returned.
    request.renderPage = [bitmap](QPainter& painter, const PrintPage& page) {
        const QRectF target = imageRectOnPage(QSizeF(bitmap->width(), bitmap->height()), page);
        if (target.isEmpty())
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The paper gets the printer's colours; the image keeps its own numbers.
        QImage printed = Picture::qImageFromBitmap(*bitmap);
        ColorTransform::convertImage(printed, bitmap->colorSpace(), page.colorSpace);
        painter.drawImage(target, printed);
    };
    return request;
}

bool DocumentPrinting::runPageLayout()
{
    // The panel edits a copy, so a cancelled or invalid layout leaves the earlier choice in place.
    QPageLayout layout = pageLayout_.value_or(QPageLayout());
    if (PanelService::shared().runPageLayout(layout) != ModalResponseOK || !layout.isValid())
        return false;
    pageLayout_ = layout;
    return true;
}
