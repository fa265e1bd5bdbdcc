/*
 * Checks who receives a posted notification, in what order and on which thread. Each test makes
 * its own center, so observers of one test do not hear the posts of another. Observers register a
 * callback by name, optionally for one sender; post calls the matching ones before it returns,
 * while postOnMainThread goes through the main queue when called from another thread. The center
 * is declared before its observers, so it is still alive when they are destroyed and drop out of
 * it.
 */
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

constexpr std::string_view kUnselectMethodButtons = "kUnselectMethodButtons";
constexpr std::string_view StackChanged = "UndoManagerStackChanged";

// The object b registers first and is called first, whatever the order of declaration. An empty
// name matches every notification, and the callback still sees the name that was posted.
TEST(NotificationCenterTest, DeliversInRegistrationOrderToMatchingNames)
{
    NotificationCenter center;
    QObject a, b;
    std::vector<std::string> calls;
    center.addObserver(&b, StackChanged, [&](const Notification&) { calls.push_back("b"); });
    center.addObserver(&a, StackChanged, [&](const Notification&) { calls.push_back("a"); });
    center.addObserver(&a, "other", [&](const Notification&) { calls.push_back("other"); });
    center.addObserver(&a, "", [&](const Notification& n) { calls.push_back("any:" + n.name); });
    center.post(StackChanged);
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "any:UndoManagerStackChanged"}));
}

TEST(NotificationCenterTest, SenderFilterMatchesEqualObjectsOnly)
{
    NotificationCenter center;
    QObject observer, canvas, otherCanvas;
    int fromCanvas = 0, fromAny = 0;
    // Three posts follow: from canvas, from otherCanvas and with no object. This filter lets the
    // first through, while the observer without a filter counts all three.
    center.addObserver(&observer, "CloseCompareIfNeed", Value::fromQObject(&canvas),
                       [&](const Notification& n) {
                           ++fromCanvas;
                           EXPECT_EQ(n.object.qobject(), &canvas);
                       });
    center.addObserver(&observer, "CloseCompareIfNeed", [&](const Notification&) { ++fromAny; });
    center.post("CloseCompareIfNeed", Value::fromQObject(&canvas));
    center.post("CloseCompareIfNeed", Value::fromQObject(&otherCanvas));
    center.post("CloseCompareIfNeed");
    EXPECT_EQ(fromCanvas, 1);
    EXPECT_EQ(fromAny, 3);
}

TEST(NotificationCenterTest, ObjectYesNoAndNoneArriveDistinct)
{
    NotificationCenter center;
    QObject panel;
    std::vector<std::string> seen;
    center.addObserver(&panel, kUnselectMethodButtons, [&](const Notification& n) {
        const auto flag = n.object.boolean();
        // Tests for a missing value before looking at the flag; otherwise a post without an object
        // would look the same as NO.
        seen.push_back(!flag ? "none" : *flag ? "YES" : "NO");
    });
    center.post(kUnselectMethodButtons, true);
    center.post(kUnselectMethodButtons, false);
    center.post(kUnselectMethodButtons);
    EXPECT_EQ(seen, (std::vector<std::string>{"YES", "NO", "none"}));
}

TEST(NotificationCenterTest, DestroyedObserverIsRemoved)
{
    NotificationCenter center;
    int calls = 0;
    auto observer = std::make_unique<QObject>();
    center.addObserver(observer.get(), StackChanged, [&](const Notification&) { ++calls; });
    center.post(StackChanged);
    observer.reset();
    center.post(StackChanged);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, RemovalDuringDeliveryStopsLaterCallbacks)
{
    NotificationCenter center;
    QObject first, second;
    int secondCalls = 0;
    // Removes the second observer while the post that would reach it is still under way. The
    // center must therefore check that an observer is still registered just before calling it, not
    // only when delivery starts.
    center.addObserver(&first, StackChanged, [&](const Notification&) { center.removeObserver(&second); });
    center.addObserver(&second, StackChanged, [&](const Notification&) { ++secondCalls; });
    center.post(StackChanged);
    EXPECT_EQ(secondCalls, 0);
}

// The same object stays registered for its other name, so b still counts one post.
TEST(NotificationCenterTest, RemoveByNameKeepsOtherNames)
{
    NotificationCenter center;
    QObject observer;
    int a = 0, b = 0;
    center.addObserver(&observer, "disableUNDO", [&](const Notification&) { ++a; });
    center.addObserver(&observer, "enableUNDO", [&](const Notification&) { ++b; });
    center.removeObserver(&observer, "disableUNDO");
    center.post("disableUNDO");
    center.post("enableUNDO");
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST(NotificationCenterTest, TokenRemovesOnDestruction)
{
    NotificationCenter center;
    int calls = 0;
    {
        // Without an observer object the registration lives as long as the returned token. The
        // token has to be kept in a variable, since a discarded one would end the registration at
        // once.
        auto token = center.addObserver("kWindowDidResize", Value(), [&](const Notification&) { ++calls; });
        center.post("kWindowDidResize");
    }
    center.post("kWindowDidResize");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenterTest, PostOnMainThreadDeliversOnTheMainThread)
{
    NotificationCenter center;
    QObject observer;
    std::vector<bool> onMain;
    center.addObserver(&observer, "enableUNDO", [&](const Notification& n) {
        // Runs on the main thread in both deliveries, so the vector needs no lock.
        onMain.push_back(Dispatch::isMainThread());
        EXPECT_EQ(n.userInfo.string("path"), QStringLiteral("/x"));
    });
    std::thread writer([&] { center.postOnMainThread("enableUNDO", {}, Dictionary{{"path", "/x"}}); });
    writer.join();
    EXPECT_TRUE(onMain.empty()); // queued, not delivered on the writer's thread
    Dispatch::drainMainQueue();
    EXPECT_EQ(onMain, std::vector<bool>{true});

    // Waiting from the main thread itself delivers at once.
    center.postOnMainThread("enableUNDO", {}, Dictionary{{"path", "/x"}}, true);
    // No drain comes before this check: with the wait flag set, the main thread delivers directly,
    // because waiting for its own queue would never end.
    EXPECT_EQ(onMain.size(), 2u);
}

} // namespace
