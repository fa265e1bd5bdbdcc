#include "app/PictavoInfoBar.h"

#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "editor/TKExifViewController.h"
#include "editor/TKImageInfoView.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QFileInfo>
#include <QPointer>

#include <cmath>

PictavoInfoBar::PictavoInfoBar(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

TKImageInfoView* PictavoInfoBar::view() const
{
    return state_.infoView;
}

void PictavoInfoBar::build(View* content)
{
    if (!content || state_.infoView)
        return;
    auto* bar = new TKImageInfoView(Rect(0, 0, 1, TKImageInfoView::kHeight));
    content->addSubview(bar);
    own_.infoView = bar;
    if (TKImageView* crop = state_.responderView) {
        QPointer<PictavoViewController> self(&controller_);
        crop->setScaleObserver([self](double scale) {
            if (self)
                self->infoBar().cropCanvasScaleChanged(scale);
        });
    }
    layout();
}

void PictavoInfoBar::layout()
{
    TKImageInfoView* bar = state_.infoView;
    View* content = state_.contentView;
    if (!bar || !content)
        return;
    // The canvas keeps this strip free above the image.
    const Rect bounds = content->bounds();
    const double width = std::max(0.0, bounds.size.width - DrawingViewToolbarWidth);
    const Rect wanted(0, bounds.size.height - TKImageInfoView::kHeight, width, TKImageInfoView::kHeight);
    // The paint canvas is placed right above the crop canvas, so the bar, made after both, stays
    // over them.
    if (!(bar->frame() == wanted))
        bar->setFrame(wanted);
}

void PictavoInfoBar::fileChanged(const QString& path, std::optional<std::int64_t> depthOnDisk)
{
    TKImageInfoView* bar = state_.infoView;
    if (!bar || path.isEmpty())
        return;
    const QFileInfo file(path);
    bar->setImageName(file.fileName());
    bar->setImageURL(file.absoluteFilePath());
    bar->setImageSize(file.size());
    bar->setHidden(false);
    std::optional<Dictionary> metadata;
    if (state_.exifViewController)
        metadata = state_.exifViewController->exifDictionary();
    // The bar names the file on disk, so its depth is that file's; the camera values stay those
    // of the opened photo.
    if (metadata && depthOnDisk)
        metadata->set(kImagePropertyDepth, *depthOnDisk);
    bar->setMetadata(metadata);
    layout();
}

void PictavoInfoBar::imageChanged(const std::shared_ptr<AppImage>& image)
{
    if (TKImageInfoView* bar = state_.infoView; bar && image)
        bar->setSizeOfImage(image->pixelSize());
}

void PictavoInfoBar::observePaintCanvas(CIMicroPaintView* canvas)
{
    if (!canvas)
        return;
    QPointer<PictavoViewController> self(&controller_);
    QPointer<CIMicroPaintView> observed(canvas);
    // The observer goes with the canvas.
    canvas->addObserverForScale([self, observed](double scale) {
        if (!self || !observed || !self->state().infoView)
            return;
        const double factor = observed->scaleFactorFromOriginal();
        if (factor > 0 && std::isfinite(scale / factor))
            self->state().infoView->setScalePercent(long(scale / factor * 100));
    });
}

void PictavoInfoBar::cropCanvasScaleChanged(double scale)
{
    TKImageView* crop = state_.responderView;
    TKImageInfoView* bar = state_.infoView;
    if (!bar || !crop || !crop->image() || !std::isfinite(scale))
        return;
    bar->setScalePercent(long(scale * 100));
}
