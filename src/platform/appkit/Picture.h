#pragma once

#include "platform/graphics/Rect.h"

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AppImage;
class Bitmap;
class GraphicsContext;
class Picture;

// Shared, immutable; a null pointer is the null image, which every drawing helper accepts.
using PicturePtr = std::shared_ptr<const Picture>;

enum class CompositingOperation {
    Clear,
    Copy,
    SourceOver,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    PlusDarker,
    PlusLighter,
};

// A drawable image measured in points, with one bitmap representation per scale (1x, 2x).
// Named images come from the bundle's images folder ("name.png", "name@2x.png") through a
// cache. Drawing always comes out upright, in flipped and unflipped views alike.
class Picture
{
public:
    // One representation; `scale` is its pixels per point.
    static PicturePtr fromQImage(QImage image, double scale = 1.0);
    // Representations of one image at several scales; the size comes from the first.
    static PicturePtr fromRepresentations(std::vector<QImage> images, std::vector<double> scales);
    // The file and, when it exists beside it, its "@2x" sibling; null when unreadable.
    static PicturePtr fromFile(const std::string& path);
    // The application image's representations (any pixel format), at its size in points, in
    // the screen's colours (see displayImageFromBitmap); null without any.
    static PicturePtr fromAppImage(const AppImage& image);
    // An application image with one 8-bit premultiplied bitmap per representation.
    std::shared_ptr<AppImage> toAppImage() const;
    // Pixel-exact conversions between bitmaps and Qt images (8-bit premultiplied).
    static QImage qImageFromBitmap(const Bitmap& bitmap);
    static std::shared_ptr<const Bitmap> bitmapFromQImage(const QImage& image);
    // The bitmap as the screen shows it: converted from its colour space into the monitor's
    // (DisplayProfile). Only what is drawn is converted; the bitmap keeps its own numbers.
    static QImage displayImageFromBitmap(const Bitmap& bitmap);
    // A new transparent image of `size` drawn by `draw` in y-up user space, at `scale`.
    static PicturePtr withSize(Size size, const std::function<void(GraphicsContext&)>& draw, double scale = 1.0);

    // The bundle image of that name (with or without ".png"), or null when there is none.
    static PicturePtr imageNamed(std::string_view name);
    // The folder imageNamed reads: the main bundle's "images" folder unless set (empty goes
    // back to the bundle's).
    static void setImagesFolder(const std::string& folder);
    static std::string imagesFolder();
    static void clearCache();

    Size size() const { return size_; }
    bool isValid() const { return !reps_.empty(); }
    // The representation for a device of `scale` pixels per point (the 2x one above 1).
    const QImage& representationForScale(double scale) const;
    double scaleOfRepresentation(const QImage& rep) const;
    const std::vector<QImage>& representations() const { return reps_; }

    // Draws `fromRect` of the image (the whole image when empty; y-up, in points) into `rect`
    // of the current GraphicsContext. Nothing happens without a current context.
    void drawInRect(const Rect& rect, const Rect& fromRect = Rect(),
                    CompositingOperation operation = CompositingOperation::SourceOver, double fraction = 1.0) const;
    void drawAtPoint(Point point, const Rect& fromRect = Rect(),
                     CompositingOperation operation = CompositingOperation::SourceOver, double fraction = 1.0) const;

private:
    Picture() = default;

    Size size_;
    std::vector<QImage> reps_;
    std::vector<double> scales_;
};

// The composition mode of Qt for an operation.
int qtCompositionMode(CompositingOperation operation);
