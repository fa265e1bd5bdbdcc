#pragma once

#include "platform/coreimage/ImageNode.h"
#include "platform/coreimage/RenderFormat.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/Rect.h"

#include <memory>
#include <optional>

namespace ci {

// An immutable recipe for an image: where its pixels come from (a bitmap, a colour, an
// accumulator) and what is done to them (crops, transforms, filters). Nothing is computed
// until a Context renders it. The extent is in the y-up working space and may be infinite.
//
// Copies are cheap and share the recipe; two images are the same image exactly when they
// share it (operator==), which is how callers tell whether an image was replaced. A
// default-made image is no image at all (isNull), as a filter without input answers.
class Image
{
public:
    Image() = default;
    explicit Image(ImageNode::Ptr node) : node_(std::move(node)) {}

    // The extent of images without bounds (a constant colour).
    static Rect infiniteRect();
    static bool isInfinite(const Rect& rect);

    // The bitmap's pixels, bottom-left corner at the origin, tagged with its colour space.
    static Image imageWithBitmap(std::shared_ptr<const Bitmap> bitmap);
    // The same with another colour space; none gives an image without one.
    static Image imageWithBitmapColorSpace(std::shared_ptr<const Bitmap> bitmap, std::optional<ColorSpace> colorSpace);
    // Pixels in memory in one of the render formats, rows top first, bytesPerRow apart. The
    // bytes are copied. Answers no image when the size or the row length does not fit.
    static Image imageWithBitmapDataBytesPerRowSizeFormatColorSpace(const void* data, std::size_t bytesPerRow,
                                                                    Size size, RenderFormat format,
                                                                    std::optional<ColorSpace> colorSpace);
    // A colour of infinite extent; components straight (not premultiplied), 0..1.
    static Image imageWithColor(double red, double green, double blue, double alpha = 1.0);
    // An image with an empty extent.
    static Image emptyImage();

    bool isNull() const { return !node_; }
    explicit operator bool() const { return node_ != nullptr; }

    // The zero rectangle for no image.
    Rect extent() const;
    // The colour space of a source image; none for no image or an image without one.
    std::optional<ColorSpace> colorSpace() const;

    Image imageByCroppingToRect(const Rect& rect) const;
    Image imageByApplyingTransform(const AffineTransform& transform) const;
    // The same pixels; transforms of the result pick nearest pixels (used for pixellated
    // images, which would blur under bilinear sampling).
    Image imageBySamplingNearest() const;
    // The same pixels; transforms of the result read the edge pixels beyond the extent instead
    // of transparent black, so the edges of a scaled opaque image stay opaque. An image sampled
    // nearest stays so.
    Image imageBySamplingClampedToEdges() const;
    // The same pixels, computed once per render and kept for later renders that reuse area
    // results (see KeptImageNode): a point in a recipe where later recipes pick up.
    Image imageKeptForReuse() const;

    // A new image holding this image's pixels over (0, 0, width, height) of its extent, flattened
    // through a 16-bit buffer and tagged with the given colour space, or with none. The
    // rectangle starts at the origin whatever the extent's origin: callers pass images whose
    // extent starts there.
    Image imageWithReplacedColorSpace(std::optional<ColorSpace> colorSpace) const;
    Image imageWithoutColorSpace() const;

    const ImageNode::Ptr& node() const { return node_; }

    // As a dynamic value for filter inputs, and back (no image for anything else).
    Value toValue() const;
    static Image fromValue(const Value& value);

    friend bool operator==(const Image& l, const Image& r) { return l.node_ == r.node_; }

private:
    ImageNode::Ptr node_;
};

} // namespace ci
