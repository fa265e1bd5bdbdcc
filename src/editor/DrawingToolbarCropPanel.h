#pragma once

#include "platform/graphics/Point.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <vector>

#include <cstdint>
#include <memory>

class Button;
class Control;
class DrawingToolbarCropPanel;
class NGButton;
class NGTextView;
class NGView;
class ImageView;
class TKAbstractButton;
class TKImageView;
class TKPopoverWindowController;
class TKSlider;
class Window;
struct Notification;

// What the crop canvas shows and has not yet applied: the angle (degrees, clockwise) and the
// two flips.
struct CropRotationState
{
    double angle = 0;
    bool flippedHorizontal = false;
    bool flippedVertical = false;
    bool operator==(const CropRotationState&) const = default;
};

// The crop toolbar's requests to the editor window controller, which owns the crop itself.
class DrawingToolbarCropPanelDelegate
{
public:
    virtual ~DrawingToolbarCropPanelDelegate() = default;
    virtual void applyCropClick(Control* /*sender*/) {}
    virtual void cancelCropButtonClick() {}
    virtual void lockProportionsClick(Control* /*sender*/) {}
    virtual void proportionsComboBoxDidChange(Control* /*sender*/) {}
    virtual void validateCropButton() {}
    virtual void validateResizebleButtons() {}
    // A rotate or flip button changed the canvas, which showed `before` until then: the
    // delegate makes it one undo step named `actionName` and marks the change pending.
    virtual void cropPanelDidChangeRotation(DrawingToolbarCropPanel* /*panel*/, const CropRotationState& /*before*/,
                                            const QString& /*actionName*/)
    {
    }
};

// The crop toolbar shown at the bottom of the window while the crop tool is on: quarter turns,
// flips, the straighten slider with its angle, the crop width and height (linked through the
// chosen aspect), the proportions lock and chooser, Cancel and Apply. The turns, flips, the
// angle and the crop size act on the crop canvas directly; Apply, Cancel, the lock and the
// chooser go to the delegate. Main thread only.
class DrawingToolbarCropPanel : public QObject
{
public:
    static constexpr double kToolbarHeight = 56.0;
    static constexpr double kStraightenLimit = 20.0;

    DrawingToolbarCropPanel();
    ~DrawingToolbarCropPanel() override;
    DrawingToolbarCropPanel(const DrawingToolbarCropPanel&) = delete;
    DrawingToolbarCropPanel& operator=(const DrawingToolbarCropPanel&) = delete;

    DrawingToolbarCropPanelDelegate* delegate() const { return delegate_; }
    void setDelegate(DrawingToolbarCropPanelDelegate* delegate) { delegate_ = delegate; }
    // The crop canvas the panel drives; not owned.
    TKImageView* imageView() const;
    void setImageView(TKImageView* imageView);

    // The toolbar, built on first use; the owner adds it to a superview and places it. The
    // panel keeps owning it and takes it out of its superview when destroyed.
    NGView* cropToolbar();

    // Proportion titles by index: 0 "Free", 1 "1x1" ... 7 "16x9", 8 "Original".
    static QStringList cropProportionsArray();
    // The proportions control's title becomes the entry's title and the canvas takes that
    // constraint (0 for an index outside the list).
    void setCropProportionsButtonTitleForSelectedPropportion(long index);
    // Angle 0, text "0°", slider at its default.
    void resetCropRotationTool();
    // The proportions popover: opened under the proportions button, closed again by that
    // button, by a choice, by a click anywhere else and when the application goes inactive.
    void showCropProportionsPane(Control* sender);
    void cropProportionSelected(Control* sender);
    bool isCropProportionsPopoverShown() const;
    void closeCropProportionsPopover();
    // On window resize: an open popover moves back under its button.
    void validateCropPopoverPosition();

    // --- Pure rules -------------------------------------------------------------------------
    // The angle moved by whole quarter turns into [-60, 60].
    static double foldAngle(double degrees);
    // Quarter-turn targets from the canvas angle: the next multiple of 90 below (left) or above
    // (right), within -180 to 180.
    static double rotateLeftTarget(double degrees);
    static double rotateRightTarget(double degrees);
    // The other side of a crop size under an aspect (x:y), truncated toward zero; `changed` is
    // the width when `widthChanged`, else the height. The aspect must have no zero side.
    static std::int64_t linkedCropSide(std::int64_t changed, bool widthChanged, Point aspect);

