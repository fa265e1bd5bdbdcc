// The tool panel's side of the main window controller: making and placing the panel, and
// passing its requests on to the paint canvas. The panel never calls the canvas itself.
#include "app/PictavoViewController.h"

#include "app/PictavoCrop.h"
#include "app/PictavoWindowEvents.h"

#include "canvas/CIMicroPaintView.h"
#include "editor/DrawingToolbarController.h"
#include "editor/TKHistogramView.h"
#include "kit/EventKeyEquivalent.h"
#include "kit/NGView.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/MenuItem.h"

namespace {

// The keys the tool panel answers: "/" show or hide the mask, "[" and "]" brush size, "x" brush
// or eraser. Keys are matched by position, as the panel matches them, so they work on any
// layout and with Shift held; with Command, Control or Option they belong to the menus.
bool isToolPanelKey(const Event& event)
{
    constexpr std::uint64_t commandKeys = CommandKeyMask | ControlKeyMask | AlternateKeyMask;
    if ((event.modifierFlags() & commandKeys) != 0)
        return false;
    // An event without a key equivalent is never a panel key.
    const std::optional<QString> key = EventKeyEquivalent::keyEquivalent(event);
    return key && (*key == u"/" || *key == u"[" || *key == u"]" || *key == u"x");
}

} // namespace

// Answers 0 without a panel, which a caller cannot tell from the tab with index 0.
unsigned long PictavoViewController::selectedDrawingToolbarTabIndex() const
{
    return state_.drawingToolbar ? state_.drawingToolbar->selectedTabIndex() : 0;
}

// Null while no panel is attached. The controller keeps ownership, and detachToolPanel() destroys
// the panel, so the pointer must not be kept across that call.
PaintCanvasToolPanel* PictavoViewController::drawingToolbar()
{
    return state_.drawingToolbar.get();
}

// The tags are those of selectedTag: 1 retouch, 2 adjust. Every other value, not just 0, selects
// the drawing mode. Without a panel the request is lost, not remembered for a later one.
void PictavoViewController::selectToolPanelTab(int modeTag)
{
    DrawingToolbarController* panel = state_.drawingToolbar.get();
    if (!panel)
        return;
    switch (modeTag) {
    case 1: panel->selectRetouchMode(nullptr); break;
    case 2: panel->selectAdjustMode(nullptr); break;
    default: panel->selectDrawingMode(nullptr); break;
    }
}

// Belongs to the panel and goes with it; null when there is none.
PaintCanvasHistogram* PictavoViewController::toolPanelHistogram() const
{
    return state_.drawingToolbar ? state_.drawingToolbar->histogram() : nullptr;
}

// The panel gets the request when there is one, and the canvas is told directly only without it.
// The top bar's move button is not touched here; drawingToolbarControllerMoveImage() sets it when
// the panel reports a change.
void PictavoViewController::setToolPanelMoveImage(bool moveImage)
{
    if (state_.drawingToolbar)
        state_.drawingToolbar->setMoveImage(moveImage);
    else if (CIMicroPaintView* canvas = state_.painterView)
        canvas->setMoveImage(moveImage);
}

// Can be called again at any time: the panel is made once, while later calls give it the current
// canvas's document, raise it and place it anew. Without a content view nothing is made.
void PictavoViewController::attachToolPanel()
{
    View* content = state_.contentView;
    if (!content)
        return;
    const Rect bounds = content->bounds();
    if (!state_.drawingToolbar) {
        // The delegate, the undo manager and the document come before the view, whose set-up
        // already asks.
        state_.drawingToolbar = std::make_unique<DrawingToolbarController>();
        state_.drawingToolbar->setDelegate(this);
        state_.drawingToolbar->setUndoManager(undoManager_);
        if (CIMicroPaintView* canvas = state_.painterView)
            state_.drawingToolbar->setDocument(&canvas->model());
        NGView* view = state_.drawingToolbar->view();
        // Starts just outside the right edge, at x = content width; layoutToolPanel() at the end
        // moves it in by its own width.
        view->setFrame(Rect(bounds.size.width, 0, DrawingToolbarController::kPanelWidth, bounds.size.height));
        // The flexible left margin keeps the panel at the right edge, and its height follows the
        // window.
        view->setAutoresizingMask(ViewMinXMargin | ViewHeightSizable);
        content->addSubview(view);
    }
    // Repeated for a panel that already existed: the paint canvas may have been replaced since,
    // and the panel would otherwise keep the old canvas's model.
    if (CIMicroPaintView* canvas = state_.painterView)
        state_.drawingToolbar->setDocument(&canvas->model());
    // Above the canvas and the scrollers.
    NGView* view = state_.drawingToolbar->view();
    view->raise();
    layoutToolPanel();
}

// Afterwards canvasFor() refuses a request still arriving from the old panel, since its address no
// longer matches.
void PictavoViewController::detachToolPanel()
{
    // The panel takes its view with it.
    state_.drawingToolbar.reset();
}

