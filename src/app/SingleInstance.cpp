/*
 * Lets one running process take over the requests of later starts in the same session. start()
 * takes a lock, then hands its request to the instance listening on the socket or becomes the
 * listener itself; where neither works it runs alone. In the listener, accept() turns away other
 * users and readRequest() gathers each socket's bytes in pending_ up to a zero byte, then parses,
 * checks and answers them and calls the handler. Requests that come before setRequestHandler()
 * wait unread in their sockets.
 */
#include "app/SingleInstance.h"

#include "sharing/OAuthCallbackDispatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A request: its kind line, "startup-id"/"activation-token" lines, an empty line, then the path
// or address, ended by a zero byte.
constexpr char kOpenRequest[] = "KELVANE2 OPEN\n";
constexpr char kCallbackRequest[] = "KELVANE2 CALLBACK\n";
constexpr char kStartupIdField[] = "startup-id ";
constexpr char kActivationTokenField[] = "activation-token ";
constexpr char kAnswerOk[] = "ok\n";

// A runtime folder is private when this user owns it and nobody else may enter it.
bool isPrivateFolder(const QByteArray& path)
{
    struct stat info
    {};
    // lstat does not follow links, so a link to a folder is refused. The permission bits must be
    // exactly 0700: 0750 fails, and so does 0500.
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 0777) == 0700;
}

// Looser than isPrivateFolder: a folder only has to be closed to writing by others, so 0755 passes
// (0755 & 022 is 0) and 0775 does not. For a socket the owner and the file type count, not the
// mode.
bool ownedPrivately(const QByteArray& path, bool socket)
{
    struct stat info
    {
    };
    if (::lstat(path.constData(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    if (socket)
        return S_ISSOCK(info.st_mode);
    return S_ISDIR(info.st_mode) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The user id of the process on the other end of a local socket, or -1.
long peerUser(QLocalSocket* socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return long(credentials.uid);
}

} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    if (server_) {
        // Read before close(), which clears the server's name.
        const QString path = server_->fullServerName();
        server_->close();
        if (isOwnSocket(path))
            QFile::remove(path);
    }
}

QString SingleInstance::socketPath()
{
    // Only the session's own folder: a fallback elsewhere (as Qt makes in /tmp) is a place
    // other sessions and other builds may share.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !runtime.startsWith('/') || !isPrivateFolder(runtime))
        return {};
    return QDir(QFile::decodeName(runtime)).filePath(QStringLiteral("kelvane.socket"));
}

bool SingleInstance::isOwnSocket(const QString& path)
{
    const QFileInfo info(path);
    return ownedPrivately(QFile::encodeName(info.absolutePath()), false) &&
           ownedPrivately(QFile::encodeName(info.absoluteFilePath()), true);
}

SingleInstance::Role SingleInstance::start(const Request& request)
{
    const QString path = socketPath();
    if (path.isEmpty()) {
        std::fprintf(stderr,
                     "kelvane: no private runtime folder (XDG_RUNTIME_DIR owned by you, mode 700); "
                     "this Kelvane runs on its own.\n");
        return Role::Alone;
    }
    // One start at a time decides who listens.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Milliseconds: a lock file older than ten seconds counts as left behind and may be broken.
    // The lock is held until start() returns, so another start sees the socket either not yet made
    // or already listening.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(kAnswerTimeoutMs))
        return Role::Alone;
    // exists() follows links and is false for a dangling one, hence the second test; isOwnSocket()
    // then refuses the link.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (!isOwnSocket(path)) {
            std::fprintf(stderr, "kelvane: %s is not this user's socket; running on its own.\n", qPrintable(path));
            return Role::Alone;
        }
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(kAnswerTimeoutMs)) {
            if (handOver(socket, request))
                return Role::HandedOver;
            std::fprintf(stderr, "kelvane: the running Kelvane does not answer; running on its own.\n");
            return Role::Alone;
        }
        // Only a socket nobody listens on was left by an instance that has gone: a running one
        // that is slow to answer keeps its socket.
        if (socket.error() != QLocalSocket::ConnectionRefusedError &&
            socket.error() != QLocalSocket::ServerNotFoundError) {
            std::fprintf(stderr, "kelvane: the running Kelvane does not answer; running on its own.\n");
            return Role::Alone;
        }
        // The leftover file must go before listen() can use the path. The lock keeps two starts
        // from doing this at once, where one could remove the socket the other had just made.
        QFile::remove(path);
    }
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        std::fprintf(stderr, "kelvane: cannot listen on %s: %s\n", qPrintable(path),
                     qPrintable(server->errorString()));
        return Role::Alone;
    }
    connect(server.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    server_ = std::move(server);
    return Role::Primary;
}

