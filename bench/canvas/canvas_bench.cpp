// How the paint canvas keeps up with the hand, on a 24 MP or 12 MP photo in a 1920 × 1080 window.
// Each figure is the median and the worst of many samples, in milliseconds:
//
//   build/bench/canvas/canvas_bench [--photo 24|12] [--threads N] [--samples N] [--only abcde]
//
//   (a) a brush dab until it is on screen, at fit and at 100 %, in erase and in retouch mode;
//   (b) a slider tick: the first frame after it, and the full-resolution view complete, for
//       exposure, temperature, shadows, clarity and all four at once, at fit and at 100 %;
//   (c) a pan step at 100 % with shadows and clarity on: the first frame, and complete;
//   (d) undo and redo of a full-size state: the longest the main thread is held, and the state
//       on screen;
//   (e) memory: peak and resident after ten undo states;
//   (f) the undo cache's TIFF write and read of a full-size state beside libtiff alone on the
//       same file.
//
// "On screen" means the canvas shows only tiles of the current picture (SampleCIView's
// isDisplayComplete) and the window has been painted. Runs offscreen; no test asserts a time.
#include "canvas/CIMicroPaintView.h"
#include "platform/appkit/Event.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelFormat.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <tbb/global_control.h>
#include <tiffio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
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
    std::vector<double> samples;
    void add(double ms) { samples.push_back(ms); }
    double median() const
    {
        if (samples.empty())
            return 0;
        std::vector<double> s = samples;
        std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
        return s[s.size() / 2];
    }
    double worst() const { return samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end()); }
};

void report(const std::string& what, const Figures& figures)
{
    std::printf("  %-58s median %8.2f ms   worst %8.2f ms   (%zu samples)\n", what.c_str(), figures.median(),
                figures.worst(), figures.samples.size());
    std::fflush(stdout);
}

// A photo-like picture: soft gradients, a few shapes and fine grain, 8-bit RGB as decoded.
std::shared_ptr<AppImage> photo(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.data() + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            const double u = double(x) / width, v = double(y) / height;
            const bool disc = (u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4) < 0.02;
            row[x * 4 + 0] = 255;
            row[x * 4 + 1] = std::uint8_t(std::clamp(int(60 + 150 * v) + grain + (disc ? 60 : 0), 0, 255));
            row[x * 4 + 2] = std::uint8_t(std::clamp(int(90 + 100 * u) + grain, 0, 255));
            row[x * 4 + 3] = std::uint8_t(std::clamp(int(200 - 120 * v) + grain - (disc ? 80 : 0), 0, 255));
        }
    }
    return AppImage::withBitmap(Bitmap::make(width, height, PixelFormat::argb8(), std::move(pixels)));
}

class Panel : public PaintCanvasToolPanel
{
public:
    QString selectedMethodName() const override { return "wormhole0"; }
    void setSelectedButton() override {}
    void setEraseQuality() override {}
    void resetButtonClick() override {}
    void setBrushSize(double) override {}
};

class Owner : public CIMicroPaintViewOwner
{
public:
    PaintCanvasToolPanel* drawingToolbar() override { return &panel; }
    View* contentView() override { return content; }
    bool progressIsActive() const override { return false; }
    void startProgress() override {}
    void stopProgress() override {}
    void startSmallProgress() override {}
    void stopSmallProgress() override {}
    void setContinueAfterApplyingBlock(std::function<void()>) override {}
    void applyEraseWithMethod(int) override {}
    void setImageAnimated(const std::shared_ptr<AppImage>&, bool) override {}
    void fastHelpClick(const std::vector<Dictionary>&) override {}
    void applyMask(const ci::Image& mask) override
    {
        if (canvas)
            canvas->applyMask(mask);
    }
    bool validateMoveButton() override { return true; }
    void showAlert(const QString& title, const QString&, const QString&) override
    {
        std::printf("  (alert: %s)\n", qPrintable(title));
    }
    void updateProgress(double) override {}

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

    // Lets every background job end and the main thread take its answers, then paints.
    void settle()
    {
        for (int i = 0; i < 200; ++i) {
            canvas->waitForBackgroundWork();
            Dispatch::waitForGlobalQueues();
            Dispatch::drainMainQueue();
            if (!canvas->model().isBusy() && canvas->isDisplayComplete())
                break;
        }
        content->repaint();
    }

