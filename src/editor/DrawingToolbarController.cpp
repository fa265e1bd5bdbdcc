/*
 * Runs the editor's tool panel: three tabs, the tools in them, the brush sliders and the mask
 * commands. A click updates the button states first; the validate methods then read those states
 * back and report mode, brush and lasso to the delegate, so the buttons are the source of truth
 * and must be set before validating. selectedModeIndex_ decides which tab's buttons and sliders
 * count, tempButton_ remembers the chosen tool while the hand is on, and currentSizeSlider_ is the
 * one the bracket keys move. Tab and tool choices register undo steps that call the same methods
 * again.
 */
#include "editor/DrawingToolbarController.h"

#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "editor/DrawingToolbarControllerSupport.h"
#include "kit/EventKeyEquivalent.h"
#include "kit/NGButton.h"
#include "kit/NGTextView.h"
#include "kit/NGView.h"
#include "kit/ServiceUtils.h"
#include "kit/TKDisablingView.h"
#include "kit/TKSlider.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/services/TKAbstractButton.h"

#include <algorithm>
#include <cmath>

namespace {

using toolpanel::isOn;
using toolpanel::localized;
using toolpanel::setOn;
using toolpanel::validateValueForSlider;

// An index past the end hides all pages.
void showOnlyPage(const std::vector<View*>& pages, std::size_t shown)
{
    for (std::size_t index = 0; index < pages.size(); ++index)
        pages[index]->setHidden(index != shown);
}

} // namespace

DrawingToolbarController::DrawingToolbarController() = default;

DrawingToolbarController::~DrawingToolbarController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (document_)
        document_->removeObserver(this);
    // The undo steps capture this controller and would call into a deleted object if they stayed.
    // The target is cast to QObject exactly as at registration, so the two pointers compare equal.
    if (UndoManager* undo = undoManager())
        undo->removeAllActionsWithTarget(static_cast<QObject*>(this));
    if (view_) {
        view_->removeFromSuperview();
        delete view_.data();
    }
}

UndoManager* DrawingToolbarController::undoManager() const
{
    return undoManager_.data();
}

void DrawingToolbarController::setUndoManager(UndoManager* undoManager)
{
    undoManager_ = undoManager;
}

// Builds the panel on first use. loadView has to set view_, because awakeFromNib uses it and the
// other controls at once. Later calls return the same view.
NGView* DrawingToolbarController::view()
{
    Q_ASSERT_X(Dispatch::isMainThread(), "DrawingToolbarController::view", "the tool panel lives on the main thread");
    if (!view_) {
        loadView();
        awakeFromNib();
    }
    return view_.data();
}

void DrawingToolbarController::awakeFromNib()
{
    view_->setWantsLayer(true);
    backgroundView_->setDisablingAlpha(0.6);
    disablingView_->setDisablingAlpha(0.6);

    precisionButtonController_.addButtons({normalErasePrecision_, highErasePrecision_, highestErasePrecision_});
    tempButton_ = drawMaskButton_;
    view_->setPatternImageName("sidebar_back");

    UndoManager* undo = undoManager();
    // Set-up choices are no user step: nothing of it lands on the undo stack.
    if (undo)
        undo->disableUndoRegistration();
    setTempSelectedButton(eraseMethod2Button_);
    setSelectedButton();
    if (undo)
        undo->enableUndoRegistration();

    // Assigned directly, not through setSelectedModeIndex, which would register an undo step and
    // run the work of leaving a tab.
    selectedModeIndex_ = DrawingTab;
    selectTabItem(DrawingTab);

    // The sliders are set up before validateAllBrushes, which sends the delegate values read from
    // them.
    setUpSliders();

    currentSizeSlider_ = brushSizeSlider_;
    validateAllBrushes();

    registerObservers();

    setToolTipsForEraseMethodButtons();
    setEnabledStateForRetouchApplyButtons(false);
    previousSelectedSegment_ = precisionButtonController_.selectedButtonTag();
    resetButton_->setEnabled(false);

    if (undo)
        undo->disableUndoRegistration();
    // Restores the stored erase precision, or tag 1 when none is stored. This and the retouch
    // reset are kept off the undo stack like the choices above.
    eraseQualitySegmentClicked(storedPrecisionTag().value_or(1));
    resetButtonRetouchClick();
    if (undo)
        undo->enableUndoRegistration();
}

