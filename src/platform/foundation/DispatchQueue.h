#pragma once

#include "platform/foundation/DelayedCall.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// A queue of work: the main queue (the Qt event loop), a global queue (a shared pool of plain
// threads, concurrent) or a serial queue (one task at a time, first in first out). Queues are
// made by Dispatch and shared with std::shared_ptr; a serial queue finishes its pending work
// even when the last handle is released. All member functions may be called from any thread.
//
// A task that throws is logged and dropped (sync() re-throws to its caller instead).
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue>
{
public:
    using Task = std::function<void()>;

    virtual ~DispatchQueue();

    // Queues `task` and returns at once.
    virtual void async(Task task) = 0;
    // Runs `task` on the queue and waits for it. On the queue's own thread, and always for a
    // global queue, the task runs inline on the caller's thread instead of deadlocking. Waiting
    // for the main queue from another thread needs a running main event loop (or a test that
    // drains the main queue).
    void sync(const Task& task);
    // Queues `task` once `delay` has passed (on the test clock when Dispatch uses one).
    DelayedCall after(std::chrono::duration<double> delay, Task task);

    const std::string& label() const { return label_; }
    // Whether the calling thread is running this queue's work right now (the main thread for
    // the main queue).
    virtual bool isCurrent() const = 0;

protected:
    explicit DispatchQueue(std::string label);

    // Runs one task, reporting what it throws; marks this queue current meanwhile.
    void runTask(const Task& task);

private:
    std::string label_;
};
