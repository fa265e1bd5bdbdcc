// TBB before Qt: Qt's `emit` keyword would rename a TBB member.
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "canvas/DisplayImageLevels.h"

#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/ColorTransform.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Calls `work` for ranges of [0, count): on all processors, or in turn. The main thread never
// runs it in parallel: waiting there, it could pick up another caller's long task.
template <class Work>
void forRanges(int count, int grain, bool parallel, const Work& work)
{
    if (parallel)
        tbb::parallel_for(tbb::blocked_range<int>(0, count, grain),
                          [&](const tbb::blocked_range<int>& range) { work(range.begin(), range.end()); });
    else
        work(0, count);
}

// The picture averaged over two by two pixels (premultiplied, so the average is the colour
// seen); an odd last row or column stands alone.
QImage halved(const QImage& image, bool parallel)
{
    const int width = (image.width() + 1) / 2, height = (image.height() + 1) / 2;
    QImage half(width, height, QImage::Format_ARGB32_Premultiplied);
    if (half.isNull())
        return half;
    forRanges(height, 32, parallel, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const auto* top = reinterpret_cast<const QRgb*>(image.constScanLine(2 * y));
            const auto* bottom =
                reinterpret_cast<const QRgb*>(image.constScanLine(std::min(2 * y + 1, image.height() - 1)));
            auto* out = reinterpret_cast<QRgb*>(half.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int left = 2 * x, right = std::min(2 * x + 1, image.width() - 1);
                const QRgb p[4] = {top[left], top[right], bottom[left], bottom[right]};
                unsigned sum[4] = {0, 0, 0, 0};
                for (const QRgb c : p) {
                    sum[0] += qAlpha(c);
                    sum[1] += qRed(c);
                    sum[2] += qGreen(c);
                    sum[3] += qBlue(c);
                }
                out[x] =
                    qRgba(int((sum[1] + 2) / 4), int((sum[2] + 2) / 4), int((sum[3] + 2) / 4), int((sum[0] + 2) / 4));
            }
        }
    });
    return half;
}

// The bitmap converted for the screen, bands of rows at a time, on all processors when
// `parallel` (on one, a 24 MP photo took a quarter of a second).
QImage displayImage(const Bitmap& bitmap, bool parallel)
{
    constexpr int kBandRows = 128;
    const int bands = (bitmap.height() + kBandRows - 1) / kBandRows;
    if (!parallel || bands <= 1)
        return Picture::displayImageFromBitmap(bitmap);
    QImage whole(bitmap.width(), bitmap.height(), QImage::Format_ARGB32_Premultiplied);
    if (whole.isNull())
        return whole;
    // The bands read the bitmap's rows in place; the bitmap outlives them.
    const std::shared_ptr<const void> storage(&bitmap, [](const void*) {});
    std::atomic<bool> failed = false;
    forRanges(bands, 1, true, [&](int begin, int end) {
        for (int band = begin; band < end; ++band) {
            const int top = band * kBandRows, rows = std::min(kBandRows, bitmap.height() - top);
            const std::size_t size =
                std::size_t(rows - 1) * bitmap.bytesPerRow() + std::size_t(bitmap.width()) * bitmap.bytesPerPixel();
            const auto part = Bitmap::makeWithStorage(bitmap.width(), rows, bitmap.format(), storage, bitmap.row(top),
                                                      size, bitmap.bytesPerRow(), bitmap.colorSpace());
            const QImage converted = part ? Picture::displayImageFromBitmap(*part) : QImage();
            if (converted.size() != QSize(bitmap.width(), rows)
                || converted.format() != QImage::Format_ARGB32_Premultiplied) {
                failed = true;
                continue;
            }
            for (int y = 0; y < rows; ++y)
                std::memcpy(whole.scanLine(top + y), converted.constScanLine(y), std::size_t(bitmap.width()) * 4);
        }
    });
    return failed ? Picture::displayImageFromBitmap(bitmap) : whole;
}

// Every `step`-th pixel of every `step`-th row, as they are stored.
std::shared_ptr<const Bitmap> sampled(const Bitmap& bitmap, int step)
{
    const int width = (bitmap.width() + step - 1) / step, height = (bitmap.height() + step - 1) / step;
    const std::size_t pixelBytes = std::size_t(bitmap.bytesPerPixel());
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * pixelBytes);
    std::uint8_t* out = pixels.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bitmap.row(y * step);
        for (int x = 0; x < width; ++x, out += pixelBytes)
            std::memcpy(out, row + std::size_t(x) * std::size_t(step) * pixelBytes, pixelBytes);
    }
    return Bitmap::make(width, height, bitmap.format(), std::move(pixels), 0, bitmap.colorSpace());
}