// The handlers capture this controller; the destructor removes them.
void DrawingToolbarController::registerObservers()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, StartDrawingRetouch, [this](const Notification&) { validateRetouchApplyButtons(); });
    center.addObserver(this, kUnselectMethodButtons,
                       [this](const Notification& notification) { unselectEraseButtons(notification.object); });
    center.addObserver(this, kValidateMethodButtons, [this](const Notification&) { validateEraseButtons(); });
}

// ---- Tabs -----------------------------------------------------------------------------------

void DrawingToolbarController::selectDrawingMode(Control* sender)
{
    // Set before the tab changes, because the Drawing branch of setSelectedModeIndex opens the
    // page of tempButton_ and presses it.
    tempButton_ = drawMaskButton_;
    setSelectedModeIndex(DrawingTab);
    // Done after the switch and also when the tab was already current, so a second click on the
    // tab's button leaves it on.
    setOn(sender, true);
}

void DrawingToolbarController::selectAdjustMode(Control* sender)
{
    setSelectedModeIndex(AdjustTab);
    setOn(sender, true);
}

void DrawingToolbarController::selectRetouchMode(Control* sender)
{
    setSelectedModeIndex(RetouchTab);
    setOn(sender, true);
}

void DrawingToolbarController::selectTabItem(unsigned long index)
{
    // Pages are matched by position, so tabItems_ has to follow the order of the tab constants.
    showOnlyPage(tabItems_, index);
}

