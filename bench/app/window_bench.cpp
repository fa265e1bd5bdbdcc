// How the real main window keeps up with the hand, on a 24 MP photo. Input is given through the
// window as a hand gives it (the pointer at 125 Hz, a slider at 60 Hz, undo and redo keys at
// 4 a second): brush strokes on the canvas, drags of the tool panel's sliders (the live
// histogram follows them), a pan with the hand tool, and the Edit menu's key equivalents, which
// are validated as they are tried. Every section runs in a process of its own and reports, from
// the moment each input was due to the end of the paint that showed its result:
//
//   build/bench/app/window_bench [--samples N] [--threads N] [--only abcde] [--monitor-profile FILE.icc]
//                                [PHOTO.jpg]
//
//   (a) brush strokes at fit and at 100 %: the dab on screen, and the release;
//   (b) slider drags (exposure, temperature, shadows, clarity, all four) at fit and at 100 %:
//       first changed pixels, and the whole view at full resolution;
//   (c) a pan at 100 % with shadows and clarity: the new part covered, and complete;
//   (d) ten states made by clone strokes (each one undo step), then undo and redo through all of
//       them by key: each state on screen (at 100 % also at full resolution);
//   (e) the crop tool switched to (until it draws the photo sharp) and back, a corner of the
//       crop rectangle dragged at 125 Hz (on the photo as opened), Print from its key
//       to its panel, and Print answered OK into a PDF file until the page is printed, on the
//       photo as opened and with an adjustment pending;
//
// with the longest event the main thread handled meanwhile (the longest the window did not
// answer) and the section's peak memory. Without a photo a textured 6000 × 4000 JPEG is made.
// With a monitor profile every tile is converted into it before it is painted, as Preferences
// does. Runs offscreen unless QT_QPA_PLATFORM says otherwise (under Xvfb: QT_QPA_PLATFORM=xcb);
// no test asserts a time.
#include "../common/Responsiveness.h"
#include "BenchSupport.h"

#include "canvas/TKImageView.h"
#include "canvas/model/AdjustmentTable.h"
#include "editor/DrawingToolbarController.h"
#include "kit/TKProgress.h"
#include "kit/TKSlider.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Window.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <tbb/global_control.h>

#include <cstring>
#include <memory>

namespace {

using namespace bench;

TimedApplication* application()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

class Bench
{
public:
    explicit Bench(PictavoViewController& controller) : c(controller) {}

    CIMicroPaintView& canvas() { return *c.painterView(); }
    Window& window() { return *c.window(); }

    // Waits until no background work is left and the canvas shows the picture complete.
    void settle()
    {
        runUntil([this] { return !canvas().model().isBusy() && canvas().isDisplayComplete(); }, 120000);
        runUntil([] { return false; }, 100);
    }

    // A point of the canvas's visible part (fractions of its width and height) in window
    // coordinates.
    Point onCanvas(double fx, double fy)
    {
        const Rect b = canvas().visibleRect();
        return canvas().convertPointToView({b.origin.x + b.size.width * fx, b.origin.y + b.size.height * fy}, nullptr);
    }

    void send(EventType type, Point at, std::uint64_t modifiers = 0)
    {
        window().sendEvent(Event::mouseEvent(type, at, modifiers, 1, &window()));
    }

    void key(const char* characters, std::uint64_t modifiers)
    {
        window().sendEvent(Event::keyEvent(EventType::KeyDown, characters, characters, 0, modifiers, false, &window()));
    }

    void zoom(bool actualSize)
    {
        actualSize ? c.zoomToActualSizeClick() : c.zoomToFitClick();
        settle();
    }

