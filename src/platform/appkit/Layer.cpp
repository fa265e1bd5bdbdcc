/*
 * Keeps a tree of layers and paints it recursively through a GraphicsContext. Parents own their
 * sublayers, while the links to the superlayer and the host view are plain pointers. Changes are
 * stored and then reported by needsDisplay, which climbs to the root and updates its host view;
 * painting happens later, in render. A contents animation only changes the current frame index,
 * and presentationContents picks the picture from it.
 */
#include "platform/appkit/Layer.h"

#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/View.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

Layer::Layer() = default;

Layer::~Layer() = default;

void Layer::needsDisplay() const
{
    const Layer* root = this;
    while (root->superlayer_)
        root = root->superlayer_;
    // Only the root's host counts. A tree not attached to a view just stores its changes.
    if (root->host_)
        root->host_->update();
}

void Layer::setHostView(View* view)
{
    host_ = view;
}

void Layer::setFrame(const Rect& frame)
{
    frame_ = frame;
    needsDisplay();
}

void Layer::setZPosition(double z)
{
    zPosition_ = z;
    needsDisplay();
}

void Layer::setOpacity(double opacity)
{
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    needsDisplay();
}

void Layer::setHidden(bool hidden)
{
    hidden_ = hidden;
    needsDisplay();
}

void Layer::setContents(PicturePtr contents)
{
    contents_ = std::move(contents);
    needsDisplay();
}

void Layer::setBackgroundColor(std::optional<Color> color)
{
    backgroundColor_ = std::move(color);
    needsDisplay();
}

void Layer::setBorder(double width, const Color& color)
{
    borderWidth_ = width;
    borderColor_ = color;
    needsDisplay();
}

void Layer::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    needsDisplay();
}

void Layer::setMasksToBounds(bool masks)
{
    masksToBounds_ = masks;
    needsDisplay();
}

Layer* Layer::addSublayer(std::unique_ptr<Layer> layer)
{
    if (!layer)
        return nullptr;
    // The link has to be set before needsDisplay, which climbs through it. The returned pointer
    // doesn't own the layer and is valid only while the layer lives.
    layer->superlayer_ = this;
    sublayers_.push_back(std::move(layer));
    needsDisplay();
    return sublayers_.back().get();
}

std::unique_ptr<Layer> Layer::removeFromSuperlayer()
{
    if (!superlayer_)
        return nullptr;
    auto& siblings = superlayer_->sublayers_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& l) { return l.get() == this; });
    // Ownership is taken out before the erase, which would otherwise destroy this layer. The
    // superlayer is told while the link still exists. A caller that drops the result destroys the
    // layer.
    std::unique_ptr<Layer> self = std::move(*it);
    siblings.erase(it);
    superlayer_->needsDisplay();
    superlayer_ = nullptr;
    return self;
}

void Layer::addContentsAnimation(std::vector<PicturePtr> frames, double durationSeconds, int repeatCount)
{
    // The old animation goes first, so a call with no frames or no duration simply stops it.
    removeAllAnimations();
    if (frames.empty() || durationSeconds <= 0.0)
        return;
    frames_ = std::move(frames);
    currentFrame_ = 0;
    animation_ = std::make_unique<QVariantAnimation>();
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(int(std::lround(durationSeconds * 1000.0)));
    // Any negative count repeats for ever, and 0 is raised to 1.
    animation_->setLoopCount(repeatCount < 0 ? -1 : std::max(1, repeatCount));
    // Capturing this is sound because the layer owns the animation and can't be copied or moved.
    // With 4 frames, value 0.5 selects frame 2; the final 1.0 would give 4, so it is held at 3.
    // Redraws are requested only when the index changes.
    QObject::connect(animation_.get(), &QVariantAnimation::valueChanged, [this](const QVariant& value) {
        const int index = std::min(int(frames_.size()) - 1, int(value.toDouble() * double(frames_.size())));
        if (index != currentFrame_) {
            currentFrame_ = index;
            needsDisplay();
        }
    });
    animation_->start();
    // The first frame is already current when the animation starts, so the handler doesn't request
    // its redraw.
    needsDisplay();
}

void Layer::removeAllAnimations()
{
    animation_.reset();
    frames_.clear();
    currentFrame_ = -1;
    needsDisplay();
}

bool Layer::isAnimating() const
{
    return animation_ && animation_->state() == QAbstractAnimation::Running;
}

PicturePtr Layer::presentationContents() const
{
    // A finished animation still counts here, so its last frame stays visible until
    // removeAllAnimations is called.
    if (animation_ && currentFrame_ >= 0 && currentFrame_ < int(frames_.size()))
        return frames_[std::size_t(currentFrame_)];
    return contents_;
}

void Layer::setAnimationTime(double seconds)
{
    if (!animation_)
        return;
    const int duration = animation_->duration();
    const int ms = int(std::lround(seconds * 1000.0));
    // An endless animation is folded into one cycle: 2.3 seconds with a duration of 1000 ms
    // becomes 300.
    animation_->setCurrentTime(animation_->loopCount() < 0 && duration > 0 ? ms % duration : ms);
}

void Layer::render(GraphicsContext& context) const
{
    // Skips the sublayers as well.
    if (hidden_ || opacity_ <= 0.0)
        return;
    QPainter& painter = context.painter();
    painter.save();
    painter.translate(frame_.origin.x, frame_.origin.y);
    // Opacities multiply down the tree: a layer at 0.5 inside another at 0.5 paints at 0.25.
    painter.setOpacity(painter.opacity() * opacity_);
    const Rect b = bounds();
    QPainterPath outline;
    outline.addRoundedRect(GraphicsContext::toQt(b), cornerRadius_, cornerRadius_);
    // The clip must precede the contents and sublayers to cut them to the rounded outline; the
    // restore at the end lifts it for siblings.
    if (masksToBounds_)
        painter.setClipPath(outline, Qt::IntersectClip);
    if (backgroundColor_)
        painter.fillPath(outline, backgroundColor_->qBrush(context.isFlipped()));
    if (const PicturePtr picture = presentationContents())
        picture->drawInRect(b);
    // Sorts a list of pointers, leaving sublayers_ in insertion order. The stable sort keeps that
    // order for equal z positions.
    std::vector<const Layer*> ordered;
    for (const auto& sublayer : sublayers_)
        ordered.push_back(sublayer.get());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Layer* a, const Layer* b) { return a->zPosition_ < b->zPosition_; });
    for (const Layer* sublayer : ordered)
        sublayer->render(context);
    // Drawn last, so the border lies over the sublayers. The path is inset by half the width to
    // keep the line inside the bounds: width 4 and radius 10 give an inset of 2 and a radius of 8.
    if (borderWidth_ > 0.0) {
        QPainterPath inner;
        const double half = borderWidth_ / 2;
        inner.addRoundedRect(GraphicsContext::toQt(b.insetBy(half, half)), std::max(0.0, cornerRadius_ - half),
                             std::max(0.0, cornerRadius_ - half));
        painter.strokePath(inner, QPen(borderColor_.qBrush(context.isFlipped()), borderWidth_));
    }
    painter.restore();
}
