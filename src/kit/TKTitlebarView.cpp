/*
 * Paints a window's title bar and minimises the window on a double click. drawRect either hands
 * the whole job to the window's drawing block or fills a gradient clipped to outlinePath, with an
 * optional separator and, while active, the noise texture on top. After either way it asks the
 * window for a layout, which the window runs later.
 */
#include "kit/TKTitlebarView.h"

#include "kit/Preferences.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Gradient.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/graphics/BezierPath.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace {

constexpr double kCornerRadius = 4.0;
// Control-point distance of a cubic quarter circle, as a fraction of the radius.
constexpr double kQuarterArc = 0.5522847498;

} // namespace

BezierPath TKTitlebarView::outlinePath(const Rect& rect)
{
    // The y axis points up, so the rounded corners are at maxY. With radius 4 the control points
    // lie about 2.21 from the ends of each arc.
    const double r = kCornerRadius, k = kQuarterArc * kCornerRadius;
    const double x0 = rect.minX(), x1 = rect.maxX(), y0 = rect.minY(), y1 = rect.maxY();
    BezierPath path;
    path.moveToPoint({x0, y0});
    path.lineToPoint({x0, y1 - r});
    path.curveToPointControlPoint1ControlPoint2({x0 + r, y1}, {x0, y1 - r + k}, {x0 + r - k, y1});
    path.lineToPoint({x1 - r, y1});
    path.curveToPointControlPoint1ControlPoint2({x1, y1 - r}, {x1 - r + k, y1}, {x1, y1 - r + k});
    path.lineToPoint({x1, y0});
    path.closePath();
    return path;
}

const QImage& TKTitlebarView::noiseImage()
{
    // The static is filled on the first call and shared by every bar. The fixed seed makes the
    // pattern repeatable for a given C library, and srand also restarts the sequence that other
    // rand() callers see.
    static const QImage noise = [] {
        constexpr int side = 124;
        QImage image(side, side, QImage::Format_Grayscale8);
        std::srand(120);
        for (int y = 0; y < side; ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < side; ++x)
                row[x] = uchar(std::rand() & 0xff);
        }
        return image;
    }();
    return noise;
}

void TKTitlebarView::drawRect(const Rect&)
{
    // In a window that is not a TKWindow the cast gives null, and the bar gets the inactive
    // gradient without a separator.
    auto* host = dynamic_cast<TKWindow*>(window());
    const Rect b = bounds();
    const bool active = host && host->isMainWindow() && Application::shared().isActive();
    GraphicsContext* context = GraphicsContext::current();

    if (host && host->titleBarDrawingBlock()) {
        host->titleBarDrawingBlock()(active, b, outlinePath(b));
    } else if (context) {
        const double bottom = active ? 0.66 : 0.878;
        const double top = active ? 0.9 : 0.976;
        context->saveGraphicsState();
        if (host && host->isFullScreen())
            Color::blackColor().fillRect(b);
        // One unit is left free at the top; in full screen the black fill shows there and in the
        // rounded corners.
        context->clipToPath(outlinePath(Rect(b.origin.x, b.origin.y, b.size.width, b.size.height - 1)));
        Gradient(Color::deviceWhite(bottom), Color::deviceWhite(top))
            .drawFromPointToPoint({b.midX(), b.minY()}, {b.midX(), b.maxY()});
        if (host && host->showsBaselineSeparator()) {
            Color::deviceWhite(active ? 0.408 : 0.655).fillRect(Rect(0, b.origin.y, b.size.width, 1));
            Color::deviceWhite(1.0, 0.12).fillRect(Rect(0, b.origin.y + 1, b.size.width, 1));
        }
        if (active) {
            // This clip narrows the one already set, keeping the noise one unit inside the bar's
            // edges.
            context->clipToPath(outlinePath(b.insetBy(1, 1)));
            drawNoiseWithOpacity(0.1);
        }
        context->restoreGraphicsState();
    }
    // The window buttons follow any change of the bar.
    if (host)
        host->setNeedsLayout();
}

void TKTitlebarView::drawNoiseWithOpacity(double opacity)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    QPainter& painter = context->painter();
    painter.save();
    painter.setOpacity(opacity);
    // Multiplying can only darken: at opacity 0.1 a black noise pixel leaves 90 percent of the
    // grey below it, a white one leaves it unchanged.
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    // One texture pixel per device pixel.
    const double scale = window() ? window()->backingScaleFactor() : 1.0;
    // The check avoids dividing by zero; with a scale of 0 the loops below do not run either.
    if (scale > 0)
        painter.scale(1.0 / scale, 1.0 / scale);
    const QImage& noise = noiseImage();
    const Rect b = bounds();
    // The limits are in device pixels, like the tiles: a bar 800 wide at scale 2 ends at 1600 and
    // takes 13 tiles of 124, the last one cut by the clip.
    const double right = b.maxX() * scale, topEdge = b.maxY() * scale;
    for (double y = 0; y < topEdge; y += noise.height())
        for (double x = 0; x < right; x += noise.width())
            painter.drawImage(QPointF(x, y), noise);
    painter.restore();
}

// Only a click count of exactly two minimises, so a third quick click does not ask again. The base
// handling runs in every case.
void TKTitlebarView::mouseUp(const Event& event)
{
    // The system-wide setting comes from the global domain the standard defaults read.
    if (event.clickCount() == 2 && Preferences::miniaturizeOnDoubleClick())
        if (Window* host = window())
            host->miniaturize();
    View::mouseUp(event);
}
