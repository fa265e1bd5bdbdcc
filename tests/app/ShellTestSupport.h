#pragma once

#include "app/CanvasGeometry.h"
#include "app/MyDocument.h"
#include "app/PictavoMenus.h"
#include "app/PictavoStartScreen.h"
#include "editor/TKTipsWindowController.h"
#include "kit/NGDialog.h"
#include "app/NGDocumentController.h"
#include "app/PictavoViewController.h"
#include "app/ShellEditorServices.h"
#include "app/UndoCacheFolder.h"
#include "canvas/CIMicroPaintView.h"
#include "editor/DrawingToolbarController.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/PixelConverter.h"
#include "platform/graphics/PixelFormat.h"
#include "engine/bridge/ImageProcessor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <thread>

// An RGBA8 bitmap filled by fill(x, y) (rows from the top).
inline std::shared_ptr<const Bitmap> makeBitmap(int width, int height,
                                                const std::function<std::array<std::uint8_t, 3>(int, int)>& fill)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = fill(x, y);
            std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
            p[3] = 255;
        }
    return Bitmap::make(width, height, PixelFormat::rgba8(), std::move(pixels));
}

inline bool writeImage(const QString& path, std::string_view type, const std::shared_ptr<const Bitmap>& bitmap,
                       const Dictionary& properties = {})
{
    auto destination = ImageDestination::createWithFile(path, type, 1);
    if (!destination)
        return false;
    destination->addImage(bitmap, properties);
    return destination->finalize();
}

// The pixels of a file as RGBA rows from the top.
inline std::shared_ptr<const Bitmap> readRGBA(const QString& path)
{
    auto source = ImageSource::createWithFile(path);
    auto bitmap = source ? source->createImageAtIndex(0) : nullptr;
    return bitmap ? PixelConverter::convert(bitmap, PixelFormat::rgba8()) : nullptr;
}

// The whole application in this process: the document controller as the application's delegate,
// every panel answered by a script, termination recorded instead of ending the process.
class ShellTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
        UserDefaults::useTemporaryStoreForTesting();
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Later starts: no welcome window, the first-run installation done.
        UserDefaults::standardUserDefaults().setBoolForKey(false, kShowWelcomeScreenOnStartupKey);
        UserDefaults::standardUserDefaults().setBoolForKey(true, kShowPluginInstallationPaneOnceKey);
        undoFolder = UndoCacheFolder::create();
        ASSERT_FALSE(undoFolder.isEmpty());
        CIMicroPaintView::setUndoCacheDirectory(undoFolder);
        auto service = std::make_unique<ImmediatePanelService>();
        panels = service.get();
        previousPanels = PanelService::setShared(std::move(service));
        EditorServices::install(std::make_shared<ShellEditorServices>());
        documents = std::make_unique<NGDocumentController>();
        Application::shared().setDelegate(documents.get());
        Application::shared().setExitHandler([this](int code) { exitCodes.push_back(code); });
    }

    void TearDown() override
    {
        settle();
        documents->closeDocument();
        Application::shared().setDelegate(nullptr);
        documents.reset();
        Dispatch::drainMainQueue();
        Menu::setMainMenu(nullptr);
        EditorServices::install(nullptr);
        PanelService::setShared(std::move(previousPanels));
        CIMicroPaintView::setUndoCacheDirectory({});
        UndoCacheFolder::remove(undoFolder);
    }

    PictavoViewController* controller() const { return documents->currentDocumentController(); }

    // Runs queued main-queue work, background work and the answers it posts until all is quiet
    // (or `limitSeconds` pass).
    void settle(double limitSeconds = 60)
    {
        QElapsedTimer timer;
        timer.start();
        // Delayed calls of zero delay fire on a later pass of the event loop: quiet means several
        // passes in a row with nothing to do.
        for (int quiet = 0; quiet < 10 && timer.elapsed() < limitSeconds * 1000;) {
            Dispatch::waitForGlobalQueues();
            if (PictavoViewController* c = documents ? controller() : nullptr)
                if (CIMicroPaintView* canvas = c->painterView())
                    canvas->waitForBackgroundWork();
            const int ran = Dispatch::drainMainQueue();
            Dispatch::runEndOfTurnHooks();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            const bool busy = (documents && controller() &&
                               (controller()->progressIsActive() || controller()->isOpening())) ||
                              g_inpaint_in_progress.load() != 0;
            quiet = (ran == 0 && !busy) ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(busy ? 5 : 1));
        }
    }

    // Pumps the event loop until `done` or `limitSeconds` have passed; answers `done()`.
    bool pumpUntil(const std::function<bool()>& done, double limitSeconds = 5)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < limitSeconds * 1000) {
            Dispatch::drainMainQueue();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    void open(const QString& path)
    {
        documents->openDocumentWithContentsOfURL(path);
        settle();
    }

    // A brush stroke through full-size image pixels (rows from the top), as the pointer makes it.
    void stroke(const std::vector<std::pair<double, double>>& points)
    {
        CIMicroPaintView* canvas = controller()->painterView();
        ASSERT_TRUE(canvas);
        Window* window = controller()->window();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Point p = windowPointForImagePixel(*canvas, points[i].first, points[i].second);
            const EventType type = i == 0 ? EventType::LeftMouseDown : EventType::LeftMouseDragged;
            window->sendEvent(Event::mouseEvent(type, p, 0, 1));
        }
        const Point last = windowPointForImagePixel(*canvas, points.back().first, points.back().second);
        window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, last, 0, 1));
        settle();
    }

    int alertsWithText(const std::string& text) const
    {
        int n = 0;
        for (const auto& alert : panels->alerts)
            n += alert.messageText == text;
        return n;
    }

    QString path(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    QString undoFolder;
    ImmediatePanelService* panels = nullptr;
    std::unique_ptr<PanelService> previousPanels;
    std::unique_ptr<NGDocumentController> documents;
    std::vector<int> exitCodes;
};

// The main menu's item that carries `command` (the first one), searching the submenus too.
inline MenuItem* menuItemFor(PictavoMenus::Command command, Menu* menu = Menu::mainMenu())
{
    for (int i = 0; menu && i < menu->numberOfItems(); ++i) {
        MenuItem* item = menu->itemAtIndex(i);
        if (PictavoMenus::commandOfItem(item) == command)
            return item;
        if (MenuItem* inner = item->hasSubmenu() ? menuItemFor(command, item->submenu()) : nullptr)
            return inner;
    }
    return nullptr;
}

// Answers of the save prompt's three buttons and of the save panel.
inline AlertAnswer saveAnswer() { return {AlertFirstButtonReturn, false}; }
inline AlertAnswer dontSaveAnswer() { return {AlertSecondButtonReturn, false}; }
inline AlertAnswer cancelAnswer() { return {AlertThirdButtonReturn, false}; }
