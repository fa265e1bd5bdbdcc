#pragma once

#include "platform/appkit/PanelService.h"
#include "platform/graphics/AppImage.h"

#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

// Printing the photo: one page, the photo centred inside four equal margins and made smaller
// when it does not fit; and the paper chosen in Page Setup, kept for the next print.
class DocumentPrinting
{
public:
    // The one margin used on all four sides: the widest edge the printer cannot mark, so the
    // photo stays centred on the sheet. 0 for a printable area that is empty or leaves nothing.
    static double equalMargin(const QRectF& paper, const QRectF& imageable);
    // Where a photo of `imageSize` points goes on the sheet: inside the equal margins, scaled
    // down (never up) to fit, centred. Empty when nothing fits.
    static QRectF imageRectOnPage(QSizeF imageSize, const PrintPage& page);

    // The print job for `image` (one point a pixel); none when there is no bitmap to print.
    static std::optional<PrintRequest> printOperation(const std::shared_ptr<AppImage>& image,
                                                      const std::optional<QPageLayout>& layout,
                                                      const QString& jobTitle);

    const std::optional<QPageLayout>& pageLayout() const { return pageLayout_; }
    // Page Setup: the user's paper and orientation, kept for the prints that follow.
    bool runPageLayout();

private:
    std::optional<QPageLayout> pageLayout_;
};
