/*
 * Stores undo images on disk without making the caller wait. write() registers the image in memory
 * and queues a job on one serial writer; the job saves the file, or moves the image to the kept
 * list when that fails, and then posts the callback to the main queue. read() looks through those
 * in-memory entries first and turns to the file only when neither has the path. Both sides meet in
 * Shared, under its stateMutex, and the folder setting has a separate lock because it is common to
 * all caches.
 */
#include "canvas/model/UndoImageCache.h"

#include "canvas/model/UndoStateFile.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/ThreadContract.h"
#include "platform/foundation/UUID.h"
#include "platform/graphics/ImageSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace {

std::mutex directoryMutex;
QString handedDirectory;

} // namespace

// Owned jointly by the cache and by each queued job, so the mutex, the maps and the writer queue
// outlive a cache that is destroyed with writes pending.
struct UndoImageCache::Shared
{
    // One thread writes, one state after another, for the cache's whole life.
    std::shared_ptr<DispatchQueue> writer = Dispatch::createSerialQueue("undoCacheWriter");
    mutable std::mutex stateMutex;
    std::condition_variable idle;
    // Counts jobs from the call of write() on, so those still waiting in the queue are included.
    int running = 0;
    // States whose write is under way, and states the disk refused (the latter bounded).
    std::map<QString, std::shared_ptr<AppImage>> inFlight;
    std::deque<std::pair<QString, std::shared_ptr<AppImage>>> kept;
    std::vector<QString> failed;
};

QString UndoImageCache::directory()
{
    {
        // The lock ends with this block, before the default folder is looked up.
        std::lock_guard guard(directoryMutex);
        if (!handedDirectory.isEmpty())
            return handedDirectory;
    }
    return QDir(FileLocations::cachesDirectory()).filePath("UndoCache");
}

void UndoImageCache::setDirectory(const QString& path)
{
    std::lock_guard guard(directoryMutex);
    handedDirectory = path;
}

QString UndoImageCache::newPath()
{
    const QString folder = directory();
    QDir().mkpath(folder);
    return QDir(folder).filePath(UUID::createString() + ".tiff");
}

UndoImageCache::UndoImageCache() : shared_(std::make_shared<Shared>()) {}

UndoImageCache::~UndoImageCache() = default;

void UndoImageCache::write(const std::shared_ptr<AppImage>& image, const QString& path, WriteFinished finished)
{
    assertMainThread("UndoImageCache::write");
    // The job captures this pointer rather than the cache itself, which may be gone when the job
    // runs.
    auto shared = shared_;
    {
        std::lock_guard guard(shared->stateMutex);
        ++shared->running;
        // Entered before the job is queued, so read() finds the image from the moment write()
        // returns. The map holds one image per path; newPath() gives each write a path of its own.
        shared->inFlight[path] = image;
    }
    shared->writer->async([shared, image, path, finished = std::move(finished)] {
        bool written = false;
        std::string error;
        {
            QDir().mkpath(QFileInfo(path).absolutePath()); // errors show as a failed write
            if (auto bitmap = image ? image->bitmap() : nullptr) {
                written = UndoStateFile::write(*bitmap, path, &error);
                if (!written)
                    QFile::remove(path); // nothing half-written stays behind
            } else {
                error = "the state has no bitmap";
            }
        }
        {
            std::lock_guard guard(shared->stateMutex);
            // Leaving inFlight and entering kept happen under one lock, so a reader cannot catch a
            // failed state between the two. After a success the file is already closed here, and
            // read() may go to the disk.
            shared->inFlight.erase(path);
            if (!written) {
                qWarning("Undo cache: could not write %s: %s; the state is kept in memory", qPrintable(path),
                         error.c_str());
                shared->failed.push_back(path);
                if (image && image->bitmap()) {
                    shared->kept.emplace_back(path, image);
                    // Oldest first out: an eleventh failure drops the first image, while its path
                    // stays listed in failed.
                    while (shared->kept.size() > kKeptStates)
                        shared->kept.pop_front();
                }
            }
        }
        // The answer is on the main queue before the write counts as ended, so that whoever
        // waits for the cache to be idle finds it there.
        if (finished) {
            const QString reason = QString::fromStdString(error);
            Dispatch::mainQueue().async([finished, path, written, reason] { finished(path, written, reason); });
        }
        {
            // Taken as a second, separate lock because the count may fall only after the callback
            // has been posted; joining it with the block above would let a waiter wake too early.
            std::lock_guard guard(shared->stateMutex);
            --shared->running;
        }
        shared->idle.notify_all();
    });
}

bool UndoImageCache::holdsInMemory(const QString& path) const
{
    std::lock_guard guard(shared_->stateMutex);
    if (shared_->inFlight.count(path))
        return true;
    return std::any_of(shared_->kept.begin(), shared_->kept.end(),
                       [&path](const auto& entry) { return entry.first == path; });
}

std::shared_ptr<AppImage> UndoImageCache::read(const QString& path) const
{
    {
        // Held for the memory lookup only. Decoding a file under this lock would stall the writer
        // and every other caller.
        std::lock_guard guard(shared_->stateMutex);
        if (auto found = shared_->inFlight.find(path); found != shared_->inFlight.end())
            return found->second;
        for (const auto& [keptPath, image] : shared_->kept)
            if (keptPath == path)
                return image;
    }
    std::string error;
    if (auto bitmap = UndoStateFile::read(path, &error)) {
        auto image = std::make_shared<AppImage>(bitmap->size());
        image->addRepresentation(bitmap);
        return image;
    }
    // A file of another shape (not one this cache wrote): the general reader.
    if (auto source = ImageSource::createWithFile(path, &error)) {
        if (auto bitmap = source->createImageAtIndex(0, &error)) {
            auto image = std::make_shared<AppImage>(bitmap->size());
            image->addRepresentation(bitmap);
            return image;
        }
    }
    // This last attempt reports no reason, so the warning below carries what the earlier readers
    // left in error.
    if (auto image = AppImage::withContentsOfFile(path); image && image->bitmap())
        return image;
    qWarning("Undo cache: cannot read %s: %s", qPrintable(path), error.c_str());
    return nullptr;
}

int UndoImageCache::pendingWrites() const
{
    std::lock_guard guard(shared_->stateMutex);
    return shared_->running;
}

std::vector<QString> UndoImageCache::failedWrites() const
{
    std::lock_guard guard(shared_->stateMutex);
    return shared_->failed;
}

void UndoImageCache::waitUntilIdle() const
{
    std::unique_lock guard(shared_->stateMutex);
    // The predicate is checked under the lock before sleeping and after each wake-up, so an idle
    // cache returns at once. Calling this from a job on the writer would never return, since that
    // job counts as running.
    shared_->idle.wait(guard, [this] { return shared_->running == 0; });
}
