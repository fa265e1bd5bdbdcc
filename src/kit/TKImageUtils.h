#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/Rect.h"
#include "platform/graphics/Size.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

// Image metadata, orientation, opening, thumbnails, resizing and rotation over ImageSource
// and BitmapContext, plus rounding and the readable byte count. Metadata arguments are the
// properties of image 0 of a file (absent: std::nullopt). Methods named "new..." answer
// images the caller owns; null when their source, file or context is missing. Reentrant.
class TKImageUtils
{
public:
    // "Depth" as an integer; 0 without metadata or depth.
    static long dephtFromMetadata(const std::optional<Dictionary>& metadata);
    // The pixel size with width and height exchanged for orientations 5 to 8.
    static Size imageSizeConsideringOrientationFromMetadata(const std::optional<Dictionary>& metadata);
    // A file's size as the desktop shows it: "999 bytes", "1.5 kB", "2.5 MB" (decimal units).
    static QString stringFromByteCount(std::int64_t byteCount);
    // "Orientation", else the one in "{TIFF}", else 1; values outside 1 to 8 do not count.
    static int imageOrientationFromMetadata(const std::optional<Dictionary>& metadata);
    // "PixelWidth" and "PixelHeight" in single precision; zero without metadata.
    static Size imageSizeFromMetadata(const std::optional<Dictionary>& metadata);
    // Maps the stored image onto the upright one (the EXIF orientation table).
    static AffineTransform imageOrientationTransformForMetadata(const std::optional<Dictionary>& metadata);

    // Turns the image by the rotation part of its orientation (mirroring is not applied).
    static std::shared_ptr<const Bitmap> newNormalizedImageFromImageMetadata(const std::shared_ptr<const Bitmap>& image,
                                                                              const std::optional<Dictionary>& metadata);
    // Rotated counter-clockwise by angle degrees into its bounding box (whole pixels,
    // truncated); 8-bit premultiplied ARGB, transparent outside the image.
    static std::shared_ptr<const Bitmap> newRotatedCGImageByAngleAngle(const std::shared_ptr<const Bitmap>& image,
                                                                        double angle);
    // The image mirrored as asked, then turned counter-clockwise by whole quarters, then cut to
    // the whole-pixel rectangle `cut` of the turned image (origin at its lower left, y up): every
    // pixel is copied, none is resampled, and the format, depth and colour space stay. Null when
    // the cut is not integral, leaves the turned image, or there is no memory.
    static std::shared_ptr<const Bitmap> newPermutedImage(const Bitmap& image, int quarterTurns, bool flipHorizontal,
                                                          bool flipVertical, const Rect& cut);
    static Size imageSizeConsideringOrientationAtPath(const QString& path);
    // Stores the properties of image 0 into metadata (nullopt when there are none).
    static void getMetadataFromSourceMetadataDictionary(const ImageSource* source,
                                                        std::optional<Dictionary>& metadata);
    static std::optional<Dictionary> metadataDictionaryFromPath(const QString& path);
    static std::shared_ptr<ImageSource> newCGImageSourceFromPath(const QString& path);
    static std::shared_ptr<const Bitmap> newCGImageFromImageSource(const ImageSource* source);
    static std::shared_ptr<const Bitmap> newCGImageFromPath(const QString& path);
    static std::shared_ptr<const Bitmap> newCGImageThumbnailFromImageSourceMaxPixelSizeWithTransformCanUseExistingThumbnail(
        const ImageSource* source, double maxPixelSize, bool withTransform, bool canUseExistingThumbnail);
    // As above for a file; an embedded thumbnail under 0.95 × maxPixelSize is replaced by
    // one made from the image.
    static std::shared_ptr<const Bitmap> newCGImageThumbnailFromPathMaxPixelSizeWithTransformCanUseExistingThumbnail(
        const QString& path, double maxPixelSize, bool withTransform, bool canUseExistingThumbnail);
    // Scaled so that the longer side is maxSide (enlarging too), sides rounded.
    static std::shared_ptr<const Bitmap> newResizedImageFromImageMaxSide(const std::shared_ptr<const Bitmap>& image,
                                                                          double maxSide);
    static std::shared_ptr<AppImage> imageFromPath(const QString& path);
    // value rounded half up to numbersAfterPoint decimals, truncating toward zero
    // (-1.25 -> -1.2). Values too large to scale come back unchanged.
    static double roundNumbersAfterPoint(double value, unsigned numbersAfterPoint);
};
