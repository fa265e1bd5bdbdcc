#pragma once

#include "platform/appkit/Button.h"
#include "platform/appkit/Color.h"

#include <optional>
#include <string>

class ImageView;

// The push button of the custom-drawn panels: a face built once from bundle images (one image
// or a stretched three-part set, with pressed, highlighted and disabled looks), an optional
// icon beside the title and drop-down arrow, and a shadowed light-grey title looked up as a
// localisation key.
//
// A button made in code initialises itself on the next pass of the main queue, so the
// properties its creator sets right after construction take effect; a button configured like a
// nib object is made with NibLoading and initialised by awakeFromNib(). Main thread only.
class NGButton : public Button
{
public:
    struct NibLoading
    {
    };

    explicit NGButton(const Rect& frame = Rect());
    NGButton(const Rect& frame, NibLoading);

    void awakeFromNib();
    // Builds icon, arrow, titles and faces from the current properties.
    void initialize();
    bool isInitialized() const { return initialized_; }

    // `key` is a localisation key; the shown title is its localised text.
    void setTitle(const std::string& key) override;
    void setAlternateTitle(const std::string& key) override;

    bool isEnabled() const override { return isEnabledInternally_; }
    void setEnabled(bool enabled) override;
    // The base control's enabled flag, bypassing the button's own.
    void superSetEnabled(bool enabled);
    bool isEnabledInternally() const { return isEnabledInternally_; }

    // The highlighted look (the image named highlightedImageName); changes only while enabled.
    void highlightOnMouse(bool highlighted);
    bool isMouseHighlighted() const { return isHighlighted_; }

    void setState(int state) override;
    void setPushed(bool pushed) { setState(pushed ? OnState : OffState); }
    bool pushed() const { return state() == OnState; }

    // Shows the face for the current flags.
    void validateState();
    // Forces an immediate redraw.
    virtual void redrawingHack();
    // A new grey (0.95) title colour.
    static Color fontColor();

    bool dropDown() const { return dropDown_; }
    void setDropDown(bool dropDown) { dropDown_ = dropDown; }
    bool hasMomentaryStyle() const { return hasMomentaryStyle_; }
    void setHasMomentaryStyle(bool value) { hasMomentaryStyle_ = value; }
    bool momentaryAction() const { return momentaryAction_; }
    void setMomentaryAction(bool value) { momentaryAction_ = value; }
    const std::string& disabledImageName() const { return disabledImageName_; }
    void setDisabledImageName(const std::string& name) { disabledImageName_ = name; }
    const std::string& highlightedImageName() const { return highlightedImageName_; }
    void setHighlightedImageName(const std::string& name) { highlightedImageName_ = name; }
    const PicturePtr& defaultImage() const { return defaultImage_; }
    void setDefaultImage(PicturePtr image) { defaultImage_ = std::move(image); }
    double baselineOffset() const { return baselineOffset_; }
    void setBaselineOffset(double offset) { baselineOffset_ = offset; }
    double horizontalOffset() const { return horizontalOffset_; }
    void setHorizontalOffset(double offset) { horizontalOffset_ = offset; }
    const std::string& iconImageName() const { return iconImageName_; }
    void setIconImageName(const std::string& name) { iconImageName_ = name; }
    ImageView* iconImageView() const { return iconImageView_; }
    // Unset colours are made on first use and kept: grey 0.95 for the title, the title colour
    // for the alternate title.
    const Color& buttonFontColor();
    void setButtonFontColor(const Color& color) { buttonFontColor_ = color; }
    const Color& selectedButtonFontColor();
    void setSelectedButtonFontColor(const Color& color) { selectedButtonFontColor_ = color; }
    bool underlineText() const { return underlineText_; }
    void setUnderlineText(bool underline) { underlineText_ = underline; }
    const std::string& threePartImageName() const { return threePartImageName_; }
    void setThreePartImageName(const std::string& name) { threePartImageName_ = name; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; }
    bool noNeedWantsLayer() const { return noNeedWantsLayer_; }
    void setNoNeedWantsLayer(bool value) { noNeedWantsLayer_ = value; }

    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

private:
    AttributedString makeTitle(const std::string& key, const Color& color, bool alternate);
    void buildFaces();

    bool dropDown_ = false;
    bool isEnabledInternally_ = false;
    bool isHighlighted_ = false;
    bool hasMomentaryStyle_ = false;
    bool momentaryAction_ = false;
    std::string disabledImageName_;
    std::string highlightedImageName_;
    PicturePtr defaultImage_;
    double baselineOffset_ = 0.0;
    double horizontalOffset_ = 0.0;
    std::string iconImageName_;
    ImageView* iconImageView_ = nullptr;
    std::optional<Color> buttonFontColor_;
    std::optional<Color> selectedButtonFontColor_;
    bool underlineText_ = false;
    std::string threePartImageName_;
    Size shadowOffset_{1, -1};
    bool noNeedWantsLayer_ = false;
    bool initialized_ = false;
};
