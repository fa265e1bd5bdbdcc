#include "app/PictavoInfoBar.h"

#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "editor/TKExifViewController.h"
#include "editor/TKImageInfoView.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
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
    // The properties give the size of the file as opened; the bar shows the image on the canvas
    // (cropped, or scaled down to the pixel limit), which is also what a save wrote.
    if (state_.image)
        bar->setSizeOfImage(state_.image->pixelSize());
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
    canvas->addObserverForScale([self, observed](double) {
        if (self && observed && self->state().tool == PictavoTool::Paint)
            self->infoBar().paintCanvasShown();
    });
}

void PictavoInfoBar::paintCanvasShown()
{
    TKImageInfoView* bar = state_.infoView;
    CIMicroPaintView* canvas = state_.painterView;
    if (!bar || !canvas)
        return;
    const double factor = canvas->scaleFactorFromOriginal();
    if (factor > 0)
        if (const auto percent = zoomPercent(canvas->scale() / factor))
            bar->setScalePercent(*percent);
}

std::optional<long> PictavoInfoBar::zoomPercent(double scale)
{
    // The zoom steps are binary fractions of 1.15: one step up from 100 % is 114.99999 %, which
    // is read as the 115 % it stands for before the fraction is cut off.
    const double percent = scale * 100 + 1e-6 * std::max(1.0, scale * 100);
    if (!std::isfinite(percent) || percent < 0 || percent > 1e9)
        return std::nullopt;
    return long(percent);
}

void PictavoInfoBar::cropCanvasScaleChanged(double scale)
{
    TKImageView* crop = state_.responderView;
    TKImageInfoView* bar = state_.infoView;
    // The crop canvas also zooms while the paint tool takes over and hands back; while the paint
    // canvas is on show, the zoom is its.
    if (!bar || !crop || !crop->image() || state_.tool == PictavoTool::Paint)
        return;
    if (const auto percent = zoomPercent(scale))
        bar->setScalePercent(*percent);
}