// Places the panel flush right at full height. Does nothing until both the content view and the
// panel exist.
void PictavoViewController::layoutToolPanel()
{
    View* content = state_.contentView;
    if (!content || !state_.drawingToolbar)
        return;
    const Rect bounds = content->bounds();
    const double width = DrawingToolbarController::kPanelWidth;
    state_.drawingToolbar->view()->setFrame(Rect(bounds.size.width - width, 0, width, bounds.size.height));
}

// This and the three methods after it pass a request to the panel and do nothing without one, so
// callers need not check.
void PictavoViewController::validateAllBrushes()
{
    if (state_.drawingToolbar)
        state_.drawingToolbar->validateAllBrushes();
}

void PictavoViewController::activateCloneIfNeaded()
{
    if (state_.drawingToolbar)
        state_.drawingToolbar->activateCloneIfNeaded();
}

void PictavoViewController::validateMoveOfToolPanel()
{
    if (state_.drawingToolbar)
        state_.drawingToolbar->validateMove();
}

void PictavoViewController::validateEraseButtonsOfToolPanel()
{
    if (state_.drawingToolbar)
        state_.drawingToolbar->validateEraseButtons();
}

// Offers the key to the crop tool, then to the window, then to the panel, and stops at the first
// taker; true means the key is used up. The order decides who wins when two of them want the same
// key.
bool PictavoViewController::keyDown(const Event& event)
{
    if (crop_->handleKeyDown(event))
        return true;
    if (windowEvents_->keyDown(event))
        return true;
    DrawingToolbarController* panel = state_.drawingToolbar.get();
    // The panel hears its keys only while the Paint tool is active and interaction is enabled, so
    // the brush cannot be changed under the start screen or in the crop tool.
    if (!panel || state_.tool != PictavoTool::Paint || state_.isDisabledInteraction || !isToolPanelKey(event))
        return false;
    // The key counts as used whatever the panel does with it.
    panel->keyDown(event);
    return true;
}

void PictavoViewController::keyUp(const Event& event)
{
    windowEvents_->keyUp(event);
}

// --- Delegate ----------------------------------------------------------------------------------

namespace {

// The canvas a request of `sender` goes to: only the controller's own panel is heard.
CIMicroPaintView* canvasFor(const PictavoState& state, DrawingToolbarController* sender)
{
    // A null sender is refused as well, so a missing panel never matches a missing sender. The
    // canvas pointer becomes null when the view is destroyed; callers therefore need only the one
    // null test.
    return sender && sender == state.drawingToolbar.get() ? state.painterView.data() : nullptr;
}

} // namespace

// Switching tools concerns the controller, not the canvas, so the sender is not checked. The
// number is cast as it is and has to be a PictavoTool value, such as 5 for Paint.
void PictavoViewController::drawingToolbarControllerSetTool(DrawingToolbarController*, int tool)
{
    setTool(PictavoTool(tool));
}

void PictavoViewController::drawingToolbarControllerSetMode(DrawingToolbarController* sender, int mode)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->setMode(mode);
}

void PictavoViewController::drawingToolbarControllerEraseMask(DrawingToolbarController* sender, bool eraseMask)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->setEraseMask(eraseMask);
}

// Checks the sender first because it changes the top bar's button as well. The button follows the
// panel even when there is no canvas to tell.
void PictavoViewController::drawingToolbarControllerMoveImage(DrawingToolbarController* sender, bool moveImage)
{
    if (sender != state_.drawingToolbar.get())
        return;
    if (state_.moveImageButton)
        state_.moveImageButton->setState(moveImage ? OnState : OffState);
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->setMoveImage(moveImage);
}

// The freehand lasso excludes the polygonal one: true leaves lasso on and polygonal off, false
// leaves both off.
void PictavoViewController::drawingToolbarControllerLassoStateChange(DrawingToolbarController* sender, bool state)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender)) {
        canvas->setPoligonalLasso(false);
        canvas->setLassoTool(state);
    }
}

// The polygonal lasso is the lasso tool with a second flag, so both take the same value: true
// turns both on, false turns both off. Setting only the flag would leave the lasso tool as it was.
void PictavoViewController::drawingToolbarControllerPoligonalLassoStateChange(DrawingToolbarController* sender,
                                                                               bool state)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender)) {
        canvas->setLassoTool(state);
        canvas->setPoligonalLasso(state);
    }
}

void PictavoViewController::drawingToolbarControllerShowMask(DrawingToolbarController* sender, bool show)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->setShowMask(show);
}

void PictavoViewController::invertMaskForDrawingToolbarController(DrawingToolbarController* sender)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->invertMask();
}

void PictavoViewController::clearMaskForDrawingToolbarController(DrawingToolbarController* sender)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->clearMask();
}