    PictavoViewController& c;
};

void brush(Bench& b, int samples)
{
    std::printf("(a) brush strokes through the window, 125 Hz pointer\n");
    for (const bool full : {false, true}) {
        b.c.eraseButtonClick(nullptr);
        b.zoom(full);
        PaintLog log(b.canvas());
        std::vector<Input> inputs;
        double fx = 0.2, fy = 0.3;
        application()->resetLongest();
        b.send(EventType::LeftMouseDown, b.onCanvas(fx, fy));
        const auto due = paced(samples, 8.0, [&](int) {
            fx += 0.004;
            if (fx > 0.8) {
                fx = 0.2;
                fy += 0.05;
            }
            Input input{{}, log.size(), b.canvas().imageVersion()};
            b.send(EventType::LeftMouseDragged, b.onCanvas(fx, fy));
            input.version = b.canvas().imageVersion() != input.version ? b.canvas().imageVersion() : 0;
            inputs.push_back(input);
        });
        for (std::size_t i = 0; i < inputs.size(); ++i)
            inputs[i].due = due[i];
        const auto up = Clock::now();
        b.send(EventType::LeftMouseUp, b.onCanvas(fx, fy));
        const double release = msSince(up);
        b.settle();
        Figures first, complete;
        pictureLatencies(log, inputs, first, complete);
        const std::string where = full ? " at 100 %" : " at fit";
        report("dab on screen" + where, first, "<= 8 / 16");
        std::printf("  %-56s %8.1f ms\n", ("the release" + where).c_str(), release);
        reportLongest("longest main-thread event" + where);
        b.canvas().clearMask();
        b.settle();
    }
}

// Drags a slider of the adjust tab by its knob through the window, a tick at 60 Hz.
void dragSlider(Bench& b, AdjustmentId id, int ticks, std::vector<Input>& inputs, PaintLog& log)
{
    TKSlider* slider = b.c.toolPanel()->adjustmentSlider(id);
    const Rect knob = slider->knob()->bounds();
    Point at = slider->knob()->convertPointToView(
        {knob.origin.x + knob.size.width / 2, knob.origin.y + knob.size.height / 2}, nullptr);
    b.send(EventType::LeftMouseDown, at);
    double step = 1.5;
    const auto due = paced(ticks, 1000.0 / 60, [&](int i) {
        if (i % 60 == 59)
            step = -step; // back and forth
        at.x += step;
        Input input{{}, log.size(), b.canvas().imageVersion()};
        b.send(EventType::LeftMouseDragged, at);
        input.version = b.canvas().imageVersion() != input.version ? b.canvas().imageVersion() : 0;
        inputs.push_back(input);
    });
    for (std::size_t i = 0; i < inputs.size(); ++i)
        inputs[i].due = due[i];
    b.send(EventType::LeftMouseUp, at);
}

void setSlider(Bench& b, AdjustmentId id, double position)
{
    TKSlider* slider = b.c.toolPanel()->adjustmentSlider(id);
    slider->setDoubleValue(position);
    slider->sendAction();
}

void sliders(Bench& b, int samples)
{
    std::printf("(b) slider drags through the tool panel at 60 Hz: first changed pixels / complete\n");
    const struct
    {
        const char* name;
        AdjustmentId id;
        bool allFour;
    } kinds[] = {{"exposure", AdjustmentId::Exposure, false},
                 {"temperature", AdjustmentId::Temperature, false},
                 {"shadows", AdjustmentId::Shadow, false},
                 {"clarity", AdjustmentId::Clarity, false},
                 {"all four (exposure moving)", AdjustmentId::Exposure, true}};
    for (const bool full : {false, true}) {
        b.c.adjustButtonClick(nullptr);
        b.zoom(full);
        for (const auto& kind : kinds) {
            b.c.toolPanel()->resetButtonClick();
            if (kind.allFour) {
                setSlider(b, AdjustmentId::Temperature, 0.9);
                setSlider(b, AdjustmentId::Shadow, 0.4);
                setSlider(b, AdjustmentId::Clarity, 0.4);
            }
            // From a third of the range, so the drag moves the value every tick.
            const AdjustmentSpec& spec = adjustmentSpec(kind.id);
            setSlider(b, kind.id, spec.minimum + (spec.maximum - spec.minimum) / 3);
            b.settle();
            PaintLog log(b.canvas());
            std::vector<Input> inputs;
            application()->resetLongest();
            dragSlider(b, kind.id, samples, inputs, log);
            b.settle();
            Figures first, complete;
            pictureLatencies(log, inputs, first, complete);
            const std::string where = std::string(kind.name) + (full ? " at 100 %" : " at fit");
            report(where + ": first changed pixels", first, "<= 16");
            report(where + ": complete", complete, kind.allFour && full ? "<= 100" : nullptr);
            reportLongest(where + ": longest main-thread event");
        }
        b.c.toolPanel()->resetButtonClick();
        b.settle();
    }
}

void pan(Bench& b, int samples)
{
    std::printf("(c) pan at 100 %% with shadows and clarity through the window, 125 Hz pointer\n");
    b.c.adjustButtonClick(nullptr);
    setSlider(b, AdjustmentId::Shadow, 0.4);
    setSlider(b, AdjustmentId::Clarity, 0.4);
    b.zoom(true);
    b.c.setToolPanelMoveImage(true);
    // To the photo's left edge first.
    Point at = b.onCanvas(0.1, 0.5);
    b.send(EventType::LeftMouseDown, at);
    for (int i = 0; i < 60; ++i) {
        at.x += 60;
        b.send(EventType::LeftMouseDragged, at);
    }
    b.send(EventType::LeftMouseUp, at);
    b.settle();
    at = b.onCanvas(0.9, 0.5);
    PaintLog log(b.canvas());
    std::vector<Input> steps;
    application()->resetLongest();
    b.send(EventType::LeftMouseDown, at);
    const auto due = paced(samples, 8.0, [&](int) {
        steps.push_back({{}, log.size(), 0});
        at.x -= 8;
        b.send(EventType::LeftMouseDragged, at);
    });
    b.send(EventType::LeftMouseUp, at);
    b.settle();
    reportPan(log, steps, due);
    b.c.setToolPanelMoveImage(false);
}

void undoWalk(Bench& b)
{
    std::printf("(d) ten states made by clone strokes, then undo and redo by key through all of them\n");
    b.c.eraseButtonClick(nullptr);
    b.c.toolPanel()->cloneButton()->performClick();
    b.settle();
    // The source first (Ctrl-click), then ten strokes: each is one undo step baked into a state.
    b.send(EventType::LeftMouseDown, b.onCanvas(0.3, 0.5), CommandKeyMask);
    b.send(EventType::LeftMouseUp, b.onCanvas(0.3, 0.5), CommandKeyMask);
    b.settle();
    Figures saving, savingOnProcessor;
    for (int i = 0; i < 10; ++i) {
        application()->resetLongest();
        Point at = b.onCanvas(0.5 + 0.02 * i, 0.3);
        b.send(EventType::LeftMouseDown, at);
        for (int step = 0; step < 8; ++step) {
            at.y -= 4;
            b.send(EventType::LeftMouseDragged, at);
        }
        b.send(EventType::LeftMouseUp, at);
        b.settle();
        saving.add(application()->longest());
        savingOnProcessor.add(application()->longestOnProcessor());
    }
    report("making a state: longest main-thread event", saving, "<= 16");
    report("making a state: busiest event on the processor", savingOnProcessor);
    for (const bool full : {false, true}) {
        b.zoom(full);
        PaintLog log(b.canvas());
        for (const bool undoing : {true, false}) {
            Figures shown, sharp, held, heldOnProcessor;
            for (int i = 0; i < 10; ++i) {
                application()->resetLongest();
                const std::size_t paints = log.size();
                const std::uint64_t before = b.canvas().imageVersion();
                const auto due = Clock::now();
                undoing ? b.key("z", CommandKeyMask) : b.key("Z", CommandKeyMask | ShiftKeyMask);
                // The state as it first shows (its working copy while its full-size image is
                // read), and at full resolution.
                const std::uint64_t v = b.canvas().imageVersion();
                std::uint64_t fullVersion = 0;
                runUntil([&] {
                    if (!b.canvas().model().showsStandInState() && fullVersion == 0)
                        fullVersion = b.canvas().imageVersion();
                    return fullVersion && !b.canvas().model().isBusy() && b.canvas().isDisplayComplete();
                });
                runUntil([] { return false; }, std::max(10.0, 250 - msSince(due)));
                if (v != before) {
                    if (const auto at = log.first(paints, [v](const auto& r) { return r.complete && r.version >= v; }))
                        shown.add(msBetween(due, *at));
                    if (const auto at = log.first(
                            paints, [fullVersion](const auto& r) { return r.complete && r.version >= fullVersion; }))
                        sharp.add(msBetween(due, *at));
                }
                held.add(application()->longest());
                heldOnProcessor.add(application()->longestOnProcessor());
            }
            const std::string what = std::string(undoing ? "undo" : "redo") + (full ? " at 100 %" : " at fit");
            report(what + ": the state on screen", shown, "<= 50");
            if (full)
                report(what + ": at full resolution", sharp);
            report(what + ": longest main-thread event", held, "<= 16");
            report(what + ": busiest event on the processor", heldOnProcessor);
        }
    }
}

// The print panel as a user meets it: when it comes up, answered Cancel, or OK into a PDF file
// when `pdf` is set.
class TimedPrintPanels : public ImmediatePanelService
{
public:
    int runPrintPanel(const PrintRequest& request, std::function<void(bool)> printed) override
    {
        shownAt = Clock::now();
        if (pdf.isEmpty())
            return ModalResponseCancel;
        printToFile = pdf.toStdString();
        printAnswers.push_back(ModalResponseOK);
        return ImmediatePanelService::runPrintPanel(request, std::move(printed));
    }
    std::optional<Clock::time_point> shownAt;
    QString pdf;
};

// Whether the PDF printed into `path` is finished: written and closed, its trailer at the end.
bool pdfFinished(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 16)
        return false;
    file.seek(file.size() - 16);
    return file.read(16).contains("%%EOF");
}

