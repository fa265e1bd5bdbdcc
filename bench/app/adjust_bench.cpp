// How the adjust tab keeps up with its sliders in the real main window, on a 24 MP photo.
// For exposure, temperature, shadows and clarity, at fit and at 100 %:
//   complete:      from a slider's value change (its action, as a drag sends it) until the
//                  visible area is redrawn complete: the canvas shows only tiles of the current
//                  picture and has been painted;
//   longest step:  the longest single step of the main thread meanwhile (the slider's action,
//                  each event-loop turn, the paint), the live histogram included.
// Each figure is the median and the worst of the samples, in milliseconds.
// Usage: adjust_bench [--samples N] [--monitor-profile FILE.icc] [PHOTO.jpg]   (without a photo a
// textured 6000 x 4000 JPEG is made; with a monitor profile every tile is converted into it, as
// Preferences does). Runs offscreen unless QT_QPA_PLATFORM says otherwise; no test asserts a time.
#include "BenchSupport.h"

#include "app/NGDocumentController.h"
#include "app/PictavoViewController.h"
#include "app/ShellEditorServices.h"
#include "app/UndoCacheFolder.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/model/AdjustmentTable.h"
#include "editor/DrawingToolbarController.h"
#include "kit/Preferences.h"
#include "kit/TKSlider.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/foundation/Dispatch.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures
{
    std::vector<double> values;
    double median()
    {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }
    double worst() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// Lets every background job end and the main thread take its answers.
void settle(CIMicroPaintView& canvas)
{
    for (int i = 0; i < 400; ++i) {
        canvas.waitForBackgroundWork();
        Dispatch::waitForGlobalQueues();
        Dispatch::drainMainQueue();
        QCoreApplication::processEvents();
        if (!canvas.model().isBusy() && canvas.isDisplayComplete())
            break;
    }
    canvas.repaint();
}

// Pumps until `done` or `limit` seconds.
template <class Done>
bool pumpUntil(Done done, double limit = 600)
{
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > limit * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Dispatch::drainMainQueue(1);
    }
    return true;
}

// One slider tick: its action, then one main-thread turn at a time until the canvas shows the
// current picture, then the paint. Answers the time to complete and the longest step.
std::pair<double, double> tick(DrawingToolbarController& panel, CIMicroPaintView& canvas, AdjustmentId id,
                               double position)
{
    TKSlider* slider = panel.adjustmentSlider(id);
    slider->setDoubleValue(position);
    const auto start = Clock::now();
    panel.adjustmentSliderValueChanged(id, slider);
    double longest = msSince(start);
    for (int guard = 0; guard < 1000000; ++guard) {
        if (canvas.isDisplayComplete() && !canvas.model().isBusy())
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        const auto turn = Clock::now();
        Dispatch::drainMainQueue(1);
        QCoreApplication::processEvents();
        longest = std::max(longest, msSince(turn));
    }
    const auto paint = Clock::now();
    canvas.repaint();
    longest = std::max(longest, msSince(paint));
    return {msSince(start), longest};
}

} // namespace

int main(int argc, char** argv)
{
    int samples = 30;
    QString photo;
    QString monitorProfile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc)
            samples = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--monitor-profile") == 0 && i + 1 < argc)
            monitorProfile = QString::fromLocal8Bit(argv[++i]);
        else
            photo = QString::fromLocal8Bit(argv[i]);
    }
    QTemporaryDir home;
    bench::useOffscreenHome(home);
    QApplication application(argc, argv);
    const QString undoFolder = bench::installEditor();
    if (photo.isEmpty())
        photo = bench::makePhoto(home.path());
    if (photo.isEmpty()) {
        std::fprintf(stderr, "cannot make the photo\n");
        return 1;
    }

    if (!monitorProfile.isEmpty() && !bench::useMonitorProfile(monitorProfile))
        return 1;

    NGDocumentController documents;
    PictavoViewController* controller = bench::openInWindow(documents, photo);
    if (!controller)
        return 1;
    CIMicroPaintView& canvas = *controller->painterView();
    DrawingToolbarController& panel = *controller->toolPanel();
    controller->adjustButtonClick(nullptr);
    // ADJUST_BENCH_NO_HISTOGRAM=1 leaves the live histogram out, to see its share.
    if (qEnvironmentVariableIsSet("ADJUST_BENCH_NO_HISTOGRAM"))
        canvas.setHistogram(nullptr);
    settle(canvas);
    const Size image = controller->state().image->pixelSize();
    std::printf("adjust sliders in the window, %d x %d photo, working copy %.0f x %.0f, %d samples each, monitor "
                "profile from %s\n",
                int(image.width), int(image.height), canvas.imageA().extent().size.width,
                canvas.imageA().extent().size.height, samples, DisplayProfile::source().c_str());

    const struct
    {
        const char* name;
        AdjustmentId id;
    } kinds[] = {{"exposure", AdjustmentId::Exposure},
                 {"temperature", AdjustmentId::Temperature},
                 {"shadows", AdjustmentId::Shadow},
                 {"clarity", AdjustmentId::Clarity}};
    for (const bool actualSize : {false, true}) {
        if (actualSize) {
            controller->zoomToActualSizeClick();
            settle(canvas);
        }
        for (const auto& kind : kinds) {
            const AdjustmentSpec& spec = adjustmentSpec(kind.id);
            Figures complete, longest;
            // A drag across the upper part of the range, a new value each tick.
            for (int i = 0; i < samples; ++i) {
                const double t = 0.55 + 0.4 * double(i % 20) / 20;
                const auto [done, step] = tick(panel, canvas, kind.id, spec.minimum + (spec.maximum - spec.minimum) * t);
                complete.values.push_back(done);
                longest.values.push_back(step);
            }
            std::printf("%-12s at %-4s  complete median %6.1f ms, worst %6.1f ms;  longest main-thread step median "
                        "%5.1f ms, worst %5.1f ms\n",
                        kind.name, actualSize ? "100%" : "fit", complete.median(), complete.worst(), longest.median(),
                        longest.worst());
            panel.resetButtonClick();
            settle(canvas);
        }
    }
    documents.closeDocument();
    Dispatch::drainMainQueue();
    UndoCacheFolder::remove(undoFolder);
    return 0;
}
