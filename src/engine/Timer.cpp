/*
 * Measures elapsed time as the difference of two gettimeofday() readings, computed in microseconds
 * and scaled to the other units. It follows the system clock, so a clock adjustment between the
 * readings shows up in the result.
 */
#include "engine/Timer.h"

// Counting begins here, so a reading taken without start() measures from construction.
Timer::Timer()
{
    gettimeofday(&startCount_, nullptr);
    endCount_ = startCount_;
}

void Timer::start()
{
    stopped_ = false;
    gettimeofday(&startCount_, nullptr);
}

void Timer::stop()
{
    stopped_ = true;
    gettimeofday(&endCount_, nullptr);
}

double Timer::getElapsedTimeInMicroSec()
{
    if (!stopped_)
        gettimeofday(&endCount_, nullptr);
    startTimeInMicroSec_ = startCount_.tv_sec * 1000000.0 + startCount_.tv_usec;
    endTimeInMicroSec_ = endCount_.tv_sec * 1000000.0 + endCount_.tv_usec;
    return endTimeInMicroSec_ - startTimeInMicroSec_;
}

double Timer::getElapsedTimeInMilliSec()
{
    return getElapsedTimeInMicroSec() * 0.001;
}

double Timer::getElapsedTimeInSec()
{
    return getElapsedTimeInMicroSec() * 0.000001;
}

double Timer::getElapsedTime()
{
    return getElapsedTimeInSec();
}

double get_time_ms()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return (now.tv_sec * 1000000.0 + now.tv_usec) * 0.001;
}
