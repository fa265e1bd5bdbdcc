/*
 * Shrinks an image by area averaging while its rows arrive from the top, keeping sums for just two
 * output rows at a time. The caller allocates the output RowBuffer, calls start(), then addRow()
 * once per input row. Each row is first summed across into output columns, then split down between
 * the current output row and the following one. A finished row is divided by its covered area, or
 * by its alpha sum for straight colour, and written to the RowBuffer, which must outlive the
 * scaling.
 */
#include "platform/graphics/RowScaler.h"

#include "platform/graphics/PixelBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// Stride of the running sums for each output column, kept at four even when the format has three
// components.
constexpr int kComponents = 4;

void writeComponent(float value, std::uint8_t* at, const PixelFormat& format)
{
    switch (format.component) {
    case ComponentType::UInt8: *at = std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); break;
    case ComponentType::UInt16: {
        auto v = std::uint16_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535.0f));
        // True when the format's byte order differs from the host's: big-endian samples on a
        // little-endian machine, or the reverse.
        const bool swapped = (format.byteOrder16 == ByteOrder16::Big) == (std::endian::native == std::endian::little);
        if (swapped)
            v = std::uint16_t(v >> 8 | v << 8);
        std::memcpy(at, &v, 2);
        break;
    }
    // Floats are stored unclamped, so values outside 0..1 survive, unlike in the integer cases.
    case ComponentType::Float32: std::memcpy(at, &value, 4); break;
    }
}

} // namespace

void RowScaler::outputSize(int width, int height, double atLeastWidth, double atLeastHeight, int& outWidth,
                           int& outHeight)
{
    // One factor for both sides keeps the shape; the side that needs more decides it.
    const double factor = std::max(atLeastWidth / std::max(1, width), atLeastHeight / std::max(1, height));
    // Nothing is ever enlarged, and a request of zero on both sides keeps the full size.
    if (!(factor > 0) || factor >= 1) {
        outWidth = width;
        outHeight = height;
        return;
    }
    // For 4000 x 3000 with at least 1000 x 600 the factors are 0.25 and 0.2; 0.25 wins and gives
    // 1000 x 750. The small subtraction stops rounding noise just above a whole number from adding
    // a pixel.
    outWidth = std::clamp(int(std::ceil(width * factor - 1e-9)), 1, width);
    outHeight = std::clamp(int(std::ceil(height * factor - 1e-9)), 1, height);
}

// Needs an allocated output no larger than the input in either direction, because an input pixel
// or row is split between at most two output ones.
bool RowScaler::start(int width, int height, RowBuffer& out, std::string* error)
{
    out_ = &out;
    width_ = width;
    height_ = height;
    outWidth_ = out.width();
    outHeight_ = out.height();
    scaleY_ = double(height) / outHeight_;
    const PixelFormat& format = out.format();
    alpha_ = format.alphaIndex();
    straight_ = format.hasAlpha() && !format.isPremultiplied();
    rowsAdded_ = 0;
    nextOutput_ = 0;
    const bool fits = withMemory(
        [&] {
            column_.resize(std::size_t(width));
            share_.resize(std::size_t(width));
            across_.assign(std::size_t(outWidth_) * kComponents, 0.0f);
            current_.assign(std::size_t(outWidth_) * kComponents, 0.0f);
            following_.assign(std::size_t(outWidth_) * kComponents, 0.0f);
        },
        error, "scaling the image down");
    if (!fits)
        return false;
    const double scaleX = double(width) / outWidth_;
    for (int x = 0; x < width; ++x) {
        // Width 5 to 2 has a scale of 2.5: pixels 0 and 1 belong wholly to column 0, and pixel 2
        // gives it a share of 0.5, leaving 0.5 for column 1. The minimum guards against a quotient
        // rounded up past the last column.
        const int column = std::min(int(x / scaleX), outWidth_ - 1);
        column_[std::size_t(x)] = column;
        // The part of [x, x + 1) left of the output column's right edge.
        share_[std::size_t(x)] = float(std::clamp((column + 1) * scaleX - x, 0.0, 1.0));
    }
    return true;
}

