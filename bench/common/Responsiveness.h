#pragma once

// What the benchmarks of the window share: figures (median and worst), the main thread's
// longest event, paced input, the screen's paints and a fresh process for every section.
//
// The clock of an input stops when the user would see its result: at the end of the first paint
// that shows it (as the view reports its paints), measured from the moment the hand gave the
// input (its place in the pace), so a main thread that is late to take the input counts too.
#include "canvas/SampleCIView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include <time.h>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Figures
{
    std::vector<double> samples;
    void add(double ms) { samples.push_back(ms); }
    double median() const
    {
        if (samples.empty())
            return 0;
        std::vector<double> s = samples;
        std::nth_element(s.begin(), s.begin() + std::ptrdiff_t(s.size() / 2), s.end());
        return s[s.size() / 2];
    }
    double worst() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
};

inline void report(const std::string& what, const Figures& figures, const char* goal = nullptr)
{
    std::printf("  %-56s median %8.1f ms  worst %8.1f ms  (%zu)%s%s\n", what.c_str(), figures.median(),
                figures.worst(), figures.samples.size(), goal ? "  goal " : "", goal ? goal : "");
    std::fflush(stdout);
}

// The process's peak resident memory so far, in megabytes.
inline double peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The application whose every event the main thread handles is timed: the longest one is the
// longest the window did not answer (a main-queue turn, a paint, an input's handling).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth_++ > 0) {
            if (!trace_ || event->type() != QEvent::Paint) {
                const bool handled = QApplication::notify(receiver, event);
                --depth_;
                return handled;
            }
            const auto start = Clock::now();
            const bool handled = QApplication::notify(receiver, event);
            --depth_;
            const QRect r = static_cast<QPaintEvent*>(event)->rect();
            paints_.push_back({typeid(*receiver).name(), r.width() * r.height(), msSince(start)});
            return handled;
        }
        paints_.clear();
        const auto start = Clock::now();
        const double cpuStart = threadProcessorMs();
        const bool handled = QApplication::notify(receiver, event);
        --depth_;
        const double ms = msSince(start);
        if (ms > longest_) {
            longest_ = ms;
            longestType_ = int(event->type());
        }
        longestOnProcessor_ = std::max(longestOnProcessor_, threadProcessorMs() - cpuStart);
        if (trace_ && ms >= trace_) {
            std::fprintf(stderr, "[event %d to %s: %.1f ms", int(event->type()), receiver->metaObject()->className(),
                         ms);
            for (const auto& paint : paints_)
                if (paint.ms >= 0.5) {
                    char* name = abi::__cxa_demangle(paint.what, nullptr, nullptr, nullptr);
                    std::fprintf(stderr, "; paint %s %d px %.1f ms", name ? name : paint.what, paint.pixels, paint.ms);
                    std::free(name);
                }
            std::fprintf(stderr, "]\n");
        }
        return handled;
    }

    // Starts a new measure of the longest event.
    void resetLongest()
    {
        longest_ = 0;
        longestType_ = 0;
        longestOnProcessor_ = 0;
    }
    double longest() const { return longest_; }
    // The most processor time the main thread spent in one event: the longest event less the
    // time it waited for a processor (on a loaded machine the two differ many times over).
    double longestOnProcessor() const { return longestOnProcessor_; }
    int longestType() const { return longestType_; }

private:
    static double threadProcessorMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    }

    struct PaintTrace
    {
        const char* what;
        int pixels;
        double ms;
    };
    int depth_ = 0;
    double longest_ = 0;
    int longestType_ = 0;
    double longestOnProcessor_ = 0;
    // BENCH_TRACE=ms: every main-thread event of at least that long is told on standard error,
    // with the paints inside it.
    double trace_ = qEnvironmentVariableIntValue("BENCH_TRACE");
    std::vector<PaintTrace> paints_;
};

// The paints of one view, with the time each ended.
class PaintLog
{
public:
    explicit PaintLog(SampleCIView& view) : view_(view)
    {
        view_.setPaintObserver([this](const SampleCIView::PaintRecord& record) {
            paints_.push_back({Clock::now(), record});
        });
    }
    ~PaintLog() { view_.setPaintObserver({}); }

    struct Paint
    {
        Clock::time_point at;
        SampleCIView::PaintRecord record;
    };
    std::size_t size() const { return paints_.size(); }
    const std::vector<Paint>& paints() const { return paints_; }

