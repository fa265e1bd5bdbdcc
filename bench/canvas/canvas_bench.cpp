// How the paint canvas alone keeps up with the hand, on a 24 MP (or 12 MP) photo in a
// 1920 × 1080 window. Every section runs in a process of its own, with input given at a hand's
// pace (the pointer at 125 Hz, a slider at 60 Hz) while the event loop runs, and each figure is
// the median and the worst, in milliseconds, from the moment the input was due to the end of
// the paint that showed its result:
//
//   build/bench/canvas/canvas_bench [--photo 24|12] [--threads N] [--samples N] [--only abcdef]
//                                   [--monitor-profile FILE.icc]
//
// With a monitor profile every tile is converted from the photo's sRGB into it before it is
// painted, as on a calibrated wide-gamut screen; without one nothing is converted.
//
//   (a) brush dabs at fit and at 100 %, in erase and in retouch mode: the dab on screen;
//   (b) slider drags (exposure, temperature, shadows, clarity, all four) at fit and at 100 %:
//       the first changed pixels and the picture complete at full resolution;
//   (c) a pan at 100 % with shadows and clarity over parts never shown before: the part
//       uncovered first covered (stand-in or tiles), and complete;
//   (d) ten undo states made one by one, then undo back through all of them and redo forward,
//       at fit and at 100 %: each state on screen (at 100 % also at full resolution);
//   (e) saving a state with all four tone values on at 100 %;
//   (f) the undo cache's TIFF write and read of a full-size state beside libtiff alone.
//
// Each section also gives the longest event the main thread handled (the longest the window
// did not answer) and its process's peak memory. Runs offscreen; no test asserts a time.
#include "../common/Photo.h"
#include "../common/Responsiveness.h"

#include "canvas/CIMicroPaintView.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/Event.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <tbb/global_control.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using namespace bench;

TimedApplication* application()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

class Panel : public PaintCanvasToolPanel
{
public:
    void resetButtonClick() override {}
    void setBrushSize(double) override {}
};

class Owner : public CIMicroPaintViewOwner
{
public:
    PaintCanvasToolPanel* drawingToolbar() override { return &panel; }
    View* contentView() override { return content; }
    void startSmallProgress() override {}
    void stopSmallProgress() override {}
    bool validateMoveButton() override { return true; }
    void showAlert(const QString& title, const QString&, const QString&) override
    {
        std::printf("  (alert: %s)\n", qPrintable(title));
    }

    Panel panel;
    View* content = nullptr;
    CIMicroPaintView* canvas = nullptr;
};

// The application window's content: 1920 × 1080 with the canvas in it, as the editor makes it.
class Session
{
public:
    explicit Session(const std::shared_ptr<AppImage>& image)
    {
        content = std::make_unique<View>(Rect(0, 0, 1920, 1080));
        canvas = CIMicroPaintView::create(Rect(0, 0, 1920 - 263, 1080 - 22), image);
        content->addSubview(canvas.get());
        canvas->setUndoManager(&undo);
        canvas->setOwner(&owner);
        owner.canvas = canvas.get();
        owner.content = content.get();
        canvas->viewBoundsDidChange(canvas->bounds());
        canvas->zoomToFitRectAnimated(Rect(), false);
        content->show();
        settle();
    }

    ~Session()
    {
        settle();
        canvas.reset();
        content.reset();
        Dispatch::drainMainQueue();
    }

    // Runs the event loop until no background work is left and the screen shows the picture.
    void settle()
    {
        runUntil([this] { return !canvas->model().isBusy() && canvas->isDisplayComplete(); }, 120000);
        runUntil([] { return false; }, 50); // the last paints
    }

    Event at(EventType type, double x, double y, std::uint64_t flags = 0)
    {
        // x, y: points inside the canvas's frame.
        const Point origin = canvas->frame().origin;
        return Event::mouseEvent(type, {origin.x + x, origin.y + y}, flags);
    }

    void zoomTo100()
    {
        canvas->zoomToActualSize();
        settle();
    }

    std::unique_ptr<View> content;
    UndoManager undo;
    Owner owner;
    std::unique_ptr<CIMicroPaintView> canvas;
};

