#pragma once

#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUrl>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace nettest {

// Runs the main event loop (and so the main dispatch queue) until `done` or 10 s.
inline bool waitUntil(const std::function<bool()>& done, int milliseconds = 10'000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

// A loopback HTTP server on its own thread. Handlers that wait use gate(), which the
// destructor opens, so a stopped test never hangs.
class MockServer
{
public:
    MockServer()
    {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::yield();
    }
    ~MockServer()
    {
        open();
        server_.stop();
        thread_.join();
    }

    httplib::Server& server() { return server_; }
    int port() const { return port_; }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path)); }

    // Blocks the calling handler until open() or `milliseconds`.
    void gate(int milliseconds)
    {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return open_; });
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

} // namespace nettest
