// Main-queue tasks across the end of one application and the start of the next. This program
// has no application of its own: each test makes and ends its own.
#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <thread>

namespace {

int argc = 1;
char name[] = "application-end";
char* argv[] = {name, nullptr};

int ran = 0;

void queueFromAWorker()
{
    std::thread([] { Dispatch::mainQueue().async([] { ++ran; }); }).join();
}

// Runs while the application is being destroyed: whatever a worker posted to it is delivered.
void queueFromAWorkerAsTheApplicationEnds()
{
    queueFromAWorker();
    QCoreApplication::sendPostedEvents();
}

TEST(ApplicationEndTest, WorkersNeverPostToAnApplicationBeingDestroyed)
{
    ran = 0;
    // Registered before the application, so it runs after the main queue has been told of
    // the application's end.
    qAddPostRoutine(&queueFromAWorkerAsTheApplicationEnds);
    {
        QCoreApplication app(argc, argv);
        Dispatch::mainQueue();
    }
    EXPECT_EQ(ran, 0);
    // The task waits for the next application.
    QCoreApplication app(argc, argv);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 1);
}

TEST(ApplicationEndTest, AWakeLostWithItsApplicationDoesNotStallTheNext)
{
    ran = 0;
    {
        QCoreApplication app(argc, argv);
        queueFromAWorker(); // posted, never delivered
    }
    QCoreApplication app(argc, argv);
    queueFromAWorker();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 2);
}

} // namespace
