#pragma once

#include "editor/DrawingToolbarCropPanel.h"
#include "kit/Preferences.h"
#include "kit/TKCustomPopoverView.h"
#include "kit/TKPopoverViewDataSource.h"
#include "kit/TKPopoverViewDelegate.h"
#include "platform/graphics/Point.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

class Control;
class Event;
class PictavoViewController;
class View;
struct PictavoState;

// Crop and rotate on the crop canvas: the crop mode with its two prompts, applying a crop
// within the pixel limit, undoable quarter turns, flips and the rotation gesture, the crop
// toolbar with its proportions and lock, the crop canvas's questions, and the two drop-down
// lists the window opens (crop proportions and canvas background).
class PictavoCrop : public DrawingToolbarCropPanelDelegate, public TKPopoverViewDataSource, public TKPopoverViewDelegate
{
public:
    PictavoCrop(PictavoViewController& controller, PictavoState& state);
    ~PictavoCrop() override;

    DrawingToolbarCropPanel& panel();

    // --- Crop mode -------------------------------------------------------------------------
    // Toggles crop mode; a user's click (sender set) asks first when something would be lost.
    void cropButtonClick(Control* sender);
    void cancelCropButtonClick() override;
    void applyCropClick(Control* sender) override;
    void showCropErrorWithMessage(const QString& message, const QString& infoString);
    void showCropToolbarAnimated(bool animated);
    void hideCropToolbarAnimated(bool animated);
    // Places the crop toolbar and the crop canvas for the content's size.
    void layoutCropToolbar();
    // The crop canvas between the information bar and the crop toolbar.
    void layoutCropCanvas();
    bool isCropToolbarShown() const;
    // The "c" key; answers whether it was used.
    bool handleKeyDown(const Event& event);

    // Larger crops are refused.
    static constexpr std::int64_t kMaximumCropPixels = 40'000'000;
    static bool cropSizeAllowed(std::int64_t width, std::int64_t height);

    // --- Turns and flips --------------------------------------------------------------------
    void rotateLeftButtonClick(Control* sender);
    void rotateRightButtonClick(Control* sender);
    void flipHorizontalClick(Control* sender);
    void flipVerticalClick(Control* sender);
    void finalizeRotationGesture();
    // Quarter turns that undo a gesture of `degrees` (snapped): positive counts right turns,
    // negative left turns, one for every started 90 degrees after folding into [-360, 360].
    static int gestureUndoTurns(double degrees);

    // --- Crop canvas questions -----------------------------------------------------------------
    void cropResolutionWidthHeightInView(unsigned long width, unsigned long height, View* view);
    void imageScaleDidChangeInView(View* view);
    void setStateForCropButton(bool enabled);
    void validateCropButton() override;
    void validateResizebleButtons() override;
    void cropPanelDidChangeRotation(DrawingToolbarCropPanel* panel, const CropRotationState& before,
                                    const QString& actionName) override;

    // --- Proportions ---------------------------------------------------------------------------
    void updateProportion();
    void lockProportionsClick(Control* sender) override;
    void proportionsComboBoxDidChange(Control* sender) override;
    void setCropProportionTitleForIndex(long index);
    void resetCropProportions();
    bool isLocked() const;

    // --- Drop-down lists -----------------------------------------------------------------------
    // Opens the canvas-background list at `point` of the content view.
    void showBackgroundPopUpFromPoint(Point point);
    void removePopovers();
    TKCustomPopoverView* proportionsPopover() const { return popoverView_; }
    TKCustomPopoverView* backgroundPopover() const { return popoverChangingBackgroundView_; }

    long tkPopoverViewTableCellHeight() override { return 20; }
    long tkPopoverViewTableViewWidth() override { return 120; }
    std::vector<std::string> tkPopoverViewTableViewCellsArray() override;
    long tkPopoverViewSelectedCellIndex() override;
    long tkPopoverViewMaxPopoverHeight() override { return 800; }
    Font tkPopoverViewFont() override;
    void tkPopoverViewDidSelectCellAtIndex(TKCustomPopoverView* view, long index) override;
    void tkPopoverViewWantsRelease(TKCustomPopoverView* view, bool release) override;
    bool tkPopoverViewHasBottomSeparatorAtIndex(TKCustomPopoverView*, long) override { return false; }

private:
    void setCropModeControlsEnabled(bool enabled);
    void leaveCropMode();
    void enterCropMode();
    void registerCropButtonUndo();
    void setLockShown(bool locked);
    // A session's turns and flips are undo steps of their own target, so that leaving the
    // session without applying can take them off the stacks.
    using Session = std::shared_ptr<const int>;
    void registerRotationUndo(const CropRotationState& state, const QString& actionName, const Session& session);
    void restoreRotation(const CropRotationState& state, const QString& actionName, const Session& session);
    // Makes the change just made on the crop canvas's image one undo step named `actionName`.
    void recordBakedStep(const QString& actionName, void (PictavoViewController::*undoAction)(Control*));
    void rotateBakedBy(bool left);
    void flipBaked(bool horizontal);

    PictavoViewController& controller_;
    const PictavoState& state_;
    std::unique_ptr<DrawingToolbarCropPanel> panel_;
    QPointer<TKCustomPopoverView> popoverView_;
    QPointer<TKCustomPopoverView> popoverChangingBackgroundView_;
    bool cropProportionsPopupActive_ = false;
    bool cropToolbarShown_ = false;
    bool prompting_ = false;
    Session session_;
    bool sessionApplied_ = false;
};