// Switches the tab and everything that depends on it. The current tab and an index above
// RetouchTab are ignored. The order matters: pending retouch is settled while the old tab is still
// current, then the undo group opens, then the index changes, and only then are buttons and
// sliders read, since drawMaskButton and currentBrushSlider look at the index. The registered undo
// step calls this method with the previous tab.
void DrawingToolbarController::setSelectedModeIndex(unsigned long index)
{
    if (index == selectedModeIndex_ || index > RetouchTab)
        return;
    // The panel may not be loaded yet; the code below needs its buttons.
    view();
    UndoManager* undo = undoManager();
    // While undo or redo runs, the question and the resets are skipped: the replayed group brings
    // back the values itself, and a reset would add a change of its own.
    const bool replaying = undo && (undo->isUndoing() || undo->isRedoing());

    if (!replaying && selectedModeIndex_ == RetouchTab && retouchChangesPending()) {
        AlertRequest question;
        question.messageText = localized("Apply Retouch Changes?");
        question.buttons = {localized("Yes"), localized("No")};
        if (PanelService::shared().runAlert(question).response == AlertFirstButtonReturn)
            applyRetouchButtonClick(nullptr);
        else
            // No drops the retouch: without its mask there is nothing for the mode change to bake.
            clearMaskButtonClick(nullptr);
    }

    // Opened after the question, so steps made by applying or clearing the retouch stay outside
    // this group.
    if (undo)
        undo->beginUndoGrouping();
    // The Adjust branch sets no slider, so there the bracket keys have none to move.
    currentSizeSlider_ = nullptr;
    const unsigned long previous = selectedModeIndex_;
    if (undo)
        undo->registerViewUndo(static_cast<QObject*>(this), [this, previous] { setSelectedModeIndex(previous); });
    selectedModeIndex_ = index;
    selectTabItem(index);

    if (isOn(showMaskButton_)) {
        showMaskButton_->setState(OffState);
        if (delegate_)
            delegate_->drawingToolbarControllerShowMask(this, false);
    }
    helpButton_->setHidden(false);

    switch (index) {
    case RetouchTab:
        if (delegate_) {
            delegate_->drawingToolbarControllerSetTool(this, 5);
            delegate_->drawingToolbarControllerSetMode(this, PaintModeRetouch);
        }
        // Retouch always starts with its brush. The press comes before the validations, which read
        // the button states.
        tempButton_ = drawMaskRetouchButton_;
        setButtonStateForEraseTab(tempButton_);
        validateRetouchValues();
        validateAllBrushes();
        currentSizeSlider_ = brushSizeRetouchSlider_;
        validateRetouchApplyButtons();
        break;
    case AdjustTab:
        if (delegate_) {
            delegate_->drawingToolbarControllerSetTool(this, 5);
            delegate_->drawingToolbarControllerSetMode(this, PaintModeAdjust);
        }
        break;
    default:
        if (delegate_) {
            delegate_->drawingToolbarControllerSetTool(this, 5);
            delegate_->drawingToolbarControllerSetMode(this, PaintModeErase);
        }
        validateAllBrushes();
        currentSizeSlider_ = brushSizeSlider_;
        if (tempButton_)
            selectEraseClonePage(tempButton_->tag());
        setButtonStateForEraseTab(tempButton_);
        eraseQualityValueChanged(nullptr);
        disablingView_->setEnableInteractions(true);
        validateAllBrushes();
        validateEraseDrawMovingDelegate();
        break;
    }
    validateEraseDrawMovingDelegate();

    // Leaving a tab drops its unapplied values inside the same undo group, so one undo brings
    // back the tab and the values.
    if (!replaying) {
        if (previous == AdjustTab)
            resetButtonClick();
        else if (previous == RetouchTab)
            resetButtonRetouchClick();
    }

    if (undo)
        undo->endUndoGrouping();
    // setButtonStateForEraseTab may have released the hand button, so the last step presses the
    // hand or the remembered tool again, according to moveImage_.
    validateMove();
}

// ---- Tools ----------------------------------------------------------------------------------

void DrawingToolbarController::selectEraseClonePage(int page)
{
    // The page number is a button's tag; a tag without a page leaves the current one showing.
    if (page < 0 || page >= int(eraseClonePages_.size()))
        return;
    eraseClonePage_ = page;
    showOnlyPage(eraseClonePages_, std::size_t(page));
}

// Sends a button to its click handler, as the undo of a tool choice needs. A null button, such as
// one deleted since the step was registered, does nothing; one that is neither lasso, clone nor
// eraser counts as the brush.
void DrawingToolbarController::toolButtonAction(Button* button)
{
    if (!button)
        return;
    if (button == lassoButton_)
        lassoButtonClick(button);
    else if (button == cloneButton_)
        cloneButtonClick(button);
    else if (button == eraseMaskButton_ || button == eraseMaskRetouchButton_)
        eraseMaskButtonClick(button);
    else
        drawMaskButtonClick(button);
}

// Undo of a tool choice clicks the tool chosen before it again.
void DrawingToolbarController::registerToolUndo()
{
    if (UndoManager* undo = undoManager()) {
        // A guarded pointer, because the undo step can outlive the button; it then reads null.
        QPointer<Button> previous(tempButton_);
        undo->registerViewUndo(static_cast<QObject*>(this), [this, previous] { toolButtonAction(previous.data()); });
    }
}

