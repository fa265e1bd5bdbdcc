#pragma once

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Size.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// The application image: one picture with one or more bitmap representations and a size in
// points at which views draw it. Representations are shared immutable bitmaps; the image's
// size and list can change, so an AppImage is confined to one thread at a time and shared by
// std::shared_ptr.
class AppImage
{
public:
    struct Representation
    {
        std::shared_ptr<const Bitmap> bitmap;
        Size size; // in points
    };

    explicit AppImage(Size size = {});
    // An image of one bitmap whose size in points equals its size in pixels.
    static std::shared_ptr<AppImage> withBitmap(std::shared_ptr<const Bitmap> bitmap);
    // Image 0 of a file, at its pixel size; null when the file gives no image.
    static std::shared_ptr<AppImage> withContentsOfFile(const QString& path, std::string* error = nullptr);

    Size size() const { return size_; }
    void setSize(Size size) { size_ = size; }
    bool isValid() const { return !representations_.empty(); }

    const std::vector<Representation>& representations() const { return representations_; }
    void addRepresentation(std::shared_ptr<const Bitmap> bitmap, Size size);
    void addRepresentation(std::shared_ptr<const Bitmap> bitmap);
    void removeRepresentations() { representations_.clear(); }

    // The bitmap to draw: the representation with the most pixels (the platform answers its
    // best representation for the screen; we have no screen density to weigh).
    std::shared_ptr<const Bitmap> bitmap() const;
    // Pixel size of that bitmap; zero without one.
    Size pixelSize() const;
    // The best bitmap as an uncompressed TIFF file; empty without one.
    QByteArray TIFFRepresentation(std::string* error = nullptr) const;

private:
    Size size_;
    std::vector<Representation> representations_;
};
