/*
 * The constructor installs an event handler and keeps its token, the handler tests the window's
 * first responder on a left mouse-down, and the destructor uses the token to end the monitoring.
 */
#include "kit/ResignFirstResponderMonitor.h"

#include "platform/appkit/TextField.h"
#include "platform/appkit/TextView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"

#include <QLineEdit>

#include <memory>

ResignFirstResponderMonitor::ResignFirstResponderMonitor(Window* window)
{
    // The handler holds a QPointer, which turns null when the window is destroyed, so a later
    // click posts nothing.
    QPointer<Window> guard(window);
    token_ = EventMonitor::addLocalMonitorForEventsMatchingMask(
        eventMaskFor(EventType::LeftMouseDown), [guard](const Event& event) -> std::optional<Event> {
            if (guard && firstResponderIsText(guard))
                NotificationCenter::defaultCenter().post(kResignFirstResponderFromNotification,
                                                         Value::fromObject(std::make_shared<const Event>(event)));
            return event;
        });
}

ResignFirstResponderMonitor::~ResignFirstResponderMonitor()
{
    EventMonitor::removeMonitor(token_);
}

bool ResignFirstResponderMonitor::firstResponderIsText(const Window* window)
{
    Responder* responder = window->firstResponder();
    if (dynamic_cast<TextView*>(responder))
        return true;
    // A text field counts only while editing; a null responder fails both casts and gives false.
    auto* field = dynamic_cast<TextField*>(responder);
    return field && field->isEditing();
}
