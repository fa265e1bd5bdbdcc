#pragma once

#include "filters/CustomFilterRegistration.h"
#include "platform/coreimage/CoreImageTestSupport.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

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

// An opaque horizontal ramp from `from` to `to` grey with a little colour, width x height at
// (x, y).
inline ci::Image rampImage(int width, int height, float from, float to, double x = 0, double y = 0)
{
    std::vector<float> pixels;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const float v = from + (to - from) * float(column) / float(width - 1);
            pixels.insert(pixels.end(), {v, v * 0.9f, v * 0.8f, 1.0f});
        }
    }
    return floatImage(pixels, width, height).imageByApplyingTransform(AffineTransform::makeTranslation(x, y));
}

// The sample photo as a pipeline image.
inline ci::Image samplePhoto()
{
    auto source = ImageSource::createWithFile(QStringLiteral(KELVANE_SAMPLE_PHOTO));
    return source ? ci::Image::imageWithBitmap(source->createImageAtIndex(0)) : ci::Image();
}

// Writes the image over its extent as a PNG file into the test output folder.
inline bool writeLookAtRender(const ci::Image& image, const QString& fileName)
{
    ci::Context context;
    auto bitmap = context.createBitmapFromRect(image, image.extent());
    auto destination = ImageDestination::createWithFile(testOutputPath(fileName), "public.png", 1);
    if (!bitmap || !destination)
        return false;
    destination->addImage(bitmap);
    return destination->finalize();
}

} // namespace filters_test
