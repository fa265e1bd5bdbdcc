#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// Starting threads where the system may refuse them (a limit on processes or on memory): a
// refused thread is reported, never thrown, and the work meant for it runs on the calling
// thread instead. Nothing here ends the process.
namespace ThreadStart {

// Starts `body` on `thread`; false, with `thread` left empty, when the system refuses.
bool tryStart(std::thread& thread, std::function<void()> body);

// How many threads, the calling one included, can work at once now, each with `bytes` of
// memory of its own: `wanted`, or fewer when the system refuses to start more or to give them
// that memory (0 when the calling thread cannot have it either). The threads it starts to find
// out have ended when it returns. For libraries that start a fixed number of threads and end
// the process when one is refused, or when memory runs out in one.
int available(int wanted, std::size_t bytes = 0);

} // namespace ThreadStart
