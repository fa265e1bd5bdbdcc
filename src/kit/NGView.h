#pragma once

#include "platform/appkit/Color.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/View.h"

#include <optional>
#include <string>
#include <string_view>

// Posted (no object) by every mouse-down on an NGView; the editor closes its compare and help
// views on it.
inline constexpr std::string_view CloseCompareIfNeed = "CloseCompareIfNeed";

// The plain background of panels: a stretched picture, a tiled bundle image, a colour and one
// of the nine-part frames, drawn in that order. It swallows the pointer: a mouse-down posts
// CloseCompareIfNeed and goes no further, drags and mouse-ups do nothing. Main thread only.
class NGView : public View
{
public:
    // Made in code a view has type -1 (no frame); a nib that sets nothing gives 0.
    explicit NGView(const Rect& frame = Rect(), int type = -1);

    // 1 adjustment panel, 2 dialog, 3 notification, 4 selected adjustment panel, 5 drawing
    // panel; any other value draws no frame. Redraws when it changes.
    int type() const { return type_; }
    void setType(int type);

    // The setters below do not redraw by themselves.
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color) { backgroundColor_ = std::move(color); }
    const PicturePtr& backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(PicturePtr image) { backgroundImage_ = std::move(image); }
    // A bundle image tiled over the bounds.
    const std::string& patternImageName() const { return patternImageName_; }
    void setPatternImageName(std::string name) { patternImageName_ = std::move(name); }
    // A bundle image that becomes backgroundImage at the first draw.
    const std::string& backgroundImageName() const { return backgroundImageName_; }
    void setBackgroundImageName(std::string name) { backgroundImageName_ = std::move(name); }

    bool acceptsFirstResponder() const override { return false; }
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

    // Draws frame `type` (1 to 5) into `rect` of the current context; other types draw nothing.
    static void drawFrameOfType(int type, const Rect& rect);

private:
    std::optional<Color> backgroundColor_;
    PicturePtr backgroundImage_;
    int type_ = -1;
    std::string patternImageName_;
    std::string backgroundImageName_;
};

// Fills `rect` with the named bundle image tiled from the rectangle's origin, drawn through an
// image of the rectangle's size as a pattern colour is.
void drawPatternImageNamed(const std::string& name, const Rect& rect);
