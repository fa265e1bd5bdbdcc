#pragma once

#include "filters/CustomFilterRegistration.h"
#include "platform/coreimage/CoreImageTestSupport.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Bundle.h"

#include <QDir>
#include <QString>

#include <array>
#include <vector>

namespace filters_test {

// The build tree's bundle as the main bundle, with every custom filter registered.
inline void registerFiltersFromBundle()
{
    Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
    CustomFilterRegistration::registerCustomFilters();
}

using Pixel = std::array<float, 4>;

// A one-pixel image of a premultiplied colour at (x, y).
inline ci::Image pixelImage(const Pixel& p, double x = 0, double y = 0)
{
    return ci::Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(p.data(), 16, Size{1, 1}, ci::kCIFormatRGBAf,
                                                                         std::nullopt)
        .imageByApplyingTransform(AffineTransform::makeTranslation(x, y));
}

// Premultiplied float pixels, rows top first, of width x height at the origin.
inline ci::Image floatImage(const std::vector<float>& pixels, int width, int height)
{
    return ci::Image::imageWithBitmapDataBytesPerRowSizeFormatColorSpace(
        pixels.data(), std::size_t(width) * 16, Size{double(width), double(height)}, ci::kCIFormatRGBAf, std::nullopt);
}

// The pixel (x, y), y up, of an image.
inline Pixel renderPixel(const ci::Image& image, int x, int y)
{
    const Rect rect(x, y, 1, 1);
    const auto v = ci::test::renderFloats(image, rect);
    return {v[0], v[1], v[2], v[3]};
}

// Where look-at renders go; made on first use.
inline QString testOutputPath(const QString& fileName)
{
    QDir().mkpath(QStringLiteral(KELVANE_TEST_OUTPUT_DIR));
    return QStringLiteral(KELVANE_TEST_OUTPUT_DIR) + QLatin1Char('/') + fileName;
}

} // namespace filters_test
