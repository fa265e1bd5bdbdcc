/*
 * Sends events to handler methods and passes unhandled ones along the responder chain. dispatch
 * picks the method for the event's type; the default version of each event method calls the same
 * method on the next responder, and the last link ends in noResponderFor. A new event method needs
 * a declaration, a forwarding line and a case in dispatch.
 */
#include "platform/appkit/Responder.h"

#include "platform/appkit/Event.h"

Responder::~Responder() = default;

// The next link is asked through the virtual nextResponder(), so a subclass's default link counts
// as well. noResponderFor runs on the last responder of the chain, not on the one that first got
// the event. The links must not form a loop, or the calls would never end.
#define KELVANE_FORWARD(method)                                                                              \
    void Responder::method(const Event& event)                                                               \
    {                                                                                                        \
        if (Responder* next = nextResponder())                                                               \
            next->method(event);                                                                             \
        else                                                                                                 \
            noResponderFor(event);                                                                           \
    }

// An override ends the forwarding at its class unless it calls the base method.
KELVANE_FORWARD(mouseDown)
KELVANE_FORWARD(mouseDragged)
KELVANE_FORWARD(mouseUp)
KELVANE_FORWARD(rightMouseDown)
KELVANE_FORWARD(rightMouseDragged)
KELVANE_FORWARD(rightMouseUp)
KELVANE_FORWARD(otherMouseDown)
KELVANE_FORWARD(otherMouseDragged)
KELVANE_FORWARD(otherMouseUp)
KELVANE_FORWARD(mouseMoved)
KELVANE_FORWARD(mouseEntered)
KELVANE_FORWARD(mouseExited)
KELVANE_FORWARD(cursorUpdate)
KELVANE_FORWARD(scrollWheel)
KELVANE_FORWARD(magnifyWithEvent)
KELVANE_FORWARD(rotateWithEvent)
KELVANE_FORWARD(beginGestureWithEvent)
KELVANE_FORWARD(endGestureWithEvent)
KELVANE_FORWARD(keyDown)
KELVANE_FORWARD(keyUp)
KELVANE_FORWARD(flagsChanged)

#undef KELVANE_FORWARD

bool Responder::performKeyEquivalent(const Event&)
{
    // False means not consumed, so the search can go on.
    return false;
}

// By default an unhandled event is dropped silently.
void Responder::noResponderFor(const Event&)
{
}

void Responder::dispatch(const Event& event)
{
    // There is no default case: a type not listed calls no method and does not reach
    // noResponderFor either.
    switch (event.type()) {
    case EventType::LeftMouseDown: mouseDown(event); break;
    case EventType::LeftMouseUp: mouseUp(event); break;
    case EventType::LeftMouseDragged: mouseDragged(event); break;
    case EventType::RightMouseDown: rightMouseDown(event); break;
    case EventType::RightMouseUp: rightMouseUp(event); break;
    case EventType::RightMouseDragged: rightMouseDragged(event); break;
    case EventType::OtherMouseDown: otherMouseDown(event); break;
    case EventType::OtherMouseUp: otherMouseUp(event); break;
    case EventType::OtherMouseDragged: otherMouseDragged(event); break;
    case EventType::MouseMoved: mouseMoved(event); break;
    case EventType::MouseEntered: mouseEntered(event); break;
    case EventType::MouseExited: mouseExited(event); break;
    case EventType::CursorUpdate: cursorUpdate(event); break;
    case EventType::ScrollWheel: scrollWheel(event); break;
    case EventType::Magnify: magnifyWithEvent(event); break;
    case EventType::Rotate: rotateWithEvent(event); break;
    case EventType::BeginGesture: beginGestureWithEvent(event); break;
    case EventType::EndGesture: endGestureWithEvent(event); break;
    case EventType::KeyDown: keyDown(event); break;
    case EventType::KeyUp: keyUp(event); break;
    case EventType::FlagsChanged: flagsChanged(event); break;
    }
}
