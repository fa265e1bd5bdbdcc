/*
 * Checks the order, delay, cancellation and end-of-turn rules of the main queue, then the serial
 * and global queues on real threads. The fixture tests replace real time by a manual clock:
 * drainMainQueue runs what is queued, and advanceClock makes delayed calls due. The queue tests
 * have no such clock and wait by sync, by waitForGlobalQueues or by draining in a loop. Tasks
 * capture locals by reference, so a test must see them finished or cancelled before it returns.
 */
#include "platform/foundation/Dispatch.h"
#include "support/NoNewThreads.h"

#include <QObject>
#include <atomic>
#include <gtest/gtest.h>
#include <QEventLoop>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tasks left by an earlier test run now, before this one starts to record.
        Dispatch::drainMainQueue();
        Dispatch::setManualClock(true);
    }
    void TearDown() override
    {
        Dispatch::drainMainQueue();
        Dispatch::setManualClock(false);
    }
};

// Draining alone runs the async task and leaves even the call with zero delay waiting for the
// clock. At 150 ms both 100 ms calls have run in the order they were scheduled. The nested call
// falls due at 200 or 250 ms, depending on whether it counts from its parent's due time or from
// the clock, and in both cases before the one at 300 ms.
TEST_F(DispatchTest, DelayedCallsFireInTimeThenSchedulingOrder)
{
    std::vector<std::string> calls;
    auto& main = Dispatch::mainQueue();
    main.after(300ms, [&] { calls.push_back("0.3"); });
    main.after(100ms, [&] { calls.push_back("0.1a"); });
    main.after(0s, [&] { calls.push_back("0"); });
    main.after(100ms, [&] {
        calls.push_back("0.1b");
        Dispatch::mainQueue().after(100ms, [&] { calls.push_back("0.1b+0.1"); });
    });
    main.async([&] { calls.push_back("async"); });

    Dispatch::drainMainQueue();
    EXPECT_EQ(calls, (std::vector<std::string>{"async"}));
    Dispatch::advanceClock(0s);
    Dispatch::advanceClock(150ms);
    EXPECT_EQ(calls, (std::vector<std::string>{"async", "0", "0.1a", "0.1b"}));
    Dispatch::advanceClock(200ms);
    EXPECT_EQ(calls, (std::vector<std::string>{"async", "0", "0.1a", "0.1b", "0.1b+0.1", "0.3"}));
}

TEST_F(DispatchTest, CancelledCallsNeverRun)
{
    int runs = 0;
    DelayedCall call = Dispatch::mainQueue().after(100ms, [&] { ++runs; });
    EXPECT_TRUE(call.isPending());
    call.cancel();
    EXPECT_FALSE(call.isPending());
    Dispatch::advanceClock(1s);
    EXPECT_EQ(runs, 0);
}

TEST_F(DispatchTest, CancelHoldsWhileTheCallWaitsInItsQueue)
{
    int runs = 0;
    DelayedCall call = Dispatch::mainQueue().after(100ms, [&] { ++runs; });
    // Advanced from another thread, the due call is queued on the main queue but not run.
    std::thread([] { Dispatch::advanceClock(200ms); }).join();
    // Being due is not the same as having run: the call stays pending, and can be cancelled, until
    // the main queue reaches it.
    EXPECT_TRUE(call.isPending());
    call.cancel();
    Dispatch::drainMainQueue();
    EXPECT_EQ(runs, 0);
}

TEST_F(DispatchTest, CancelPreviousPerformRequestsBySelectorAndArgument)
{
    QObject target, other;
    std::vector<std::string> calls;
    auto perform = [&](QObject* t, const char* selector, Value argument, std::string tag) {
        // The tag is captured by value because it is a parameter of the lambda and is gone by the
        // time the call fires.
        Dispatch::performAfterDelay(t, selector, [&calls, tag] { calls.push_back(tag); }, 100ms, argument);
    };
    perform(&target, "_showSplashView", {}, "splash");
    perform(&target, "postNotification", 1, "post1");
    perform(&target, "postNotification", 2, "post2");
    perform(&other, "_showSplashView", {}, "other-splash");

    // Of the four requests, the first cancel takes splash and the second takes post2. The same
    // selector on another target and the same selector with argument 1 are left to run.
    Dispatch::cancelPreviousPerformRequests(&target, "_showSplashView");
    Dispatch::cancelPreviousPerformRequests(&target, "postNotification", 2);
    Dispatch::advanceClock(200ms);
    EXPECT_EQ(calls, (std::vector<std::string>{"post1", "other-splash"}));

    calls.clear();
    perform(&target, "a", {}, "a");
    perform(&target, "b", {}, "b");
    // With no selector given, all requests of the target go, whatever their names.
    Dispatch::cancelPreviousPerformRequests(&target);
    Dispatch::advanceClock(200ms);
    EXPECT_TRUE(calls.empty());
}

TEST_F(DispatchTest, PerformRequestOfDestroyedTargetDoesNotRun)
{
    int runs = 0;
    auto target = std::make_unique<QObject>();
    // With the manual clock a zero delay still waits for advanceClock, which leaves room to
    // destroy the target first.
    Dispatch::performAfterDelay(target.get(), "setNeedsDisplayYES", [&] { ++runs; }, 0s);
    target.reset();
    Dispatch::advanceClock(1s);
    EXPECT_EQ(runs, 0);
}

