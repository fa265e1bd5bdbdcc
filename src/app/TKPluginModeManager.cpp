/*
 * Settles once per run what a plug-in host wants of this process. The shared manager is built on
 * first use: with "-TKPluginMode" among the launch arguments it first asks the host server over
 * the session bus, then the constructor sorts the flags into fields, an answered photo or argument
 * list taking the place of the launch's own. The unique bus name and the method set kept from that
 * first exchange decide later whether Apply and Cancel are passed on. Bus calls go through
 * callBus, which blocks until the answer or the timeout. The run status stands apart as a
 * process-wide atomic, readable without the lock or a manager.
 */
#include "app/TKPluginModeManager.h"

#include "app/LaunchArguments.h"
#include "bridges/PluginRunStatus.h"
#include "kit/Preferences.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

std::mutex sharedMutex;
std::unique_ptr<TKPluginModeManager> shared;
std::atomic<int> runStatusOfProcess{KELVANE_RUN_CANCELLED};

// The answer of one call, or nothing on an error or after the timeout.
std::optional<QList<QVariant>> callBus(QDBusConnection& bus, const QString& service, const QString& path,
                                      const QString& interface, const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    // Blocks the calling thread for up to kHostTimeoutMs (2000 ms). A timeout comes back as an
    // error message, so the type check below covers it as well as a refused call.
    const QDBusMessage reply = bus.call(call, QDBus::Block, TKPluginModeManager::kHostTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.arguments();
}

// The methods of the host's interface, as its object describes itself.
std::set<QString> hostMethods(const QString& introspection)
{
    std::set<QString> methods;
    QXmlStreamReader xml(introspection);
    // True only between the start and end tags of the host's own interface. Methods of other
    // interfaces on the same object, such as Introspect, are therefore left out of the set. Broken
    // XML makes atEnd() true and ends the loop with the names found so far.
    bool inHostInterface = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("interface"))
            inHostInterface = xml.attributes().value("name") == QLatin1String(TKPluginModeManager::kHostInterface);
        else if (xml.isEndElement() && xml.name() == QLatin1String("interface"))
            inHostInterface = false;
        else if (inHostInterface && xml.isStartElement() && xml.name() == QLatin1String("method"))
            methods.insert(xml.attributes().value("name").toString());
    }
    return methods;
}

// A photo a host may name: an absolute path to a regular file of this user (not a link).
bool isOwnRegularFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return false;
    struct stat info
    {
    };
    // lstat looks at the path itself and does not follow a link in its last part, so a link fails
    // S_ISREG even when it leads to a file of this user.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_uid == ::geteuid();
}

bool isFlag(const QString& argument)
{
    return argument.startsWith(QLatin1String("-TK"));
}

} // namespace

// `host` has been moved from by the time the body runs, so the body reads host_ only.
TKPluginModeManager::TKPluginModeManager(const QStringList& arguments, HostAnswers host) : host_(std::move(host))
{
    if (host_.imagePath)
        imagePath_ = *host_.imagePath;
    // An answered list replaces the launch arguments as a whole; the two are not merged. The
    // photo's path is looked for only in the launch arguments, and only when the host named no
    // photo.
    if (host_.arguments) {
        arguments_ = *host_.arguments;
    } else {
        arguments_ = arguments;
        // The photo comes first; a flag there means the host gave none. Options of the toolkit
        // and their values before it are passed over.
        if (!host_.imagePath && !arguments_.isEmpty()) {
            const QString path = LaunchArguments::imagePath(arguments_);
            if (!isFlag(path))
                imagePath_ = path;
        }
    }
    for (int i = 0; i < arguments_.size(); ++i) {
        const QString& argument = arguments_[i];
        // A flag that takes a value is ignored when it comes last. Otherwise ++i steps over the
        // value, so it is not read as a flag too: with "-TKPresetPath -TKPluginMode" the preset
        // path becomes "-TKPluginMode" and plug-in mode stays off.
        const bool hasValue = i + 1 < arguments_.size();
        if (argument == QLatin1String("-TKPluginMode")) {
            isPluginMode_ = true;
        } else if (argument == QLatin1String("-TKPhotoshopPluginOwner")) {
            pluginOwner_ = kPhotoshopOwner;
        } else if (argument == QLatin1String("-TKLightroomPluginOwner")) {
            pluginOwner_ = kLightroomOwner;
        } else if (argument == QLatin1String("-TKPresetPath")) {
            if (hasValue)
                presetPath_ = arguments_[++i];
        } else if (argument == QLatin1String("-TKShouldProcessAutomatically")) {
            isProcessAutomatically_ = true;
        } else if (argument == QLatin1String("-TKPluginOriginalImageName")) {
            if (hasValue)
                originalImageName_ = arguments_[++i];
        }
    }
}

TKPluginModeManager& TKPluginModeManager::sharedManager()
{
    // Held while the host is asked, so another thread waits for the finished manager and does not
    // build a second one. A host that passes the checks but answers slowly can hold it for five
    // calls of up to 2 s each, about 10 s.
    std::lock_guard lock(sharedMutex);
    if (!shared) {
        const QStringList arguments = LaunchArguments::arguments();
        HostAnswers host;
        // Only a launch in plug-in mode may be steered by a host, and only by the one that
        // started it.
        if (arguments.contains(QStringLiteral("-TKPluginMode"))) {
            const QString service = Preferences::pluginHostServiceName();
            host = askHost(service, ::getppid());
        }
        shared = std::make_unique<TKPluginModeManager>(arguments, std::move(host));
    }
    return *shared;
}