// (a) A stroke along a line at 125 Hz, the dab under the pointer on screen.
void brush(const std::shared_ptr<AppImage>& image, int samples)
{
    std::printf("(a) brush dab on screen, 125 Hz pointer\n");
    for (const bool full : {false, true}) {
        for (const auto mode : {PaintModeErase, PaintModeRetouch}) {
            Session s(image);
            s.canvas->setMode(mode);
            if (full)
                s.zoomTo100();
            s.canvas->setBrushSize(30);
            s.settle();
            const Rect f = s.canvas->frame();
            double x = f.size.width * 0.2, y = f.size.height * 0.3;
            PaintLog log(*s.canvas);
            std::vector<Input> inputs;
            application()->resetLongest();
            s.canvas->mouseDown(s.at(EventType::LeftMouseDown, x, y));
            const auto due = paced(samples, 8.0, [&](int) {
                x += 6; // 750 points a second
                if (x > f.size.width * 0.8) {
                    x = f.size.width * 0.2;
                    y += 40;
                }
                Input input{{}, log.size(), s.canvas->imageVersion()};
                s.canvas->mouseDragged(s.at(EventType::LeftMouseDragged, x, y));
                input.version = s.canvas->imageVersion() != input.version ? s.canvas->imageVersion() : 0;
                inputs.push_back(input);
            });
            for (std::size_t i = 0; i < inputs.size(); ++i)
                inputs[i].due = due[i];
            const auto up = Clock::now();
            s.canvas->mouseUp(s.at(EventType::LeftMouseUp, x, y));
            const double release = msSince(up);
            s.settle();
            Figures first, complete;
            pictureLatencies(log, inputs, first, complete);
            const std::string where = std::string(mode == PaintModeErase ? "erase" : "retouch") + (full ? " at 100 %" : " at fit");
            report(where + ": dab on screen", first, "<= 8 / 16");
            std::printf("  %-56s %8.1f ms\n", (where + ": the release").c_str(), release);
            reportLongest((where + ": longest main-thread event").c_str());
        }
    }
}

struct Tick
{
    const char* name;
    std::function<void(CIMicroPaintView&)> before;
    std::function<void(CIMicroPaintView&, int)> set;
};

void resetAdjustments(CIMicroPaintView& c)
{
    c.setExposure(0);
    c.setTemperature(6500);
    c.setShadowCustomValue(0);
    c.setClarity(0);
}

// (b) Slider drags at 60 Hz: the first changed pixels and the full-resolution picture.
void sliders(const std::shared_ptr<AppImage>& image, int samples, const std::string& zooms, const std::string& kinds)
{
    std::printf("(b) slider drag at 60 Hz: first changed pixels / complete\n");
    const std::vector<Tick> ticks{
        {"exposure", {}, [](CIMicroPaintView& c, int i) { c.setExposure(0.1 + 0.005 * (i % 100)); }},
        {"temperature", {}, [](CIMicroPaintView& c, int i) { c.setTemperature(5000 + 10 * (i % 100)); }},
        {"shadows", {}, [](CIMicroPaintView& c, int i) { c.setShadowCustomValue(0.2 + 0.005 * (i % 100)); }},
        {"clarity", {}, [](CIMicroPaintView& c, int i) { c.setClarity(0.2 + 0.005 * (i % 100)); }},
        {"all four (exposure moving)",
         [](CIMicroPaintView& c) {
             c.setTemperature(5500);
             c.setShadowCustomValue(0.4);
             c.setClarity(0.4);
         },
         [](CIMicroPaintView& c, int i) { c.setExposure(0.1 + 0.005 * (i % 100)); }},
    };
    for (const bool full : {false, true}) {
        if (zooms.find(full ? 'z' : 'f') == std::string::npos)
            continue;
        Session s(image);
        s.canvas->setMode(PaintModeAdjust);
        if (full)
            s.zoomTo100();
        for (std::size_t k = 0; k < ticks.size(); ++k) {
            if (kinds.find(char('0' + k)) == std::string::npos)
                continue;
            const Tick& tick = ticks[k];
            if (tick.before)
                tick.before(*s.canvas);
            s.settle();
            PaintLog log(*s.canvas);
            std::vector<Input> inputs;
            application()->resetLongest();
            const auto due = paced(samples, 1000.0 / 60, [&](int i) {
                Input input{{}, log.size(), 0};
                tick.set(*s.canvas, i);
                input.version = s.canvas->imageVersion();
                inputs.push_back(input);
            });
            for (std::size_t i = 0; i < inputs.size(); ++i)
                inputs[i].due = due[i];
            s.settle();
            Figures first, complete;
            pictureLatencies(log, inputs, first, complete);
            const std::string where = std::string(tick.name) + (full ? " at 100 %" : " at fit");
            report(where + ": first changed pixels", first, "<= 16");
            report(where + ": complete", complete, k == 4 && full ? "<= 100" : nullptr);
            reportLongest((where + ": longest main-thread event").c_str());
            resetAdjustments(*s.canvas);
            s.settle();
        }
    }
}