// The hook is registered inside the first task but waits for the second, which was already queued
// for the same turn. The task queued from within task2 belongs to the next turn, so it comes after
// the hook, and one drain runs both turns.
TEST_F(DispatchTest, EndOfTurnHooksRunAfterTheTurnsTasks)
{
    std::vector<std::string> calls;
    Dispatch::mainQueue().async([&] {
        Dispatch::atEndOfTurn([&] { calls.push_back("end"); });
        calls.push_back("task1");
    });
    Dispatch::mainQueue().async([&] {
        calls.push_back("task2");
        Dispatch::mainQueue().async([&] { calls.push_back("next turn"); });
    });
    Dispatch::drainMainQueue();
    EXPECT_EQ(calls, (std::vector<std::string>{"task1", "task2", "end", "next turn"}));
}

TEST_F(DispatchTest, EndOfTurnHooksRunFromTheRealEventLoop)
{
    // The call that quits the loop needs real time; under the manual clock nothing would advance
    // it and exec would not return.
    Dispatch::setManualClock(false);
    bool ran = false;
    Dispatch::atEndOfTurn([&] { ran = true; });
    QEventLoop loop;
    Dispatch::mainQueue().after(10ms, [&] { loop.quit(); });
    loop.exec();
    EXPECT_TRUE(ran);
}

TEST(DispatchQueueTest, SerialQueueRunsInOrderOneAtATime)
{
    auto queue = Dispatch::createSerialQueue("creatingFullSizeImageQueue");
    std::vector<int> order;
    // Counts the tasks inside the block at one moment. A task that finds it above zero on entry
    // has overlapped another.
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i) {
        queue->async([&, i] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            // Needs no lock, because the tasks of a serial queue do not overlap and the test reads
            // the vector after the sync below.
            order.push_back(i);
            running.fetch_sub(1);
        });
    }
    bool onQueue = false;
    // Queued behind the 200 tasks, so its return also means that they have all finished.
    queue->sync([&] { onQueue = queue->isCurrent(); });
    EXPECT_TRUE(onQueue);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(DispatchQueueTest, SyncOnOwnQueueRunsInlineAndExceptionsReachTheCaller)
{
    auto queue = Dispatch::createSerialQueue("test");
    int inner = 0;
    // The inner sync must run inline: waiting for its turn behind the outer one, which has not
    // returned, would block forever.
    queue->sync([&] { queue->sync([&] { inner = 1; }); });
    EXPECT_EQ(inner, 1);
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
    // A throwing async task is dropped; the queue keeps working.
    queue->async([] { throw std::runtime_error("dropped"); });
    // Runs after the throwing task in the same queue, so its result shows that the queue survived
    // the exception.
    queue->sync([&] { inner = 2; });
    EXPECT_EQ(inner, 2);
}

TEST(DispatchQueueTest, GlobalQueuesRunConcurrentlyOffTheMainThread)
{
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> done{0};
    std::atomic<int> waiting{0};
    for (int i = 0; i < 4; ++i) {
        Dispatch::globalQueue().async([&] {
            // All four wait for each other, so they must run at the same time.
            waiting.fetch_add(1);
            // With fewer than four threads at work this loop would not end, so the test would hang
            // instead of failing.
            while (waiting.load() < 4)
                std::this_thread::yield();
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            EXPECT_FALSE(Dispatch::isMainThread());
            ++done;
        });
    }
    // Must return before the locals captured by the tasks go out of scope.
    Dispatch::waitForGlobalQueues();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(threads.size(), 4u);
}

TEST(DispatchQueueTest, MainQueueSyncFromABackgroundQueueWaitsForTheMainThread)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> finished{false};
    Dispatch::globalQueue(Dispatch::Priority::High).async([&] {
        Dispatch::mainQueue().sync([&] { ranOnMain = Dispatch::isMainThread(); });
        finished = true;
    });
    // The background task is blocked in sync until this thread runs its work. Waiting here without
    // draining would leave both threads stuck.
    while (!finished) {
        Dispatch::drainMainQueue();
        std::this_thread::yield();
    }
    EXPECT_TRUE(ranOnMain);
}

} // namespace

TEST(DispatchQueueDeathTest, WorkRunsWhenNoThreadCanStart)
{
    // With every thread refused, queued work runs on the calling thread and delayed calls
    // fire from the main event loop: nothing is lost and nothing ends the process.
    if (!canForbidNewThreads())
        GTEST_SKIP() << "this system cannot refuse threads to a process (no seccomp filters)";
    // In this style the child starts the test program afresh, so it has no threads left over from
    // earlier tests. The refusal applies to that child and ends with it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!forbidNewThreads())
                std::_Exit(2);
            std::vector<int> ran;
            Dispatch::globalQueue().async([&] { ran.push_back(1); });
            auto serial = Dispatch::createSerialQueue("refused");
            serial->async([&] { ran.push_back(2); });
            serial->async([&] { ran.push_back(3); });
            QObject target;
            Dispatch::performAfterDelay(
                &target, "later", [&] { ran.push_back(4); }, std::chrono::milliseconds(20));
            QEventLoop loop;
            for (int turn = 0; turn < 500 && ran.size() < 4; ++turn) {
                // The delayed call needs the event loop, so the loop is turned until four results
                // are in or 500 turns have passed. Exit status 2 means that threads could not be
                // refused, and 3 that work was lost or ran out of order.
                loop.processEvents(QEventLoop::AllEvents, 10);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            std::_Exit(ran == std::vector<int>{1, 2, 3, 4} ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