    // --- Actions (the toolbar's controls, and the controller's own while the crop tool is on) --
    void angleCropSliderValueDidChange(Control* sender);
    void rotateLeftButtonClick(Control* sender);
    void rotateRightButtonClick(Control* sender);
    void flipHorizontalClick(Control* sender);
    void flipVerticalClick(Control* sender);
    void applyCropClick(Control* sender);
    void cancelCropButtonClick(Control* sender);
    void lockProportionsClick(Control* sender);
    void proportionsComboBoxDidChange(Control* sender);
    void cropResolutionWidthFieldDidChange();
    void cropResolutionHeightFieldDidChange();
    // The canvas was turned by hand (its angle in degrees).
    void rotationAngleDidChange(double degrees);

    // What the canvas shows now, and bringing it back (an undo step); the slider follows.
    CropRotationState rotationState() const;
    void setRotationState(const CropRotationState& state, bool animated);

    // --- Controls -------------------------------------------------------------------------
    TKSlider* cropAngleSlider() const { return cropAngleSlider_; }
    double savedAngle90() const { return savedAngle90_; }
    NGTextView* rotationDegrees() const { return rotationDegrees_; }
    NGTextView* cropResolutionX() const { return cropResolutionX_; }
    NGTextView* cropResolutionY() const { return cropResolutionY_; }
    TKAbstractButton* applyCropButton() const { return applyCropButton_; }
    Button* cancelCropButton() const { return cancelCropButton_; }
    Button* lockButton() const { return lockButton_; }
    ImageView* lockOnStripes() const { return lockOnStripes_; }
    NGButton* proportionsComboBox() const { return proportionsComboBox_; }
    NGButton* cropProportionsButton() const { return cropProportionsButton_; }
    // The popover's choices; the tag of each is its proportion index.
    const std::vector<NGButton*>& cropProportionsMatrix() const { return cropProportionsMatrix_; }
    TKPopoverWindowController* cropProportionsPopoverController() const { return popoverController_.get(); }
    Button* rotateLeftButton() const { return rotateLeftButton_; }
    Button* rotateRightButton() const { return rotateRightButton_; }
    Button* flipHorizontallyButton() const { return flipHorizontallyButton_; }
    Button* flipVerticallyButton() const { return flipVerticallyButton_; }

private:
    void loadView();
    void showAngle(double degrees);
    void quarterTurnTo(double target, const QString& actionName);
    void flip(bool horizontal);
    void cropFieldDidChange(bool widthChanged);
    void startIntValueDidChange(const Notification& notification);
    void initializeCropProportionsPopover();
    Point cropProportionsPopoverPoint() const;
    void removeMonitors();

    DrawingToolbarCropPanelDelegate* delegate_ = nullptr;
    QPointer<TKImageView> imageView_;
    QPointer<NGView> view_;
    double savedAngle90_ = 0;

    TKSlider* cropAngleSlider_ = nullptr;
    NGTextView* rotationDegrees_ = nullptr;
    NGTextView* cropResolutionX_ = nullptr;
    NGTextView* cropResolutionY_ = nullptr;
    TKAbstractButton* applyCropButton_ = nullptr;
    Button* cancelCropButton_ = nullptr;
    Button* lockButton_ = nullptr;
    ImageView* lockOnStripes_ = nullptr;
    NGButton* proportionsComboBox_ = nullptr;
    NGButton* cropProportionsButton_ = nullptr;
    std::vector<NGButton*> cropProportionsMatrix_;
    std::unique_ptr<TKPopoverWindowController> popoverController_;
    unsigned long long localMonitor_ = 0;
    Button* rotateLeftButton_ = nullptr;
    Button* rotateRightButton_ = nullptr;
    Button* flipHorizontallyButton_ = nullptr;
    Button* flipVerticallyButton_ = nullptr;
};
