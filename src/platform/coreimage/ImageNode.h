#pragma once

#include "platform/coreimage/PixelBuffer.h"
#include "platform/coreimage/PixelRect.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/Rect.h"

#include <memory>
#include <optional>
#include <vector>

namespace ci {

class RenderState;

// How a transform reads an image: blending the four pixels around each position, pixels beyond
// the extent transparent; picking the nearest pixel, so a pixellated image stays crisp when
// scaled; or blending with the edge pixels standing in beyond the extent, so a scaled opaque
// image keeps opaque edges.
enum class Sampling {
    Bilinear,
    Nearest,
    BilinearClampedToEdges
};

// One step of an image recipe. Nodes are immutable once made and shared between images, so
// every const member may run on many threads at once.
//
// Contract for subclasses:
//   extent              REQUIRED  set at construction; pixels whose centres lie outside it
//                                 are transparent black
//   inputs              DEFAULT   the images this node reads (none)
//   regionOfInterest    DEFAULT   which pixels of input i the node reads to make `rect` (rect)
//   render              REQUIRED  fill every pixel of dest; ask inputs through the state
//   isAreaOperation     DEFAULT   false; true nodes are computed once per render over
//                                 everything their consumers need (see AreaImageNode)
class ImageNode : public std::enable_shared_from_this<ImageNode>
{
public:
    using Ptr = std::shared_ptr<const ImageNode>;

    virtual ~ImageNode() = default;

    const Rect& extent() const { return extent_; }
    // The pixels of the extent (clamped for infinite extents).
    const PixelRect& pixelExtent() const { return pixelExtent_; }
    // The colour space the pixels are tagged with; none for an image without one.
    const std::optional<ColorSpace>& colorSpace() const { return colorSpace_; }
    // How a transform of this image reads it.
    Sampling sampling() const { return sampling_; }
    bool samplesNearest() const { return sampling_ == Sampling::Nearest; }

    virtual const std::vector<Ptr>& inputs() const;
    virtual PixelRect regionOfInterest(std::size_t input, const PixelRect& rect) const;
    virtual bool isAreaOperation() const { return false; }
    // Fills every pixel of dest.rect. Called from renderer threads with views the caller owns.
    virtual void render(const BufferView& dest, const RenderState& state) const = 0;

protected:
    ImageNode(const Rect& extent, std::optional<ColorSpace> colorSpace, Sampling sampling = Sampling::Bilinear);

private:
    Rect extent_;
    PixelRect pixelExtent_;
    std::optional<ColorSpace> colorSpace_;
    Sampling sampling_ = Sampling::Bilinear;
};

// What one render has computed ahead of its tiles: the results of area operations. Read-only
// while tiles are evaluated.
class RenderState
{
public:
    // Fills dest with the node's pixels: from its materialised result for an area
    // operation, by evaluating it otherwise.
    void renderNode(const ImageNode& node, const BufferView& dest) const;
    // Renders the node over rect into a new buffer.
    PixelBuffer renderToBuffer(const ImageNode& node, const PixelRect& rect) const;

    // A result may cover more than the render needs (one kept from an earlier render).
    void addResult(const ImageNode* node, std::shared_ptr<const PixelBuffer> result);

private:
    std::vector<std::pair<const ImageNode*, std::shared_ptr<const PixelBuffer>>> results_;
};

} // namespace ci