void cropAndPrint(Bench& b, TimedPrintPanels& panels, int samples)
{
    std::printf("(e) the crop tool and Print on the whole photo\n");
    for (const bool edited : {false, true}) {
        b.c.eraseButtonClick(nullptr);
        if (edited) {
            // An adjustment the state does not hold yet: the result is rendered first.
            b.c.adjustButtonClick(nullptr);
            setSlider(b, AdjustmentId::Exposure, 0.3);
        }
        b.settle();
        const std::string what = edited ? " with an adjustment pending" : "";
        application()->resetLongest();
        auto start = Clock::now();
        b.c.cropButtonClick(nullptr);
        // The crop canvas drawn from the photo's own pictures, not the coarse stand-in.
        runUntil([&] {
            const TKImageView* crop = b.c.state().responderView;
            return b.c.tool() == PictavoTool::Crop && crop && crop->isPictureComplete();
        });
        std::printf("  %-56s %8.1f ms\n", ("to the crop tool" + what + ": the sharp picture").c_str(), msSince(start));
        reportLongest("to the crop tool" + what + ": longest main-thread event");
        if (!edited) {
            // A corner of the crop rectangle dragged inwards: every pointer step draws the crop
            // canvas again with its dimming, outline and thirds.
            TKImageView* crop = b.c.state().responderView;
            const Rect frame = crop->limitedCropFrame();
            const auto at = [&](double inset) {
                return crop->convertPointToView({frame.origin.x + 2 + inset, frame.origin.y + 2 + inset}, nullptr);
            };
            double inset = 0;
            // The tool panel's fade to disabled ends first: the drag's own frames are measured.
            runUntil([] { return false; }, 500);
            application()->resetLongest();
            b.send(EventType::LeftMouseDown, at(inset));
            paced(samples, 8.0, [&](int) {
                inset += 2;
                b.send(EventType::LeftMouseDragged, at(inset));
            });
            b.send(EventType::LeftMouseUp, at(inset));
            runUntil([] { return false; }, 100);
            std::printf("  %-56s %8.0f pt\n", "crop corner dragged: the rectangle narrower by",
                        frame.width() - crop->limitedCropFrame().width());
            reportLongest("crop corner dragged: longest main-thread event");
        }
        application()->resetLongest();
        b.c.cropButtonClick(nullptr);
        b.settle();
        reportLongest("back from the crop tool" + what + ": longest main-thread event");
        if (edited) {
            b.c.adjustButtonClick(nullptr);
            setSlider(b, AdjustmentId::Exposure, 0.5);
            b.settle();
        }
        application()->resetLongest();
        panels.shownAt.reset();
        start = Clock::now();
        b.key("p", CommandKeyMask);
        runUntil([&] { return panels.shownAt.has_value(); });
        if (panels.shownAt)
            std::printf("  %-56s %8.1f ms\n", ("Print" + what + ": its panel up").c_str(),
                        msBetween(start, *panels.shownAt));
        b.settle();
        reportLongest("Print" + what + ": longest main-thread event");

        // OK in the panel: the page, converted for the printer, printed into a PDF file.
        QTemporaryDir folder;
        panels.pdf = folder.filePath("page.pdf");
        application()->resetLongest();
        start = Clock::now();
        // Pressed from the event loop, so that the key's own event is timed as well.
        QTimer::singleShot(0, [&b] { b.key("p", CommandKeyMask); });
        if (runUntil([&] { return pdfFinished(panels.pdf) && !TKProgress::isProgressActive(&b.window()); }))
            std::printf("  %-56s %8.1f ms\n", ("Print to PDF" + what + ": the page printed").c_str(), msSince(start));
        panels.pdf.clear();
        b.settle();
        reportLongest("Print to PDF" + what + ": longest main-thread event");
        b.c.toolPanel()->resetButtonClick();
        b.settle();
    }
}

} // namespace

