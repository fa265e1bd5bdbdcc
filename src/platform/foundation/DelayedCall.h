#pragma once

#include <memory>

// Handle to a call scheduled for later on a queue (Dispatch, DispatchQueue::after). Copies
// refer to the same call. Thread-safe.
class DelayedCall
{
public:
    struct State;

    DelayedCall() = default;
    explicit DelayedCall(std::shared_ptr<State> state);

    // The call will not start after this returns; a call already running finishes. Releases what
    // the call captured. Does nothing on an empty handle or a finished call.
    void cancel();
    // Neither run (or started) nor cancelled yet.
    bool isPending() const;

private:
    std::shared_ptr<State> state_;
};
