/*
 * Tracks one current cursor for the application and shows it through Qt's override cursor. set()
 * records the cursor and then applies it; push() and pop() save and restore the recorded one
 * around that. Hiding only changes what apply() shows, so a cursor set while hidden is still
 * recorded and appears on unhide(). The state is global and has no lock.
 */
#include "platform/appkit/Cursor.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cmath>
#include <vector>

namespace {

std::shared_ptr<Cursor>& current()
{
    static std::shared_ptr<Cursor> cursor;
    return cursor;
}

std::vector<std::shared_ptr<Cursor>>& stack()
{
    static std::vector<std::shared_ptr<Cursor>> cursors;
    return cursors;
}

bool hiddenCursor = false;

void apply(const QCursor& cursor)
{
    // Without a GUI application there is no pointer to change; the callers have still recorded
    // their cursor.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    const QCursor shown = hiddenCursor ? QCursor(Qt::BlankCursor) : cursor;
    // Qt keeps its own stack of override cursors. Replacing the top entry keeps that stack from
    // growing with each set().
    if (QGuiApplication::overrideCursor())
        QGuiApplication::changeOverrideCursor(shown);
    else
        QGuiApplication::setOverrideCursor(shown);
}

std::shared_ptr<Cursor> standard(Qt::CursorShape shape)
{
    return std::make_shared<Cursor>(QCursor(shape));
}

} // namespace

// Each expansion builds its cursor on the first call and returns that same object afterwards,
// which is what makes pointer comparison work.
#define KELVANE_STANDARD_CURSOR(name, shape)                                                                 \
    std::shared_ptr<Cursor> Cursor::name()                                                                   \
    {                                                                                                        \
        static const std::shared_ptr<Cursor> cursor = standard(shape);                                       \
        return cursor;                                                                                       \
    }

KELVANE_STANDARD_CURSOR(arrowCursor, Qt::ArrowCursor)
KELVANE_STANDARD_CURSOR(pointingHandCursor, Qt::PointingHandCursor)
KELVANE_STANDARD_CURSOR(crosshairCursor, Qt::CrossCursor)
KELVANE_STANDARD_CURSOR(openHandCursor, Qt::OpenHandCursor)
KELVANE_STANDARD_CURSOR(closedHandCursor, Qt::ClosedHandCursor)
KELVANE_STANDARD_CURSOR(IBeamCursor, Qt::IBeamCursor)
KELVANE_STANDARD_CURSOR(resizeLeftRightCursor, Qt::SizeHorCursor)
KELVANE_STANDARD_CURSOR(resizeUpDownCursor, Qt::SizeVerCursor)
KELVANE_STANDARD_CURSOR(operationNotAllowedCursor, Qt::ForbiddenCursor)

#undef KELVANE_STANDARD_CURSOR

Cursor::Cursor(const QCursor& cursor, PicturePtr image, Point hotSpot)
    : cursor_(cursor), image_(std::move(image)), hotSpot_(hotSpot)
{
}

std::shared_ptr<Cursor> Cursor::make(PicturePtr image, Point hotSpot)
{
    if (!image || !image->isValid())
        return arrowCursor();
    const QImage& rep = image->representationForScale(2.0);
    QPixmap pixmap = QPixmap::fromImage(rep);
    // The pixmap has more pixels than points; the ratio makes Qt draw it at its size in points,
    // the unit the hot spot uses too. Qt takes whole numbers, so 7.6 becomes 8.
    const double scale = image->scaleOfRepresentation(rep);
    pixmap.setDevicePixelRatio(scale);
    return std::make_shared<Cursor>(QCursor(pixmap, int(std::lround(hotSpot.x)), int(std::lround(hotSpot.y))),
                                    std::move(image), hotSpot);
}

void Cursor::set()
{
    // A cursor not held by a shared pointer is kept as a copy.
    std::shared_ptr<Cursor> self = weak_from_this().lock();
    current() = self ? self : std::make_shared<Cursor>(*this);
    apply(cursor_);
}

std::shared_ptr<Cursor> Cursor::currentCursor()
{
    if (!current())
        current() = arrowCursor();
    return current();
}

void Cursor::push()
{
    // The old cursor must be saved before set() replaces it.
    stack().push_back(currentCursor());
    set();
}

void Cursor::pop()
{
    if (stack().empty())
        return;
    // This copy keeps the cursor alive once its stack entry is gone.
    std::shared_ptr<Cursor> previous = stack().back();
    stack().pop_back();
    previous->set();
}

void Cursor::hide()
{
    // A flag, not a count: one unhide() undoes any number of hide() calls.
    hiddenCursor = true;
    apply(currentCursor()->cursor_);
}

void Cursor::unhide()
{
    hiddenCursor = false;
    apply(currentCursor()->cursor_);
}

bool Cursor::isHidden()
{
    return hiddenCursor;
}