int main(int argc, char** argv)
{
    int samples = 120, threads = 0;
    std::string only = "abcde";
    char section = 0;
    QString photo;
    QString monitorProfile;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--samples" && i + 1 < argc)
            samples = std::max(1, std::atoi(argv[++i]));
        else if (key == "--threads" && i + 1 < argc)
            threads = std::atoi(argv[++i]);
        else if (key == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (key == "--section" && i + 1 < argc)
            section = argv[++i][0];
        else if (key == "--monitor-profile" && i + 1 < argc)
            monitorProfile = QString::fromLocal8Bit(argv[++i]);
        else
            photo = QString::fromLocal8Bit(argv[i]);
    }
    if (!section) {
        QCoreApplication launcher(argc, argv);
        std::printf("The main window, %s, %s threads, monitor profile %s, each section in a fresh process\n",
                    photo.isEmpty() ? "a made 6000 × 4000 JPEG" : qPrintable(photo),
                    threads > 0 ? std::to_string(threads).c_str() : "all",
                    monitorProfile.isEmpty() ? "none" : qPrintable(monitorProfile));
        std::fflush(stdout);
        return runSectionsInFreshProcesses(argc, argv, only) == 0 ? 0 : 1;
    }

    QTemporaryDir home;
    useOffscreenHome(home);
    TimedApplication app(argc, argv);
    std::unique_ptr<tbb::global_control> limit;
    if (threads > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
    if (!monitorProfile.isEmpty() && !useMonitorProfile(monitorProfile))
        return 1;
    const QString undoFolder = installEditor();
    auto* printPanels = new TimedPrintPanels;
    PanelService::setShared(std::unique_ptr<PanelService>(printPanels));
    if (photo.isEmpty())
        photo = makePhoto(home.path());
    NGDocumentController documents;
    PictavoViewController* controller = openInWindow(documents, photo);
    if (!controller)
        return 1;
    // The window as a user has it: 1920 × 1080.
    controller->window()->setFrame(Rect(0, 0, 1920, 1080), true);
    Bench bench(*controller);
    bench.settle();
    switch (section) {
    case 'a': brush(bench, samples); break;
    case 'b': sliders(bench, samples); break;
    case 'c': pan(bench, samples); break;
    case 'd': undoWalk(bench); break;
    case 'e':
        cropAndPrint(bench, *printPanels, samples);
        break;
    default: std::printf("unknown section %c\n", section); return 1;
    }
    std::printf("  peak memory of section (%c): %.0f MB (goal <= 1200)\n", section, peakMegabytes());
    controller->setUndoManager(nullptr);
    documents.closeDocument();
    Dispatch::drainMainQueue();
    CIMicroPaintView::setUndoCacheDirectory({});
    UndoCacheFolder::remove(undoFolder);
    return 0;
}
