#pragma once

#include "platform/appkit/Color.h"
#include "platform/appkit/Picture.h"
#include "platform/graphics/Rect.h"

#include <memory>
#include <optional>
#include <vector>

class GraphicsContext;
class QVariantAnimation;
class View;

// A rectangle of content a layer-backed view draws above its own drawing: a picture, a fill,
// a border, and sublayers ordered by zPosition (then by insertion). Frames are in the
// superlayer's coordinates, y up; the root layer covers its view's bounds. A key-frame
// animation of the contents steps through pictures on the main thread's event loop.
class Layer
{
public:
    Layer();
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    Rect bounds() const { return Rect(Point{}, frame_.size); }
    double zPosition() const { return zPosition_; }
    void setZPosition(double z);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    const PicturePtr& contents() const { return contents_; }
    void setContents(PicturePtr contents);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    void setBorder(double width, const Color& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);

    Layer* superlayer() const { return superlayer_; }
    const std::vector<std::unique_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* addSublayer(std::unique_ptr<Layer> layer);
    // Detaches the layer and hands it to the caller.
    std::unique_ptr<Layer> removeFromSuperlayer();

    // Steps the contents through `frames`, one after another over `durationSeconds`, repeating
    // `repeatCount` times (-1 for ever). Replaces a running one.
    void addContentsAnimation(std::vector<PicturePtr> frames, double durationSeconds, int repeatCount = -1);
    void removeAllAnimations();
    bool isAnimating() const;
    // The contents shown now: the animation's current frame, else the contents.
    PicturePtr presentationContents() const;
    // Moves the animation to `seconds` after its start (tests step it without waiting).
    void setAnimationTime(double seconds);

    // Draws the layer and its sublayers into the current context, in the superlayer's space.
    void render(GraphicsContext& context) const;

private:
    friend class View;
    void setHostView(View* view);
    void needsDisplay() const;

    Rect frame_;
    double zPosition_ = 0.0;
    double opacity_ = 1.0;
    bool hidden_ = false;
    PicturePtr contents_;
    std::optional<Color> backgroundColor_;
    double borderWidth_ = 0.0;
    Color borderColor_ = Color::blackColor();
    double cornerRadius_ = 0.0;
    bool masksToBounds_ = false;
    Layer* superlayer_ = nullptr;
    View* host_ = nullptr;
    std::vector<std::unique_ptr<Layer>> sublayers_;
    std::vector<PicturePtr> frames_;
    std::unique_ptr<QVariantAnimation> animation_;
    int currentFrame_ = -1;
};
