// The application's own speed on a 24-megapixel JPEG in the real main window:
//   first draw: from the open request to the paint canvas's first complete draw, against the
//               JPEG decode alone;
//   share:      the full-size TIFF another program is given (rendered and written off the main
//               thread under the progress sheet): from the request to its path handed on, with
//               the longest main-thread event meanwhile; the same image again; with a pending
//               adjustment (rendered first);
//   erase:      a 2 % hole, second method at the middle precision, from the Erase request to the
//               result drawn, against the engine alone on the same photo and mask.
// Usage: shell_bench [PHOTO.jpg]   (without a photo a textured 6000 x 4000 JPEG is made)
// Runs offscreen unless QT_QPA_PLATFORM says otherwise. Prints one line per figure.
#include "BenchSupport.h"
#include "../common/Responsiveness.h"

#include "app/MyDocument.h"
#include "app/NGDocumentController.h"
#include "app/PictavoSharing.h"
#include "app/PictavoViewController.h"
#include "app/ShellEditorServices.h"
#include "app/UndoCacheFolder.h"
#include "canvas/CIMicroPaintView.h"
#include "editor/DrawingToolbarController.h"
#include "engine/bridge/ImageProcessor.h"
#include "kit/ImageAdditional.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Menu.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/PixelFormat.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double milliseconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// White disc (2 % of the pixels) on black, at `size`.
std::shared_ptr<AppImage> holeMask(Size size)
{
    const int w = int(size.width), h = int(size.height);
    const double radius = std::sqrt(0.02 * w * h / M_PI);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * w + x) * 4;
            const bool in = std::hypot(x - w * 0.5, y - h * 0.45) <= radius;
            p[0] = p[1] = p[2] = in ? 255 : 0;
            p[3] = 255;
        }
    return AppImage::withBitmap(Bitmap::make(w, h, PixelFormat::rgba8(), std::move(pixels)));
}

// Pumps the event loop and the queues until `done` or `limit` seconds.
template <class Done>
bool pumpUntil(Done done, double limit = 600)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit * 1000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Dispatch::drainMainQueue(1);
    }
    return true;
}

class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    bench::useOffscreenHome(home);
    bench::TimedApplication application(argc, argv);
    const QString undoFolder = bench::installEditor();

    const QString photo = argc > 1 ? QString::fromLocal8Bit(argv[1]) : bench::makePhoto(home.path());
    if (photo.isEmpty()) {
        std::fprintf(stderr, "cannot make the photo\n");
        return 1;
    }

    // The decode alone: best of three.
    double decode = 1e12;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto bitmap = ImageSource::createWithFile(photo)->createImageAtIndex(0);
        decode = std::min(decode, milliseconds(timer));
        if (!bitmap)
            return 1;
    }

    NGDocumentController documents;
    Application::shared().setDelegate(&documents);
    // A user who has seen the tips: the empty window comes up at once.
    UserDefaults::standardUserDefaults().setBoolForKey(false, kShowWelcomeScreenOnStartupKey);
    documents.openUntitledDocumentAndDisplay();
    PictavoViewController* controller = documents.currentDocumentController();
    if (!controller) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    pumpUntil([] { return false; }, 0.5); // the empty window is up

    QElapsedTimer firstDraw;
    firstDraw.start();
    documents.openDocumentWithContentsOfURL(photo);
    PaintWatch watch;
    CIMicroPaintView* watched = nullptr;
    const bool drawn = pumpUntil([&] {
        CIMicroPaintView* canvas = controller->painterView();
        if (canvas && canvas != watched) {
            canvas->installEventFilter(&watch);
            watched = canvas;
        }
        return canvas && !controller->isOpening() && watch.paints > 0;
    });
    const double open = milliseconds(firstDraw);
    std::printf("24 MP JPEG decode alone:            %8.0f ms\n", decode);
    std::printf("open to first complete draw:        %8.0f ms  (%.2f x the decode; goal <= 1.5)%s\n", open,
                open / decode, drawn ? "" : "  [not drawn]");

    // Sharing: the TIFF for another program, written off the main thread under the progress
    // sheet, from the request to the path handed on, with the longest main-thread event
    // meanwhile; then the same image again (the file serves).
    const auto share = [&](const char* what) {
        QElapsedTimer timer;
        timer.start();
        QString handed = QStringLiteral("-");
        application.resetLongest();
        controller->sharing().withSharingImagePath([&handed](PictavoSharing&, const QString& path) { handed = path; });
        const bool done = pumpUntil([&] { return handed != QStringLiteral("-"); });
        std::printf("share: %-30s %8.0f ms  (longest main-thread event %.1f ms)%s\n", what, milliseconds(timer),
                    application.longest(), done && !handed.isEmpty() ? "" : "  [not written]");
    };
    share("full-size TIFF written");
    share("the same image again");
    controller->adjustButtonClick(nullptr);
    controller->painterView()->setExposure(0.4);
    share("with a pending adjustment");
    controller->eraseButtonClick(nullptr);
    pumpUntil([&] { return !controller->painterView()->model().isBusy(); });

    // The same hole for the window's erase and for the engine alone.
    CIMicroPaintView* canvas = controller->painterView();
    if (!canvas || !controller->state().image) {
        std::fprintf(stderr, "the photo did not open\n");
        return 1;
    }
    const auto fullMask = holeMask(controller->state().image->pixelSize());
    const ci::Image fullMaskImage = ci::Image::imageWithBitmap(fullMask->bitmap());
    const double factor = canvas->scaleFactorFromOriginal();
    canvas->applyMask(CIMicroPaintView::scaledImageFromImage(fullMaskImage, 1.0 / factor)
                          .imageByCroppingToRect(canvas->imageA().extent()));
    pumpUntil([] { return false; }, 0.3);

    DrawingToolbarController* panel = controller->toolPanel();
    controller->drawingToolbarControllerEraseQualityDidChange(panel, 0.5);
    const auto before = controller->state().image;
    QElapsedTimer erase;
    erase.start();
    controller->applyEraseDrawingToolbarControllerWithMethod(panel, 1);
    int paintsBefore = 0;
    bool started = false;
    const bool erased = pumpUntil([&] {
        if (!started && controller->progressIsActive()) {
            started = true;
            paintsBefore = watch.paints;
        }
        return started && !controller->progressIsActive() && controller->state().image != before &&
               watch.paints > paintsBefore;
    });
    const double window = milliseconds(erase);

    int status = 0;
    unsigned char cancel = 0;
    QElapsedTimer engine;
    engine.start();
    auto result = ImageProcessor::instance().inpaintImageWithMaskMethodQualityStatusCancelFlag(
        before, fullMask, 1, 0.5f, &status, &cancel);
    const double alone = milliseconds(engine);
    std::printf("erase 2 %% hole, method 1, q 0.5:    %8.0f ms  in the window (button to result drawn)%s\n", window,
                erased ? "" : "  [did not finish]");
    std::printf("the engine alone, same photo/mask:   %8.0f ms  (window adds %.0f %%; goal <= 20 %%), status %d\n",
                alone, (window / alone - 1) * 100, status);

    controller->setUndoManager(nullptr);
    documents.closeDocument();
    Application::shared().setDelegate(nullptr);
    Menu::setMainMenu(nullptr);
    CIMicroPaintView::setUndoCacheDirectory({});
    UndoCacheFolder::remove(undoFolder);
    return 0;
}
