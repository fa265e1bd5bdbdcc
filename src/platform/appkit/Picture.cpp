/*
 * Builds pictures from files, Qt images, bitmaps or a drawing callback, and paints them into the
 * current graphics context. Most factories end in fromRepresentations, which stores premultiplied
 * images in reps_ and their pixels per point at the same index in scales_; withSize fills both
 * itself. Drawing picks one representation by the painter's scale and maps y-up points to its
 * top-down pixels. Lookups by name go through one cache shared by the whole process, which is
 * emptied when the images folder changes.
 */
#include "platform/appkit/Picture.h"

#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ColorTransform.h"
#include "platform/graphics/PixelConverter.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>
#include <map>

namespace {

struct NamedCache
{
    std::string explicitFolder; // empty: the bundle's images folder
    std::string folder;         // the folder `images` came from
    // A null pointer is a valid value here: it records that the name has no readable file.
    std::map<std::string, PicturePtr, std::less<>> images;
};

NamedCache& namedCache()
{
    static NamedCache cache;
    return cache;
}

// The folder in use now; the cache follows it when it moves (tests repoint the bundle).
const std::string& currentFolder()
{
    // An explicit folder wins over the bundle's. With neither, the folder is empty and imageNamed
    // returns null before touching the cache.
    NamedCache& cache = namedCache();
    std::string folder = cache.explicitFolder;
    if (folder.empty()) {
        const QString root = Bundle::mainBundle().resourcePath();
        folder = root.isEmpty() ? std::string() : (root + "/images").toStdString();
    }
    // The keys hold bare names without a folder, so pictures from the old folder must go or they
    // would answer for the new one.
    if (folder != cache.folder) {
        cache.folder = folder;
        cache.images.clear();
    }
    return cache.folder;
}

double deviceScale(QPainter& painter)
{
    const QTransform t = painter.combinedTransform();
    // The root of the determinant is the mean linear scale, unchanged by rotation or mirroring:
    // scaling by 2 on both axes gives sqrt(4) = 2.
    const double transformScale = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return transformScale * ratio;
}

} // namespace

// The result is an int because the header does not include QPainter; drawInRect casts it back.
int qtCompositionMode(CompositingOperation operation)
{
    switch (operation) {
    case CompositingOperation::Clear: return QPainter::CompositionMode_Clear;
    case CompositingOperation::Copy: return QPainter::CompositionMode_Source;
    case CompositingOperation::SourceOver: return QPainter::CompositionMode_SourceOver;
    case CompositingOperation::SourceIn: return QPainter::CompositionMode_SourceIn;
    case CompositingOperation::SourceOut: return QPainter::CompositionMode_SourceOut;
    case CompositingOperation::SourceAtop: return QPainter::CompositionMode_SourceAtop;
    case CompositingOperation::DestinationOver: return QPainter::CompositionMode_DestinationOver;
    case CompositingOperation::DestinationIn: return QPainter::CompositionMode_DestinationIn;
    case CompositingOperation::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    case CompositingOperation::DestinationAtop: return QPainter::CompositionMode_DestinationAtop;
    case CompositingOperation::Xor: return QPainter::CompositionMode_Xor;
    case CompositingOperation::PlusDarker: return QPainter::CompositionMode_Darken;
    case CompositingOperation::PlusLighter: return QPainter::CompositionMode_Plus;
    }
    return QPainter::CompositionMode_SourceOver;
}

PicturePtr Picture::fromQImage(QImage image, double scale)
{
    return fromRepresentations({std::move(image)}, {scale});
}

PicturePtr Picture::fromRepresentations(std::vector<QImage> images, std::vector<double> scales)
{
    // The two lists are parallel, and the first image fixes the size, so it has to be present and
    // not null.
    if (images.empty() || images.size() != scales.size() || images.front().isNull())
        return nullptr;
    auto picture = std::shared_ptr<Picture>(new Picture);
    // Pixels become points here: 64 pixels at scale 2 measure 32 points.
    picture->size_ = {images.front().width() / scales.front(), images.front().height() / scales.front()};
    for (std::size_t i = 0; i < images.size(); ++i) {
        // An unusable entry is dropped from both lists together, which keeps reps_ and scales_
        // aligned.
        if (images[i].isNull() || scales[i] <= 0.0)
            continue;
        QImage rep = images[i].convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Density lives in scales_ alone; a ratio the image brought along would be a second,
        // competing record.
        rep.setDevicePixelRatio(1.0);
        picture->reps_.push_back(std::move(rep));
        picture->scales_.push_back(scales[i]);
    }
    return picture;
}

