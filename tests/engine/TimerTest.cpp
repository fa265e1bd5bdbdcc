/*
 * Checks a stopwatch against real sleeps and a millisecond clock against the system clock; the
 * timing assertions are lower bounds, orderings or a wide tolerance, so ordinary scheduling delays
 * do not fail them.
 */
#include "engine/Timer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

TEST(Timer, StoppedTimerKeepsItsReadingAndUnitsAgree)
{
    Timer timer;
    timer.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    timer.stop();
    const double micro = timer.getElapsedTimeInMicroSec();
    EXPECT_GE(micro, 20000.0);
    // Time passes after stop(), so a reading that still followed the clock would now exceed micro
    // by at least 5000.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeInMicroSec(), micro);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeInMilliSec(), micro * 0.001);
    EXPECT_DOUBLE_EQ(timer.getElapsedTimeInSec(), micro * 0.000001);
    EXPECT_DOUBLE_EQ(timer.getElapsedTime(), timer.getElapsedTimeInSec());
}

TEST(Timer, RunningTimerAdvances)
{
    Timer timer;
    timer.start();
    const double first = timer.getElapsedTimeInMicroSec();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(timer.getElapsedTimeInMicroSec(), first);
}

TEST(Timer, TimeInMillisecondsIsWallClock)
{
    const double before = get_time_ms();
    const double system = std::chrono::duration<double, std::milli>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    EXPECT_NEAR(before, system, 1000.0);
    // A second reading may equal the first, so this only demands that the clock does not step
    // back.
    EXPECT_GE(get_time_ms(), before);
}
