#pragma once

#include "platform/graphics/Point.h"

#include <QString>

#include <optional>

class Pasteboard;
class View;

// What the crop and rotate canvas (and the drop view) tell and ask the editor window
// controller. Every method is optional: questions answer std::nullopt and messages answer
// false when the delegate does not implement them, true when it handled them.
class TKImageViewDelegate
{
public:
    virtual ~TKImageViewDelegate() = default;

    virtual bool showCropErrorWithMessageInfoString(const QString& /*message*/, const QString& /*info*/)
    {
        return false;
    }
    virtual bool setStateForCropButton(bool /*enabled*/) { return false; }
    virtual bool finalizeRotationGesture() { return false; }
    // Width and height in pixels.
    virtual bool cropResolutionWidthHeightInView(unsigned long /*width*/, unsigned long /*height*/, View*)
    {
        return false;
    }
    virtual bool imageScaleDidChangeInView(double /*scale*/, View*) { return false; }
    // 1 rotate, 2 crop and rotate, 5 paint.
    virtual std::optional<long> currentMainTool() { return std::nullopt; }
    virtual std::optional<bool> canReadDataFromPasteboard(Pasteboard&) { return std::nullopt; }
    virtual bool readDataFromPasteboardWithDraggingLocation(Pasteboard&, Point) { return false; }
    virtual bool readDataFromPasteboard(Pasteboard&) { return false; }
    virtual bool showBackgroundPopUpFromPointInView(Point, View*) { return false; }
    virtual bool compareModeIsReady(bool /*ready*/) { return false; }
};