// Every tool choice: the hand goes off, the choice becomes an undo step and the remembered
// tool, its inner page shows, the erase part is live or not, the canvas gets the mode, and the
// delegate hears the brush and lasso state. `sizeSlider` is the new current size slider, none
// keeps it.
void DrawingToolbarController::chooseTool(Control* sender, const ToolChoice& choice)
{
    auto* button = dynamic_cast<Button*>(sender);
    if (!button)
        return;
    setMoveImage(false);
    // Has to run before tempButton_ changes, since it captures the tool to go back to.
    registerToolUndo();
    tempButton_ = button;
    if (choice.pageInEveryTab || selectedModeIndex_ == DrawingTab)
        selectEraseClonePage(button->tag());
    disablingView_->setEnableInteractions(choice.erasePartLive);
    if (delegate_) {
        delegate_->drawingToolbarControllerSetTool(this, 5);
        delegate_->drawingToolbarControllerSetMode(this, choice.mode);
    }
    // The press comes before both validations: validateAllBrushes uses the clone sliders only
    // while the clone button is on, and validateEraseDrawMovingDelegate reads the eraser and lasso
    // buttons.
    setButtonStateForEraseTab(button);
    validateAllBrushes();
    validateEraseDrawMovingDelegate();
    if (choice.sizeSlider)
        currentSizeSlider_ = *choice.sizeSlider;
}

void DrawingToolbarController::lassoButtonClick(Control* sender)
{
    // No size slider is named, so the bracket keys stay with the one used before.
    chooseTool(sender, {true, false, PaintModeErase, std::nullopt});
}

void DrawingToolbarController::cloneButtonClick(Control* sender)
{
    chooseTool(sender, {false, true, PaintModeClone, brushSizeCloneSlider_});
}

void DrawingToolbarController::drawMaskButtonClick(Control* sender)
{
    // Brush and eraser of both tabs come here, and the tab alone picks the mode and the size
    // slider: Erase with brushSizeSlider_ in Drawing, else Retouch with brushSizeRetouchSlider_.
    const bool drawingTab = selectedModeIndex_ == DrawingTab;
    chooseTool(sender, {true, false, drawingTab ? PaintModeErase : PaintModeRetouch,
                        drawingTab ? brushSizeSlider_ : brushSizeRetouchSlider_});
}

// The eraser differs from the brush only by the button that ends up pressed;
// validateEraseDrawMovingDelegate reads that button and tells the delegate to erase.
void DrawingToolbarController::eraseMaskButtonClick(Control* sender)
{
    drawMaskButtonClick(sender);
}

void DrawingToolbarController::freeLassoButtonClick(Control*)
{
    // The two lasso kinds exclude each other, so one goes off as the other goes on. The delegate
    // hears of the choice only while the lasso tool itself is pressed.
    setOn(poligonalLassoButton_, false);
    setOn(freeLassoButton_, true);
    validateEraseDrawMovingDelegate();
}

void DrawingToolbarController::poligonalLassoButtonClick(Control*)
{
    setOn(freeLassoButton_, false);
    setOn(poligonalLassoButton_, true);
    validateEraseDrawMovingDelegate();
}

void DrawingToolbarController::movingImageButtonClick(Control* sender)
{
    setButtonStateForEraseTab(dynamic_cast<Button*>(sender));
    validateEraseDrawMovingDelegate();
}

// Clicks the clone button again when it is already on, which sends its mode and brush values to
// the delegate once more. Undo registration is off, as the user chose nothing new.
void DrawingToolbarController::activateCloneIfNeaded()
{
    if (!isOn(cloneButton_))
        return;
    UndoManager* undo = undoManager();
    if (undo)
        undo->disableUndoRegistration();
    cloneButtonClick(cloneButton_);
    if (undo)
        undo->enableUndoRegistration();
}

void DrawingToolbarController::setButtonStateForEraseTab(Button* button)
{
    // All tools are released before one is pressed, since `button` is usually among them. A null
    // button leaves all of them off.
    for (Button* tool : {lassoButton_, cloneButton_, drawMaskButton(), eraseMaskButton(), movingImageButton_})
        setOn(tool, false);
    setOn(button, true);
}

void DrawingToolbarController::setMoveImage(bool moveImage)
{
    if (moveImage == moveImage_)
        return;
    moveImage_ = moveImage;
    validateMove();
}

