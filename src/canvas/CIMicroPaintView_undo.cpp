/*
 * Replaces the canvas image and makes the change undoable through TIFF files in a cache directory.
 * Undo entries hold file paths, not pixels: preparedPathForUndo_ names the file of the image now
 * on the canvas, and the next change registers that path before a new file is written. Files are
 * written on detached threads that share a CacheWriter. A composition is rendered on a serial
 * queue and comes back on the main queue, where finishSavingCurrentStateInBackground hands it to
 * applyNewImage. fastChangesCount_ and haveChanges_ decide whether a finished render is applied or
 * started afresh.
 */
#include "canvas/CIMicroPaintView.h"

#include "kit/ImageAdditional.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

#include <QDir>
#include <QPointer>
#include <QtDebug>
#include <condition_variable>
#include <mutex>
#include <thread>

// Shared with the writer threads so that a write finishes even when the canvas has gone.
struct CIMicroPaintView::CacheWriter
{
    std::mutex lock; // one writer at a time
    // Guards running and failed. It is separate from lock, which is held for a whole write, so
    // counting a new write does not wait for the disk.
    std::mutex stateMutex;
    std::condition_variable idle;
    int running = 0;
    std::vector<QString> failed;
};

namespace {

std::mutex undoCacheDirectoryMutex;
QString handedUndoCacheDirectory;

} // namespace

QString CIMicroPaintView::undoCacheDirectory()
{
    {
        std::lock_guard guard(undoCacheDirectoryMutex);
        // An empty path means that no directory was handed over.
        if (!handedUndoCacheDirectory.isEmpty())
            return handedUndoCacheDirectory;
    }
    return QDir(FileLocations::applicationSupportDirectory()).filePath("UndoCache");
}

// Affects only files named from now on, since an undo entry keeps the path it was registered with.
void CIMicroPaintView::setUndoCacheDirectory(const QString& path)
{
    std::lock_guard guard(undoCacheDirectoryMutex);
    handedUndoCacheDirectory = path;
}

// A normal change registers the outgoing image's file for undo and writes a new one. During undo
// or redo, applyNewImageFromPath has already pointed preparedPathForUndo_ at the loaded file, so
// both steps are skipped. A null image, one without a bitmap or the one already in place changes
// nothing.
void CIMicroPaintView::applyNewImage(const std::shared_ptr<AppImage>& image)
{
    if (!image || image == lastModifyedImage_)
        return;
    const auto bitmap = image->bitmap();
    if (!bitmap)
        return;
    const std::shared_ptr<AppImage> outgoing = lastModifyedImage_;
    if (!preparedPathForUndo_.isEmpty() && !undoingOrRedoing()) {
        const QString path = preparedPathForUndo_;
        registerOnSelf([this, path] { applyNewImageFromPath(path); });
        // Clearing the path makes the next test true, so the new image gets its own file instead
        // of overwriting the one the undo entry needs.
        preparedPathForUndo_.clear();
    }
    if (preparedPathForUndo_.isEmpty())
        saveToDiskImage(image);

    const Size outgoingSize = outgoing && outgoing->bitmap() ? outgoing->bitmap()->size() : Size{};
    lastModifyedImage_ = image;
    // Later full-size renders take their bit depth and colour space from the image applied last.
    bitsPerComponent_ = bitmap->bitsPerComponent();
    colorSpace_ = bitmap->colorSpace();
    originA_ = ci::Image::imageWithBitmapColorSpace(bitmap, colorSpace_);
    makeWorkingCopy();
    validateMask();

    if (bitmap->size() != outgoingSize && !undoingOrRedoing()) {
        applyMask({});
        setImageAccumulator(nullptr);
        scale_ = 0;
    }
    if (outgoing) {
        neeUpdateAccumulator_ = true;
        undoMask();
    }
    validateMask();
    postNotificationWithName(UndoManagerStackChanged);
    fastChangesCount_ = 0;
}

