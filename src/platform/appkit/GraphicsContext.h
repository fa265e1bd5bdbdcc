#pragma once

#include "platform/graphics/Rect.h"

#include <functional>

struct AffineTransform;
class BezierPath;
class Color;
class QImage;
class QPainter;
class QRectF;

// The drawing state handed to drawRect: a painter whose user space is the view's (points,
// y up unless the view is flipped). The innermost context of the thread is current(), so
// drawing helpers (images, colours, text) find it as the system's helpers find theirs.
class GraphicsContext
{
public:
    // Wraps a painter already set up for the user space; becomes current until destroyed.
    explicit GraphicsContext(QPainter& painter);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    static GraphicsContext* current();

    // Sets the painter up for a device `heightPoints` tall with y up (or y down when flipped),
    // with the user-space origin at `origin`.
    static void setUpPainter(QPainter& painter, double heightPoints, bool flipped, Point origin = {});

    QPainter& painter() { return painter_; }
    // True when user space has y growing downwards on the device.
    bool isFlipped() const;

    void saveGraphicsState();
    void restoreGraphicsState();

    // Runs `draw` with a Qt rectangle in which Qt's own top-down drawing (images, text) comes
    // out upright inside `rect`, whatever the direction of user space.
    void drawUpright(const Rect& rect, const std::function<void(QPainter&, const QRectF&)>& draw);

    // Changes user space for what follows (x' = a x + c y + tx, y' = b x + d y + ty).
    void concatCTM(const AffineTransform& transform);

    void fillRect(const Rect& rect);
    void strokeRect(const Rect& rect, double lineWidth = 1.0);
    void clipToRect(const Rect& rect);
    // Paths are in user space (y up, as the path's own points).
    void fillPath(const BezierPath& path, const Color& color);
    void strokePath(const BezierPath& path, const Color& color, double lineWidth = 1.0);
    void clipToPath(const BezierPath& path);

    static QRectF toQt(const Rect& rect);

private:
    QPainter& painter_;
    GraphicsContext* previous_ = nullptr;
};
