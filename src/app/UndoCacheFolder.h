#pragma once

#include <QString>

// The folder of one running instance's undo states: "UndoCache/<pid>-<random>" in the
// application's cache folder ($XDG_CACHE_HOME/Kelvane: never backed up, and the desktop may
// clean it). Every instance (a plug-in run starts a second one) has its own, so one instance's
// open or close never deletes another's states. Main thread only.
class UndoCacheFolder
{
public:
    // "<cache folder>/UndoCache"; empty when the cache folder cannot be made.
    static QString root();
    // Makes this process's folder (0700) after sweeping the folders of processes that are gone;
    // answers its path, or an empty string when it cannot be made.
    static QString create();
    // Removes the folders under root() whose process has ended, and those earlier versions
    // left in the data folder. A live process's folder, and any name that does not start with
    // a process id, stay.
    static void sweepStale();
    // Empties `folder` (this process's own) and removes it. An empty or relative path, or one
    // outside root(), is refused.
    static bool remove(const QString& folder);
};