void CIMicroPaintView::applyNewImageFromPath(const QString& path)
{
    std::shared_ptr<AppImage> image;
    if (auto source = ImageSource::createWithFile(path)) {
        if (auto bitmap = source->createImageAtIndex(0)) {
            image = std::make_shared<AppImage>(bitmap->size());
            image->addRepresentation(bitmap);
        }
    }
    // Second attempt when the image source yields nothing; a result without a bitmap counts as a
    // failed load.
    if (!image) {
        image = AppImage::withContentsOfFile(path);
        if (image && !image->bitmap())
            image.reset();
    }
    // The current file is registered as the way back before the loaded one takes its place. This
    // waits until loading has succeeded, so a failed load leaves the image and
    // preparedPathForUndo_ as they were.
    if (image && !preparedPathForUndo_.isEmpty()) {
        const QString current = preparedPathForUndo_;
        registerOnSelf([this, current] { applyNewImageFromPath(current); });
        preparedPathForUndo_ = path;
        applyNewImage(image);
    }
    if (image && lastModifyedImage_ == image)
        lastModifyedImagePath_ = path;
}

void CIMicroPaintView::saveToDiskImage(const std::shared_ptr<AppImage>& image)
{
    QDir().mkpath(undoCacheDirectory());
    const QString path = !preparedPathForUndo_.isEmpty()
                             ? preparedPathForUndo_
                             : QDir(undoCacheDirectory()).filePath(UUID::createString() + ".tiff");
    postNotificationWithName("disableUNDO");
    if (!cacheWriter_)
        cacheWriter_ = std::make_shared<CacheWriter>();
    auto writer = cacheWriter_;
    {
        std::lock_guard guard(writer->stateMutex);
        // Counted before the thread starts, so waitForBackgroundWork cannot miss a write that has
        // yet to begin.
        ++writer->running;
    }
    // The captured image keeps the bitmap alive even if the canvas moves on to another image
    // before this write gets its turn.
    std::thread([writer, image, path] {
        bool written = false;
        {
            std::lock_guard serial(writer->lock);
            if (auto bitmap = image ? image->bitmap() : nullptr) {
                std::string error;
                if (auto destination = ImageDestination::createWithFile(path, "public.tiff", 1, &error)) {
                    destination->addImage(bitmap);
                    written = destination->finalize(&error);
                }
                if (!written)
                    qWarning("Undo cache: could not write %s: %s", qPrintable(path), error.c_str());
            } else {
                qWarning("Undo cache: no bitmap to write to %s", qPrintable(path));
            }
        }
        {
            std::lock_guard guard(writer->stateMutex);
            if (!written)
                writer->failed.push_back(path);
            --writer->running;
        }
        writer->idle.notify_all();
        // Posted after a failed write too, to pair with the disableUNDO sent above.
        NotificationCenter::defaultCenter().postOnMainThread("enableUNDO");
    }).detach();
    preparedPathForUndo_ = path;
    cashedImagesStack_.push_back(path);
}

// Lets the queued renders run out first, then sleeps until no write is counted. The hand-over of a
// render to the main queue is not waited for.
void CIMicroPaintView::waitForBackgroundWork() const
{
    if (creatingFullSizeImageQueue_)
        creatingFullSizeImageQueue_->sync([] {});
    if (!cacheWriter_)
        return;
    std::unique_lock guard(cacheWriter_->stateMutex);
    cacheWriter_->idle.wait(guard, [this] { return cacheWriter_->running == 0; });
}

std::vector<QString> CIMicroPaintView::failedCacheWrites() const
{
    if (!cacheWriter_)
        return {};
    std::lock_guard guard(cacheWriter_->stateMutex);
    return cacheWriter_->failed;
}

void CIMicroPaintView::updateCurrentImageWithImageAOriginA(const ci::Image& working, const ci::Image& full)
{
    if (working == imageA_ && full == originA_)
        return;
    if (!(working == imageA_))
        imageA_ = working;
    if (!(full == originA_))
        originA_ = full;
    haveChanges_ = true;
    validateMask();
}

