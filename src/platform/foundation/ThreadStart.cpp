#include "platform/foundation/ThreadStart.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

bool ThreadStart::tryStart(std::thread& thread, std::function<void()> body)
{
    try {
        thread = std::thread(std::move(body));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

int ThreadStart::available(int wanted, std::size_t bytes)
{
    // Memory a thread allocates comes from its own arena, so each probe takes its share on its
    // own thread; all of them hold it until every one has tried, so they count at the same time.
    const auto takeShare = [bytes] { return bytes == 0 ? static_cast<void*>(nullptr) : std::malloc(bytes); };
    void* own = takeShare();
    if (bytes > 0 && !own)
        return 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int holding = 0, failed = 0;
    std::vector<std::thread> probes;
    probes.reserve(std::size_t(std::max(0, wanted - 1)));
    for (int i = 1; i < wanted; ++i) {
        std::thread probe;
        if (!tryStart(probe, [&] {
                void* share = takeShare();
                std::unique_lock lock(mutex);
                ++(bytes > 0 && !share ? failed : holding);
                changed.notify_all();
                changed.wait(lock, [&] { return done; });
                lock.unlock();
                std::free(share);
            }))
            break;
        probes.push_back(std::move(probe));
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding + failed == int(probes.size()); });
        done = true;
    }
    changed.notify_all();
    for (std::thread& probe : probes)
        probe.join();
    std::free(own);
    return holding + 1;
}
