/*
 * Manages an image's list of bitmaps and picks one to stand for the whole. Loading and wrapping
 * both end in withBitmap(), while pixelSize() and the TIFF export go through bitmap(), so they
 * agree on which representation counts.
 */
#include "platform/graphics/AppImage.h"

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"

AppImage::AppImage(Size size) : size_(size) {}

std::shared_ptr<AppImage> AppImage::withBitmap(std::shared_ptr<const Bitmap> bitmap)
{
    if (!bitmap)
        return nullptr;
    auto image = std::make_shared<AppImage>(bitmap->size());
    image->addRepresentation(std::move(bitmap));
    return image;
}

std::shared_ptr<AppImage> AppImage::withContentsOfFile(const QString& path, std::string* error)
{
    auto source = ImageSource::createWithFile(path, error);
    if (!source)
        return nullptr;
    // A failed decode passes null on, which withBitmap() turns into a null image.
    return withBitmap(source->createImageAtIndex(0, error));
}

void AppImage::addRepresentation(std::shared_ptr<const Bitmap> bitmap, Size size)
{
    // Null bitmaps are dropped here, so bitmap() can dereference each entry unchecked.
    if (bitmap)
        representations_.push_back({std::move(bitmap), size});
}

void AppImage::addRepresentation(std::shared_ptr<const Bitmap> bitmap)
{
    if (bitmap) {
        // Read before the move, which leaves the pointer empty.
        const Size size = bitmap->size();
        representations_.push_back({std::move(bitmap), size});
    }
}

std::shared_ptr<const Bitmap> AppImage::bitmap() const
{
    std::shared_ptr<const Bitmap> best;
    for (const Representation& r : representations_) {
        // The strict comparison keeps the earliest added bitmap on a tie. Sizes in points play no
        // part.
        if (!best || r.bitmap->pixelCount() > best->pixelCount())
            best = r.bitmap;
    }
    return best;
}

Size AppImage::pixelSize() const
{
    auto best = bitmap();
    return best ? best->size() : Size{};
}

QByteArray AppImage::TIFFRepresentation(std::string* error) const
{
    auto best = bitmap();
    if (!best) {
        if (error)
            *error = "The image has no bitmap";
        return {};
    }
    auto destination = ImageDestination::createWithData(kImageTypeTIFF, 1, error);
    destination->addImage(best);
    // The file's bytes are taken after finalize() has succeeded, so a failed export gives an empty
    // array.
    if (!destination->finalize(error))
        return {};
    return destination->data();
}