// (c) A pan at 100 % to the right over parts never shown, shadows and clarity on.
void pan(const std::shared_ptr<AppImage>& image, int samples)
{
    std::printf("(c) pan at 100 %% with shadows and clarity, 125 Hz pointer, new parts only\n");
    Session s(image);
    s.canvas->setMode(PaintModeAdjust);
    s.canvas->setShadowCustomValue(0.4);
    s.canvas->setClarity(0.4);
    s.zoomTo100();
    s.canvas->setMoveImage(true);
    // To the left edge of the photo first (a pan drags the picture with the hand).
    const Rect f = s.canvas->frame();
    double x = 100, y = f.size.height / 2;
    s.canvas->mouseDown(s.at(EventType::LeftMouseDown, x, y));
    for (int i = 0; i < 100; ++i) {
        x += 50;
        s.canvas->mouseDragged(s.at(EventType::LeftMouseDragged, x, y));
    }
    s.canvas->mouseUp(s.at(EventType::LeftMouseUp, x, y));
    s.settle();
    PaintLog log(*s.canvas);
    std::vector<Input> steps;
    application()->resetLongest();
    s.canvas->mouseDown(s.at(EventType::LeftMouseDown, x, y));
    const auto due = paced(samples, 8.0, [&](int) {
        steps.push_back({{}, log.size(), 0});
        x -= 8; // 1000 points a second, uncovering the right
        s.canvas->mouseDragged(s.at(EventType::LeftMouseDragged, x, y));
    });
    s.canvas->mouseUp(s.at(EventType::LeftMouseUp, x, y));
    s.settle();
    reportPan(log, steps, due);
}

// (d) Ten states, then undo back through all of them and redo forward, four steps a second.
void undoWalk(const std::shared_ptr<AppImage>& image)
{
    std::printf("(d) ten undo states: saving each, then undo and redo through all of them\n");
    for (const bool full : {false, true}) {
        Session s(image);
        if (full)
            s.zoomTo100();
        Figures saving;
        s.canvas->setMode(PaintModeAdjust);
        for (int i = 0; i < 10; ++i) {
            s.canvas->setExposure(0.05 * (i + 1));
            s.settle();
            application()->resetLongest();
            s.canvas->fastSaveCurrentStateWithProgress(false);
            s.settle();
            saving.add(application()->longest());
        }
        s.canvas->setMode(PaintModeErase);
        s.settle();
        const char* where = full ? " at 100 %" : " at fit";
        report(std::string("saving a state: longest main-thread event") + where, saving);
        PaintLog log(*s.canvas);
        for (const bool undoing : {true, false}) {
            Figures shown, sharp, held;
            for (int i = 0; i < 10; ++i) {
                application()->resetLongest();
                const std::size_t paints = log.size();
                const auto due = Clock::now();
                if (undoing ? !s.undo.canUndo() : !s.undo.canRedo())
                    break;
                undoing ? s.undo.undo() : s.undo.redo();
                const std::uint64_t v = s.canvas->imageVersion();
                std::uint64_t fullVersion = 0;
                runUntil([&] {
                    if (!s.canvas->model().showsStandInState() && fullVersion == 0)
                        fullVersion = s.canvas->imageVersion();
                    return fullVersion && !s.canvas->model().isBusy() && s.canvas->isDisplayComplete();
                });
                runUntil([] { return false; }, 250 - std::min(240.0, msSince(due)));
                if (const auto at = log.first(paints, [v](const auto& r) { return r.complete && r.version >= v; }))
                    shown.add(msBetween(due, *at));
                if (const auto at = log.first(paints, [fullVersion](const auto& r) {
                        return r.complete && r.version >= fullVersion;
                    }))
                    sharp.add(msBetween(due, *at));
                held.add(application()->longest());
            }
            const std::string what = std::string(undoing ? "undo" : "redo") + where;
            report(what + ": the state on screen", shown, "<= 50");
            if (full)
                report(what + ": at full resolution", sharp);
            report(what + ": longest main-thread event", held, "<= 16");
        }
    }
}

// (e) Saving a state with all four tone values on, at 100 %.
void saveWithAllFour(const std::shared_ptr<AppImage>& image)
{
    std::printf("(e) saving a state with all four on at 100 %%\n");
    Session s(image);
    s.canvas->setMode(PaintModeAdjust);
    s.zoomTo100();
    s.canvas->setTemperature(5500);
    s.canvas->setShadowCustomValue(0.4);
    s.canvas->setClarity(0.4);
    s.canvas->setExposure(0.3);
    s.settle();
    application()->resetLongest();
    const auto start = Clock::now();
    s.canvas->fastSaveCurrentStateWithProgress(false);
    s.settle();
    std::printf("  %-56s %8.1f ms\n", "the state made and shown", msSince(start));
    reportLongest("longest main-thread event");
}

