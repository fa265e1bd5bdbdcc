#pragma once

#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Value.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

class QObject;

// Queues, delayed calls and the end-of-turn hook. The main queue runs on the Qt event loop of
// the main thread (the thread of the QCoreApplication); global queues share a small pool of
// plain threads (never TBB, whose passes can block for minutes); serial queues each run on one
// worker thread, first in first out.
class Dispatch
{
public:
    enum class Priority { High, Default, Low, Background };

    static DispatchQueue& mainQueue();
    static DispatchQueue& globalQueue(Priority priority = Priority::Default);
    // A new serial queue; `label` names it in logs and in the worker thread's name.
    static std::shared_ptr<DispatchQueue> createSerialQueue(std::string label);

    static bool isMainThread();

    // "Perform after delay" on the main thread: calls `call` after `delay` unless cancelled or
    // `target` has been destroyed. `selector` and `argument` identify the request for
    // cancelPreviousPerformRequests; a delay of 0 means a later pass of the event loop.
    // Main thread only.
    static DelayedCall performAfterDelay(QObject* target, std::string_view selector, std::function<void()> call,
                                         std::chrono::duration<double> delay, Value argument = {});
    // Cancels every pending request of `target` / those with this selector and an equal argument.
    // Main thread only.
    static void cancelPreviousPerformRequests(QObject* target);
    static void cancelPreviousPerformRequests(QObject* target, std::string_view selector, const Value& argument = {});

    // The clock delayed calls are timed by (the manual one in tests): seconds from an
    // arbitrary origin, never going back.
    static std::chrono::duration<double> now();

    // Runs `hook` once at the end of the current turn of the main event loop (before it waits
    // for more events), in the order the hooks were added. Main thread only.
    static void atEndOfTurn(std::function<void()> hook);

    // --- Tests -----------------------------------------------------------------------------
    // Runs main-queue tasks and end-of-turn hooks, turn after turn, until none is left (at most
    // `maxTurns`). Returns the number of tasks run. Main thread only.
    static int drainMainQueue(int maxTurns = 1000);
    // Runs the end-of-turn hooks now. Main thread only.
    static void runEndOfTurnHooks();
    // With a manual clock, delayed calls fire only when advanceClock moves the clock past their
    // time, in time order (then scheduling order); main-queue ones run inside advanceClock.
    static void setManualClock(bool manual);
    static void advanceClock(std::chrono::duration<double> by);
    // Blocks until the global queues have no queued or running work.
    static void waitForGlobalQueues();
};