void TKPluginModeManager::setSharedManager(const TKPluginModeManager& manager)
{
    std::lock_guard lock(sharedMutex);
    // Destroys the manager that was there: references handed out earlier by sharedManager() must
    // not be used after this.
    shared = std::make_unique<TKPluginModeManager>(manager);
}

// Works in steps, each needing the one before: name to connection, connection to process id, then
// the object's description, then the two questions. A failure before the description is read
// returns empty answers, and with `service` empty callHost stays silent later. After that, a
// failed question leaves just its own field empty.
TKPluginModeManager::HostAnswers TKPluginModeManager::askHost(const QString& service, pid_t expectedProcess)
{
    HostAnswers answers;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (service.isEmpty() || !bus.isConnected())
        return answers;
    // Everything goes to the connection that owns the name now, so that a name passed on
    // meanwhile reaches nobody else.
    const auto owner = callBus(bus, kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"), {service});
    if (!owner || owner->isEmpty())
        return answers;
    // The connection's unique name, of the form ":1.42". The bus does not give it to another
    // connection, unlike the well-known name.
    const QString unique = owner->front().toString();
    const auto process =
        callBus(bus, kBusService, kBusPath, kBusService, QStringLiteral("GetConnectionUnixProcessID"), {unique});
    if (!process || process->isEmpty() || pid_t(process->front().toUInt()) != expectedProcess) {
        std::fprintf(stderr, "kelvane: the plug-in host server %s is not the program that started Kelvane; "
                             "it is not listened to.\n",
                     qPrintable(service));
        return answers;
    }
    const auto description = callBus(bus, unique, QString::fromLatin1(kHostObjectPath),
                                      QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                      QStringLiteral("Introspect"), {});
    if (!description || description->isEmpty())
        return answers;
    answers.service = unique;
    answers.methods = hostMethods(description->front().toString());
    const QList<QVariant> self{QVariant::fromValue(qint32(::getpid()))};
    const QString path = QString::fromLatin1(kHostObjectPath);
    const QString interface = QString::fromLatin1(kHostInterface);
    if (answers.methods.count(QStringLiteral("imagePath"))) {
        const auto reply = callBus(bus, unique, path, interface, QStringLiteral("imagePath"), self);
        // A reply of another type counts as no answer; toString() alone would turn a number, for
        // instance, into a text.
        if (reply && !reply->isEmpty() && reply->front().typeId() == QMetaType::QString) {
            const QString photo = reply->front().toString();
            if (isOwnRegularFile(photo))
                answers.imagePath = photo;
            else
                std::fprintf(stderr, "kelvane: the plug-in host named %s, which is not a file of this user; "
                                     "it is not opened.\n",
                             qPrintable(photo));
        }
    }
    if (answers.methods.count(QStringLiteral("arguments"))) {
        const auto reply = callBus(bus, unique, path, interface, QStringLiteral("arguments"), self);
        if (reply && !reply->isEmpty() && reply->front().typeId() == QMetaType::QStringList)
            answers.arguments = reply->front().toStringList();
    }
    return answers;
}

bool TKPluginModeManager::hostHasEnded(pid_t parentNow) const
{
    // The system gives a process a new parent when its own one ends, so a changed parent id means
    // the starter is gone. If 4100 started this process and getppid() now gives 1, the host has
    // ended. startedBy_ is read when the manager is constructed, and a copy keeps the value.
    return isPluginMode_ && pluginOwner_ == kPhotoshopOwner && parentNow != startedBy_;
}

void TKPluginModeManager::applyPluginMode() const
{
    callHost("pluginModeApply");
}

void TKPluginModeManager::cancelPluginMode() const
{
    callHost("pluginModeCancel");
}

void TKPluginModeManager::callHost(const char* method) const
{
    // The method set is empty unless askHost got a description, so outside plug-in mode nothing is
    // sent.
    if (host_.service.isEmpty() || !host_.methods.count(QString::fromLatin1(method)))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The host's reply is dropped, but the call still waits for it, for up to 2 s, so the host has
    // normally dealt with the call before this process goes on to end.
    callBus(bus, host_.service, QString::fromLatin1(kHostObjectPath), QString::fromLatin1(kHostInterface),
            QString::fromLatin1(method), {QVariant::fromValue(qint32(::getpid()))});
}

void TKPluginModeManager::postTerminationNotification(const char* name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.send(QDBusMessage::createSignal(QString::fromLatin1(kSignalObjectPath), QString::fromLatin1(kSignalInterface),
                                        QString::fromLatin1(name)));
    // The bus handles one connection's messages in order: once it has answered this, it has
    // passed the signal on.
    callBus(bus, kBusService, kBusPath, kBusService, QStringLiteral("GetId"), {});
}

void TKPluginModeManager::setRunStatus(int status)
{
    runStatusOfProcess = status;
}

int TKPluginModeManager::runStatus()
{
    return runStatusOfProcess;
}