    // The first paint from index `from` on that `shows`; none yet.
    std::optional<Clock::time_point> first(std::size_t from,
                                           const std::function<bool(const SampleCIView::PaintRecord&)>& shows) const
    {
        for (std::size_t i = from; i < paints_.size(); ++i)
            if (shows(paints_[i].record))
                return paints_[i].at;
        return std::nullopt;
    }

private:
    SampleCIView& view_;
    std::vector<Paint> paints_;
};

// One paced input: when it was due, the paints logged before it, and the picture version it
// asked for (0 when it changed no picture).
struct Input
{
    Clock::time_point due;
    std::size_t paintsBefore = 0;
    std::uint64_t version = 0;
};

// For every input that changed the picture: its first changed pixels on screen, and the whole
// view at full resolution showing its picture or a newer one.
inline void pictureLatencies(const PaintLog& log, const std::vector<Input>& inputs, Figures& first, Figures& complete)
{
    for (const Input& input : inputs) {
        if (input.version == 0)
            continue;
        const std::uint64_t v = input.version;
        if (const auto shown = log.first(input.paintsBefore, [v](const auto& r) { return r.newestShown >= v; }))
            first.add(msBetween(input.due, *shown));
        if (const auto done = log.first(input.paintsBefore, [v](const auto& r) { return r.sharpSince >= v; }))
            complete.add(msBetween(input.due, *done));
    }
}

// The longest event the main thread handled since the last reset.
inline void reportLongest(const std::string& what)
{
    const auto* app = static_cast<const TimedApplication*>(QCoreApplication::instance());
    std::printf("  %-56s %8.1f ms  (event type %d; busiest on the processor %.1f ms)\n", what.c_str(), app->longest(),
                app->longestType(), app->longestOnProcessor());
}

// The steps of a pan, each due when `due` says: the visible part covered (stand-in or tiles), and
// complete; with the longest main-thread event.
inline void reportPan(const PaintLog& log, std::vector<Input> steps, const std::vector<Clock::time_point>& due)
{
    Figures covered, complete;
    for (std::size_t i = 0; i < steps.size() && i < due.size(); ++i) {
        if (const auto at = log.first(steps[i].paintsBefore, [](const auto& r) { return r.covered; }))
            covered.add(msBetween(due[i], *at));
        if (const auto at = log.first(steps[i].paintsBefore, [](const auto& r) { return r.complete; }))
            complete.add(msBetween(due[i], *at));
    }
    report("pan step: the new part covered", covered, "<= 16");
    report("pan step: complete", complete, "<= 100");
    reportLongest("pan: longest main-thread event");
}

// Runs the event loop until `done` answers true (checked every millisecond) or `limitMs` passes.
inline bool runUntil(const std::function<bool()>& done, double limitMs = 60000)
{
    QEventLoop loop;
    QTimer check;
    bool reached = false;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            reached = true;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] { loop.quit(); });
    check.start(1);
    limit.start(int(limitMs));
    if (done())
        return true;
    loop.exec();
    return reached;
}

// Input given at a steady pace while the event loop runs: `step(i)` is called for i = 0, 1, …
// count - 1, each at start + i × period (or as soon after as the main thread is free), and
// answers nothing. Answers the moment each input was due.
inline std::vector<Clock::time_point> paced(int count, double periodMs, const std::function<void(int)>& step)
{
    std::vector<Clock::time_point> due;
    if (count <= 0)
        return due;
    const auto start = Clock::now();
    int next = 0;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        while (next < count && msSince(start) >= next * periodMs) {
            due.push_back(start + std::chrono::microseconds(long(next * periodMs * 1000)));
            step(next++);
        }
        if (next >= count)
            loop.quit();
    });
    timer.start(1);
    loop.exec();
    return due;
}

// Runs every section in a process of its own (memory is the section's alone, nothing left
// warm from another): the program again with "--section X" and the same other arguments.
// Answers the number of sections that failed.
inline int runSectionsInFreshProcesses(int argc, char** argv, const std::string& sections)
{
    int failed = 0;
    for (const char section : sections) {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        arguments << "--section" << QString(QChar(section));
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), arguments);
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
            std::printf("  (section %c failed: exit %d)\n", section, child.exitCode());
            ++failed;
        }
        std::fflush(stdout);
    }
    return failed;
}

} // namespace bench
