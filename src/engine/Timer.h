#pragma once

#include <sys/time.h>

// Wall-clock stopwatch for the engine's diagnostic "Time:" line.
class Timer
{
public:
    Timer();

    void start();
    void stop();
    // While running, each call re-reads the end time first.
    double getElapsedTimeInMicroSec();
    double getElapsedTimeInMilliSec();
    double getElapsedTimeInSec();
    double getElapsedTime();

private:
    timeval startCount_{};
    timeval endCount_{};
    double startTimeInMicroSec_ = 0.0;
    double endTimeInMicroSec_ = 0.0;
    bool stopped_ = false;
};

// Wall-clock time in milliseconds.
double get_time_ms();
