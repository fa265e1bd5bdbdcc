/*
 * Switches the window between the crop and rotate view and the paint canvas, and keeps the mode
 * buttons, the tool panel's tab and the histogram in step. A tool switch first lets the old tool
 * hand its picture over, then prepares the new one; entering paint builds the canvas, its
 * scrollers and the panel if there is no canvas yet. Mode changes go through one routine that
 * registers no undo, with the callers registering the way back beforehand. Reads go through the
 * shared state and writes through the part of it owned here, so a helper sees at once what its
 * caller stored. Blocks that run later hold guarded pointers, because the window may be gone by
 * then.
 */
#include "app/PictavoRouting.h"

#include "app/PictavoInfoBar.h"
#include "app/PictavoOpening.h"
#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "canvas/model/PaintAdjustments.h"
#include "editor/DrawingToolbarController.h"
#include "kit/NGButtonController.h"
#include "kit/TKProgress.h"
#include "kit/TKScroller.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/ImageView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"

#include <QPointer>

// Both references are bound to the same state object: what is written through `own_` is read back
// through `state_` straight away, which setTool relies on after beginEnterPainter.
PictavoRouting::PictavoRouting(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

// Hands the picture from the tool being left to whichever comes next. It must run while the old
// view still holds its picture, so setTool calls it before it stores the new tool.
void PictavoRouting::leaveTool(PictavoTool tool)
{
    CIMicroPaintView* canvas = state_.painterView;
    UndoManager* undo = controller_.undoManager();
    switch (tool) {
    case PictavoTool::Rotate:
    case PictavoTool::Crop:
        // Leaving Rotate hands the picture over unconditionally; leaving Crop does so only if a
        // rotation or flip is still pending.
        if (tool == PictavoTool::Rotate || state_.needApplyRotateChanges) {
            // The turned picture becomes the window's photo without an undo step of its own; the
            // two calls have to stay paired, or later edits would go unrecorded.
            if (undo)
                undo->disableUndoRegistration();
            if (state_.responderView)
                controller_.setImageAnimated(state_.responderView->image(), false);
            if (undo)
                undo->enableUndoRegistration();
            own_.needApplyRotateChanges = false;
        }
        if (tool == PictavoTool::Crop && state_.responderView)
            state_.responderView->setCropToolOn(false);
        if (canvas)
            canvas->zoomToFitRectAnimated(Rect(), false);
        break;
    case PictavoTool::Paint:
        // The crop and rotate view takes over the canvas's latest picture, or is emptied if no
        // canvas was ever made.
        if (state_.responderView) {
            state_.responderView->setRightMargin(0);
            state_.responderView->setImageAnimated(canvas ? canvas->lastModifyedImage() : nullptr, false);
        }
        // The panel drives the crop and rotate canvas directly while the paint tool is away.
        if (state_.drawingToolbar)
            state_.drawingToolbar->setImageView(state_.responderView);
        if (canvas)
            canvas->setHidden(true);
        break;
    default:
        break;
    }
}

// Switches the tool; asking for the current one only refreshes the undo and redo buttons. The
// order matters: the old tool is left, the new one is stored, and only then are buttons and views
// updated.
void PictavoRouting::setTool(PictavoTool tool)
{
    // With a photo open, each tool numbered after Crop is shown on the paint canvas, so they all
    // count as Paint and switching among them changes nothing here.
    if (int(tool) > int(PictavoTool::Crop) && state_.image)
        tool = PictavoTool::Paint;
    if (tool != state_.tool) {
        leaveTool(state_.tool);
        own_.tool = tool;
        controller_.validateResizebleButtons();
        CIMicroPaintView* canvas = state_.painterView;
        switch (tool) {
        case PictavoTool::Paint:
            if (!canvas)
                beginEnterPainter();
            // Read again because beginEnterPainter may just have made the canvas; it can still be
            // null, for instance when there is no content view.
            if ((canvas = state_.painterView)) {
                canvas->viewBoundsDidChange(canvas->bounds());
                canvas->setHidden(false);
            }
            controller_.infoBar().paintCanvasShown();
            if (state_.actualSizeButton)
                state_.actualSizeButton->setEnabled(true);
            if (state_.fitToScreenButton)
                state_.fitToScreenButton->setEnabled(true);
            // The view beneath gives up its picture while the canvas shows the photo; leaveTool
            // fills it again when Paint is left.
            if (state_.responderView)
                state_.responderView->setImageAnimated(nullptr, false);
            controller_.activateCloneIfNeaded();
            break;
        case PictavoTool::Rotate:
        case PictavoTool::Crop: {
            if (tool == PictavoTool::Crop)
                TKProgress::beginProgressForWindow(controller_.window());
            if (canvas)
                canvas->zoomToFitRectAnimated(Rect(), false);
            if (state_.responderView) {
                std::shared_ptr<AppImage> result = canvas ? canvas->fastResultImageFullSize(true) : state_.image;
                if (!result) {
                    // A background render of pending changes still runs: switch once it is done.
                    QPointer<PictavoViewController> self(&controller_);
                    // The whole switch is repeated later rather than resumed, so the block needs
                    // only the tool and a guarded controller.
                    controller_.setContinueAfterApplyingBlock([self, tool] {
                        if (self)
                            self->setTool(tool);
                    });
                    if (tool == PictavoTool::Rotate)
                        controller_.startSmallProgress();
                    // None makes the repeated call count as a change. Going from Paint to Crop,
                    // leaveTool(Paint) has already run; the later setTool(Crop) finds None, leaves
                    // nothing a second time and enters Crop. Had Crop been stored, that call would
                    // do nothing.
                    own_.tool = PictavoTool::None;
                    return;
                }
                state_.responderView->setImageAnimated(result, true);
                state_.responderView->zoomToFitAnimated(true);
                if (tool == PictavoTool::Crop)
                    state_.responderView->setCropToolOn(true);
            }
            controller_.validateUndoRedoButtonsState();
            if (tool == PictavoTool::Crop) {
                QPointer<PictavoViewController> self(&controller_);
                // Queued rather than called directly, so the progress ends only after this switch
                // has returned to the main loop.
                Dispatch::mainQueue().async([self] {
                    if (self)
                        TKProgress::endProgressForWindow(self->window());
                });
            }
            break;
        }
        default:
            break;
        }
    }
    controller_.validateUndoRedoButtonsState();
}

// Undoing this step calls exitFromPainter, which in turn registers enterToPainter, so the two keep
// supplying each other's opposite.
void PictavoRouting::enterToPainter()
{
    controller_.validateUndoRedoButtonsState();
    setTool(PictavoTool::Paint);
    if (UndoManager* undo = controller_.undoManager()) {
        QPointer<PictavoViewController> self(&controller_);
        undo->registerViewUndo(&controller_, [self] {
            if (self)
                self->exitFromPainter();
        });
    }
}

void PictavoRouting::exitFromPainter()
{
    if (UndoManager* undo = controller_.undoManager()) {
        QPointer<PictavoViewController> self(&controller_);
        undo->registerViewUndo(&controller_, [self] {
            if (self)
                self->enterToPainter();
        });
    }
    controller_.validateUndoRedoButtonsState();
}

// The old tag has to be registered before showMode overwrites it, and the tab is chosen from the
// new tag afterwards. Nothing may return between opening and closing the undo group.
void PictavoRouting::modeButtonClick(Button* button)
{
    if (!state_.buttonController || !button)
        return;
    UndoManager* undo = controller_.undoManager();
    if (undo)
        undo->beginUndoGrouping();
    // One undo action brings back the button, the tag and the panel's tab together; two
    // separate ones would replay in an order that leaves the group and the tab apart.
    registerModeUndo(state_.selectedTag);
    state_.buttonController->selectButton(button);
    showMode(int(state_.buttonController->selectedButtonTag()));
    controller_.selectToolPanelTab(state_.selectedTag);
    if (undo)
        undo->endUndoGrouping();
}

// Tags other than 1 and 2 give tab 0. The result serves only for comparing with the tab the panel
// shows; selectToolPanelTab itself is given the tag.
unsigned long PictavoRouting::toolPanelTabForModeTag(int tag)
{
    // Retouch (tag 1) is the panel's tab 2, adjust (tag 2) its tab 1.
    return tag == 1 ? 2 : tag == 2 ? 1 : 0;
}

// The tag is captured by value, and running the step goes through restoreMode, which registers the
// opposite. Going from mode 0 to 2 stores 0; undoing that stores 2 and shows 0.
void PictavoRouting::registerModeUndo(int tag)
{
    if (UndoManager* undo = controller_.undoManager()) {
        QPointer<PictavoViewController> self(&controller_);
        undo->registerViewUndo(&controller_, [self, tag] {
            if (self)
                self->routing().restoreMode(tag);
        });
    }
}

void PictavoRouting::restoreMode(int tag)
{
    registerModeUndo(state_.selectedTag);
    showMode(tag);
    // The panel may already have gone back through its own undo step; a second switch into the
    // same tab would only reset its remembered tool.
    if (toolPanelTabForModeTag(tag) != controller_.selectedDrawingToolbarTabIndex())
        controller_.selectToolPanelTab(tag);
}

// Stores the tag before the button group is updated, and tolerates a missing group or canvas.
// Callers that want the change undoable must register the previous tag first.
void PictavoRouting::showMode(int tag)
{
    own_.selectedTag = tag;
    if (state_.buttonController)
        state_.buttonController->selectButtonWithTag(tag);
    // Only the adjust mode feeds the histogram.
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setHistogram(tag == 2 ? controller_.toolPanelHistogram() : nullptr);
}

// Unlike modeButtonClick, this leaves the panel's tab alone. Its undo step calls this same method
// with the previous tag, which registers the way forward again.
void PictavoRouting::selectModeWithTag(int tag)
{
    if (UndoManager* undo = controller_.undoManager()) {
        const int previous = state_.selectedTag;
        QPointer<PictavoViewController> self(&controller_);
        undo->registerViewUndo(&controller_, [self, previous] {
            if (self)
                self->selectModeWithTag(previous);
        });
    }
    showMode(tag);
}

// These numbers are neither the tags nor the panel's tabs: tag 1 gives 2 and tag 2 gives 3, while
// any other tag gives 0.
int PictavoRouting::selectedMode() const
{
    switch (state_.selectedTag) {
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

// A missing sender counts as switched off.
void PictavoRouting::moveImageButtonClick(Control* sender)
{
    const bool on = sender && sender->state() == OnState;
    controller_.setToolPanelMoveImage(on);
}

// The photo is stored first because finalizeEnterPainter builds the canvas from the stored back
// image, not from the current photo.
void PictavoRouting::beginEnterPainter()
{
    own_.painterBackImage = state_.image;
    finalizeEnterPainter();
}

// Builds the canvas and wires it up, replacing an existing one. Without a content view nothing
// changes.
void PictavoRouting::finalizeEnterPainter()
{
    View* content = state_.contentView;
    if (!content)
        return;
    if (CIMicroPaintView* old = state_.painterView) {
        old->removeFromSuperview();
        delete old;
    }
    // An adjustment whose filter cannot run is left out of the picture: say so rather than show
    // the photo as if it were adjusted. Told from any thread, once per filter.
    QPointer<PictavoViewController> owner(&controller_);
    PaintAdjustments::setUnavailableFilterHandler([owner](std::string_view filter) {
        // The name is copied before the hop to the main queue, since a string view does not keep
        // its characters alive until the block runs.
        const QString name = QString::fromUtf8(filter.data(), qsizetype(filter.size()));
        Dispatch::mainQueue().async([owner, name] {
            if (!owner)
                return;
            const Bundle& bundle = Bundle::mainBundle();
            owner->showAlert(bundle.localizedString(QStringLiteral("kStringAdjustmentUnavailable")),
                             bundle.localizedString(QStringLiteral("kStringAdjustmentUnavailableInfo")).arg(name),
                             bundle.localizedString(QStringLiteral("Ok")));
        });
    });
    const Rect bounds = content->bounds();
    std::unique_ptr<CIMicroPaintView> made = CIMicroPaintView::create(bounds, state_.painterBackImage);
    if (!made)
        return;
    // Ownership leaves the smart pointer here: the canvas is deleted by hand, in releasePainter or
    // when this method builds the next one.
    CIMicroPaintView* canvas = made.release();
    // Stored before the helpers below run, because makeScrollers looks the canvas up in the state.
    own_.painterView = canvas;
    canvas->setUndoManager(controller_.undoManager());
    canvas->setOwner(&controller_);
    QPointer<CIMicroPaintView> observed(canvas);
    canvas->model().addObserver(&controller_, [observed, owner](const PaintDocumentChange& change) {
        // A state still being read back shows its working copy only: its image comes later.
        if (observed && owner && change.has(PaintDocumentChange::State) && !observed->model().showsStandInState())
            owner->opening().followPaintDocument(observed->model().lastModifyedImage());
    });
    controller_.infoBar().observePaintCanvas(canvas);
    canvas->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
    // Above the crop and rotate canvas, below the tool panel and the overlays.
    content->addSubviewPositioned(canvas, WindowOrderingMode::Above, state_.responderView);
    // Comparison uses the original photo, which need not be the back image the canvas was made
    // from.
    canvas->initializeAdvancedCompareCIImageWithImage(state_.originalImage);

    // The scrollers must exist before the canvas is given them, and the panel must be attached
    // before the layout, which places it too. The canvas is fitted last, once everything around it
    // has its frame.
    makeScrollers();
    canvas->setControlVerticalScrollerHorizontalScrollerSquare(state_.vScroller, state_.hScroller,
                                                              state_.scrollerSquare);
    controller_.attachToolPanel();
    layoutPainterControls();
    controller_.validateAllBrushes();
    canvas->viewBoundsDidChange(canvas->bounds());
    canvas->zoomToFitRectAnimated(Rect(), false);
    controller_.validateResizebleButtons();
}

// Each control is made once and kept for later canvases, so only missing ones are created. The
// sizes given here are provisional until layoutPainterControls sets the real frames.
void PictavoRouting::makeScrollers()
{
    View* content = state_.contentView;
    CIMicroPaintView* canvas = state_.painterView;
    if (!state_.hScroller) {
        auto* horizontal = new TKScroller(Rect(0, 0, 100, 18));
        horizontal->setAutoresizingMask(ViewWidthSizable | ViewMaxYMargin);
        own_.hScroller = horizontal;
    }
    if (!state_.vScroller) {
        auto* vertical = new TKScroller(Rect(0, 14, 18, 100));
        vertical->setAutoresizingMask(ViewMinXMargin | ViewHeightSizable);
        own_.vScroller = vertical;
    }
    if (!state_.scrollerSquare) {
        auto* square = new ImageView(Rect(0, 0, 15, 15), Picture::imageNamed("slider_square"));
        square->setAutoresizingMask(ViewMinXMargin | ViewMaxYMargin);
        own_.scrollerSquare = square;
    }
    // Knob size and position go back to the middle for each new canvas, even when the scrollers
    // are reused.
    for (Scroller* scroller : {state_.hScroller.data(), state_.vScroller.data()}) {
        scroller->setKnobProportion(0.5);
        scroller->setDoubleValue(0.5);
        scroller->setEnabled(true);
        if (scroller->superview() != content)
            content->addSubviewPositioned(scroller, WindowOrderingMode::Below, canvas);
    }
    if (state_.scrollerSquare->superview() != content)
        content->addSubviewPositioned(state_.scrollerSquare, WindowOrderingMode::Above, canvas);
}

// The bars meet in the bottom corner left of the tool panel. If the content less the panel is 1000
// wide, the horizontal bar spans 0 to 986, the vertical one 982 to 1000 and the square 985 to
// 1000, so the square covers the join. Changing one offset means changing the others.
void PictavoRouting::layoutPainterControls()
{
    View* content = state_.contentView;
    if (!content)
        return;
    const double w = content->bounds().size.width;
    const double h = content->bounds().size.height;
    if (state_.hScroller)
        state_.hScroller->setFrame(Rect(0, 0, w - DrawingViewToolbarWidth - 14, 18));
    if (state_.vScroller)
        state_.vScroller->setFrame(Rect(w - DrawingViewToolbarWidth - 18, 14, 18, h - 14 - DrawingViewTopMargin));
    if (state_.scrollerSquare)
        state_.scrollerSquare->setFrame(Rect(w - DrawingViewToolbarWidth - 15, 0, 15, 15));
    controller_.layoutToolPanel();
}

// The panel is detached while the canvas still exists. The stored tool is not changed: if it is
// still Paint, setTool(Paint) sees no change and builds no canvas until another tool has been set,
// as resetTool does.
void PictavoRouting::releasePainter()
{
    controller_.detachToolPanel();
    if (CIMicroPaintView* canvas = state_.painterView) {
        // What waited for this canvas's render (the busy indicator, a step to take once the
        // render is done) goes with it: the render's answer will find no canvas to hand back to.
        controller_.setContinueAfterApplyingBlock(nullptr);
        if (controller_.isShowedSmallProgress())
            controller_.stopSmallProgress();
        // The canvas loses its owner before it is taken down, so it has no controller to call on
        // while it goes away.
        canvas->setOwner(nullptr);
        canvas->removeFromSuperview();
        delete canvas;
    }
    own_.painterView = nullptr;
}

void PictavoRouting::validateMoveOfToolPanel()
{
    controller_.validateMoveOfToolPanel();
}

// Without a paint canvas the mask is dropped, not kept for a later one; applyNewImage treats its
// image the same way.
void PictavoRouting::applyMask(const ci::Image& mask)
{
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->applyMask(mask);
}

void PictavoRouting::applyNewImage(const std::shared_ptr<AppImage>& image)
{
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->applyNewImage(image);
}
