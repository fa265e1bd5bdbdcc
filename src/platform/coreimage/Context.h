#pragma once

#include "platform/coreimage/Image.h"
#include "platform/coreimage/RenderFormat.h"
#include "platform/coreimage/RenderSettings.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/Rect.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

class BitmapContext;
class QPainter;

namespace ci {

// Context option keys.
inline constexpr std::string_view kCIContextUseSoftwareRenderer = "kCIContextUseSoftwareRenderer";
// A colour space (colorSpaceValue), or the null value: colour management off.
inline constexpr std::string_view kCIContextWorkingColorSpace = "kCIContextWorkingColorSpace";
inline constexpr std::string_view kCIContextOutputColorSpace = "kCIContextOutputColorSpace";

// Renders images to pixels on the CPU (there is only the software renderer).
//
// No colour matching is ever done: colour spaces are tags carried from the options to the
// bitmaps made. That is what a context with colour management switched off does, and it keeps
// pixels that pass through unchanged exact. Integer formats clamp to 0..1 and round to
// nearest. Rectangles are in the image's y-up space; the first row written is the top row of
// the rectangle.
//
// A context may be used from one thread at a time; different contexts render at once.
class Context
{
public:
    explicit Context(Dictionary options = {});
    // A context that draws into a bitmap context (which must outlive it).
    Context(BitmapContext* target, Dictionary options);
    // A context that draws through a painter (which must outlive it); the painter's device
    // has its origin at the top left, as Qt's always has.
    Context(QPainter* target, Dictionary options);

    const Dictionary& options() const { return options_; }
    // False when the options give the null value as working colour space.
    bool isColorManaged() const;
    // The output colour space of the options, if they hold one.
    std::optional<ColorSpace> outputColorSpace() const;

    // Tiling and threads of this context's renders (never changes a pixel value).
    void setRenderSettings(const RenderSettings& settings) { settings_ = settings; }
    const RenderSettings& renderSettings() const { return settings_; }

    // Renders bounds of the image into memory the caller owns: truncate(width) × truncate(height)
    // pixels from floor(origin), rows top first, rowBytes apart. colorSpace is a tag only.
    // Answers false, writing nothing, for a missing buffer or rows too short for the format.
    bool renderToBitmapRowBytesBoundsFormatColorSpace(const Image& image, void* data, std::size_t rowBytes,
                                                      const Rect& bounds, RenderFormat format,
                                                      const std::optional<ColorSpace>& colorSpace);

    // A new bitmap of the rectangle, tagged with the output colour space (else the image's,
    // else sRGB). Null for no image or an empty or unbounded rectangle.
    std::shared_ptr<const Bitmap> createBitmapFromRect(const Image& image, const Rect& fromRect,
                                                       RenderFormat format = kCIFormatARGB8);

    // Draws fromRect of the image into inRect of the target (its y-up user space for a bitmap
    // context, points from the device's bottom edge for a painter), scaled to fit, composed
    // source-over. Does nothing without a target.
    void drawImageInRectFromRect(const Image& image, const Rect& inRect, const Rect& fromRect);

    // Options dictionaries: copies of the given options (none counts as empty) with the working
    // colour space set to the null value, which turns colour management off, or to device RGB.
    static Dictionary turnOffColorSpaceConversionFromOptions(const std::optional<Dictionary>& options);
    static Dictionary optionsWithDevicRGBColorSpaceFromOptions(const std::optional<Dictionary>& options);

    // Colour spaces as option values, and back (none for anything else).
    static Value colorSpaceValue(const ColorSpace& colorSpace);
    static std::optional<ColorSpace> colorSpaceFromValue(const Value& value);

private:
    std::shared_ptr<const Bitmap> renderBitmap(const Image& image, const PixelRect& area, RenderFormat format,
                                               const ColorSpace& tag);

    Dictionary options_;
    RenderSettings settings_;
    BitmapContext* bitmapTarget_ = nullptr;
    QPainter* painterTarget_ = nullptr;
};

} // namespace ci
