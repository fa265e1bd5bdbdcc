#pragma once

#include <QString>

// The application's own folders. Each getter creates its folder (0700) on first use and returns
// an absolute path without a trailing slash, or an empty string when the folder cannot be made.
// Thread-safe.
class FileLocations
{
public:
    // "<XDG data home>/Kelvane": undo cache, downloaded lists and other state that outlives a run.
    static QString applicationSupportDirectory();
    // "<XDG cache home>/Kelvane": data that can be rebuilt.
    static QString cachesDirectory();
    // A folder private to this process (0700) under the caches folder, "tmp-<pid>-<random>",
    // removed with its contents when the process exits normally.
    static QString temporaryDirectory();
    // Removes this process's temporary folder now (a process that ends without its normal exit
    // does so last); a later call to temporaryDirectory() makes a new one.
    static void removeTemporaryDirectory();

    // Removes the temporary folders of processes that are no longer running (left by a crash).
    // Runs once by itself when this process makes its own temporary folder.
    static void removeStaleTemporaryDirectories();

    // Removes `path` and everything in it, but only if it lies strictly inside one of the three
    // folders above; an empty, relative or foreign path is refused. Returns whether it removed
    // the folder (false also when it did not exist).
    static bool removeOwnedDirectory(const QString& path);
};