namespace {

// Adds one input row across into `across`: each pixel's share to its output column, the rest
// to the next. Components are read as 0..1 (floats as they are); with straight alpha the
// colour is weighted by it.
template <typename Component, int Components>
void addAcross(const std::uint8_t* row, int width, const int* columns, const float* shares, int outWidth,
               int straightAlpha, bool swapped, float* across)
{
    const auto* samples = reinterpret_cast<const Component*>(row);
    constexpr float scale = std::is_same_v<Component, std::uint8_t> ? 1.0f / 255.0f
        : std::is_same_v<Component, std::uint16_t>                  ? 1.0f / 65535.0f
                                                                    : 1.0f;
    for (int x = 0; x < width; ++x, samples += Components) {
        float p[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int c = 0; c < Components; ++c) {
            Component v;
            // Copying the bytes avoids a misaligned load when the row does not start on a boundary
            // fit for the component type.
            std::memcpy(&v, samples + c, sizeof v);
            if constexpr (std::is_same_v<Component, std::uint16_t>)
                if (swapped)
                    v = std::uint16_t(v >> 8 | v << 8);
            p[c] = float(v) * scale;
        }
        // Weighting by alpha keeps the hidden colour of transparent pixels out of the average;
        // emitRow() divides the weight out again. Alpha itself stays unweighted.
        if (straightAlpha >= 0)
            for (int c = 0; c < Components; ++c)
                if (c != straightAlpha)
                    p[c] *= p[straightAlpha];
        const int column = columns[x];
        const float share = shares[x];
        float* a = across + std::size_t(column) * kComponents;
        if (share == 1.0f) {
            for (int c = 0; c < Components; ++c)
                a[c] += p[c];
            continue;
        }
        for (int c = 0; c < Components; ++c)
            a[c] += p[c] * share;
        // In the last column any remainder is only rounding error, and the next slot would lie
        // past the end of the sums.
        if (column + 1 < outWidth)
            for (int c = 0; c < Components; ++c)
                a[kComponents + c] += p[c] * (1.0f - share);
    }
}

template <typename Component>
void addAcross(const std::uint8_t* row, int components, int width, const int* columns, const float* shares,
               int outWidth, int straightAlpha, bool swapped, float* across)
{
    // The component count becomes a template argument here so that the inner loops have a fixed
    // length; anything but 3 is read as 4.
    if (components == 3)
        addAcross<Component, 3>(row, width, columns, shares, outWidth, straightAlpha, swapped, across);
    else
        addAcross<Component, 4>(row, width, columns, shares, outWidth, straightAlpha, swapped, across);
}

} // namespace

void RowScaler::addRow(const std::uint8_t* row)
{
    // Surplus rows are ignored, since by then every output row has been written.
    if (rowsAdded_ >= height_)
        return;
    const PixelFormat& format = out_->format();
    const int components = format.componentsPerPixel();
    const int straightAlpha = straight_ ? alpha_ : -1;
    const bool swapped = (format.byteOrder16 == ByteOrder16::Big) == (std::endian::native == std::endian::little);
    // The across sums are added to, not overwritten, so they must start from zero for each row.
    std::fill(across_.begin(), across_.end(), 0.0f);
    switch (format.component) {
    case ComponentType::UInt8:
        addAcross<std::uint8_t>(row, components, width_, column_.data(), share_.data(), outWidth_, straightAlpha,
                                swapped, across_.data());
        break;
    case ComponentType::UInt16:
        addAcross<std::uint16_t>(row, components, width_, column_.data(), share_.data(), outWidth_, straightAlpha,
                                 swapped, across_.data());
        break;
    case ComponentType::Float32:
        addAcross<float>(row, components, width_, column_.data(), share_.data(), outWidth_, straightAlpha, swapped,
                         across_.data());
        break;
    }
    // Down: the row's share goes to the current output row, the rest to the following one.
    const int y = rowsAdded_++;
    // Same split as across: with height 5 to 2, row 2 gives 0.5 to output row 0 and 0.5 to output
    // row 1.
    const float share = float(std::clamp((nextOutput_ + 1) * scaleY_ - y, 0.0, 1.0));
    for (std::size_t i = 0; i < across_.size(); ++i) {
        current_[i] += across_[i] * share;
        following_[i] += across_[i] * (1.0f - share);
    }
    // The output row is complete once the input has passed its lower edge.
    while (nextOutput_ < outHeight_ && (rowsAdded_ >= height_ || rowsAdded_ >= (nextOutput_ + 1) * scaleY_ - 1e-9)) {
        emitRow();
        // The following sums already hold the split row's remainder, so they become the current
        // ones, and the old buffer is cleared for reuse. emitRow() has advanced nextOutput_, which
        // lets the loop end.
        current_.swap(following_);
        std::fill(following_.begin(), following_.end(), 0.0f);
    }
}

void RowScaler::emitRow()
{
    const PixelFormat& format = out_->format();
    const int components = format.componentsPerPixel();
    const int bytes = format.bytesPerComponent();
    // Input pixels covered by one output pixel, fractions included: 5 x 5 to 2 x 2 gives 2.5 * 2.5
    // = 6.25.
    const float area = float(double(width_) / outWidth_ * scaleY_);
    std::uint8_t* out = out_->row(nextOutput_);
    for (int x = 0; x < outWidth_; ++x) {
        const float* sum = &current_[std::size_t(x) * kComponents];
        std::uint8_t* pixel = out + std::size_t(x) * std::size_t(format.bytesPerPixel());
        const float alpha = alpha_ >= 0 ? sum[alpha_] : area;
        for (int c = 0; c < components; ++c) {
            float value = sum[c] / area;
            // Dividing by the alpha sum gives the alpha-weighted mean: an opaque pixel of value 1
            // beside a fully transparent one yields colour 1, not 0.5. A zero alpha sum gives
            // colour 0 instead of a division by zero.
            if (straight_ && c != alpha_)
                value = alpha > 0.0f ? sum[c] / alpha : 0.0f;
            writeComponent(value, pixel + c * bytes, format);
        }
    }
    // Counting the row only after its last pixel is written keeps the buffer's row count true if
    // the input stops early.
    out_->setRowsDone(++nextOutput_);
}
