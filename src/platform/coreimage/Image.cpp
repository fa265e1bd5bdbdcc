/*
 * Builds image recipes by wrapping the current node in a new one, leaving the receiver untouched.
 * Bitmap sources pass through imageWithBitmapColorSpace, which turns a null bitmap into no image,
 * and operations on no image answer no image in turn, so a chain needs no checks between its
 * steps. Crops and transforms look at the outermost node and merge with one of their own kind.
 * Replacing the colour space is the exception to lazy building: it renders at once into memory and
 * starts a new recipe from the resulting bitmap.
 */
#include "platform/coreimage/Image.h"

#include "platform/coreimage/BitmapImageNode.h"
#include "platform/coreimage/ConstantColorImageNode.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/CropImageNode.h"
#include "platform/coreimage/KeptImageNode.h"
#include "platform/coreimage/SamplingImageNode.h"
#include "platform/coreimage/TransformImageNode.h"

#include <QDebug>

#include <cfloat>
#include <cmath>
#include <vector>

namespace ci {

namespace {

// Sides at least this long count as unbounded.
constexpr double kInfiniteSide = 1e300;

} // namespace

// Starting at minus half of DBL_MAX keeps the far edge finite: -DBL_MAX / 2 + DBL_MAX is DBL_MAX /
// 2.
Rect Image::infiniteRect() { return Rect(-DBL_MAX / 2, -DBL_MAX / 2, DBL_MAX, DBL_MAX); }

// One long side is enough: a strip 1e300 wide and 10 high counts as infinite.
bool Image::isInfinite(const Rect& rect)
{
    return !rect.isNull() && (rect.width() >= kInfiniteSide || rect.height() >= kInfiniteSide);
}

Image Image::imageWithBitmap(std::shared_ptr<const Bitmap> bitmap)
{
    if (!bitmap)
        return {};
    // Read before the call, because arguments are evaluated in no fixed order and the move could
    // empty the pointer first.
    std::optional<ColorSpace> colorSpace = bitmap->colorSpace();
    return imageWithBitmapColorSpace(std::move(bitmap), std::move(colorSpace));
}

Image Image::imageWithBitmapColorSpace(std::shared_ptr<const Bitmap> bitmap, std::optional<ColorSpace> colorSpace)
{
    if (!bitmap)
        return {};
    return Image(std::make_shared<BitmapImageNode>(std::move(bitmap), std::move(colorSpace)));
}

Image Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(const void* data, std::size_t bytesPerRow, Size size,
                                                                RenderFormat format,
                                                                std::optional<ColorSpace> colorSpace)
{
    // The range test is negated as a whole so that a NaN side, which fails every comparison, is
    // refused too. It has to precede the int casts below, which are undefined for values that do
    // not fit.
    if (!data || !(size.width >= 0 && size.width <= Bitmap::kMaxSide && size.height >= 0 && size.height <= Bitmap::kMaxSide)) {
        qWarning() << "Cannot make an image from bitmap data: no data or a size out of range";
        return {};
    }
    std::string error;
    auto bitmap = Bitmap::makeCopy(int(size.width), int(size.height), pixelFormatFor(format), data, bytesPerRow,
                                   colorSpace.value_or(ColorSpace::sRGB()), &error);
    if (!bitmap) {
        qWarning().noquote() << "Cannot make an image from bitmap data:" << QString::fromStdString(error);
        return {};
    }
    // Without a colour space the bitmap itself is labelled sRGB, but the node is handed the
    // original optional, which is still empty.
    return imageWithBitmapColorSpace(std::move(bitmap), std::move(colorSpace));
}

Image Image::imageWithColor(double red, double green, double blue, double alpha)
{
    // Premultiplies: straight (1, 0.5, 0) at alpha 0.5 is stored as (0.5, 0.25, 0, 0.5).
    const float a = float(alpha);
    return Image(std::make_shared<ConstantColorImageNode>(
        std::array<float, 4>{float(red) * a, float(green) * a, float(blue) * a, a}));
}

Image Image::emptyImage()
{
    // Made once and shared, so empty images from here compare equal, as equality compares nodes.
    static const Image empty = imageWithColor(0, 0, 0, 0).imageByCroppingToRect(Rect());
    return empty;
}

Rect Image::extent() const { return node_ ? node_->extent() : Rect(); }

std::optional<ColorSpace> Image::colorSpace() const
{
    return node_ ? node_->colorSpace() : std::nullopt;
}

// Merging intersects the two rectangles over the inner crop's input: (0, 0, 10, 10) cropped to (5,
// 5, 10, 10) becomes one crop to (5, 5, 5, 5).
Image Image::imageByCroppingToRect(const Rect& rect) const
{
    if (!node_)
        return {};
    // A crop of a crop is one crop.
    if (auto* crop = dynamic_cast<const CropImageNode*>(node_.get()))
        return Image(std::make_shared<CropImageNode>(crop->inputs()[0], crop->extent().intersection(rect)));
    return Image(std::make_shared<CropImageNode>(node_, rect));
}

// The existing transform stays on the left of concat, since it applies first. Only the outermost
// node is checked, so a sampling or kept node in between prevents the merge and keeps its effect.
Image Image::imageByApplyingTransform(const AffineTransform& transform) const
{
    if (!node_)
        return {};
    // Consecutive transforms are one transform, sampled once.
    if (auto* inner = dynamic_cast<const TransformImageNode*>(node_.get()))
        return Image(std::make_shared<TransformImageNode>(inner->inputs()[0], inner->transform().concat(transform)));
    return Image(std::make_shared<TransformImageNode>(node_, transform));
}

Image Image::imageBySamplingNearest() const
{
    if (!node_)
        return {};
    return Image(std::make_shared<SamplingImageNode>(node_, Sampling::Nearest));
}

Image Image::imageBySamplingClampedToEdges() const
{
    // The nearest pixel of a position inside the extent is inside it.
    if (!node_ || node_->samplesNearest())
        return *this;
    return Image(std::make_shared<SamplingImageNode>(node_, Sampling::BilinearClampedToEdges));
}

Image Image::imageKeptForReuse() const
{
    if (!node_ || isInfinite(extent()))
        return *this;
    return Image(std::make_shared<KeptImageNode>(node_));
}

Image Image::imageWithReplacedColorSpace(std::optional<ColorSpace> colorSpace) const
{
    if (!node_)
        return {};
    const Rect e = extent();
    // An unbounded or oversized extent has no buffer to flatten into.
    if (isInfinite(e) || e.width() > Bitmap::kMaxSide || e.height() > Bitmap::kMaxSide) {
        qWarning() << "Cannot flatten an image of unbounded or oversized extent";
        return {};
    }
    // The casts drop fractions, so 10.7 becomes 10 and a side below 1 becomes 0, which yields the
    // empty image.
    const int width = int(e.width());
    const int height = int(e.height());
    if (width <= 0 || height <= 0)
        return emptyImage();
    Dictionary options{{std::string(kCIContextUseSoftwareRenderer), true}};
    if (colorSpace)
        options.set(kCIContextOutputColorSpace, Context::colorSpaceValue(*colorSpace));
    Context context(options);
    // Four 16-bit channels take 8 bytes per pixel, with no padding between rows.
    const std::size_t rowBytes = std::size_t(8) * std::size_t(width);
    std::vector<std::uint8_t> buffer(rowBytes * std::size_t(height));
    context.renderToBitmapRowBytesBoundsFormatColorSpace(*this, buffer.data(), rowBytes, Rect(0, 0, width, height),
                                                         kCIFormatRGBA16, std::nullopt);
    auto bitmap = Bitmap::make(width, height, PixelFormat::rgba16(), std::move(buffer), rowBytes,
                               colorSpace.value_or(ColorSpace::sRGB()));
    return imageWithBitmapColorSpace(std::move(bitmap), std::move(colorSpace));
}

Image Image::imageWithoutColorSpace() const { return imageWithReplacedColorSpace(std::nullopt); }

// Wraps the node rather than the Image, so the recipe stays shared.
Value Image::toValue() const { return Value::fromObject(node_); }

Image Image::fromValue(const Value& value) { return Image(value.object<ImageNode>()); }

} // namespace ci
