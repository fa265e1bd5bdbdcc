#include "NetTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>

// Fixtures stop their server before their members go, so that no handler touches a destroyed
// member; that holds only if stop() waits for a handler under way (here one still running
// after its client has gone, as after a cancelled upload).
TEST(MockServer, StopReturnsOnlyAfterTheHandlerUnderWayHasReturned)
{
    std::atomic_bool entered{false}, returned{false};
    nettest::MockServer mock;
    mock.server().Get("/held", [&](const httplib::Request&, httplib::Response& response) {
        entered = true;
        mock.gate(10'000); // opened by stop()
        returned = true;
        response.set_content("late", "text/plain");
    });
    std::thread client([port = mock.port()] { httplib::Client("127.0.0.1", port).Get("/held"); });
    while (!entered)
        std::this_thread::yield();
    mock.stop();
    EXPECT_TRUE(returned);
    client.join();
    mock.stop(); // again, as the destructor does: nothing left to stop
}