// Takes the composition as the new state at once and leaves the full-size render to the queue.
// Only one render is under way at a time: while fastChangesCount_ is above zero, a call merely
// shows the progress sign.
void CIMicroPaintView::fastSaveCurrentStateWithProgress(bool progress, bool needUndo)
{
    if (fastChangesCount_ > 0) {
        if (owner_)
            owner_->startSmallProgress();
        return;
    }
    const ci::Image working = currentZoomedCIImage(false);
    const ci::Image full = currentFullSizeCIImageForDisplay(false);
    const auto clearMaskUnregistered = [this] {
        if (undoManager_)
            undoManager_->disableUndoRegistration();
        undoMask();
        applyMask({});
        if (undoManager_)
            undoManager_->enableUndoRegistration();
    };
    // Without changes or a usable extent there is nothing to render, so only the mask is dropped.
    // The negated comparisons also catch a size that is not a number.
    if (full.isNull() || !(full.extent().size.height > 0) || !(full.extent().size.width > 0) || !haveChanges_) {
        clearMaskUnregistered();
        return;
    }
    haveChanges_ = false;
    if (undoManager_)
        undoManager_->disableUndoRegistration();
    updateCurrentImageWithImageAOriginA(working, full);
    if (undoManager_)
        undoManager_->enableUndoRegistration();
    // Registers the undo step now rather than when the render arrives. With the path cleared,
    // applyNewImage will not register it a second time and will write the result to a new file.
    if (needUndo && !preparedPathForUndo_.isEmpty()) {
        const QString path = preparedPathForUndo_;
        registerOnSelf([this, path] { applyNewImageFromPath(path); });
        preparedPathForUndo_.clear();
    }
    if (needUndo) {
        undoMask();
        applyMask({});
    }
    ++fastChangesCount_;
    postNotificationWithName("disableUNDO");
    if (progress && owner_)
        owner_->startSmallProgress();

    if (!creatingFullSizeImageQueue_)
        creatingFullSizeImageQueue_ = Dispatch::createSerialQueue("creatingFullSizeImageQueue");
    // The render holds only values; the result goes back to a canvas that is checked to be alive.
    QPointer<CIMicroPaintView> self(this);
    const int bits = bitsPerComponent_;
    const ColorSpace space = colorSpace_.value_or(ColorSpace::sRGB());
    creatingFullSizeImageQueue_->async([self, full, bits, space] {
        auto rendered = ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(full, bits, space);
        Dispatch::mainQueue().async([self, rendered] {
            if (self)
                self->finishSavingCurrentStateInBackground(rendered);
        });
    });

    // updateCurrentImageWithImageAOriginA may have set this flag again. It must be false here, so
    // that true on completion means a change made during the render.
    haveChanges_ = false;
    undoMask();
    clearMaskUnregistered();
}

void CIMicroPaintView::finishSavingCurrentStateInBackground(const std::shared_ptr<AppImage>& image)
{
    if (fastChangesCount_ > 0)
        --fastChangesCount_;
    // No image is swapped in the middle of a stroke; this result is dropped and the flag records
    // that progress is still owed.
    if (drawing_) {
        needProgressAfterUndo_ = true;
        return;
    }
    if (fastChangesCount_ != 0)
        return;
    if (!haveChanges_) {
        if (owner_)
            owner_->stopSmallProgress();
        if (image && image->bitmap()) {
            applyNewImage(image);
        } else {
            qWarning("Full-size render failed; the composition stays unapplied");
        }
        postNotificationWithName(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification);
    } else {
        if (owner_)
            owner_->startSmallProgress();
        // The canvas changed while the render ran, so its result is out of date. The flag has to
        // be true or the new save would return early.
        haveChanges_ = true;
        fastSaveCurrentStateWithProgress(false);
    }
}
