#pragma once

#include <QObject>

#include <functional>

class QSessionManager;
class QSocketNotifier;

// Turns every way the desktop asks a program to end into one quit request on the main loop:
// SIGTERM and SIGINT (through a pipe the signal handler writes to), the session manager's end of
// the session and the application-wide quit event. One at a time per process.
class QuitEvents : public QObject
{
public:
    // `quit` runs on the main thread for each request; `mayEndSession` answers whether the
    // session may end now without asking the user anything.
    QuitEvents(std::function<void()> quit, std::function<bool()> mayEndSession);
    ~QuitEvents() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readSignals();
    void commitData(QSessionManager& manager);

    std::function<void()> quit_;
    std::function<bool()> mayEndSession_;
    QSocketNotifier* notifier_ = nullptr;
};
