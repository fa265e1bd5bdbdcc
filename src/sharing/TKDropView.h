#pragma once

#include "platform/appkit/View.h"

#include <cstdint>

// The background of drop-down panels: a framed panel whose top or bottom edge can carry a
// pointer ("tongue") at the left, the centre or the right. Main thread only.
class TKDropView : public View
{
public:
    enum TonguePosition : std::uint32_t {
        TongueTopCenter = 1,
        TongueBottomCenter = 2,
        TongueTopLeft = 4,
        TongueTopRight = 8,
        TongueBottomLeft = 16,
        TongueBottomRight = 32,
    };

    using View::View;

    std::uint32_t tonguePositionFlag() const { return tonguePositionFlag_; }
    void setTonguePositionFlag(std::uint32_t flags);

    // One strip of the frame, left to right.
    struct Strip
    {
        double x = 0.0;
        double width = 0.0;
        bool tongueTop = false;
        bool tongueBottom = false;
    };
    // The seven strips for the current width and flags (the outer two are the corners).
    std::vector<Strip> strips() const;

    void drawRect(const Rect& dirtyRect) override;

private:
    std::uint32_t tonguePositionFlag_ = 0;
};