    // One turn of the main thread at a time until the canvas shows the current picture;
    // answers the longest single turn.
    double untilComplete()
    {
        double longest = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            const auto turn = Clock::now();
            Dispatch::drainMainQueue(1);
            QCoreApplication::processEvents();
            longest = std::max(longest, msSince(turn));
            if (canvas->isDisplayComplete() && !canvas->model().isBusy())
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        const auto paint = Clock::now();
        content->repaint();
        if (std::getenv("CANVAS_BENCH_TRACE"))
            std::printf("    longest turn %.1f ms, paint %.1f ms\n", longest, msSince(paint));
        return std::max(longest, msSince(paint));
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

// Paints what is due now, as the event loop does: only the regions asked for.
void paintNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

// Takes the tiles as they arrive, painting each, until the canvas shows the current picture.
void untilShown(CIMicroPaintView& canvas)
{
    while (!canvas.isDisplayComplete()) {
        canvas.waitForTileRenders();
        Dispatch::drainMainQueue(1);
    }
    paintNow();
}

// (a) Dabs along a line, each until it is on screen.
Figures brush(Session& s, int samples)
{
    Figures figures;
    s.canvas->setBrushSize(30);
    const Rect f = s.canvas->frame();
    double x = f.size.width * 0.2, y = f.size.height * 0.5;
    s.canvas->mouseDown(s.at(EventType::LeftMouseDown, x, y));
    s.settle();
    for (int i = 0; i < samples; ++i) {
        x += 12; // beyond the dab step, so every sample paints in every mode
        if (x > f.size.width * 0.8) {
            x = f.size.width * 0.2;
            y += 12;
        }
        const auto start = Clock::now();
        s.canvas->mouseDragged(s.at(EventType::LeftMouseDragged, x, y));
        untilShown(*s.canvas);
        figures.add(msSince(start));
    }
    s.canvas->mouseUp(s.at(EventType::LeftMouseUp, x, y));
    s.settle();
    s.canvas->clearMask();
    s.settle();
    return figures;
}

struct Tick
{
    const char* name;
    std::function<void(CIMicroPaintView&, int)> set;
};

// (b) Slider ticks: the first frame (the setter and one paint) and the full-resolution view.
void ticks(Session& s, const Tick& tick, int samples, Figures& first, Figures& complete)
{
    for (int i = 0; i < samples; ++i) {
        const auto start = Clock::now();
        tick.set(*s.canvas, i);
        paintNow();
        first.add(msSince(start));
        untilShown(*s.canvas);
        complete.add(msSince(start));
    }
}

void resetAdjustments(CIMicroPaintView& c)
{
    c.setExposure(0);
    c.setTemperature(6500);
    c.setShadowCustomValue(0);
    c.setClarity(0);
}

long rssKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int megapixels = 24, threads = 0, samples = 200;
    std::string only = "abcdef";
    std::string kindsWanted = "01234"; // slider kinds of (b)
    std::string zooms = "fz"; // f: fit, z: 100 %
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
            kindsWanted = argv[i + 1];
        else if (key == "--zooms")
            zooms = argv[i + 1];
    }
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir home(QDir::tempPath() + "/kelvane-bench-XXXXXX");
    setenv("XDG_DATA_HOME", qPrintable(home.path()), 1);
    QApplication app(argc, argv);
    UserDefaults::useTemporaryStoreForTesting();
    std::unique_ptr<tbb::global_control> limit;
    if (threads > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, threads);
    const int width = megapixels >= 24 ? 6000 : 4000;
    const int height = megapixels >= 24 ? 4000 : 3000;
    std::printf("Paint canvas, %d × %d photo, 1920 × 1080 window, %s threads\n", width, height,
                threads > 0 ? std::to_string(threads).c_str() : "all");

    const auto image = photo(width, height);
    const auto wants = [&only](char part) { return only.find(part) != std::string::npos; };

    if (wants('a')) {
        std::printf("(a) brush dab until on screen\n");
        for (const bool full : {false, true}) {
            for (const auto mode : {PaintModeErase, PaintModeRetouch}) {
                Session s(image);
                s.canvas->setMode(mode);
                if (full)
                    s.zoomTo100();
                report(std::string(mode == PaintModeErase ? "erase" : "retouch") + (full ? " at 100 %" : " at fit"),
                       brush(s, samples));
            }
        }
    }

