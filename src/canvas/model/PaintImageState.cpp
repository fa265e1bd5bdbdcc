/*
 * Prepares an image for painting: make() wraps the bitmap as a pipeline image, takes or renders a
 * smaller working copy when the pixel count exceeds the budget, then derives the tone layers and
 * the thumbnail from that copy. Both reductions go through workingCopyOf(). standIn() goes the
 * other way and stretches the working copy over the full size for a state that holds no image.
 * pixelSize() and fullBytes() ask the bitmap first and still have an answer without one.
 */
#include "canvas/model/PaintImageState.h"

#include "platform/graphics/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace {

// The width of a size fitted into a square of the given side, keeping its aspect ratio (the
// long side becomes the square's side; the ratio is taken in single precision).
double fittedWidth(double width, double height, double side)
{
    if (width >= height)
        return side;
    return double(float(width / height)) * side;
}

} // namespace

std::optional<PaintImageState> PaintImageState::make(const std::shared_ptr<AppImage>& image, double budgetPixels,
                                                     const StateRenderer& render, const ci::Image& knownWorking)
{
    const auto bitmap = image ? image->bitmap() : nullptr;
    if (!bitmap)
        return std::nullopt;
    PaintImageState state;
    state.image = image;
    state.bitsPerComponent = bitmap->bitsPerComponent();
    state.colorSpace = bitmap->colorSpace();
    state.full = ci::Image::imageWithBitmapColorSpace(bitmap, state.colorSpace);
    state.size = bitmap->size();
    const double width = bitmap->width();
    const double height = bitmap->height();
    if (width * height > budgetPixels) {
        const double longSide = std::max(width, height);
        const double shortSide = std::min(width, height);
        // Side × side × short / long is the fitted area, so this side just meets the budget. For
        // 6000 × 4000 and a budget of 6,000,000: sqrt(6,000,000 × 1.5) = 3000, less 1 is 2999; the
        // factor is 6000 / 2999, about 2.0007, and the copy is about 2999 × 1999, or 5,995,001
        // pixels.
        const double side = std::floor(std::sqrt(budgetPixels * longSide / shortSide)) - 1;
        state.scaleFactorFromOriginal = width / fittedWidth(width, height, side);
        const Rect extent = state.full.extent();
        const Size workingSize(std::floor(extent.size.width / state.scaleFactorFromOriginal),
                               std::floor(extent.size.height / state.scaleFactorFromOriginal));
        // Only the extent is compared, not the pixels: the caller must pass a copy made from this
        // same image.
        if (!knownWorking.isNull() && knownWorking.extent() == Rect(0, 0, workingSize.width, workingSize.height))
            state.working = knownWorking;
        else
            state.working = workingCopyOf(state.full, state.scaleFactorFromOriginal, state.bitsPerComponent,
                                          state.colorSpace, render);
    } else {
        state.working = state.full;
        state.scaleFactorFromOriginal = 1;
    }
    // Takes the working copy together with the full-size width, so it has to follow the branch
    // that sets working.
    state.tone = ToneLayers::make(state.working, width);
    const Rect workingExtent = state.working.extent();
    if (std::max(workingExtent.size.width, workingExtent.size.height) > kThumbnailSide)
        state.thumbnail =
            workingCopyOf(state.working, kThumbnailFactor, state.bitsPerComponent, state.colorSpace, render);
    return state;
}

ci::Image PaintImageState::workingCopyOf(const ci::Image& full, double factor, int bitsPerComponent,
                                         const std::optional<ColorSpace>& colorSpace, const StateRenderer& render)
{
    // A factor of 1 skips the transform; the crop and the rendering still follow.
    const ci::Image scaled = factor == 1 ? full : full.imageByApplyingTransform(AffineTransform::makeScale(1 / factor, 1 / factor));
    const Rect extent = scaled.extent();
    const ci::Image cropped =
        scaled.imageByCroppingToRect(Rect(0, 0, std::floor(extent.size.width), std::floor(extent.size.height)));
    const auto rendered = render ? render(cropped, bitsPerComponent, colorSpace.value_or(ColorSpace::sRGB())) : nullptr;
    return rendered && rendered->bitmap() ? ci::Image::imageWithBitmapColorSpace(rendered->bitmap(), colorSpace)
                                          : cropped;
}

Size PaintImageState::pixelSize() const
{
    const auto bitmap = image ? image->bitmap() : nullptr;
    return bitmap ? bitmap->size() : size;
}

std::optional<PaintImageState> PaintImageState::standIn() const
{
    // Written as !(x > 0) so that a NaN size is turned away along with zero and negative ones.
    if (working.isNull() || scaleFactorFromOriginal == 1 || !(size.width > 0) || !(size.height > 0))
        return std::nullopt;
    const Rect extent = working.extent();
    if (!(extent.size.width > 0) || !(extent.size.height > 0))
        return std::nullopt;
    PaintImageState state = *this;
    state.image = nullptr;
    // Scaled to cover the full size exactly (the working copy was cut to whole pixels).
    state.full = working
                     .imageByApplyingTransform(
                         AffineTransform::makeScale(size.width / extent.size.width, size.height / extent.size.height))
                     .imageByCroppingToRect(Rect(0, 0, size.width, size.height));
    return state;
}

std::size_t PaintImageState::fullBytes() const
{
    const auto bitmap = image ? image->bitmap() : nullptr;
    return bitmap ? bitmap->bytesPerRow() * std::size_t(bitmap->height()) : 0;
}

std::size_t PaintImageState::workingBytes() const
{
    // At factor 1 the working copy is the full image itself, whose bytes fullBytes() already
    // counts.
    if (working.isNull() || working == full)
        return 0;
    const Rect extent = working.extent();
    return std::size_t(extent.size.width * extent.size.height) * std::size_t(bitsPerComponent > 8 ? 8 : 4);
}
