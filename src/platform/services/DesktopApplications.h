#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// An application as the desktop describes it in its desktop entry.
struct DesktopApplication
{
    QString id;               // the desktop file ID ("org.example.Viewer.desktop")
    QString name;             // in the user's language
    QString icon;             // a theme icon name or an absolute path; may be empty
    QString exec;             // the Exec value, escapes of the entry undone
    QString workingDirectory; // the Path value; may be empty
    QString file;             // where the entry was read
    QStringList categories;   // "Graphics", "Photography", ...
};

// The applications the desktop says can open a type of file, in its order: the user's default
// first, then the associations the user added, then every other application whose entry lists
// the type, by name. Entries are read from the "applications" folders of the XDG data folders
// (the user's first, then the system's and the Flatpak exports); associations from the
// mimeapps.list files of the XDG config and data folders, highest priority first.
//
// Entries are files anyone may have written: each is read up to a size limit and refused
// when its command line is malformed or would place a file name inside a quoted argument.
// Reading entries works on any thread and keeps nothing between calls; icons are loaded on the
// main thread.
class DesktopApplications
{
public:
    struct Locations
    {
        QStringList dataFolders;   // XDG_DATA_HOME, then XDG_DATA_DIRS, then the Flatpak exports
        QStringList configFolders; // XDG_CONFIG_HOME, then XDG_CONFIG_DIRS
        QStringList desktops;      // XDG_CURRENT_DESKTOP's names, lower case
        QStringList languages;     // for localised names: "de_DE", "de"
        static Locations fromEnvironment();
    };

    // What starts an application on files: a program and its arguments, never a shell line.
    struct Command
    {
        QString program; // as written: a path or a name on the search path
        QStringList arguments;
        QString workingDirectory;
    };

    static std::vector<DesktopApplication> applicationsForType(const QString& mimeType, const Locations& locations);
    static std::optional<DesktopApplication> applicationWithId(const QString& id, const Locations& locations);

    // The command that opens `files` (absolute paths) from the application's Exec line: %f and
    // %u take the first file (as a path, as a file URL), %F and %U all of them, %i, %c and %k
    // the icon, name and entry, %% a percent sign; deprecated codes are dropped. Files are
    // appended when the line has no code for them. nullopt for a malformed line, a file code
    // inside a quoted argument, or a program that is not installed.
    static std::optional<Command> commandForFiles(const DesktopApplication& application, const QStringList& files);

    // An Exec value split into arguments by the quoting rules of desktop entries; nullopt when
    // a quote is left open or an escape is not allowed. Quoted arguments are marked in *quoted.
    static std::optional<QStringList> splitExec(const QString& exec, std::vector<bool>* quoted = nullptr);

    // The application's icon, about `size` pixels square; a null image when there is none.
    static QImage iconImage(const DesktopApplication& application, int size, const Locations& locations);
};
