#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

// Points every XDG folder into a private temporary home, so that tests never touch the user's
// own settings, data or caches. Keep the object alive for the whole test run.
inline void usePrivateHome(const QTemporaryDir& home)
{
    if (!home.isValid())
        return;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = home.path() + '/' + QString::fromLatin1(name).toLower();
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setenv(name, dir.toLocal8Bit().constData(), 1);
    }
}
