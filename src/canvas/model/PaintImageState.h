#pragma once

#include "filters/ToneLayers.h"
#include "platform/coreimage/Image.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ColorSpace.h"

#include <functional>
#include <memory>
#include <optional>

// Renders a composition into a new image at a depth (bits per component) and in a colour space.
// The editor hands over its conversion, which knows the layout a plug-in host reads. Any thread.
using StateRenderer = std::function<std::shared_ptr<AppImage>(const ci::Image&, int, const ColorSpace&)>;

// One applied image state of the paint canvas: the image at full size and the working copy the
// canvas paints on, scaled down when the image has more pixels than the budget. Plain data,
// made on any thread (making the working copy of a large image renders it: do it off the main
// thread where the image comes from a worker).
struct PaintImageState
{
    std::shared_ptr<AppImage> image;   // the state at full size
    ci::Image full;                    // its pixels as a pipeline image
    ci::Image working;                 // the working copy (full itself at factor 1)
    // The working copy a third of its size, rendered once, for a first picture of every change
    // (none for a working copy of at most kThumbnailSide pixels along its long side).
    ci::Image thumbnail;
    static constexpr double kThumbnailSide = 720;
    static constexpr double kThumbnailFactor = 3;
    // The tone filters' amount-free layers of this picture, made from the working copy the
    // first time a tone step needs them.
    std::shared_ptr<ToneLayers> tone;
    double scaleFactorFromOriginal = 1; // full-size width / working width
    int bitsPerComponent = 8;
    std::optional<ColorSpace> colorSpace;
    Size size; // of the full-size image, also while only the working copy is at hand

    // The state of an image with a bitmap; none without one. An image of more than
    // `budgetPixels` pixels gets a working copy of side floor(sqrt(budget × long / short)) − 1
    // fitted into a square, rendered once through `render` (or `knownWorking`, the working copy
    // kept from an earlier time with this image, when it has that size).
    static std::optional<PaintImageState> make(const std::shared_ptr<AppImage>& image, double budgetPixels,
                                               const StateRenderer& render, const ci::Image& knownWorking = {});

    // A state whose full-size image is still being read: the working copy stands in for it,
    // scaled up to the full size. No image (`image` is null) and no state for a factor of 1.
    std::optional<PaintImageState> standIn() const;
    // Whether the full-size image is at hand (not a stand-in).
    bool hasFullImage() const { return image != nullptr; }
    // The bytes of the full-size bitmap and of a working copy of its own.
    std::size_t fullBytes() const;
    std::size_t workingBytes() const;

    // The working copy of a full-size pipeline image: scaled by 1 / factor, cropped to whole
    // pixels from the origin and rendered once (the pipeline image itself when nothing renders).
    static ci::Image workingCopyOf(const ci::Image& full, double factor, int bitsPerComponent,
                                   const std::optional<ColorSpace>& colorSpace, const StateRenderer& render);

    Size pixelSize() const;
};
