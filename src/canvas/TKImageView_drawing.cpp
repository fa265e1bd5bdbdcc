#include "canvas/TKImageView.h"

#include "kit/ServiceUtils.h"
#include "kit/TKImageViewDelegate.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/Bitmap.h"

#include <QPainter>
#include <QFontMetricsF>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

QColor qColor(const TKImageView::Rgba& c)
{
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a));
}

// Fills `r` (device pixels, the painter untransformed) with `color`. A translucent fill costs
// the painter half a microsecond a row however narrow it is, so narrow ones (the thirds, the
// dimmed margins) are copied from a strip of the colour instead, which costs only their pixels.
void fillDeviceRect(QPainter& painter, const QRect& r, const QColor& color)
{
    constexpr int kStripWidth = 64;
    if (r.isEmpty())
        return;
    if (color.alpha() == 255 || r.width() > kStripWidth || r.height() < 8) {
        painter.fillRect(r, color);
        return;
    }
    struct Strip
    {
        QRgb color;
        QImage image;
    };
    // Painting happens on the main thread only; a few colours are in use.
    static std::vector<Strip> strips;
    auto strip = std::find_if(strips.begin(), strips.end(), [&](const Strip& s) { return s.color == color.rgba(); });
    if (strip == strips.end() || strip->image.height() < r.height()) {
        if (strip == strips.end()) {
            if (strips.size() >= 4)
                strips.erase(strips.begin());
            strip = strips.insert(strips.end(), Strip{color.rgba(), {}});
        }
        strip->image = QImage(kStripWidth, r.height(), QImage::Format_ARGB32_Premultiplied);
        strip->image.fill(color);
    }
    painter.drawImage(r.topLeft(), strip->image, QRect(0, 0, r.width(), r.height()));
}

QPolygonF polygon(Point origin, std::initializer_list<Point> offsets)
{
    QPolygonF poly;
    for (const Point& o : offsets)
        poly << QPointF(origin.x + o.x, origin.y + o.y);
    return poly;
}

} // namespace

bool TKImageView::isNeedShowCropFrameSize() const
{
    const Rect b = bounds();
    const Rect& c = cropFrame_;
    return c.origin.y + c.size.height + 10 < b.minY() + b.height() - 15 && c.origin.x > b.minX();
}

void TKImageView::drawImageLayer(GraphicsContext& context, const TKCanvasLayer& layer,
                                 const std::shared_ptr<const Bitmap>& bitmap, int slot)
{
    DisplayImageLevels& levels = *drawnImages_[slot];
    // A hidden layer's pictures are kept while its bitmap stays, and never made for another.
    if (layer.isHidden()) {
        if (bitmap != levels.bitmap())
            levels.setBitmap(nullptr);
        return;
    }
    levels.setBitmap(bitmap);
    if (!bitmap)
        return;
    const Size size = layer.boundsSize();
    context.saveGraphicsState();
    context.concatCTM(layer.toSuperlayer());
    context.drawUpright(Rect(0, 0, size.width, size.height), [&](QPainter& painter, const QRectF& r) {
        const QTransform t = painter.combinedTransform();
        // The stand-in is a sample, coarse anyway: smoothing it would only cost the frame.
        bool smooth = levels.isComplete();
        // Upright and unrotated, a large photo is copied at its size on the device.
        if (t.type() <= QTransform::TxScale && t.m11() > 0 && t.m22() > 0) {
            const QRect device = t.mapRect(r).toRect();
            if (const QImage* exact = levels.exactPicture(device.size())) {
                painter.save();
                painter.resetTransform();
                painter.drawImage(device.topLeft(), *exact);
                painter.restore();
                return;
            }
            // Until the picture of this size arrives (a zoom's frames ask for one size after
            // another) the nearest pixels do: smoothing the whole view costs more than a frame.
            smooth = smooth && !levels.isExactPictureComing();
        }
        // As wide on the device as the layer's width mapped there.
        if (const QImage* picture = levels.pictureFor(r.width() * std::hypot(t.m11(), t.m12()))) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            painter.drawImage(r, *picture);
        }
    });
    context.restoreGraphicsState();
}