    const auto memory = [](const char* after) {
        std::printf("  (after %s: resident %.0f MB, peak %.0f MB)\n", after, rssKilobytes() / 1024.0,
                    peakKilobytes() / 1024.0);
    };
    if (wants('a'))
        memory("(a)");
    if (wants('b')) {
        std::printf("(b) slider tick: first frame / full-resolution view complete\n");
        const std::vector<Tick> kinds{
            {"exposure", [](CIMicroPaintView& c, int i) { c.setExposure(0.1 + 0.01 * (i % 50)); }},
            {"temperature", [](CIMicroPaintView& c, int i) { c.setTemperature(5000 + 20 * (i % 50)); }},
            {"shadows", [](CIMicroPaintView& c, int i) { c.setShadowCustomValue(0.2 + 0.01 * (i % 50)); }},
            {"clarity", [](CIMicroPaintView& c, int i) { c.setClarity(0.2 + 0.01 * (i % 50)); }},
            {"all four (exposure moving)", [](CIMicroPaintView& c, int i) {
                 if (i == 0) {
                     c.setTemperature(5500);
                     c.setShadowCustomValue(0.4);
                     c.setClarity(0.4);
                 }
                 c.setExposure(0.1 + 0.01 * (i % 50));
             }},
        };
        for (const bool full : {false, true}) {
            if (zooms.find(full ? 'z' : 'f') == std::string::npos)
                continue;
            Session s(image);
            s.canvas->setMode(PaintModeAdjust);
            if (full)
                s.zoomTo100();
            for (std::size_t k = 0; k < kinds.size(); ++k) {
                if (kindsWanted.find(char('0' + k)) == std::string::npos)
                    continue;
                const Tick& tick = kinds[k];
                Figures first, complete;
                ticks(s, tick, samples, first, complete);
                const std::string where = std::string(tick.name) + (full ? " at 100 %" : " at fit");
                report(where + ": first frame", first);
                report(where + ": complete", complete);
                resetAdjustments(*s.canvas);
                s.settle();
            }
        }
        memory("(b)");
    }

    if (wants('c')) {
        std::printf("(c) pan at 100 %% with shadows and clarity\n");
        Session s(image);
        s.canvas->setMode(PaintModeAdjust);
        s.canvas->setShadowCustomValue(0.4);
        s.canvas->setClarity(0.4);
        s.zoomTo100();
        s.canvas->setMoveImage(true);
        Figures first, complete;
        double x = 800, y = 500;
        s.canvas->mouseDown(s.at(EventType::LeftMouseDown, x, y));
        for (int i = 0; i < samples; ++i) {
            const double step = (i / 40) % 2 == 0 ? -25 : 25; // back and forth
            x += step;
            const auto start = Clock::now();
            s.canvas->mouseDragged(s.at(EventType::LeftMouseDragged, x, y));
            paintNow();
            first.add(msSince(start));
            untilShown(*s.canvas);
            complete.add(msSince(start));
        }
        s.canvas->mouseUp(s.at(EventType::LeftMouseUp, x, y));
        report("pan step: first frame", first);
        report("pan step: complete", complete);
        memory("(c)");
    }

    if (wants('d')) {
        std::printf("(d) undo and redo of a full-size state\n");
        Session s(image);
        // A second state: the photo with a different exposure, baked in the background.
        s.canvas->setMode(PaintModeAdjust);
        s.canvas->setExposure(0.5);
        s.canvas->setMode(PaintModeErase);
        s.settle();
        Figures held, shown;
        for (int i = 0; i < std::max(2, samples / 10); ++i) {
            for (const bool undoing : {true, false}) {
                const auto start = Clock::now();
                undoing ? s.undo.undo() : s.undo.redo();
                double longest = msSince(start);
                if (std::getenv("CANVAS_BENCH_TRACE"))
                    std::printf("    undo call %.1f ms\n", longest);
                longest = std::max(longest, s.untilComplete());
                shown.add(msSince(start));
                held.add(longest);
            }
        }
        report("undo/redo: longest main-thread turn", held);
        report("undo/redo: state on screen", shown);
    }

    if (wants('e')) {
        std::printf("(e) memory with ten undo states\n");
        Session s(image);
        s.canvas->setMode(PaintModeAdjust);
        for (int i = 0; i < 10; ++i) {
            s.canvas->setExposure(0.05 * (i + 1));
            s.canvas->fastSaveCurrentStateWithProgress(false);
            s.settle();
        }
        s.canvas->setMode(PaintModeErase);
        s.settle();
        std::printf("  resident %.0f MB, peak %.0f MB\n", rssKilobytes() / 1024.0, peakKilobytes() / 1024.0);
    }
    if (wants('f')) {
        std::printf("(f) undo-cache file of a full-size state, ours beside libtiff alone\n");
        UndoImageCache cache;
        const QString path = QDir(home.path()).filePath("state.tiff");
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
                const std::size_t row = std::size_t(bitmap->width()) * 4;
                for (int y = 0; y < bitmap->height(); ++y)
                    TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(bitmap->row(y)), std::uint32_t(y), 0);
                (void)row;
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
    return 0;
}
