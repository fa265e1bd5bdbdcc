#include "app/QuitEvents.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void writeQuitRequest(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a request: nothing is lost by dropping this one.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitEvents::QuitEvents(std::function<void()> quit, std::function<bool()> mayEndSession)
    : quit_(std::move(quit)), mayEndSession_(std::move(mayEndSession))
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        signalPipe[0] = signalPipe[1] = -1;
    if (signalPipe[0] >= 0) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignals(); });
        struct sigaction action
        {
        };
        action.sa_handler = writeQuitRequest;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        application->installEventFilter(this);
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager& manager) { commitData(manager); });
    }
}

QuitEvents::~QuitEvents()
{
    struct sigaction action
    {
    };
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

void QuitEvents::readSignals()
{
    char bytes[64];
    bool requested = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0)
        requested = true;
    if (requested && quit_)
        quit_();
}

bool QuitEvents::eventFilter(QObject* watched, QEvent* event)
{
    // The window system's quit (the session ending, say) goes the same way as the Quit command:
    // the document decides, and asks when the photo is edited. The application itself ends
    // through exit(), never through this event.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
        if (quit_)
            quit_();
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void QuitEvents::commitData(QSessionManager& manager)
{
    if (!mayEndSession_ || mayEndSession_())
        return;
    // An edited photo: the user is asked in the window, and this end of the session is called
    // off rather than losing the edit behind an unanswered question.
    if (manager.allowsInteraction()) {
        manager.cancel();
        manager.release();
    }
    if (quit_)
        quit_();
}
