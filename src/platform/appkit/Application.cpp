/*
 * Drives the application's life cycle on top of Qt: launch, activation, modal sessions and
 * termination. Launch, activation and exit are announced to notification observers first and then
 * to the delegate, if one is set. Termination begins with a question to the delegate, which can
 * allow it, refuse it or postpone it until a later reply. Closing a window can lead to the same
 * question. Modal sessions run one at a time in a nested event loop that the stop methods end with
 * a result code.
 */
#include "platform/appkit/Application.h"

#include "platform/appkit/ApplicationDelegate.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>

Application::Application() : exitHandler_([](int code) { QCoreApplication::exit(code); })
{
}

Application& Application::shared()
{
    static Application application;
    // The singleton may be requested before Qt's application object exists, so each call tries
    // again until the connection is made; the flag prevents a second one. Using gui as context
    // ends the connection together with it.
    if (!application.observingState_) {
        if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            application.observingState_ = true;
            QObject::connect(gui, &QGuiApplication::applicationStateChanged, gui, [](Qt::ApplicationState state) {
                shared().applicationStateChanged(state == Qt::ApplicationActive);
            });
        }
    }
    return application;
}

void Application::finishLaunching(const std::vector<std::string>& files)
{
    if (launched_)
        return;
    // Set before anyone is told, so a call made from an observer or the delegate returns at once.
    // It also means isRunning is already true during the "will finish" step.
    launched_ = true;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.post(ApplicationWillFinishLaunchingNotification);
    if (delegate_)
        delegate_->applicationWillFinishLaunching(this);
    // Files are opened between the "will" and "did" steps, so they have been handed over by the
    // time launching is reported as finished. The delegate is tested for each file because a
    // handler may change it.
    for (const std::string& file : files)
        if (delegate_)
            delegate_->applicationOpenFile(this, file);
    center.post(ApplicationDidFinishLaunchingNotification);
    if (delegate_)
        delegate_->applicationDidFinishLaunching(this);
}

int Application::run(const std::vector<std::string>& files)
{
    finishLaunching(files);
    return QCoreApplication::exec();
}

void Application::terminate()
{
    // With no delegate, or one that gives no answer, termination goes ahead.
    const TerminateReply reply =
        delegate_ ? delegate_->applicationShouldTerminate(this).value_or(TerminateReply::TerminateNow)
                  : TerminateReply::TerminateNow;
    switch (reply) {
    case TerminateReply::TerminateNow: terminateNow(); break;
    case TerminateReply::TerminateLater: pendingTerminate_ = true; break;
    case TerminateReply::TerminateCancel: break;
    }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!pendingTerminate_)
        return;
    // Cleared before acting, so one postponed request is answered once and a further reply has no
    // effect.
    pendingTerminate_ = false;
    if (shouldTerminate)
        terminateNow();
}

void Application::terminateNow()
{
    NotificationCenter::defaultCenter().post(ApplicationWillTerminateNotification);
    if (delegate_)
        delegate_->applicationWillTerminate(this);
    // By default this asks Qt's event loop to end and then returns, so the callers' remaining code
    // still runs and run() returns 0.
    if (exitHandler_)
        exitHandler_(0);
}

bool Application::isActive() const
{
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void Application::activateIgnoringOtherApps(bool)
{
    // The key window is preferred and the main window is the fallback; with neither, nothing
    // happens. The argument is not used.
    if (Window* window = keyWindow() ? keyWindow() : mainWindow()) {
        window->widget()->activateWindow();
        window->widget()->raise();
    }
}

void Application::applicationStateChanged(bool active)
{
    NotificationCenter::defaultCenter().post(active ? ApplicationDidBecomeActiveNotification
                                                    : ApplicationDidResignActiveNotification);
    if (delegate_) {
        if (active)
            delegate_->applicationDidBecomeActive(this);
        else
            delegate_->applicationDidResignActive(this);
    }
}

int Application::runModalForWindow(Window* window)
{
    // A null window or a session already in progress gives the abort code at once, without showing
    // anything.
    if (!window || modalLoop_)
        return ModalResponseAbort;
    QEventLoop loop;
    modalLoop_ = &loop;
    modalWindow_ = window;
    // The result if the loop ends without one of the stop methods, for example because the
    // application exits.
    modalCode_ = ModalResponseStop;
    // Has to come before the window is shown, because Qt does not apply a modality change to a
    // visible window.
    window->widget()->setWindowModality(Qt::ApplicationModal);
    // Above the window it interrupts, whatever the window manager does with new windows.
    if (Window* main = mainWindow(); main && main != window && main->isVisible())
        window->setTransientParentWindow(main);
    window->makeKeyAndOrderFront();
    loop.exec();
    window->widget()->setWindowModality(Qt::NonModal);
    // The loop lives on this stack frame, so the pointer must be cleared before returning. A null
    // pointer is also what permits the next session.
    modalLoop_ = nullptr;
    modalWindow_ = nullptr;
    return modalCode_;
}

void Application::stopModal()
{
    stopModalWithCode(ModalResponseStop);
}

void Application::stopModalWithCode(int code)
{
    if (!modalLoop_)
        return;
    // Stored before quitting because runModalForWindow returns this member once its loop has
    // ended.
    modalCode_ = code;
    modalLoop_->quit();
}

void Application::abortModal()
{
    stopModalWithCode(ModalResponseAbort);
}

std::vector<Window*> Application::windows() const
{
    return Window::allWindows();
}

Window* Application::keyWindow() const
{
    return Window::keyWindow();
}

Window* Application::mainWindow() const
{
    return Window::mainWindow();
}

void Application::windowDidClose(Window* window)
{
    // No delegate or no answer leaves the application running.
    if (!delegate_ || !delegate_->applicationShouldTerminateAfterLastWindowClosed(this).value_or(false))
        return;
    // The closing window is skipped because it may still be listed. Hidden windows do not count:
    // if A closes while B is hidden, termination is requested, and the delegate can still refuse
    // it.
    for (Window* other : Window::allWindows())
        if (other != window && other->isVisible())
            return;
    terminate();
}
