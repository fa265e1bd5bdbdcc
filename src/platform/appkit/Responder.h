#pragma once

class Event;

// A link of the responder chain. Every event method passes the event to the next responder
// unless a subclass handles it; views link to their superview, the top view to its window.
class Responder
{
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder();

    // The explicitly set next responder (not owned), or the default link of the subclass.
    virtual Responder* nextResponder() const { return nextResponder_; }
    void setNextResponder(Responder* responder) { nextResponder_ = responder; }

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    virtual void mouseDown(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseDragged(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void otherMouseDown(const Event& event);
    virtual void otherMouseDragged(const Event& event);
    virtual void otherMouseUp(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    virtual void cursorUpdate(const Event& event);
    virtual void scrollWheel(const Event& event);
    virtual void magnifyWithEvent(const Event& event);
    virtual void rotateWithEvent(const Event& event);
    virtual void beginGestureWithEvent(const Event& event);
    virtual void endGestureWithEvent(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);
    virtual void flagsChanged(const Event& event);

    // Key equivalents are offered down the view tree before the key event goes to the first
    // responder; answering true consumes the event.
    virtual bool performKeyEquivalent(const Event& event);

    // Called with an event nothing in the chain handled.
    virtual void noResponderFor(const Event& event);

    // Calls the method of this responder that matches the event's type.
    void dispatch(const Event& event);

private:
    Responder* nextResponder_ = nullptr;
};
