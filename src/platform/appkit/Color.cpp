/*
 * Holds a colour or a repeating picture and applies it to the current GraphicsContext's painter,
 * as brush for fills and as pen brush for strokes. Without a current context the drawing calls do
 * nothing.
 */
#include "platform/appkit/Color.h"

#include "platform/appkit/GraphicsContext.h"

#include <QBrush>
#include <QPainter>

#include <algorithm>

Color Color::deviceRGB(double red, double green, double blue, double alpha)
{
    Color c;
    c.red_ = std::clamp(red, 0.0, 1.0);
    c.green_ = std::clamp(green, 0.0, 1.0);
    c.blue_ = std::clamp(blue, 0.0, 1.0);
    c.alpha_ = std::clamp(alpha, 0.0, 1.0);
    return c;
}

Color Color::deviceWhite(double white, double alpha)
{
    Color c = deviceRGB(white, white, white, alpha);
    c.grey_ = true;
    return c;
}

Color Color::patternImage(PicturePtr image)
{
    // Opaque black is what qBrush falls back to when the picture is null or invalid.
    Color c = deviceWhite(0, 1);
    c.grey_ = false;
    c.pattern_ = std::move(image);
    return c;
}

Color Color::fromQColor(const QColor& color)
{
    return deviceRGB(color.redF(), color.greenF(), color.blueF(), color.alphaF());
}

Color Color::withAlphaComponent(double alpha) const
{
    Color c = *this;
    c.alpha_ = std::clamp(alpha, 0.0, 1.0);
    return c;
}

QColor Color::qColor() const
{
    return QColor::fromRgbF(float(red_), float(green_), float(blue_), float(alpha_));
}

QBrush Color::qBrush(bool userSpaceFlipped) const
{
    if (!pattern_ || !pattern_->isValid())
        return QBrush(qColor());
    const QImage& tile = pattern_->representationForScale(1.0);
    QBrush brush(tile);
    const double s = pattern_->scaleOfRepresentation(tile);
    QTransform transform;
    // Turns the tile over when y grows up, so the picture stays upright. For a height of 16, the
    // top row maps to y = 16 and the bottom edge to 0.
    if (!userSpaceFlipped)
        transform = QTransform(1, 0, 0, -1, 0, pattern_->size().height);
    // Applied to pixels before the flip, so a tile with two pixels per unit is halved to its
    // nominal size.
    transform.scale(1.0 / s, 1.0 / s);
    brush.setTransform(transform);
    return brush;
}

void Color::set() const
{
    setFill();
    setStroke();
}

void Color::setFill() const
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->painter().setBrush(qBrush(context->isFlipped()));
}

void Color::setStroke() const
{
    if (GraphicsContext* context = GraphicsContext::current()) {
        // Changing a copy of the current pen preserves its width and dash pattern.
        QPen pen = context->painter().pen();
        pen.setBrush(qBrush(context->isFlipped()));
        context->painter().setPen(pen);
    }
}

void Color::fillRect(const Rect& rect) const
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->painter().fillRect(GraphicsContext::toQt(rect), qBrush(context->isFlipped()));
}
