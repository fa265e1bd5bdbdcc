#pragma once

#include "platform/graphics/AppImage.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The image states of the paint canvas's undo history: one TIFF per state (UndoStateFile),
// named by a UUID, in one folder. Writes run on background threads, one after another in the order they were
// started; the undo manager keeps only the paths.
//
// Nothing is lost when the disk refuses a write (a folder that cannot be written, a full disk):
// the state stays in memory under its path, and reading the path answers it from there. The
// most recent kKeptStates such states are kept (the undo history holds no more steps than that).
//
// Thread rules: write() and the callbacks on the main thread; read(), the folder and the
// counters from any thread. Writes in flight finish after the cache has gone.
class UndoImageCache
{
public:
    static constexpr std::size_t kKeptStates = 10;

    // The folder of the states: the one handed over with setDirectory, else "UndoCache" in the
    // application's cache folder. Any thread.
    static QString directory();
    // Each running instance hands over its own folder before making a canvas, so that one
    // instance never writes into, or clears, another's states. An empty path restores the default.
    static void setDirectory(const QString& path);
    // A new path in the folder, named by a fresh UUID with the extension "tiff". Makes the
    // folder first; a folder that cannot be made shows up as failed writes.
    static QString newPath();

    UndoImageCache();
    ~UndoImageCache();
    UndoImageCache(const UndoImageCache&) = delete;
    UndoImageCache& operator=(const UndoImageCache&) = delete;

    // Called on the main thread when a write has ended: written, or kept in memory with the
    // reason the disk gave.
    using WriteFinished = std::function<void(const QString& path, bool written, const QString& error)>;
    // Starts writing the image's bitmap to path (TIFF, no metadata) on the cache's writer
    // thread, after every write started before. Main thread.
    void write(const std::shared_ptr<AppImage>& image, const QString& path, WriteFinished finished);

    // The state stored under path: the image itself while its write is under way or after it
    // failed, else decoded from the file. Null when the file cannot be read. Any thread; reading
    // a file takes as long as decoding it, so the main thread should ask from a worker.
    std::shared_ptr<AppImage> read(const QString& path) const;
    // Whether read(path) answers without touching the disk.
    bool holdsInMemory(const QString& path) const;

    // Writes started and not yet ended.
    int pendingWrites() const;
    // Paths whose write failed, oldest first.
    std::vector<QString> failedWrites() const;
    // Blocks until every write started so far has ended (their callbacks may still wait on the
    // main queue).
    void waitUntilIdle() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