// Every `step`-th pixel of every `step`-th row, converted for the screen. An 8-bit bitmap's
// pixels go straight into the picture (through the general converter a stand-in of a 24 MP
// photo took 8 to 13 ms of the first paint).
QImage sampledForScreen(const Bitmap& bitmap, int step)
{
    const PixelFormat& format = bitmap.format();
    if (format.component != ComponentType::UInt8) {
        const auto sample = sampled(bitmap, step);
        return sample ? Picture::displayImageFromBitmap(*sample) : QImage();
    }
    const int width = (bitmap.width() + step - 1) / step, height = (bitmap.height() + step - 1) / step;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    const std::size_t pixelBytes = std::size_t(bitmap.bytesPerPixel());
    const int red = format.redIndex(), alpha = format.alphaIndex();
    const bool straight = format.hasAlpha() && !format.isPremultiplied();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = bitmap.row(y * step);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = row + std::size_t(x) * std::size_t(step) * pixelBytes;
            const QRgb c = qRgba(p[red], p[red + 1], p[red + 2], alpha < 0 ? 255 : p[alpha]);
            out[x] = straight ? qPremultiply(c) : c;
        }
    }
    // A profile that cannot be used leaves the numbers as they are, as for the full pictures.
    ColorTransform::convertImage(image, bitmap.colorSpace(), DisplayProfile::current());
    return image;
}

} // namespace

DisplayImageLevels::DisplayImageLevels(std::function<void()> ready) : ready_(std::move(ready))
{
}

DisplayImageLevels::~DisplayImageLevels()
{
    releasePictures();
}

void DisplayImageLevels::releasePictures()
{
    // A 24 MP photo's pictures are 130 MB: unmapping them held the main thread 15 to 20 ms.
    if (levels_.empty() && exact_.isNull())
        return;
    Dispatch::globalQueue(Dispatch::Priority::Background)
        .async([levels = std::move(levels_), exact = std::move(exact_)]() mutable {
            levels.clear();
            exact = QImage();
        });
    levels_.clear();
    exact_ = QImage();
}

std::vector<QImage> DisplayImageLevels::levelsOf(const Bitmap& bitmap, bool onAllProcessors)
{
    std::vector<QImage> levels;
    QImage level = displayImage(bitmap, onAllProcessors);
    while (!level.isNull()) {
        const bool last = std::max(level.width(), level.height()) <= kSmallestSide;
        levels.push_back(level);
        if (last)
            break;
        level = halved(level, onAllProcessors);
    }
    return levels;
}

void DisplayImageLevels::setBitmap(const std::shared_ptr<const Bitmap>& bitmap)
{
    if (bitmap == bitmap_)
        return;
    bitmap_ = bitmap;
    remake();
}

void DisplayImageLevels::remake()
{
    const std::uint64_t generation = ++*generation_;
    releasePictures();
    standIn_ = QImage();
    exactAsked_ = QSize();
    if (!bitmap_)
        return;
    if (bitmap_->pixelCount() <= kAtOncePixels) {
        levels_ = levelsOf(*bitmap_);
        return;
    }
    // A sample of at most kStandInSide pixels across shows at once; the pictures follow.
    const int step = int(std::ceil(std::max(bitmap_->width(), bitmap_->height()) / double(kStandInSide)));
    standIn_ = sampledForScreen(*bitmap_, std::max(step, 1));
    std::weak_ptr<std::uint64_t> current = generation_;
    Dispatch::globalQueue(Dispatch::Priority::High).async([this, current, generation, bitmap = bitmap_] {
        std::vector<QImage> levels = levelsOf(*bitmap, true);
        Dispatch::mainQueue().async([this, current, generation, levels = std::move(levels)]() mutable {
            // The canvas gone, or showing another bitmap since: nothing to do.
            const auto alive = current.lock();
            if (!alive || *alive != generation)
                return;
            releasePictures();
            levels_ = std::move(levels);
            standIn_ = QImage();
            if (ready_)
                ready_();
        });
    });
}

const QImage* DisplayImageLevels::exactPicture(QSize size)
{
    if (!bitmap_ || bitmap_->pixelCount() <= kAtOncePixels || levels_.empty() || size.isEmpty())
        return nullptr;
    for (const QImage& level : levels_)
        if (level.size() == size)
            return &level;
    // Larger than the photo: scaled up as it is drawn (a copy would cost the zoom's square).
    if (size.width() > levels_.front().width() || size.height() > levels_.front().height())
        return nullptr;
    if (exact_.size() == size)
        return &exact_;
    if (exactAsked_ == size)
        return nullptr;
    exactAsked_ = size;
    const QImage source = *pictureFor(size.width());
    std::weak_ptr<std::uint64_t> current = generation_;
    const std::uint64_t generation = *generation_;
    Dispatch::globalQueue(Dispatch::Priority::High).async([this, current, generation, source, size] {
        QImage exact = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        Dispatch::mainQueue().async([this, current, generation, exact = std::move(exact)]() mutable {
            const auto alive = current.lock();
            // Only the size asked for last is kept.
            if (!alive || *alive != generation || exact.size() != exactAsked_)
                return;
            if (!exact_.isNull())
                Dispatch::globalQueue(Dispatch::Priority::Background).async([old = std::move(exact_)]() mutable {
                    old = QImage();
                });
            exact_ = std::move(exact);
            if (ready_)
                ready_();
        });
    });
    return nullptr;
}

const QImage* DisplayImageLevels::pictureFor(double width) const
{
    if (!bitmap_)
        return nullptr;
    if (levels_.empty())
        return standIn_.isNull() ? nullptr : &standIn_;
    // Levels shrink: the last one at least as wide as asked for.
    const QImage* chosen = &levels_.front();
    for (const QImage& level : levels_) {
        if (level.width() < width)
            break;
        chosen = &level;
    }
    return chosen;
}
