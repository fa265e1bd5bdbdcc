#pragma once

#include "platform/appkit/Picture.h"
#include "platform/graphics/Point.h"

#include <QCursor>

#include <memory>

// A pointer shape. The standard cursors are shared objects, so "is the current cursor the
// crosshair" is a pointer comparison. set() makes a cursor the application's current one.
class Cursor : public std::enable_shared_from_this<Cursor>
{
public:
    static std::shared_ptr<Cursor> arrowCursor();
    static std::shared_ptr<Cursor> pointingHandCursor();
    static std::shared_ptr<Cursor> crosshairCursor();
    static std::shared_ptr<Cursor> openHandCursor();
    static std::shared_ptr<Cursor> closedHandCursor();
    static std::shared_ptr<Cursor> IBeamCursor();
    static std::shared_ptr<Cursor> resizeLeftRightCursor();
    static std::shared_ptr<Cursor> resizeUpDownCursor();
    static std::shared_ptr<Cursor> operationNotAllowedCursor();

    // A custom cursor: the image with the hot spot in points from its top-left corner.
    static std::shared_ptr<Cursor> make(PicturePtr image, Point hotSpot);

    explicit Cursor(const QCursor& cursor, PicturePtr image = nullptr, Point hotSpot = {});

    void set();
    static std::shared_ptr<Cursor> currentCursor();
    // A stack over the current cursor, as the system's push and pop.
    void push();
    static void pop();
    static void hide();
    static void unhide();
    static bool isHidden();

    const QCursor& qtCursor() const { return cursor_; }
    const PicturePtr& image() const { return image_; }
    Point hotSpot() const { return hotSpot_; }

private:
    QCursor cursor_;
    PicturePtr image_;
    Point hotSpot_;
};
