/*
 * Keeps one process-wide, unlocked list of event handlers in the order they were added, and passes
 * an event through those whose mask matches, each receiving what the one before it answered.
 */
#include "platform/appkit/EventMonitor.h"

#include <algorithm>
#include <vector>

namespace {

struct Monitor
{
    EventMonitor::Token token = 0;
    EventMask mask = 0;
    EventMonitor::Handler handler;
};

std::vector<Monitor>& monitors()
{
    static std::vector<Monitor> list;
    return list;
}

} // namespace

EventMonitor::Token EventMonitor::addLocalMonitorForEventsMatchingMask(EventMask mask, Handler handler)
{
    static Token next = 1;
    monitors().push_back({next, mask, std::move(handler)});
    return next++;
}

void EventMonitor::removeMonitor(Token token)
{
    auto& list = monitors();
    list.erase(std::remove_if(list.begin(), list.end(), [token](const Monitor& m) { return m.token == token; }),
               list.end());
}

std::optional<Event> EventMonitor::runLocalMonitors(const Event& event)
{
    // A handler may add or remove monitors: walk a snapshot of the tokens.
    std::vector<Token> tokens;
    // Matching uses the type of the original event, so a handler that changes the type does not
    // alter which monitors run. Monitors added meanwhile wait for the next event.
    for (const Monitor& m : monitors())
        if (m.mask & eventMaskFor(event.type()))
            tokens.push_back(m.token);
    std::optional<Event> current = event;
    for (Token token : tokens) {
        auto& list = monitors();
        auto it = std::find_if(list.begin(), list.end(), [token](const Monitor& m) { return m.token == token; });
        if (it == list.end())
            continue;
        // Copied because the handler may change the list, which could destroy or move the stored
        // function while it runs.
        Handler handler = it->handler;
        current = handler(*current);
        if (!current)
            return std::nullopt;
    }
    return current;
}
