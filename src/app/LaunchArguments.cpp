/*
 * Turns the raw command line into a decision about the start: open with or without a photo, carry
 * on a sign-in's return, show help or the version, or refuse. capture stores main's arguments
 * under a mutex; arguments hands out a copy of that list and isPluginMode searches it. parse works
 * only on the list it is given, sorting each entry with the small predicates above it. Whatever
 * needs the stored list has to run after capture, since the list is empty until then.
 */
#include "app/LaunchArguments.h"

#include "platform/foundation/Bundle.h"

#include <QRegularExpression>
#include <QUrl>

#include <mutex>

namespace {

std::mutex argumentsMutex;
QStringList capturedArguments;

// The plug-in's switches, which the plug-in mode reads from the captured arguments.
bool isPluginFlag(const QString& option)
{
    static const QStringList flags{"-TKPluginMode", "-TKPhotoshopPluginOwner", "-TKLightroomPluginOwner",
                                   "-TKShouldProcessAutomatically"};
    return flags.contains(option);
}

// Options followed by a value: the plug-in's and the toolkit's own (a session manager restarts
// a program with "-session NAME").
bool takesValue(const QString& option)
{
    static const QStringList options{"-TKPresetPath", "-TKPluginOriginalImageName", "-platform", "-platformpluginpath",
                                     "-platformtheme", "-plugin", "-qmljsdebugger", "-qwindowgeometry",
                                     "-qwindowtitle", "-qwindowicon", "-style", "-stylesheet", "-display",
                                     "-geometry", "-title", "-name", "-session"};
    return options.contains(option);
}

// The toolkit's switches without a value.
bool isToolkitFlag(const QString& option)
{
    static const QStringList flags{"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    return flags.contains(option);
}

bool isAddress(const QString& argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) || scheme.match(argument).hasMatch();
}

// The local path of a "file:" address; empty with `why` set for any other.
QString localPath(const QString& argument, QString& why)
{
    QUrl url(argument, QUrl::TolerantMode);
    if (!url.isValid() || !url.isLocalFile()) {
        why = QStringLiteral("%1 is not a file on this computer; only those open.").arg(argument);
        return {};
    }
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) {
        why = QStringLiteral("%1 is on another computer (%2); only files on this one open.").arg(argument, host);
        return {};
    }
    // toLocalFile would put the host in front of the path, as in "//localhost/...", so it is
    // removed first. Percent escapes are decoded on the way: "%20" comes out as a space.
    url.setHost(QString());
    const QString path = url.toLocalFile();
    if (path.isEmpty())
        why = QStringLiteral("%1 names no file.").arg(argument);
    return path;
}

} // namespace

void LaunchArguments::capture(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc && argv && argv[i]; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The list is built before the lock is taken, so readers wait only for the assignment; a
    // second call replaces the list.
    std::lock_guard guard(argumentsMutex);
    capturedArguments = arguments;
}

QStringList LaunchArguments::arguments()
{
    std::lock_guard guard(argumentsMutex);
    return capturedArguments;
}

// Walks the list once, left to right. The first "--help", "--version" or unknown option ends the
// walk at once, so "a.jpg --help" returns Help with photo still empty. Photos are only collected
// in the loop and settled after it, because a sign-in address further on changes what happens to
// them.
LaunchArguments::CommandLine LaunchArguments::parse(const QStringList& arguments)
{
    CommandLine line;
    QStringList photos;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" has size 1 and counts as a photo name. After "--" this branch and the address
        // branches are off, so "-x.jpg" is taken as it stands.
        if (!optionsEnded && argument.startsWith('-') && argument.size() > 1) {
            if (argument == QLatin1String("--")) {
                optionsEnded = true;
            } else if (argument == QLatin1String("--help")) {
                line.action = CommandLine::Action::Help;
                return line;
            } else if (argument == QLatin1String("--version")) {
                line.action = CommandLine::Action::Version;
                return line;
            } else if (takesValue(argument)) {
                // The value is stepped over unread, even when it looks like a photo or an option:
                // "-style fusion a.jpg" leaves only a.jpg. At the end of the list this just ends
                // the loop.
                ++i;
            } else if (!isPluginFlag(argument) && !isToolkitFlag(argument)) {
                line.action = CommandLine::Action::Refuse;
                line.error =
                    QStringLiteral("unknown option %1 (a photo of that name opens with: kelvane -- %1)").arg(argument);
                return line;
            }
            continue;
        }
        if (argument.isEmpty())
            continue;
        if (!optionsEnded && argument.startsWith(QLatin1String("kelvane:"), Qt::CaseInsensitive)) {
            if (line.callbackURL.isEmpty())
                line.callbackURL = argument;
            continue;
        }
        if (!optionsEnded && isAddress(argument)) {
            QString why;
            const QString path = localPath(argument, why);
            if (path.isEmpty())
                line.warnings << why;
            else
                photos << path;
            continue;
        }
        photos << argument;
    }
    if (!line.callbackURL.isEmpty()) {
        for (const QString& photo : photos)
            line.warnings << QStringLiteral("%1 does not open with a sign-in's return.").arg(photo);
        return line;
    }
    // "a.jpg b.jpg c.jpg" gives a.jpg as the photo and one warning each for b.jpg and c.jpg.
    if (!photos.isEmpty())
        line.photo = photos.takeFirst();
    for (const QString& photo : photos)
        line.warnings << QStringLiteral("%1 does not open: Kelvane edits one photo at a time.").arg(photo);
    return line;
}

// Runs the whole parse, so the result is also empty for help, version, a refusal or a sign-in's
// return.
QString LaunchArguments::imagePath(const QStringList& arguments)
{
    return parse(arguments).photo;
}

// Searches the captured list itself, because parse accepts the switch but keeps no trace of it in
// its result. The match is on the whole argument and case-sensitive.
bool LaunchArguments::isPluginMode()
{
    return arguments().contains(QStringLiteral("-TKPluginMode"));
}

QString LaunchArguments::helpText()
{
    return QStringLiteral("Usage: kelvane [OPTION]... [PHOTO]\n"
                          "Opens PHOTO (a path or a file:// address) in Kelvane, or its start screen without one.\n"
                          "While Kelvane runs, a photo given to a new start opens in the running Kelvane's window.\n"
                          "\n"
                          "  --help     show this help and end\n"
                          "  --version  show the version and end\n"
                          "  --         end of options: what follows is a photo, even when it begins with \"-\"\n");
}

QString LaunchArguments::versionText()
{
    const Dictionary info = Bundle::mainBundle().infoDictionary();
    const QString name = info.string("CFBundleName").value_or(QStringLiteral("Kelvane"));
    const QString version = info.string("CFBundleShortVersionString").value_or(QString());
    return QStringLiteral("%1 %2\n").arg(name, version);
}
