#include "app/SingleInstance.h"

#include "sharing/OAuthCallbackDispatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kOpenRequest[] = "KELVANE1 OPEN\n";
constexpr char kCallbackRequest[] = "KELVANE1 CALLBACK\n";
constexpr char kAnswerOk[] = "ok\n";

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
        const QString path = server_->fullServerName();
        server_->close();
        if (isOwnSocket(path))
            QFile::remove(path);
    }
}

QString SingleInstance::socketPath()
{
    // Qt makes the runtime folder when missing and answers nothing when it is someone else's.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty() || !ownedPrivately(QFile::encodeName(runtime), false))
        return {};
    return QDir(runtime).filePath(QStringLiteral("kelvane.socket"));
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
    if (path.isEmpty())
        return Role::Alone;
    // One start at a time decides who listens.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(kAnswerTimeoutMs))
        return Role::Alone;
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
    QByteArray message;
    if (!request.callbackURL.isEmpty())
        message = kCallbackRequest + request.callbackURL.toUtf8();
    else
        message = kOpenRequest + QFile::encodeName(request.photo);
    message += '\0';
    socket.write(message);
    if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
        return false;
    QByteArray answer;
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
    for (QLocalSocket* socket : server_->findChildren<QLocalSocket*>())
        readRequest(socket);
}

void SingleInstance::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (peerUser(socket) != long(::getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { pending_.erase(socket); });
        // A client that says nothing is let go.
        QTimer::singleShot(kAnswerTimeoutMs, socket, [socket] { socket->abort(); });
        readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    if (!handler_ || socket->bytesAvailable() <= 0)
        return;
    QByteArray& pending = pending_[socket];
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
    Request request;
    QString refusal;
    if (message.startsWith(kCallbackRequest)) {
        const QString url = QString::fromUtf8(message.mid(int(sizeof kCallbackRequest) - 1));
        request.callbackURL = OAuthCallbackDispatcher::callbackURLInArguments({url});
        if (request.callbackURL.isEmpty())
            refusal = QStringLiteral("not a sign-in return address");
    } else if (message.startsWith(kOpenRequest)) {
        request.photo = QFile::decodeName(message.mid(int(sizeof kOpenRequest) - 1));
        if (!request.photo.isEmpty() && (!QFileInfo(request.photo).isAbsolute() || !QFileInfo(request.photo).isFile()))
            refusal = QStringLiteral("not a file");
    } else {
        socket->abort();
        return;
    }
    if (!refusal.isEmpty()) {
        std::fprintf(stderr, "kelvane: another start's request was refused: %s.\n", qPrintable(refusal));
        socket->write("error " + refusal.toUtf8() + "\n");
        socket->flush();
        socket->disconnectFromServer();
        return;
    }
    socket->write(kAnswerOk);
    socket->flush();
    socket->disconnectFromServer();
    handler_(request);
}
