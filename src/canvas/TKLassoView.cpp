/*
 * Strokes the lasso path as white and black dashes whose phase advances on each redraw, so they
 * move only while redraws are requested, and circles the start point when asked.
 */
#include "canvas/TKLassoView.h"

#include "platform/appkit/GraphicsContext.h"

#include <QPainter>
#include <QPen>

namespace {

double dashPhase = 0; // shared by every overlay, as the ants of one lasso at a time

} // namespace

TKLassoView::TKLassoView(const Rect& frame) : View(frame) {}

Rect TKLassoView::startPointLassoRect() const
{
    if (startPoint_ == Point{})
        return Rect();
    return Rect(startPoint_.x - 7, startPoint_.y - 7, 14, 14);
}

void TKLassoView::drawRect(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    const auto quartz = path_.quartzPath();
    if (!context || !quartz)
        return;
    QPainter& painter = context->painter();
    painter.save();
    // Both patterns repeat every 12 points (8 + 4 and 6 + 6), so restarting at 0 shows no jump. Qt
    // counts dashes in pen widths, hence the divisions below.
    dashPhase = dashPhase < 12 && animatedMovable_ ? dashPhase + 0.1 : 0;
    QPen white(Qt::white, 3);
    white.setDashPattern({8.0 / 3, 4.0 / 3});
    white.setDashOffset(dashPhase / 3);
    painter.strokePath(*quartz, white);
    QPen black(Qt::black, 1.5);
    black.setDashPattern({6.0 / 1.5, 6.0 / 1.5});
    black.setDashOffset((dashPhase - 1) / 1.5);
    painter.strokePath(*quartz, black);
    if (showStartPoint_) {
        const Rect r = startPointLassoRect();
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height));
    }
    painter.restore();
}
