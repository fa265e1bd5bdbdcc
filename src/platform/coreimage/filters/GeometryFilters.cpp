/*
 * Moves, cuts and pixellates an image. Each filter declares its inputs in the constructor and
 * answers a null image when the input image is missing. Transform and crop are left to methods of
 * Image, while pixellation wraps the input in a PixellateImageNode.
 */
#include "platform/coreimage/filters/GeometryFilters.h"

#include "platform/coreimage/filters/PixellateImageNode.h"

namespace ci {

AffineTransformFilter::AffineTransformFilter()
{
    declareInput("inputImage");
    declareVector("inputTransform", {1, 0, 0, 1, 0, 0});
}

Image AffineTransformFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    // If transformInput yields no value, the identity stands in and the input is returned
    // unchanged.
    const AffineTransform transform = transformInput("inputTransform").value_or(AffineTransform::identity());
    if (transform.isIdentity())
        return input;
    return input.imageByApplyingTransform(transform);
}

CropFilter::CropFilter()
{
    declareInput("inputImage");
    declareInput("inputRectangle", rectValue(Image::infiniteRect()));
}

Image CropFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    // The fallback matches the declared default: an infinite rectangle cuts nothing away.
    return input.imageByCroppingToRect(rectInput("inputRectangle").value_or(Image::infiniteRect()));
}

PixellateFilter::PixellateFilter()
{
    declareInput("inputImage");
    declareVector("inputCenter", {150, 150});
    declareScalar("inputScale", 8.0, std::nullopt, 1.0, 100.0);
}

Image PixellateFilter::outputImage() const
{
    const Image input = imageInput("inputImage");
    if (input.isNull())
        return {};
    const std::vector<double> center = vectorInputOr("inputCenter", 2);
    return Image(
        std::make_shared<PixellateImageNode>(input.node(), Point{center[0], center[1]}, scalarInput("inputScale")));
}

} // namespace ci
