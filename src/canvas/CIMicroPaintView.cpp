/*
 * Connects the painting model to the view that displays it. View changes such as frame and mode
 * are passed down to the model; the model answers through two channels, an observer for document
 * changes that need a redraw and delegate calls for progress, alerts and resets. The delegate
 * calls that concern the surrounding window go on to the owner and are dropped while there is
 * none. The model, the notification centre and the undo manager can all refer to this view, so its
 * destructor has to detach it from each.
 */
#include "canvas/CIMicroPaintView.h"

#include "filters/CustomFilterRegistration.h"
#include "kit/ImageAdditional.h"
#include "kit/ServiceUtils.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/foundation/UndoManager.h"

#include <QPointer>
#include <cmath>

// Answers null without an image or bitmap, so a canvas made here starts with a picture. The image
// is applied only after construction, when the model and its callbacks are in place.
std::unique_ptr<CIMicroPaintView> CIMicroPaintView::create(const Rect& frame,
                                                           const std::shared_ptr<AppImage>& frontImage)
{
    if (!frontImage || !frontImage->bitmap())
        return nullptr;
    std::unique_ptr<CIMicroPaintView> view(new CIMicroPaintView(frame));
    view->applyNewImage(frontImage);
    return view;
}

void CIMicroPaintView::filterRegistration()
{
    CustomFilterRegistration::registerCustomFilters();
}

CIMicroPaintView::CIMicroPaintView(const Rect& frame) : SampleCIView(frame)
{
    // The model registers the custom filters on its first making: every filter below is made by name.
    model_ = std::make_unique<PaintCanvasModel>(&ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef,
                                                &CIMicroPaintView::maxSizeForSmallResolution);
    model_->setDelegate(this);
    model_->addObserver(this, [this](const PaintDocumentChange& change) { documentDidChange(change); });
    // Made after the model, whose creation registers the custom filters. The factory may give no
    // filter, so pixelizeFilter_ can stay null and needs a check before use.
    pixelizeFilter_ = ci::FilterFactory::filterWithName("CIPixellate");
    if (pixelizeFilter_) {
        pixelizeFilter_->setValueForKey(ci::Filter::vectorValue({1, 1}), "inputCenter");
        pixelizeFilter_->setValueForKey(1.0, "inputScale");
    }
    NotificationCenter::defaultCenter().addObserver(this, kResetEraseDictionary,
                                                    [this](const Notification&) { resetEraseDictionary(); });
}

// The model is still alive here and is destroyed with the members afterwards. Clearing the
// delegate and the observer first keeps it from calling a canvas that is partly gone. Undo actions
// that target this canvas go as well, because running one later would reach a destroyed object.
CIMicroPaintView::~CIMicroPaintView()
{
    clearMonitors(); // their handlers call this canvas
    if (shouldShowPoligonalCursor_)
        setShouldShowPoligonalCursor(false);
    NotificationCenter::defaultCenter().removeObserver(this);
    if (UndoManager* undo = undoManager())
        undo->removeAllActionsWithTarget(this);
    model_->setDelegate(nullptr);
    model_->removeObserver(this);
}

// Handed to the model as a plain function, so it must stay static and cannot depend on one canvas.
double CIMicroPaintView::maxSizeForSmallResolution()
{
    return ServiceUtils::isRetina() ? 4000000.0 : 2000000.0;
}

void CIMicroPaintView::setMode(std::int32_t newMode)
{
    // Has to be worked out before the model changes, as mode() would then give the new mode.
    // Setting crop while already in crop does not count as leaving.
    const bool leavingCrop = mode() == PaintModeCrop && newMode != PaintModeCrop;
    model_->setMode(newMode);
    // The crop tool worked on its own canvas: the painter shows the whole image again.
    if (leavingCrop)
        zoomToFitRectAnimated(Rect(), true);
}

void CIMicroPaintView::viewBoundsDidChange(const Rect& rect)
{
    model_->viewBoundsDidChange(rect, !image().isNull());
}

void CIMicroPaintView::setFrame(const Rect& newFrame)
{
    // The base class goes first so that bounds() below already reflects the new frame.
    SampleCIView::setFrame(newFrame);
    viewBoundsDidChange(bounds());
}

void CIMicroPaintView::drawRect(const Rect& dirtyRect)
{
    SampleCIView::drawRect(dirtyRect);
}

void CIMicroPaintView::waitForBackgroundWork() const
{
    model_->waitForBackgroundWork();
    waitForTileRenders();
}

// --- The model's delegate -------------------------------------------------------------------

void CIMicroPaintView::documentDidChange(const PaintDocumentChange& change)
{
    // Only a changed composition alters the displayed pixels; other kinds of change need neither a
    // redraw nor a new histogram.
    if (!change.has(PaintDocumentChange::Composition))
        return;
    const Rect& rect = change.workingRect;
    // An infinite rectangle means everything and is passed on as it is, since it has no finite
    // corners to convert. Other rectangles are in working coordinates and must become view
    // coordinates.
    validateImageInDirtyRect(ci::Image::isInfinite(rect) ? rect : viewRectForWorkingRect(rect));
    updateHistogram();
}

void CIMicroPaintView::startSmallProgress()
{
    if (owner_)
        owner_->startSmallProgress();
}

void CIMicroPaintView::stopSmallProgress()
{
    if (owner_)
        owner_->stopSmallProgress();
}

void CIMicroPaintView::resetAdjustmentSliders()
{
    // An owner may exist without a drawing toolbar, so both are tested.
    if (owner_ && owner_->drawingToolbar())
        owner_->drawingToolbar()->resetButtonClick();
}

void CIMicroPaintView::imageSizeDidChange()
{
    // The next layout fits the new size.
    SampleCIView::setScale(0);
}

void CIMicroPaintView::fullSizeRenderFailed()
{
    if (!owner_)
        return;
    const Bundle& bundle = Bundle::mainBundle();
    owner_->showAlert(bundle.localizedString("kStringEditNotApplied"),
                      bundle.localizedString("kStringEditNotAppliedInfo"), bundle.localizedString("Ok"));
}

// Shows the model's reason after a blank line. An empty reason adds nothing, so the message does
// not end in stray line breaks.
void CIMicroPaintView::undoCacheWriteFailed(const QString& reason)
{
    if (!owner_)
        return;
    const Bundle& bundle = Bundle::mainBundle();
    owner_->showAlert(bundle.localizedString("The undo history cannot be saved to disk"),
                      bundle.localizedString("Your edits are kept in memory, so Undo still restores them. Free some "
                                             "disk space, or make the undo folder writable again.")
                          + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason),
                      bundle.localizedString("Ok"));
}
