#pragma once

#include "platform/coreimage/Image.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

namespace ci {

// How a kernel reads an image. Sampler space is the image's space moved so that the origin
// of the extent (rounded down to whole pixels) is (0, 0): samplerCoord is relative to the
// extent's origin. An image of infinite extent keeps the working space as it is. Reads outside
// the domain of definition give transparent black.
class Sampler
{
public:
    Sampler() = default;
    explicit Sampler(Image image) : image_(std::move(image)) {}
    static Sampler samplerWithImage(const Image& image) { return Sampler(image); }

    bool isNull() const { return image_.isNull(); }
    const Image& image() const { return image_; }

    // The region outside which every read is transparent: the image's extent (the zero
    // rectangle for no image), in working space.
    Rect definition() const { return image_.extent(); }
    Rect extent() const { return image_.extent(); }

    // Working-space position of sampler space's origin.
    Point origin() const;

private:
    Image image_;
};

} // namespace ci