// Without a canvas there is no mask, which counts as clear; callers need no separate test.
bool PictavoViewController::isMaskClear()
{
    CIMicroPaintView* canvas = state_.painterView;
    return !canvas || canvas->isMaskClear();
}

bool PictavoViewController::isMaskCleared()
{
    CIMicroPaintView* canvas = state_.painterView;
    return !canvas || canvas->isMaskCleared();
}

// Null when the sender is not the controller's panel or no canvas exists, so the panel has to cope
// with getting no cursor.
std::shared_ptr<Cursor> PictavoViewController::brushCursorForDrawingToolbarController(DrawingToolbarController* sender)
{
    CIMicroPaintView* canvas = canvasFor(state_, sender);
    return canvas ? canvas->additionalDrawingCursorWithDiametr(0) : nullptr;
}

// Rendered by the canvas from the values passed in, not from its current brush settings being
// changed first. Null under the same conditions as the cursor above.
std::shared_ptr<AppImage>
PictavoViewController::previewImageForDrawingToolbarControllerWithSizeBrushSizeBrushSoftnessBrushOpacity(
    DrawingToolbarController* sender, Size size, double brushSize, double brushSoftness, double brushOpacity)
{
    CIMicroPaintView* canvas = canvasFor(state_, sender);
    return canvas ? canvas->previewImageWithSize(size, brushSize, brushSoftness, brushOpacity) : nullptr;
}

// Defines a handler that passes one number unchanged to the named canvas setter, with the same
// sender check as the handlers written out. A new slider value needs one more line below, before
// the #undef.
#define KELVANE_ROUTE_VALUE(method, setter)                                                                \
    void PictavoViewController::method(DrawingToolbarController* sender, double value)                  \
    {                                                                                                    \
        if (CIMicroPaintView* canvas = canvasFor(state_, sender))                                        \
            canvas->setter(value);                                                                       \
    }
KELVANE_ROUTE_VALUE(drawingToolbarControllerBrushSizeDidChange, setBrushSize)
KELVANE_ROUTE_VALUE(drawingToolbarControllerSoftnessDidChange, setBrushSoftness)
KELVANE_ROUTE_VALUE(drawingToolbarControllerOpacityDidChange, setBrushOpacity)
KELVANE_ROUTE_VALUE(drawingToolbarControllerEraseQualityDidChange, setEraseQuality)
#undef KELVANE_ROUTE_VALUE

void PictavoViewController::drawingToolbarControllerAdjustmentDidChange(DrawingToolbarController* sender,
                                                                        AdjustmentId id, double value,
                                                                        AdjustmentUndo undo)
{
    // Goes to the canvas's model, the same object attachToolPanel() gives the panel as its
    // document. `undo` is passed on, so the panel decides how the change is recorded.
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->model().setAdjustment(id, value, undo);
}

void PictavoViewController::applyRetouchClickDrawingToolbarController(DrawingToolbarController* sender)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->fastSaveCurrentStateWithProgress(true);
}

// Handled by the controller's own erase command, so the canvas is not looked up and the sender is
// not checked.
void PictavoViewController::applyEraseDrawingToolbarControllerWithMethod(DrawingToolbarController*, int method)
{
    applyEraseWithMethod(method);
}

void PictavoViewController::drawingToolbarControllerApplyMask(DrawingToolbarController* sender, const ci::Image& mask)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->applyMask(mask);
}

void PictavoViewController::drawingToolbarControllerApplyNewImage(DrawingToolbarController* sender,
                                                                  const std::shared_ptr<AppImage>& image)
{
    if (CIMicroPaintView* canvas = canvasFor(state_, sender))
        canvas->applyNewImage(image);
}

// --- Mask commands of the Edit menu -----------------------------------------------------------

void PictavoViewController::invertMask(MenuItem*)
{
    // Takes the path of the panel's own button, so menu and button act alike. Without a panel the
    // command does nothing, even if a canvas exists.
    if (state_.drawingToolbar)
        state_.drawingToolbar->invertMaskButtonClick(nullptr);
}

void PictavoViewController::clearMask(MenuItem*)
{
    if (state_.drawingToolbar)
        state_.drawingToolbar->clearMaskButtonClick(nullptr);
}

void PictavoViewController::showMask(MenuItem* item)
{
    // Needs the panel, its mask button and a canvas; if one is missing, the menu item's check mark
    // stays as it was.
    DrawingToolbarController* panel = state_.drawingToolbar.get();
    CIMicroPaintView* canvas = state_.painterView;
    if (!panel || !canvas || !panel->showMaskButton())
        return;
    // The item toggles; the panel's button follows it and tells the canvas.
    const int shown = canvas->isShowMask() ? OffState : OnState;
    if (item)
        item->setState(shown);
    // The state is set before the click handler is called, since the handler works from the
    // button. With the mask visible, `shown` is OffState, so item and button go off and the mask
    // is hidden.
    panel->showMaskButton()->setState(shown);
    panel->showMaskButtonClick(panel->showMaskButton());
}

