#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Rect.h"

#include <string>

// One layer of the crop canvas: a rectangle with a centre, an untransformed size and an affine
// transform about its centre. The canvas draws its layers itself, so the layer only keeps the
// geometry; changes take effect at once (no implicit animations).
class TKCanvasLayer
{
public:
    explicit TKCanvasLayer(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // The bounding box of the transformed bounds about the position.
    Rect frame() const;
    // Sets the position to the rectangle's centre and the bounds to its size (meant for the
    // identity transform, as every caller sets it).
    void setFrame(const Rect& frame);
    Point position() const { return position_; }
    void setPosition(Point position) { position_ = position; }
    Size boundsSize() const { return size_; }
    void setBoundsSize(Size size) { size_ = size; }

    const AffineTransform& affineTransform() const { return transform_; }
    void setAffineTransform(const AffineTransform& transform) { transform_ = transform; }

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale) { contentsScale_ = scale; }

    void setNeedsDisplay() { ++displayRequests_; }
    int displayRequests() const { return displayRequests_; }

    // Maps the layer's own bounds (origin at the lower left) into the superlayer's space.
    AffineTransform toSuperlayer() const;

private:
    std::string name_;
    Point position_;
    Size size_;
    AffineTransform transform_;
    bool hidden_ = false;
    double contentsScale_ = 1.0;
    int displayRequests_ = 0;
};