bool SingleInstance::handOver(QLocalSocket& socket, const Request& request)
{
    // For the photo /a.jpg without tokens the whole message is "KELVANE2 OPEN", two newlines,
    // "/a.jpg" and a zero byte. A start without a photo sends an empty path, which readRequest()
    // accepts.
    QByteArray message = request.callbackURL.isEmpty() ? kOpenRequest : kCallbackRequest;
    if (WindowActivation::isWellFormed(request.tokens.startupId))
        message += kStartupIdField + request.tokens.startupId.toLatin1() + '\n';
    if (WindowActivation::isWellFormed(request.tokens.activationToken))
        message += kActivationTokenField + request.tokens.activationToken.toLatin1() + '\n';
    message += '\n';
    message += request.callbackURL.isEmpty() ? QFile::encodeName(request.photo) : request.callbackURL.toUtf8();
    message += '\0';
    socket.write(message);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    QByteArray answer;
    // The answer may come in pieces, and each wait has its own time limit. A timeout or a closed
    // connection ends the loop, and what has arrived by then is judged: a refusal beginning with
    // "error" counts as not handed over.
    while (!answer.contains('\n') && answer.size() < 256) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith(kAnswerOk);
}

void SingleInstance::setRequestHandler(std::function<void(const Request&)> handler)
{
    handler_ = std::move(handler);
    if (!server_ || !handler_)
        return;
    // The server is the parent of the sockets it hands out, so this finds the connections accepted
    // while there was no handler. Their readyRead may not come again, so they are read here.
    for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>())
        readRequest(socket);
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // A failed lookup gives -1, which matches no user, so that connection is dropped too.
        if (peerUser(socket) != long(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The pointer serves only as a key here, since the socket is already being destroyed.
        connect(socket, &QObject::destroyed, this, [this, socket] { pending_.erase(socket); });
        // A client that says nothing is let go.
        QTimer::singleShot(kAnswerTimeoutMs, socket, [socket] { socket->abort(); });
        // Bytes that arrived before readyRead was connected would otherwise wait for a signal that
        // may never come.
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    // Without a handler the bytes stay in the socket, not in pending_, so that setRequestHandler()
    // finds them with bytesAvailable().
    if (!handler_ || socket->bytesAvailable() <= 0)
        return;
    QByteArray& pending = pending_[socket];
    // Reads at most one byte past the limit, which is enough to tell a request that is too long
    // from one that just fits, zero byte included, and bounds what a client can make this buffer
    // hold.
    pending += socket->read(kMaximumRequestBytes + 1 - pending.size());
    if (pending.size() > kMaximumRequestBytes) {
        socket->abort();
        return;
    }
    const int end = pending.indexOf('\0');
    if (end < 0)
        return;
    const QByteArray message = pending.left(end);
    pending.clear();
    std::optional<Request> parsed = parseRequest(message);
    if (!parsed) {
        socket->abort();
        return;
    }
    Request& request = *parsed;
    QString refusal;
    if (!request.callbackURL.isEmpty()) {
        request.callbackURL = OAuthCallbackDispatcher::callbackURLInArguments({request.callbackURL});
        if (request.callbackURL.isEmpty())
            refusal = QStringLiteral("not a sign-in return address");
    } else if (!request.photo.isEmpty()
               && (!QFileInfo(request.photo).isAbsolute() || !QFileInfo(request.photo).isFile())) {
        refusal = QStringLiteral("not a file");
    }
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "kelvane: another start's request was refused: %s.\n", qPrintable(refusal));
        socket->write("error " + refusal.toUtf8() + "\n");
        socket->flush();
        socket->disconnectFromServer();
        return;
    }
    // The answer goes out before the handler runs, because the other start waits only a limited
    // time and the handler may take long. flush() writes at once instead of waiting for the event
    // loop.
    socket->write(kAnswerOk);
    socket->flush();
    socket->disconnectFromServer();
    handler_(request);
}

std::optional<SingleInstance::Request> SingleInstance::parseRequest(const QByteArray& message)
{
    const bool callback = message.startsWith(kCallbackRequest);
    if (!callback && !message.startsWith(kOpenRequest))
        return std::nullopt;
    Request request;
    // sizeof counts the terminating zero, so one is taken off: "KELVANE2 OPEN" and its newline
    // make 14 characters, and the header fields start at index 14.
    qsizetype at = qsizetype(callback ? sizeof kCallbackRequest : sizeof kOpenRequest) - 1;
    // Each turn takes one line, and the empty line ends the header. An unknown field or a missing
    // empty line refuses the whole message. When a field comes twice the last one counts, even if
    // it is malformed and so leaves the token empty.
    for (;;) {
        const qsizetype end = message.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        const QByteArray line = message.mid(at, end - at);
        at = end + 1;
        if (line.isEmpty())
            break;
        // A token that is not well formed is dropped, not passed on to the window system.
        auto field = [&line](const char* name) {
            const QString value = QString::fromLatin1(line.mid(qsizetype(std::strlen(name))));
            return WindowActivation::isWellFormed(value) ? value : QString();
        };
        if (line.startsWith(kStartupIdField))
            request.tokens.startupId = field(kStartupIdField);
        else if (line.startsWith(kActivationTokenField))
            request.tokens.activationToken = field(kActivationTokenField);
        else
            return std::nullopt;
    }
    // The rest is taken whole, not by lines, so a path containing a newline arrives intact.
    if (callback)
        request.callbackURL = QString::fromUtf8(message.mid(at));
    else
        request.photo = QFile::decodeName(message.mid(at));
    return request;
}
