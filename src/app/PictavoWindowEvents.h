#pragma once

#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

class Event;
class PictavoCompare;
class PictavoViewController;
struct PictavoState;
struct PictavoWindowEventsState;

// The main window's keys and window events: the hand tool on the space bar, the before-image
// while backslash is held, Escape, full screen, the layout on every resize, and what
// miniaturising takes down and brings back (the compare view).
class PictavoWindowEvents
{
public:
    PictavoWindowEvents(PictavoViewController& controller, PictavoState& state, PictavoCompare& compare);

    // Keys the window's views left; answers whether the key was used.
    bool keyDown(const Event& event);
    void keyUp(const Event& event);
    void escapeDetectorClick();

    // The window fills the screen, or comes back from it.
    void toggleFullScreen();
    void windowWillEnterFullScreen();
    void windowDidEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidExitFullScreen();

    void windowDidResize();
    void windowDidMiniaturize();
    void windowDidDeminiaturize();

    // The canvas-background list's origin for a press at `point` (content view coordinates): below
    // the point when it fits, else above; to the right when it fits, else to the left.
    static Point backgroundListOrigin(Point point, Size list, double contentWidth);

private:
    // Closes the compare view for a window event, to reopen it when the event is over.
    void takeDownCompare();
    void bringBackCompare();
    void setFullScreenState(bool on);
    // The sharing dialog goes while the window leaves full screen or is miniaturised, and comes
    // back with its upload progress when the event is over.
    void takeDownSharing();
    void bringBackSharing();

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoWindowEventsState& own_;
    PictavoCompare& compare_;
    bool needBackToCompare_ = false;
    bool isSharingShowed_ = false;
};