PicturePtr Picture::fromFile(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    QImage base(file);
    const QFileInfo info(file);
    const QString retinaPath = info.path() + "/" + info.completeBaseName() + "@2x." + info.suffix();
    QImage retina = QFileInfo::exists(retinaPath) ? QImage(retinaPath) : QImage();
    if (base.isNull() && retina.isNull())
        return nullptr;
    // With only the dense file, scale 2 still gives the right size in points: 64 pixels show as 32
    // points.
    if (base.isNull())
        return fromQImage(std::move(retina), 2.0);
    if (retina.isNull())
        return fromQImage(std::move(base), 1.0);
    // The 1x image goes first because the size is taken from the front entry.
    return fromRepresentations({std::move(base), std::move(retina)}, {1.0, 2.0});
}

QImage Picture::qImageFromBitmap(const Bitmap& bitmap)
{
    // Share the bitmap for the conversion; a bitmap already in the target format is not copied.
    auto shared = bitmap.withColorSpace(bitmap.colorSpace());
    if (!shared)
        return {};
    const auto rgba = PixelConverter::convert(shared, PixelFormat::rgba8());
    if (!rgba)
        return {};
    // The view only borrows the pixels of rgba. Converting to another format allocates new ones,
    // so the returned image stays valid after rgba is gone.
    const QImage view(rgba->data(), rgba->width(), rgba->height(), qsizetype(rgba->bytesPerRow()),
                      QImage::Format_RGBA8888_Premultiplied);
    return view.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage Picture::displayImageFromBitmap(const Bitmap& bitmap)
{
    const ColorSpace screen = DisplayProfile::current();
    // Deep pixels are converted before they are cut to 8 bits.
    if (bitmap.bitsPerComponent() > 8) {
        // If the deep conversion fails, control falls through to the 8-bit path below.
        if (auto converted = ColorTransform::convert(bitmap.withColorSpace(bitmap.colorSpace()), screen))
            return qImageFromBitmap(*converted);
    }
    QImage image = qImageFromBitmap(bitmap);
    // A profile that cannot be used leaves the numbers as they are: shown unmatched, never lost.
    ColorTransform::convertImage(image, bitmap.colorSpace(), screen);
    return image;
}

std::shared_ptr<const Bitmap> Picture::bitmapFromQImage(const QImage& image)
{
    if (image.isNull())
        return nullptr;
    // ARGB32 is stored as 32-bit words whose byte order follows the machine; RGBA8888 has a fixed
    // byte order, as the bitmap format expects.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return Bitmap::makeCopy(rgba.width(), rgba.height(), PixelFormat::rgba8(), rgba.constBits(),
                            std::size_t(rgba.bytesPerLine()));
}

PicturePtr Picture::fromAppImage(const AppImage& image)
{
    std::vector<QImage> images;
    std::vector<double> scales;
    for (const AppImage::Representation& rep : image.representations()) {
        if (!rep.bitmap || rep.size.width <= 0.0)
            continue;
        QImage converted = displayImageFromBitmap(*rep.bitmap);
        // Skipping before either push_back keeps the lists equally long, which fromRepresentations
        // requires.
        if (converted.isNull())
            continue;
        // The scale comes from the width alone: 64 pixels over 32 points gives 2.
        scales.push_back(rep.bitmap->width() / rep.size.width);
        images.push_back(std::move(converted));
    }
    PicturePtr picture = fromRepresentations(std::move(images), std::move(scales));
    // The application image's own size replaces the one derived from the first representation.
    // Casting const away is valid because the object was created non-const, and nobody else holds
    // it yet.
    if (picture && image.size().width > 0.0 && image.size().height > 0.0)
        std::const_pointer_cast<Picture>(picture)->size_ = image.size();
    return picture;
}

std::shared_ptr<AppImage> Picture::toAppImage() const
{
    auto image = std::make_shared<AppImage>(size_);
    for (std::size_t i = 0; i < reps_.size(); ++i)
        if (auto bitmap = bitmapFromQImage(reps_[i]))
            image->addRepresentation(std::move(bitmap), {reps_[i].width() / scales_[i], reps_[i].height() / scales_[i]});
    return image;
}

