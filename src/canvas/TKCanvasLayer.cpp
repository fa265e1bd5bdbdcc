/*
 * Derives a layer's rectangles from its stored centre, untransformed size and transform each time
 * they are asked for, so nothing is cached.
 */
#include "canvas/TKCanvasLayer.h"

Rect TKCanvasLayer::frame() const
{
    const Rect local(-size_.width / 2, -size_.height / 2, size_.width, size_.height);
    const Rect turned = transform_.isIdentity() ? local : local.applying(transform_);
    return turned.offsetBy(position_.x, position_.y);
}

void TKCanvasLayer::setFrame(const Rect& frame)
{
    // The transform stays as it is, so frame() gives this rectangle back only without a turn.
    position_ = {frame.midX(), frame.midY()};
    size_ = frame.size;
}

AffineTransform TKCanvasLayer::toSuperlayer() const
{
    // bounds -> centred at origin -> transform -> position
    return AffineTransform::makeTranslation(-size_.width / 2, -size_.height / 2)
        .concat(transform_)
        .concat(AffineTransform::makeTranslation(position_.x, position_.y));
}
