#pragma once

#include "platform/appkit/Control.h"
#include "platform/appkit/Picture.h"

#include <cstdint>

enum class ButtonType {
    MomentaryPushIn, // on only while pressed
    PushOnPushOff,   // each click toggles the state
    Toggle,          // each click toggles the state and shows the alternate image when on
    Switch,          // a check box: toggles
    MomentaryChange, // shows the alternate image while pressed
};

enum class ImagePosition { NoImage, ImageOnly, ImageLeft, ImageRight, ImageAbove, ImageBelow, ImageOverlaps };

// A push button: image and alternate image, title and alternate title, a key equivalent.
// A click is a mouse-down and a mouse-up inside the button; it toggles the state of the
// toggling types and sends the action.
class Button : public Control
{
public:
    explicit Button(const Rect& frame = Rect());

    ButtonType buttonType() const { return type_; }
    void setButtonType(ButtonType type) { type_ = type; }

    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title);
    const std::string& alternateTitle() const { return alternateTitle_; }
    virtual void setAlternateTitle(const std::string& title);
    const AttributedString& attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(const AttributedString& title);
    const AttributedString& attributedAlternateTitle() const { return attributedAlternateTitle_; }
    void setAttributedAlternateTitle(const AttributedString& title);

    const PicturePtr& image() const { return image_; }
    virtual void setImage(PicturePtr image);
    const PicturePtr& alternateImage() const { return alternateImage_; }
    virtual void setAlternateImage(PicturePtr image);
    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition position);

    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const std::string& key) { keyEquivalent_ = key; }
    std::uint64_t keyEquivalentModifierMask() const { return keyEquivalentModifierMask_; }
    void setKeyEquivalentModifierMask(std::uint64_t mask) { keyEquivalentModifierMask_ = mask; }

    // A bordered button draws the desktop's push-button bezel under its title (off by default).
    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);

    // A click from code: the same state change and action as a user's click.
    virtual void performClick();

    AccessibleKind accessibleKind() const override;
    QString accessibleTitle() const override;
    bool accessiblePress() override;

    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    bool performKeyEquivalent(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

protected:
    // The image and title the button shows for its current state and highlight.
    PicturePtr shownImage() const;
    const AttributedString& shownTitle() const;
    bool showsAlternate() const;

private:
    bool isInside(const Event& event) const;

    ButtonType type_ = ButtonType::MomentaryPushIn;
    std::string title_;
    std::string alternateTitle_;
    AttributedString attributedTitle_;
    AttributedString attributedAlternateTitle_;
    PicturePtr image_;
    PicturePtr alternateImage_;
    ImagePosition imagePosition_ = ImagePosition::ImageOverlaps;
    std::string keyEquivalent_;
    std::uint64_t keyEquivalentModifierMask_ = 0;
    bool bordered_ = false;
    bool tracking_ = false;
};