PicturePtr Picture::withSize(Size size, const std::function<void(GraphicsContext&)>& draw, double scale)
{
    // Rounding up keeps a partly covered pixel: 10.2 points at scale 2 need 21 pixels. The picture
    // still reports 10.2 points.
    const int width = std::max(1, int(std::ceil(size.width * scale)));
    const int height = std::max(1, int(std::ceil(size.height * scale)));
    if (size.isEmpty())
        return nullptr;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before drawing.
    image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is moved into the picture; a live
        // painter would still refer to it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scaling first lets everything after it, including the height passed to setUpPainter, be
        // in points.
        painter.scale(scale, scale);
        GraphicsContext::setUpPainter(painter, size.height, false);
        GraphicsContext context(painter);
        if (draw)
            draw(context);
    }
    auto picture = std::shared_ptr<Picture>(new Picture);
    picture->size_ = size;
    picture->reps_.push_back(std::move(image));
    picture->scales_.push_back(scale);
    return picture;
}

PicturePtr Picture::imageNamed(std::string_view name)
{
    const std::string& folder = currentFolder();
    NamedCache& cache = namedCache();
    std::string key(name);
    // "icon" and "icon.png" share one entry. A name that is just ".png" is left as it is.
    if (key.size() > 4 && key.compare(key.size() - 4, 4, ".png") == 0)
        key.resize(key.size() - 4);
    if (key.empty() || folder.empty())
        return nullptr;
    if (auto it = cache.images.find(key); it != cache.images.end())
        return it->second;
    // Missing names are cached too, so a control asking every frame costs no file access.
    PicturePtr picture = fromFile(folder + "/" + key + ".png");
    cache.images.emplace(key, picture);
    return picture;
}

void Picture::setImagesFolder(const std::string& folder)
{
    // Only the setting changes here; the next lookup notices the different folder and empties the
    // cache.
    namedCache().explicitFolder = folder;
}

std::string Picture::imagesFolder()
{
    return currentFolder();
}

void Picture::clearCache()
{
    // Remembered misses go too, so files added since are found. Pictures held by callers live on
    // through their shared pointers.
    namedCache().images.clear();
}

const QImage& Picture::representationForScale(double scale) const
{
    // Above 1 the densest representation wins, otherwise the one nearest to 1; ties keep the
    // earlier one. With scales 1 and 2, a request for 1.5 takes the 2x image and 0.5 the 1x. At
    // least one representation must exist; drawInRect checks this first.
    std::size_t best = 0;
    for (std::size_t i = 1; i < reps_.size(); ++i) {
        const bool wantsLarger = scale > 1.0;
        if (wantsLarger ? scales_[i] > scales_[best] : std::abs(scales_[i] - 1.0) < std::abs(scales_[best] - 1.0))
            best = i;
    }
    return reps_[best];
}

double Picture::scaleOfRepresentation(const QImage& rep) const
{
    // The match is by address, so pass a reference obtained from this picture. A copy of the image
    // yields 1.0.
    for (std::size_t i = 0; i < reps_.size(); ++i)
        if (&reps_[i] == &rep)
            return scales_[i];
    return 1.0;
}

void Picture::drawInRect(const Rect& rect, const Rect& fromRect, CompositingOperation operation, double fraction) const
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context || reps_.empty() || rect.standardized().isEmpty())
        return;
    const QImage& rep = representationForScale(deviceScale(context->painter()));
    const double s = scaleOfRepresentation(rep);
    const Rect from = fromRect.standardized().isEmpty() ? Rect(Point{}, size_) : fromRect.standardized();
    // y-up points to top-down pixels of the representation.
    const QRectF source(from.minX() * s, (size_.height - from.maxY()) * s, from.width() * s, from.height() * s);
    context->drawUpright(rect, [&](QPainter& painter, const QRectF& target) {
        painter.save();
        // The fraction multiplies the opacity already set, so nested fading adds up; restore puts
        // the old state back.
        painter.setOpacity(painter.opacity() * fraction);
        painter.setCompositionMode(QPainter::CompositionMode(qtCompositionMode(operation)));
        // Smoothing is on only when the size in points changes.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != source.size() / s);
        painter.drawImage(target, rep, source);
        painter.restore();
    });
}

void Picture::drawAtPoint(Point point, const Rect& fromRect, CompositingOperation operation, double fraction) const
{
    // The target gets the source's own size, with the same rule for an empty source as drawInRect,
    // so nothing is stretched.
    const Size drawn = fromRect.standardized().isEmpty() ? size_ : fromRect.standardized().size;
    drawInRect(Rect(point, drawn), fromRect, operation, fraction);
}
