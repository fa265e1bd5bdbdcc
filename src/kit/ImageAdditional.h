#pragma once

#include "platform/coreimage/Image.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ColorSpace.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// Conversions of application images: from pipeline images at 8, 16 or 32 bits per component
// and from bitmaps with an EXIF orientation, fit and cover
// scaling, the real pixel size, the black test, trimming of empty borders and the TIFF, JPEG
// and PNG writers. Static members taking the image they work on as first argument.
//
// The conversions make images of one bitmap whose size in points equals its size in pixels,
// without alpha, laid out by bits per component: 8 → x R G B, 16 → R G B x (little-endian),
// 32 → float R G B x. Scaled and trimmed images are drawn at one pixel per point.
//
// Reentrant: every call uses its own context and buffer; one image is used by one thread at a
// time.
class ImageAdditional
{
public:
    // --- Conversions ----------------------------------------------------------------------
    // The pixels of (0, 0, width, height) of the image, its extent's sides truncated, rendered
    // in software and tagged with `colorSpace`. Bits per component are rounded down to 8, 16
    // or 32; other depths print "Wrong bits per component: %d" and answer null. In plug-in
    // mode under the Photoshop host the pixels carry an opaque alpha after the colour instead
    // of a skipped component. An image without pixels gives an empty image without a bitmap.
    static std::shared_ptr<AppImage> initWithCIImageBitsPerComponentColorSpaceRef(const ci::Image& image,
                                                                                  int bitsPerComponent,
                                                                                  const ColorSpace& colorSpace);
    // The image's extent rendered at 8 bits with premultiplied alpha; null when nothing can be
    // rendered.
    static std::shared_ptr<AppImage> imageWithCIImage(const ci::Image& image);
    // The image flattened into a 16-bit accumulator: the same pixels without the filter chain
    // behind them. Null for no image or an unbounded one.
    static ci::Image accumulatedImageFromImage(const ci::Image& image);
    // The image turned upright by `orientation` (1 to 8, anything else as 1), generic RGB,
    // in the layout of its bits per component; null for a missing bitmap or one that cannot
    // be drawn.
    static std::shared_ptr<AppImage> initWithCGImageOrientation(const std::shared_ptr<const Bitmap>& image,
                                                                long orientation);
    // The layout of the conversions for `bitsPerComponent` (rounded down to a multiple of 8);
    // nullopt for depths other than 8, 16 and 32.
    static std::optional<PixelFormat> conversionFormat(int bitsPerComponent);

    // The pixel size of the image's bitmap; zero without one.
    static Size realSize(const AppImage& image);

    // --- Fit and cover --------------------------------------------------------------------
    // The largest size with the source's proportions inside `target`.
    static Size scaledSizeToFitSize(Size source, Size target);
    static Size scaledSizeToFitSize(const AppImage& image, Size target);
    // The smallest size with the source's proportions that covers `target`.
    static Size scaledSizeToCoverSize(Size source, Size target);
    static Size scaledSizeToCoverSize(const AppImage& image, Size target);

    // A new image of the target size with the image fitted and centred in it (transparent
    // around it); with `box`, the fitted rectangle is filled white first and framed in black.
    // Interpolation levels: 0 default, 1 none, 2 low, 3 high, 4 medium.
    static std::shared_ptr<AppImage> scaledImageToFitSize(const AppImage& image, Size target);
    static std::shared_ptr<AppImage> scaledImageToFitSizeWithInterpolation(const AppImage& image, Size target,
                                                                           int interpolation);
    static std::shared_ptr<AppImage> scaledImageToFitSizeWithInterpolationAndBox(const AppImage& image, Size target,
                                                                                 int interpolation, bool box);
    // A new image of the target size covered by the image, placed by `align`: 0 centre, 1 top,
    // 2 top left, 3 top right, 4 left, 5 bottom, 6 bottom left, 7 bottom right, 8 right (others
    // as 6). The short form rounds the target to whole points.
    static std::shared_ptr<AppImage> scaledImageToCoverSize(const AppImage& image, Size target);
    static std::shared_ptr<AppImage> scaledImageToCoverSizeWithInterpolation(const AppImage& image, Size target,
                                                                             int interpolation);
    static std::shared_ptr<AppImage> scaledImageToCoverSizeWithInterpolationAndBox(const AppImage& image,
                                                                                   Size target, int interpolation,
                                                                                   bool box);
    static std::shared_ptr<AppImage> scaledImageToCoverSizeWithInterpolationAndBoxAlign(const AppImage& image,
                                                                                        Size target,
                                                                                        int interpolation, bool box,
                                                                                        int align);

    // --- Black test and trimming ----------------------------------------------------------
    // Whether the pixel at byte offset bytesPerPixel × (x + y × width) of an A R G B buffer is
    // black (red + green + blue = 0, whatever its alpha).
    static bool checkBlackColorInPixelXYWidthDataBpp8(long x, long y, long width, const std::uint8_t* data,
                                                      int bytesPerPixel);
    // Whether every pixel is black; false when there is nothing to look at.
    static bool isBlackColorImage(const AppImage& image);
    // The image without its black (or fully transparent) border rows and columns; the kept
    // rectangle (pixels, origin bottom left) goes to *finalRect. An image with nothing to keep
    // gives an empty image without a bitmap and the zero rectangle. Without pixels to look at
    // the answer is `image` itself and *finalRect is left alone.
    static std::shared_ptr<AppImage> imageByRemovingBlackAreasWithFinalRect(const std::shared_ptr<AppImage>& image,
                                                                            Rect* finalRect);
    static std::shared_ptr<AppImage> imageByRemovingTransparentAreasWithFinalRect(
        const std::shared_ptr<AppImage>& image, Rect* finalRect);

    // --- Writers --------------------------------------------------------------------------
    // TIFF with LZW compression and the given properties, whose "{TIFF}" entry is replaced by
    // the compression alone. Each writer answers whether the file was written; a failure
    // leaves any file already at the path as it was.
    static bool saveTIFFPathImageProperties(const AppImage& image, const QString& path,
                                            const std::optional<Dictionary>& imageProperties);
    static bool saveTIFFPath(const AppImage& image, const QString& path);
    // JPEG at quality 1.0.
    static bool saveJPEGPath(const AppImage& image, const QString& path);
    static bool savePNGPath(const AppImage& image, const QString& path);
};