// Shows either the hand or the remembered tool as pressed. tempButton_ is released but kept while
// the hand is on, so turning the hand off presses the same tool again. Before the panel is loaded
// there are no buttons to set.
void DrawingToolbarController::validateMove()
{
    if (!view_)
        return;
    for (Button* tool : {lassoButton_, cloneButton_, drawMaskButton(), eraseMaskButton()})
        setOn(tool, false);
    setOn(tempButton_, !moveImage_);
    setOn(movingImageButton_, moveImage_);
    validateEraseDrawMovingDelegate();
}

void DrawingToolbarController::switchPaintErase()
{
    // Only a pressed brush leads to the eraser; from the eraser, clone or lasso the result is the
    // brush.
    if (isOn(drawMaskButton()))
        eraseMaskButtonClick(eraseMaskButton());
    else
        drawMaskButtonClick(drawMaskButton());
}

// Derives the delegate's erase, lasso and hand state from the pressed buttons. With the eraser
// pressed it hears erase on and lasso off; with the lasso and its polygonal kind, erase off and
// polygonal lasso on; with the brush, both off.
void DrawingToolbarController::validateEraseDrawMovingDelegate()
{
    if (!delegate_)
        return;
    // The hand overrides the tools: erase and lasso are switched off before moving is switched on.
    if (moveImage_) {
        delegate_->drawingToolbarControllerEraseMask(this, false);
        delegate_->drawingToolbarControllerLassoStateChange(this, false);
        delegate_->drawingToolbarControllerMoveImage(this, true);
        return;
    }
    delegate_->drawingToolbarControllerMoveImage(this, false);
    const bool eraser = isOn(eraseMaskButton());
    delegate_->drawingToolbarControllerEraseMask(this, eraser);
    if (!eraser && !isOn(drawMaskButton()) && !isOn(freeLassoButton()) && isOn(poligonalLassoButton()))
        delegate_->drawingToolbarControllerPoligonalLassoStateChange(this, true);
    else
        delegate_->drawingToolbarControllerLassoStateChange(
            this, !eraser && !isOn(drawMaskButton()) && isOn(freeLassoButton()));
}

Button* DrawingToolbarController::drawMaskButton() const
{
    // Null in the Adjust tab, which has no brush. Callers pass the result straight to isOn and
    // setOn, so those have to accept null.
    return selectedModeIndex_ == DrawingTab ? drawMaskButton_
           : selectedModeIndex_ == RetouchTab ? drawMaskRetouchButton_
                                              : nullptr;
}

Button* DrawingToolbarController::eraseMaskButton() const
{
    return selectedModeIndex_ == DrawingTab ? eraseMaskButton_
           : selectedModeIndex_ == RetouchTab ? eraseMaskRetouchButton_
                                              : nullptr;
}

Button* DrawingToolbarController::freeLassoButton() const
{
    // Null unless the lasso tool is pressed in the Drawing tab. The option button keeps its own
    // state meanwhile, so the chosen lasso kind returns with the tool.
    return selectedModeIndex_ == DrawingTab && isOn(lassoButton_) ? freeLassoButton_ : nullptr;
}

Button* DrawingToolbarController::poligonalLassoButton() const
{
    return selectedModeIndex_ == DrawingTab && isOn(lassoButton_) ? poligonalLassoButton_ : nullptr;
}

// ---- Mask commands --------------------------------------------------------------------------

void DrawingToolbarController::showMaskButtonClick(Control* sender)
{
    // Reads the sender's state, so the button must already have its new state; a null sender hides
    // the mask.
    if (delegate_)
        delegate_->drawingToolbarControllerShowMask(this, sender && sender->state() == OnState);
}

void DrawingToolbarController::showHideMask()
{
    if (!showMaskButton_)
        return;
    showMaskButton_->setState(isOn(showMaskButton_) ? OffState : OnState);
    showMaskButtonClick(showMaskButton_);
}