// (f) The undo cache's file of a full-size state, ours beside libtiff alone.
void undoFile(const std::shared_ptr<AppImage>& image, const QString& folder, int samples)
{
    std::printf("(f) undo-cache file of a full-size state, ours beside libtiff alone\n");
    UndoImageCache cache;
    const QString path = QDir(folder).filePath("state.tiff");
    Figures write, read, libtiffWrite, libtiffRead;
    const auto bitmap = image->bitmap();
    for (int i = 0; i < std::max(3, samples / 20); ++i) {
        auto start = Clock::now();
        bool written = false;
        cache.write(image, path, [&written](const QString&, bool ok, const QString&) { written = ok; });
        cache.waitUntilIdle();
        write.add(msSince(start));
        for (int turn = 0; turn < 1000 && !written; ++turn) {
            Dispatch::drainMainQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!written)
            std::printf("  (the write failed)\n");
        start = Clock::now();
        const auto back = cache.read(path);
        read.add(msSince(start));

        // libtiff alone: the same file's strips into one buffer, and written back.
        start = Clock::now();
        std::vector<std::uint8_t> pixels;
        if (TIFF* tiff = TIFFOpen(qPrintable(path), "r")) {
            const tmsize_t stripSize = TIFFStripSize(tiff);
            const tstrip_t strips = TIFFNumberOfStrips(tiff);
            pixels.resize(std::size_t(stripSize) * strips);
            tmsize_t at = 0;
            for (tstrip_t strip = 0; strip < strips; ++strip)
                at += std::max<tmsize_t>(0, TIFFReadEncodedStrip(tiff, strip, pixels.data() + at, -1));
            pixels.resize(std::size_t(at));
            TIFFClose(tiff);
        }
        libtiffRead.add(msSince(start));
        start = Clock::now();
        const QString copy = path + ".libtiff.tiff";
        if (TIFF* tiff = TIFFOpen(qPrintable(copy), "w")) {
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(bitmap->width()));
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(bitmap->height()));
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
            for (int y = 0; y < bitmap->height(); ++y)
                TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(bitmap->row(y)), std::uint32_t(y), 0);
            TIFFClose(tiff);
        }
        libtiffWrite.add(msSince(start));
        QFile::remove(copy);
    }
    report("our write", write);
    report("libtiff write", libtiffWrite);
    report("our read", read);
    report("libtiff read", libtiffRead);
}

} // namespace

int main(int argc, char** argv)
{
    int megapixels = 24, threads = 0, samples = 200;
    std::string only = "abcdef";
    std::string kinds = "01234"; // slider kinds of (b)
    std::string zooms = "fz";    // f: fit, z: 100 %
    char section = 0;
    QString monitorProfile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--photo")
            megapixels = std::atoi(argv[i + 1]);
        else if (key == "--threads")
            threads = std::atoi(argv[i + 1]);
        else if (key == "--samples")
            samples = std::max(1, std::atoi(argv[i + 1]));
        else if (key == "--only")
            only = argv[i + 1];
        else if (key == "--kinds")
            kinds = argv[i + 1];
        else if (key == "--zooms")
            zooms = argv[i + 1];
        else if (key == "--section")
            section = argv[i + 1][0];
        else if (key == "--monitor-profile")
            monitorProfile = QString::fromLocal8Bit(argv[i + 1]);
    }
    const int width = megapixels >= 24 ? 6000 : 4000;
    const int height = megapixels >= 24 ? 4000 : 3000;
    if (!section) {
        QCoreApplication launcher(argc, argv);
        std::printf(
            "Paint canvas, %d × %d photo, 1920 × 1080 window, %s threads, monitor profile %s, each section in a "
            "fresh process\n",
            width, height, threads > 0 ? std::to_string(threads).c_str() : "all",
            monitorProfile.isEmpty() ? "none" : qPrintable(monitorProfile));
        std::fflush(stdout);
        return runSectionsInFreshProcesses(argc, argv, only) == 0 ? 0 : 1;
    }

    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home(QDir::tempPath() + "/kelvane-bench-XXXXXX");
    setenv("XDG_DATA_HOME", qPrintable(home.path()), 1);
    TimedApplication app(argc, argv);
    UserDefaults::useTemporaryStoreForTesting();
    if (!monitorProfile.isEmpty()) {
        UserDefaults::standardUserDefaults().setObjectForKey(Value(monitorProfile), kKelvaneMonitorProfileKey);
        DisplayProfile::reload();
        if (DisplayProfile::source() != monitorProfile.toStdString()) {
            std::printf("the monitor profile %s cannot be used\n", qPrintable(monitorProfile));
            return 1;
        }
    }
    std::unique_ptr<tbb::global_control> limit;
    if (threads > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
    const auto image = photo(width, height);
    switch (section) {
    case 'a': brush(image, samples); break;
    case 'b': sliders(image, samples, zooms, kinds); break;
    case 'c': pan(image, samples); break;
    case 'd': undoWalk(image); break;
    case 'e': saveWithAllFour(image); break;
    case 'f': undoFile(image, home.path(), samples); break;
    default: std::printf("unknown section %c\n", section); return 1;
    }
    std::printf("  peak memory of section (%c): %.0f MB (goal <= 1200)\n", section, peakMegabytes());
    return 0;
}
