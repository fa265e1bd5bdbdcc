#pragma once

class Event;
class PictavoViewController;
struct PictavoState;

// The zoom commands of the top bar and the menu, sent to whichever canvas is active.
class PictavoZoom
{
public:
    // One zoom-in or zoom-out step.
    static constexpr double kZoomFactor = 1.15;

    PictavoZoom(PictavoViewController& controller, PictavoState& state);

    void zoomIn();
    void zoomOut();
    void zoomToActualSize();
    void zoomToFit();
    void scrollWheel(const Event& event);

private:
    void afterCropCanvasZoom();

    PictavoViewController& controller_;
    const PictavoState& state_;
};
