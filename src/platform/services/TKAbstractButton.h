#pragma once

#include "platform/appkit/Control.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Size.h"

#include <functional>
#include <memory>

class TrackingArea;

// The base of the image buttons: one image per state (normal, pushed, pointer over) and a
// title drawn over it. Behaviour 2 is a push button that sends its action once per click (a
// mouse-up inside after a mouse-down inside); behaviour 1 toggles `pushed` at each click and
// then sends the action. A disabled button sends nothing and ignores the pointer. Main thread only.
class TKAbstractButton : public Control
{
public:
    enum Behavior { TKButtonBehaviorToggle = 1, TKButtonBehaviorPush = 2 };

    using PointerCallback = std::function<void(TKAbstractButton* button)>;

    explicit TKAbstractButton(const Rect& frame = Rect());
    ~TKAbstractButton() override;

    int behavior() const { return behavior_; }
    void setBehavior(int behavior) { behavior_ = behavior; }

    // Vertical offset of the title, in points.
    double defaultTextOffset() const { return defaultTextOffset_; }
    void setDefaultTextOffset(double offset);
    // The title offset buttons made from now on start with (the vertical part is used).
    static void setDefaultTextOffset(Size offset);

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);

    const Value& representedObject() const { return representedObject_; }
    void setRepresentedObject(Value object) { representedObject_ = std::move(object); }

    const PicturePtr& normalStateImage() const { return normalImage_; }
    void setNormalStateImage(PicturePtr image);
    const PicturePtr& pushedStateImage() const { return pushedImage_; }
    void setPushedStateImage(PicturePtr image);
    const PicturePtr& mouseOverImage() const { return mouseOverImage_; }
    void setMouseOverImage(PicturePtr image);

    bool pushed() const { return pushed_; }
    void setPushed(bool pushed);
    bool isMouseOver() const { return mouseOver_; }

    // Called when the pointer enters or leaves the button; set them in pairs.
    void setMouseEnteredCallback(PointerCallback callback) { enteredCallback_ = std::move(callback); }
    void setMouseExitedCallback(PointerCallback callback) { exitedCallback_ = std::move(callback); }

    void setEnabled(bool enabled) override;

    AccessibleKind accessibleKind() const override
    {
        return behavior_ == TKButtonBehaviorToggle ? AccessibleKind::ToggleButton : AccessibleKind::PushButton;
    }
    QString accessibleTitle() const override { return QString::fromStdString(title_); }
    // A click: a toggle changes `pushed` first.
    bool accessiblePress() override;

    // The image shown now: pushed (also while pressed), pointer over, else normal; a missing
    // state image falls back to the normal one.
    PicturePtr currentImage() const;

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void mouseEntered(const Event& event) override;
    void mouseExited(const Event& event) override;
    void updateTrackingAreas() override;
    void drawRect(const Rect& dirtyRect) override;

private:
    bool isInside(const Event& event) const;

    int behavior_ = TKButtonBehaviorPush;
    double defaultTextOffset_ = 0.0;
    std::string title_;
    Value representedObject_;
    PicturePtr normalImage_;
    PicturePtr pushedImage_;
    PicturePtr mouseOverImage_;
    bool pushed_ = false;
    bool pressed_ = false;
    bool mouseOver_ = false;
    PointerCallback enteredCallback_;
    PointerCallback exitedCallback_;
    std::shared_ptr<TrackingArea> trackingArea_;
};
