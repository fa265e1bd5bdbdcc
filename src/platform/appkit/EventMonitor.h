#pragma once

#include "platform/appkit/Event.h"

#include <functional>
#include <optional>

// Application-wide local event monitors: each handler sees every matching event of the
// application's windows before it is delivered and answers the event to deliver (possibly
// changed) or nothing to swallow it. Handlers run in the order they were added.
class EventMonitor
{
public:
    using Handler = std::function<std::optional<Event>(const Event&)>;
    using Token = unsigned long long;

    // Answers a token for removeMonitor; never 0.
    static Token addLocalMonitorForEventsMatchingMask(EventMask mask, Handler handler);
    static void removeMonitor(Token token);

    // Runs the monitors over an event about to be delivered.
    static std::optional<Event> runLocalMonitors(const Event& event);
};
