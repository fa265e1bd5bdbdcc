/*
 * Reports the primary Qt screen's frames and density, falling back to 1920 by 1080 points and a
 * factor of 1 without a GUI application or screen.
 */
#include "platform/appkit/Screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

const QScreen* primary()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
}

} // namespace

Rect Screen::mainScreenFrame()
{
    const QScreen* screen = primary();
    if (!screen)
        return Rect(0, 0, 1920, 1080);
    const QRect g = screen->geometry();
    return Rect(g.x(), 0, g.width(), g.height());
}

Rect Screen::mainScreenVisibleFrame()
{
    const QScreen* screen = primary();
    if (!screen)
        return mainScreenFrame();
    // QRect::bottom() is one less than y + height, which cancels out: a 40-point bottom panel on
    // 1080 points gives 1079 - 1039 = 40.
    const QRect full = screen->geometry();
    const QRect available = screen->availableGeometry();
    // Qt measures from the top; the system from the bottom.
    return Rect(available.x(), full.bottom() - available.bottom(), available.width(), available.height());
}

double Screen::mainScreenBackingScaleFactor()
{
    const QScreen* screen = primary();
    return screen ? screen->devicePixelRatio() : 1.0;
}
