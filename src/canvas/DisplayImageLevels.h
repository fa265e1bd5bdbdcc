#pragma once

#include "platform/graphics/Bitmap.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

// The pictures the crop and rotate canvas draws of one bitmap: converted into the monitor's
// colours, then halved again and again, so that a paint scales a picture down by at most a half
// (drawn from the whole 24 MP photo, every paint took a quarter of a second). A large bitmap's
// pictures are made on a worker; until they arrive a coarse sample of it stands in, made at once.
// Main thread, except the worker's block, which touches only what it captured.
class DisplayImageLevels
{
public:
    // `ready` is told on the main thread when the pictures of the bitmap shown arrive.
    explicit DisplayImageLevels(std::function<void()> ready);
    ~DisplayImageLevels();
    DisplayImageLevels(const DisplayImageLevels&) = delete;
    DisplayImageLevels& operator=(const DisplayImageLevels&) = delete;

    // Shows another bitmap (none: nothing); the same one changes nothing.
    void setBitmap(const std::shared_ptr<const Bitmap>& bitmap);
    const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }
    // The monitor's colours changed: the pictures are made again.
    void remake();

    // The picture to draw the bitmap `width` device pixels wide: the smallest one at least that
    // wide (the largest when none is), or the stand-in while they are being made. Null without
    // a bitmap.
    const QImage* pictureFor(double width) const;
    bool isComplete() const { return !levels_.empty(); }
    // A large bitmap's picture at exactly `size` device pixels, to be copied unscaled: a level of
    // that size, or one made on a worker from the level above (asking starts that; `ready`
    // tells when it is there). None larger than the bitmap.
    const QImage* exactPicture(QSize size);
    // A picture asked of exactPicture is being made.
    bool isExactPictureComing() const { return exactAsked_.isValid() && exact_.size() != exactAsked_; }

    // Bitmaps of at most this many pixels are made into pictures at once.
    static constexpr std::uint64_t kAtOncePixels = std::uint64_t(4) << 20;
    // The smallest picture's long side.
    static constexpr int kSmallestSide = 512;
    // The stand-in's long side at most: made and drawn within a frame.
    static constexpr int kStandInSide = 768;

    // The pictures of a bitmap (any thread): the converted bitmap, then each the one before
    // averaged over two by two pixels, down to kSmallestSide. Off the main thread they may be
    // made on all processors.
    static std::vector<QImage> levelsOf(const Bitmap& bitmap, bool onAllProcessors = false);

private:
    // Drops the pictures made, freeing their memory on a worker.
    void releasePictures();

    std::function<void()> ready_;
    std::shared_ptr<const Bitmap> bitmap_;
    std::vector<QImage> levels_;
    QImage standIn_;
    QImage exact_;
    QSize exactAsked_;
    // Tells the worker's answer apart from a later bitmap's, and from a canvas gone.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};