void DrawingToolbarController::invertMaskButtonClick(Control*)
{
    if (delegate_)
        delegate_->invertMaskForDrawingToolbarController(this);
    NotificationCenter::defaultCenter().post(retouchApplyButtonsReseted);
    validateRetouchApplyButtons();
}

void DrawingToolbarController::clearMaskButtonClick(Control*)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(kResetEraseDictionary);
    center.post(retouchApplyButtonsReseted);
    if (delegate_)
        delegate_->clearMaskForDrawingToolbarController(this);
    // The "No" answer in setSelectedModeIndex also comes here. The old tab is still current then,
    // so the retouch apply buttons are brought up to date before the switch.
    if (selectedModeIndex_ == RetouchTab)
        validateRetouchApplyButtons();
}

// ---- Keys and help --------------------------------------------------------------------------

void DrawingToolbarController::keyDown(const Event& event)
{
    if (const std::optional<QString> character = EventKeyEquivalent::keyEquivalent(event))
        keyDownWithCharacter(*character);
}

// Only the first character counts, and the match is exact: "x" swaps brush and eraser, "X" does
// nothing.
void DrawingToolbarController::keyDownWithCharacter(const QString& character)
{
    if (character.isEmpty())
        return;
    const QChar key = character.front();
    if (key == QLatin1Char('/')) {
        showHideMask();
    } else if (key == QLatin1Char('[') || key == QLatin1Char(']')) {
        if (currentSizeSlider_) {
            if (key == QLatin1Char('['))
                currentSizeSlider_->decrease();
            else
                currentSizeSlider_->increase();
        }
        // Reports the size after the step. The null sender means that no slider cursor is updated.
        // Without a slider the delegate still gets the current size, 10.0 in the Adjust tab.
        currentSizeSliderValueChanged(nullptr);
    } else if (key == QLatin1Char('x')) {
        if (selectedModeIndex_ != AdjustTab)
            switchPaintErase();
    }
}

void DrawingToolbarController::helpButtonClick(Control*)
{
    if (!delegate_)
        return;
    std::vector<Dictionary> callouts;
    const Value help = ServiceUtils::getHelpArray();
    // Entries that are not dictionaries are skipped. If the help is not an array, the delegate
    // still gets the call, with an empty list.
    if (const Value::Array* items = help.arrayPointer()) {
        for (const Value& item : *items) {
            if (const Dictionary* callout = item.dictionaryPointer())
                callouts.push_back(*callout);
        }
    }
    delegate_->fastHelpClick(callouts);
}

void DrawingToolbarController::runEraseHelpWindow()
{
    if (!eraseHelpWindowController_) {
        eraseHelpWindowController_ = std::make_unique<TKEraseHelpWindowController>();
        eraseHelpWindowController_->setDelegate(this);
    }
    // Blocks until the close callback stops the modal run. That callback also gives up the
    // controller, so it must not be used after this line.
    Application::shared().runModalForWindow(eraseHelpWindowController_->window());
}

void DrawingToolbarController::tkEraseHelpWindowControllerCloseFromModalRepresentationWithYouTubeWideo(
    TKEraseHelpWindowController* controller, bool modal, const std::optional<std::string>& videoName)
{
    if (modal)
        Application::shared().stopModal();
    if (videoName && delegate_)
        delegate_->drawingToolbarControllerShowHelpVideoWithName(this, QString::fromStdString(*videoName));
    // The chooser is still on the call stack: it goes on a later turn.
    if (controller && controller == eraseHelpWindowController_.get()) {
        // Moving the pointer out empties the member at once, so the next call of
        // runEraseHelpWindow builds a new controller. The shared pointer makes the lambda
        // copyable, which a captured unique_ptr would not; the controller dies with the last copy.
        std::shared_ptr<TKEraseHelpWindowController> released(std::move(eraseHelpWindowController_));
        Dispatch::mainQueue().async([released] {});
    }
}

