#pragma once

// What the application benchmarks share: an offscreen home, the editor's services and a
// textured 24-megapixel JPEG.
#include "app/NGDocumentController.h"
#include "app/PictavoViewController.h"
#include "app/ShellEditorServices.h"
#include "app/UndoCacheFolder.h"
#include "canvas/CIMicroPaintView.h"
#include "editor/TKTipsWindowController.h"
#include "kit/Preferences.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/DisplayProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/PixelFormat.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>

#include <cstdint>
#include <vector>

namespace bench {

constexpr int kPhotoWidth = 6000;
constexpr int kPhotoHeight = 4000;

// Offscreen unless QT_QPA_PLATFORM says otherwise; settings and caches go into `home`. Before
// the application object is made.
inline void useOffscreenHome(const QTemporaryDir& home)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(name, (home.path() + '/' + QString::fromLatin1(name).toLower()).toUtf8());
}

// The monitor profile file Preferences would keep: every tile is converted into it. False, said
// on standard error, when the file cannot serve as one. After the application object is made.
inline bool useMonitorProfile(const QString& path)
{
    Preferences::setChoice(kKelvaneMonitorProfileKey, path);
    DisplayProfile::reload();
    if (DisplayProfile::source() == path.toStdString())
        return true;
    std::fprintf(stderr, "the monitor profile %s cannot be used\n", qPrintable(path));
    return false;
}

// The editor's services and a fresh undo cache; answers the cache's folder.
inline QString installEditor()
{
    EditorServices::install(std::make_shared<ShellEditorServices>());
    const QString undoFolder = UndoCacheFolder::create();
    CIMicroPaintView::setUndoCacheDirectory(undoFolder);
    return undoFolder;
}

// Opens the photo in the main window as a user who has seen the tips does, and pumps until the
// paint canvas shows it. Answers the window's controller, or null (said on standard error) when
// the photo did not open within `limitSeconds`.
inline PictavoViewController* openInWindow(NGDocumentController& documents, const QString& photo,
                                          double limitSeconds = 120)
{
    UserDefaults::standardUserDefaults().setBoolForKey(false, kShowWelcomeScreenOnStartupKey);
    Application::shared().setDelegate(&documents);
    documents.openUntitledDocumentAndDisplay();
    documents.openDocumentWithContentsOfURL(photo);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitSeconds * 1000) {
        PictavoViewController* controller = documents.currentDocumentController();
        if (controller && controller->painterView() && controller->toolPanel() && !controller->isOpening()
            && controller->state().image)
            return controller;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        Dispatch::drainMainQueue(1);
    }
    std::fprintf(stderr, "the photo did not open in the window\n");
    return nullptr;
}

// Writes the photo into `folder`; answers its path, or an empty string when it cannot be written.
inline QString makePhoto(const QString& folder)
{
    std::vector<std::uint8_t> pixels(std::size_t(kPhotoWidth) * kPhotoHeight * 4);
    for (int y = 0; y < kPhotoHeight; ++y)
        for (int x = 0; x < kPhotoWidth; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * kPhotoWidth + x) * 4;
            const int v = (x * 7 + y * 13 + (x / 37) * (y / 29)) % 120;
            p[0] = std::uint8_t(60 + v);
            p[1] = std::uint8_t(110 + v / 2);
            p[2] = std::uint8_t(40 + (v * 3) % 90);
            p[3] = 255;
        }
    const QString path = folder + "/photo-24mp.jpg";
    auto destination = ImageDestination::createWithFile(path, "public.jpeg", 1);
    destination->addImage(Bitmap::make(kPhotoWidth, kPhotoHeight, PixelFormat::rgba8(), std::move(pixels)),
                          Dictionary{{"kCGImageDestinationLossyCompressionQuality", 0.9}});
    return destination->finalize() ? path : QString();
}

} // namespace bench
