#pragma once

#include "platform/appkit/WindowActivation.h"

#include <QObject>
#include <QString>

#include <QByteArray>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One Kelvane per user: a later normal start hands its photo to the running one over a local
// socket in the user's private runtime folder ($XDG_RUNTIME_DIR, owned by the user, mode 0700),
// and ends. Without such a folder there is no shared place to meet: every start runs on its own.
// Only sockets of this user are spoken to, and only this user's processes are listened to.
// Main thread only.
class SingleInstance : public QObject
{
public:
    enum class Role {
        HandedOver, // a running instance took the request: this process ends
        Primary,    // this process is the running instance and listens
        Alone,      // no runtime folder, or a running instance that does not answer: run unlisted
    };

    // What a later start asks for: a photo to open (an absolute path), or a web sign-in's
    // return address; neither: only bring the window forward. The tokens are the desktop's
    // proof that the user asked for that start, so the window may come to the front.
    struct Request
    {
        QString photo;
        QString callbackURL;
        WindowActivation::Tokens tokens;
    };

    SingleInstance();
    ~SingleInstance() override;

    // The socket's path in the user's runtime folder; empty when there is none, or when it is
    // not the user's own and private.
    static QString socketPath();
    // True for a socket (not a link) owned by this user in a folder owned by this user that
    // others cannot write to.
    static bool isOwnSocket(const QString& path);

    // Hands `request` to a running instance, or becomes the one that listens.
    Role start(const Request& request);
    // What the running instance does with a request. Requests wait until this is set.
    void setRequestHandler(std::function<void(const Request&)> handler);

    // A request as the running instance reads it (without its closing zero byte); nullopt for
    // anything else.
    static std::optional<Request> parseRequest(const QByteArray& message);

    static constexpr qint64 kMaximumRequestBytes = 64 * 1024;
    static constexpr int kAnswerTimeoutMs = 5000;

private:
    bool handOver(QLocalSocket& socket, const Request& request);
    void accept();
    void readRequest(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> server_;
    std::function<void(const Request&)> handler_;
    std::map<QLocalSocket*, QByteArray> pending_;
};