// ---- Brush ----------------------------------------------------------------------------------

TKSlider* DrawingToolbarController::currentBrushSlider() const
{
    // Worked out from the tab and the clone button at each call, unlike currentSizeSlider_, which
    // is remembered for the bracket keys. Code that changes the tool has to keep the two in
    // agreement.
    switch (selectedModeIndex_) {
    case DrawingTab: return isOn(cloneButton_) ? brushSizeCloneSlider_ : brushSizeSlider_;
    case RetouchTab: return brushSizeRetouchSlider_;
    default: return nullptr;
    }
}

double DrawingToolbarController::currentBrushSize() const
{
    const TKSlider* slider = currentBrushSlider();
    // 10.0 stands in where the tab has no brush slider.
    return slider ? validateValueForSlider(slider) : 10.0;
}

double DrawingToolbarController::currentSoftness() const
{
    const TKSlider* slider = selectedModeIndex_ == RetouchTab                         ? softnessRetouchSlider_
                             : selectedModeIndex_ == DrawingTab && isOn(cloneButton_) ? softnessCloneSlider_
                                                                                      : nullptr;
    // The plain erase brush has no softness slider and reports 0.0; its opacity likewise falls
    // back to 1.0.
    return slider ? validateValueForSlider(slider) : 0.0;
}

double DrawingToolbarController::currentOpacity() const
{
    const TKSlider* slider = selectedModeIndex_ == RetouchTab                         ? opacityRetouchSlider_
                             : selectedModeIndex_ == DrawingTab && isOn(cloneButton_) ? opacityCloneSlider_
                                                                                      : nullptr;
    return slider ? validateValueForSlider(slider) : 1.0;
}

void DrawingToolbarController::validateAllBrushes()
{
    if (!delegate_)
        return;
    delegate_->drawingToolbarControllerBrushSizeDidChange(this, currentBrushSize());
    delegate_->drawingToolbarControllerSoftnessDidChange(this, currentSoftness());
    delegate_->drawingToolbarControllerOpacityDidChange(this, currentOpacity());
}

void DrawingToolbarController::brushSliderValueChanged(Control* sender)
{
    if (delegate_)
        delegate_->drawingToolbarControllerBrushSizeDidChange(this, currentBrushSize());
    auto* slider = dynamic_cast<TKSlider*>(sender);
    // The cursor is asked for after the new size went out, and only while the slider is being
    // dragged.
    if (slider && slider->isChangingContinue() && delegate_)
        slider->setSelectionCursor(delegate_->brushCursorForDrawingToolbarController(this));
}

void DrawingToolbarController::currentSizeSliderValueChanged(Control* sender)
{
    brushSliderValueChanged(sender);
}

void DrawingToolbarController::setBrushSize(double size)
{
    TKSlider* slider = currentBrushSlider();
    // A size outside the slider's range is dropped, not clamped: with a range of 1 to 100, 150
    // leaves the brush as it was. Both ends are allowed.
    if (!slider || size < slider->minValue() || size > slider->maxValue())
        return;
    slider->setDoubleValue(size);
    if (delegate_)
        delegate_->drawingToolbarControllerBrushSizeDidChange(this, currentBrushSize());
}

// ---- Editor window controller ---------------------------------------------------------------

void DrawingToolbarController::disable()
{
    // Before the panel is loaded this does nothing, and the request is not remembered for later.
    if (backgroundView_)
        backgroundView_->setEnableInteractions(false);
}

void DrawingToolbarController::enable()
{
    if (backgroundView_)
        backgroundView_->setEnableInteractions(true);
}

TKImageView* DrawingToolbarController::imageView() const
{
    return imageView_.data();
}

void DrawingToolbarController::setImageView(TKImageView* imageView)
{
    imageView_ = imageView;
}
