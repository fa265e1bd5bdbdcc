/*
 * Moves the window by the pointer's steps: a press clears the stored drag, the first drag event
 * only records where window and pointer are, and later ones add the movement since the previous
 * event.
 */
#include "kit/TKTitlebarContainer.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/Window.h"

void TKTitlebarContainer::mouseDown(const Event& event)
{
    drag_.reset();
    View::mouseDown(event);
}

void TKTitlebarContainer::mouseDragged(const Event& event)
{
    Window* host = window();
    if (!host)
        return;
    // The window moves under the pointer, so positions are compared on the screen.
    const Point pointer = host->convertPointToScreen(event.locationInWindow());
    if (!drag_) {
        drag_ = Drag{host->frame().origin, pointer};
        return;
    }
    // With the origin at 100, a pointer going from 300 to 310 gives 110.
    drag_->windowOrigin.x += pointer.x - drag_->pointer.x;
    drag_->windowOrigin.y += pointer.y - drag_->pointer.y;
    drag_->pointer = pointer;
    host->setFrameOrigin(drag_->windowOrigin);
}

void TKTitlebarContainer::mouseUp(const Event& event)
{
    drag_.reset();
    View::mouseUp(event);
}
