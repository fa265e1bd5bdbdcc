#pragma once

#include "platform/coreimage/Filter.h"
#include "platform/coreimage/ImageAccumulator.h"
#include "platform/graphics/Point.h"
#include "platform/graphics/Rect.h"

#include <memory>
#include <optional>
#include <vector>

// Turns the pointer positions of one brush stroke into dabs and composes them into a selection
// mask. Positions are in working-image pixels; the zero point means "no previous dab". The dab
// filter and the two merge filters are the canvas's own, kept for its lifetime. Main thread.
class BrushStroke
{
public:
    struct Brush
    {
        double radius = 20;   // half the dab diameter, working-image pixels
        double softness = 100; // feathered share of the radius, 0..100
        double opacity = 1;    // 0..1
        bool eraseMask = false; // take the dabs out of the mask instead of adding them
        // A motion shorter than the dab step is neither drawn nor consumed (every mode but erase).
        bool skipsShortMotions = false;
        // Dabs are cut to this rectangle (clone mode: where the source lies inside the image).
        std::optional<Rect> clip;
    };

    // Inner and outer dab radius: r0 = r × (1 − softness / 100), r1 = 2r − r0.
    struct Radii
    {
        double inner = 0;
        double outer = 0;
    };
    static Radii radii(const Brush& brush);

    // The dabs one pointer motion places: a straight run strictly between the previous dab and
    // the new position, spaced a third of the outer radius in whole pixels along the major axis
    // (at least one), then the new position itself. `box` covers every dab of the motion. A run
    // is painted as one band from the previous dab to the new position, so that however fast
    // the pointer moves the stroke is even.
    struct Motion
    {
        std::vector<Point> dabs;
        Rect box;
        // The previous dab the run starts from; absent for the first dab of a stroke.
        std::optional<Point> start;
        // The motion was shorter than one step and placed nothing; the previous dab stays the
        // start of the next motion.
        bool tooShort = false;
    };
    static Motion motion(Point previous, Point position, double outerRadius, bool skipsShortMotions);

    BrushStroke(std::shared_ptr<ci::Filter> brushFilter, std::shared_ptr<ci::Filter> composeFilter,
                std::shared_ptr<ci::Filter> eraseFilter);

    // The buffer a stroke paints into: a copy of the mask when the stroke takes away from it,
    // else opaque black (the stroke is then merged over the mask as it was at the press).
    static std::shared_ptr<ci::ImageAccumulator> newStrokeBuffer(const ci::ImageAccumulator& mask, bool eraseMask);

    // Sets the dab filter up for the brush and paints the motion's dabs into buffer, each
    // changing only its own square (cut to the brush's clip). Answers false, painting nothing,
    // when a dab would be narrower than one pixel.
    bool paint(ci::ImageAccumulator& buffer, const Motion& motion, const Brush& brush);

    // The mask after the stroke so far: the buffer's image with its alpha scaled by the
    // stroke's strength, merged into `previousMask` when there is one.
    ci::Image composeMask(const ci::ImageAccumulator& buffer, const ci::Image& previousMask, const Brush& brush);

    const std::shared_ptr<ci::Filter>& brushFilter() const { return brushFilter_; }

private:
    ci::Filter& mergeFilter(const Brush& brush) const;
    // A dab at `center`, or the band from `center` to `end`.
    void placeDab(ci::ImageAccumulator& buffer, ci::Filter& merge, Point center, double outerRadius,
                  const std::optional<Rect>& clip, std::optional<Point> end = std::nullopt);

    std::shared_ptr<ci::Filter> brushFilter_;
    std::shared_ptr<ci::Filter> composeFilter_;
    std::shared_ptr<ci::Filter> eraseFilter_;
};