bool TKImageView::isPictureComplete() const
{
    const DisplayImageLevels& levels = *drawnImages_[0];
    return levels.bitmap() == layerBitmap_ && (!layerBitmap_ || levels.isComplete());
}

void TKImageView::drawRect(const Rect&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    if (imageLayer_)
        drawImageLayer(*context, *imageLayer_, layerBitmap_, 0);
    if (previewLayer_)
        drawImageLayer(*context, *previewLayer_, previewImageRef_, 1);
    if (cropLayer_ && !cropLayer_->isHidden())
        drawCropLayer(*context);
}

void TKImageView::drawCropLayer(GraphicsContext& context)
{
    TKCanvasLayer* crop = cropLayer();
    if (ServiceUtils::isRetina())
        crop->setContentsScale(2.0);
    QPainter& painter = context.painter();
    painter.save();
    // The rectangle as it stands within its limits; drawing leaves the stored one alone.
    const Rect c = limitedCropFrame();
    const double x = c.origin.x, y = c.origin.y, w = c.size.width, h = c.size.height;
    const QRectF cropRect = GraphicsContext::toQt(c);

    // The dimming, the outline and the thirds are rectangles, filled in whole pixels with the
    // painter untransformed: through the view's flipped coordinates each went through the
    // general rasteriser.
    painter.save();
    const QTransform toDevice = painter.combinedTransform();
    const bool upright = toDevice.type() <= QTransform::TxScale;
    if (upright)
        painter.resetTransform();
    // The pixels whose centres lie inside `r` (view coordinates).
    const auto pixels = [&](const QRectF& r) {
        const QRectF d = toDevice.mapRect(r);
        return QRect(QPoint(int(std::ceil(d.left() - 0.5)), int(std::ceil(d.top() - 0.5))),
                     QPoint(int(std::ceil(d.right() - 0.5)) - 1, int(std::ceil(d.bottom() - 0.5)) - 1));
    };
    const auto fill = [&](const QRectF& r, const QColor& color) {
        if (upright)
            fillDeviceRect(painter, pixels(r), color);
        else
            painter.fillRect(r, color);
    };

    // Dim everything but the crop rectangle (the overlay has no backing store of its own here,
    // so the rectangle is left out of the fill rather than cleared afterwards).
    const QColor dimColor = qColor(layerBackgroundColor());
    if (upright) {
        const QRect outer = pixels(GraphicsContext::toQt(crop->frame()));
        const QRect inner = pixels(cropRect).intersected(outer);
        if (inner.isEmpty()) {
            fillDeviceRect(painter, outer, dimColor);
        } else {
            // Above, below, then left and right of the rectangle.
            fillDeviceRect(painter, QRect(outer.topLeft(), QPoint(outer.right(), inner.top() - 1)), dimColor);
            fillDeviceRect(painter, QRect(QPoint(outer.left(), inner.bottom() + 1), outer.bottomRight()), dimColor);
            fillDeviceRect(painter, QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())),
                           dimColor);
            fillDeviceRect(painter,
                           QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom())),
                           dimColor);
        }
    } else {
        QPainterPath dim;
        dim.setFillRule(Qt::OddEvenFill);
        dim.addRect(GraphicsContext::toQt(crop->frame()));
        dim.addRect(cropRect);
        painter.fillPath(dim, dimColor);
    }

    const auto outline = [&](const QColor& color, double dx, double dy) {
        // A point wide on the rectangle's edges.
        const double left = x + dx, top = y + dy;
        fill(QRectF(left, top, w + 1, 1), color);
        fill(QRectF(left, top + h, w + 1, 1), color);
        fill(QRectF(left, top, 1, h + 1), color);
        fill(QRectF(left + w, top, 1, h + 1), color);
        // The thirds as half-transparent bands a point wide.
        QColor half = color;
        half.setAlphaF(0.5);
        const QRectF grid[] = {
            {left + w / 3 - 0.5, top, 1, h},
            {left + 2 * w / 3 - 0.5, top, 1, h},
            {left, top + h / 3 - 0.5, w, 1},
            {left, top + 2 * h / 3 - 0.5, w, 1},
        };
        for (const QRectF& line : grid)
            fill(line, half);
    };
    outline(Qt::black, 1, -1);
    outline(Qt::black, -1, 1);
    outline(Qt::white, 0, 0);
    painter.restore();

    // Handles.
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen handlePen(Qt::black);
    handlePen.setWidthF(1);
    painter.setPen(handlePen);
    painter.setOpacity(1.0);
    const auto handle = [&](int index, const QPolygonF& shape) {
        painter.setBrush(qColor(index == cropDragCornerIndex_ ? yellowCGColor() : grayCGColor()));
        painter.drawPolygon(shape);
    };
    handle(0, polygon({x - 4, y - 4}, {{0, 0}, {15, 0}, {15, 5}, {5, 5}, {5, 15}, {0, 15}}));
    handle(1, polygon({x + w + 4, y - 4}, {{0, 0}, {0, 15}, {-5, 15}, {-5, 5}, {-15, 5}, {-15, 0}}));
    handle(2, polygon({x + w - 1, y + h - 11}, {{0, 0}, {5, 0}, {5, 15}, {-10, 15}, {-10, 10}, {0, 10}}));
    handle(3, polygon({x - 4, y + h - 11}, {{0, 0}, {5, 0}, {5, 10}, {15, 10}, {15, 15}, {0, 15}}));
    if (proportionsConstrain_ == 0) {
        const double midY = y + h / 2, midX = x + w / 2;
        handle(4, QPolygonF(QRectF(x - 4, midY - 7.5, 5, 15)));
        handle(5, QPolygonF(QRectF(x + w - 1, midY - 7.5, 5, 15)));
        handle(6, QPolygonF(QRectF(midX - 7.5, y + h - 1, 15, 5)));
        handle(7, QPolygonF(QRectF(midX - 7.5, y - 4, 15, 5)));
    }
    painter.setRenderHint(QPainter::Antialiasing, true);

    // Size label.
    const unsigned long wp = scale_ > 0 ? (unsigned long)std::max(0.0, double(std::round(float(w / scale_)))) : 0;
    const unsigned long hp = scale_ > 0 ? (unsigned long)std::max(0.0, double(std::round(float(h / scale_)))) : 0;
    const QString label = QStringLiteral("%1x%2").arg(int(wp)).arg(int(hp));
    if (delegate_)
        delegate_->cropResolutionWidthHeightInView(wp, hp, this);
    {
        const QFont font = Font::fontWithNameSize("Myriad Pro", 17).qFont();
        const QFontMetricsF metrics(font);
        painter.save();
        if (isNeedShowCropFrameSize()) {
            painter.translate(x, y + h + 10);
            painter.scale(1, -1);
        } else {
            // No room above the rectangle (it reaches the top or the left of the view): the label
            // goes inside its top-left corner, on a dark ground, so it never leaves the sight.
            const Rect b = bounds();
            const double left = std::max(x, b.minX()) + 8;
            const double top = std::min(y + h, b.maxY()) - 8;
            painter.translate(left, top);
            painter.scale(1, -1);
            const QRectF ground(-4, -2, metrics.horizontalAdvance(label) + 8, metrics.height() + 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.55));
            painter.drawRoundedRect(ground, 3, 3);
            painter.translate(0, metrics.ascent());
        }
        painter.setFont(font);
        painter.setPen(QColor::fromRgbF(1, 1, 0, 1));
        painter.drawText(QPointF(0, 0), label);
        painter.restore();
    }

    painter.restore();
}
