#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/PixelFormat.h"
#include "platform/graphics/Rect.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// How drawBitmap samples a bitmap drawn at another size or angle.
enum class InterpolationQuality {
    Default, // as Medium
    None,    // nearest pixel
    Low,     // bilinear
    Medium,  // bilinear; area average when shrinking
    High,    // bilinear; area average when shrinking
};

enum class BlendMode {
    Normal, // source over
    Copy,   // the drawn shape replaces what was there
};

// A drawing context over a pixel buffer, the canvas on which bitmaps are scaled, rotated,
// flipped and composed. User space is y-up with the origin at the bottom-left corner of the
// buffer; the buffer itself stores its top row first, so device row 0 in memory is the
// strip y in [height - 1, height].
//
// Drawing works in floats: for every covered pixel the source is sampled at the pixel
// centre mapped back through the current transform, multiplied by the shape's coverage
// (area coverage with antialiasing on, centre test without), and composed premultiplied.
// A drawing that maps source pixels exactly onto pixels (identity, whole-pixel offsets,
// flips, quarter turns) reproduces their values bit for bit. Colour spaces are tags only:
// no colour is converted.
//
// Supported buffer layouts: 8-bit, 16-bit and float components with AlphaLayout None, the two
// skip layouts or the two premultiplied layouts; straight alpha is refused (no
// compositing result can be stored in it without loss).
//
// One context is used by one thread at a time.
class BitmapContext
{
public:
    // A context over a new zeroed buffer it owns.
    static std::unique_ptr<BitmapContext> make(int width, int height, const PixelFormat& format,
                                               ColorSpace colorSpace = ColorSpace::sRGB(),
                                               std::string* error = nullptr);
    // A context over memory the caller provides. Without releaseData the caller keeps the
    // memory alive for the context's lifetime; with it, the context hands the memory to
    // releaseData when it is destroyed (never when make fails). bytesPerRow 0 means tightly
    // packed.
    static std::unique_ptr<BitmapContext> makeWithData(void* data, int width, int height,
                                                       std::size_t bytesPerRow, const PixelFormat& format,
                                                       ColorSpace colorSpace = ColorSpace::sRGB(),
                                                       std::string* error = nullptr,
                                                       std::function<void(void*)> releaseData = {});
    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const PixelFormat& format() const { return format_; }
    const ColorSpace& colorSpace() const { return colorSpace_; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    // Checked in debug builds.
    std::uint8_t* row(int y)
    {
        Q_ASSERT_X(y >= 0 && y < height_, "BitmapContext::row", "row outside the bitmap");
        return data_ + std::size_t(y) * bytesPerRow_;
    }

    // Graphics state: transform, clip, interpolation, antialiasing, alpha, blend mode, colours.
    void saveGState();
    void restoreGState();

    const AffineTransform& ctm() const { return state_.ctm; }
    void concatCTM(const AffineTransform& transform);
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double radians);

    // Intersects the clip with the rectangle's bounding box in device space.
    void clipToRect(const Rect& rect);
    Rect deviceClip() const { return state_.clip; }

    void setInterpolationQuality(InterpolationQuality quality) { state_.interpolation = quality; }
    InterpolationQuality interpolationQuality() const { return state_.interpolation; }
    void setShouldAntialias(bool antialias) { state_.antialias = antialias; }
    void setAlpha(double alpha);
    void setBlendMode(BlendMode mode) { state_.blend = mode; }
    // Straight (not premultiplied) colours, components 0..1.
    void setFillColor(double red, double green, double blue, double alpha = 1.0);
    void setStrokeColor(double red, double green, double blue, double alpha = 1.0);
    void setLineWidth(double width) { state_.lineWidth = width; }

    void fillRect(const Rect& rect);
    // Makes the rectangle transparent (or black where the layout has no alpha).
    void clearRect(const Rect& rect);
    // A frame of the line width centred on the rectangle's edges.
    void strokeRect(const Rect& rect);
    // Draws the whole bitmap scaled into the rectangle (user space).
    void drawBitmap(const Rect& rect, const Bitmap& bitmap);

    // A copy of the pixels as an immutable bitmap.
    std::shared_ptr<const Bitmap> makeBitmap(std::string* error = nullptr) const;

private:
    struct State
    {
        AffineTransform ctm;
        Rect clip;
        InterpolationQuality interpolation = InterpolationQuality::Default;
        bool antialias = true;
        float alpha = 1.0f;
        BlendMode blend = BlendMode::Normal;
        float fill[4] = {0, 0, 0, 1};   // premultiplied
        float stroke[4] = {0, 0, 0, 1}; // premultiplied
        double lineWidth = 1.0;
    };

    BitmapContext() = default;
    void paint(const Rect& rect, const float* color, const Bitmap* bitmap, BlendMode blend);

    int width_ = 0;
    int height_ = 0;
    std::size_t bytesPerRow_ = 0;
    PixelFormat format_;
    ColorSpace colorSpace_;
    std::vector<std::uint8_t> owned_;
    std::uint8_t* data_ = nullptr;
    std::function<void(void*)> releaseData_;
    State state_;
    std::vector<State> saved_;
};
