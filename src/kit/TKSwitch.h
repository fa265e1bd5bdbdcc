#pragma once

#include "kit/TKSlider.h"

#include <limits>
#include <optional>
#include <string>
#include <vector>

class TextField;

// A value slider turned into a switch between a few titled positions: the value is the index
// of a position, and releasing the pointer snaps it to the nearest one.
class TKSwitch : public TKSlider
{
public:
    static constexpr unsigned long kNoSegment = std::numeric_limits<long>::max();

    explicit TKSwitch(const Rect& frame = Rect());

    void validateSlider() override;

    unsigned long selectedSegment() const { return selectedSegment_; }
    void setSelectedSegment(unsigned long index);
    // The count takes effect at the next layout; titles set before a layout are replaced by it.
    std::optional<unsigned long> segmentsCountNumber() const { return segmentsCountNumber_; }
    void setSegmentsCountNumber(std::optional<unsigned long> count) { segmentsCountNumber_ = count; }
    const std::vector<std::string>& segmentsTitles() const { return segmentsTitles_; }
    void setSegmentsTitles(std::vector<std::string> titles) { segmentsTitles_ = std::move(titles); }
    const std::vector<TextField*>& segmentsTitlesLabels() const { return segmentsTitlesLabels_; }
    const std::vector<ImageView*>& segmentsMarkers() const { return segmentsMarkers_; }

    void validateKnobPositionAnimated(bool animated) override;
    // The knob and the tiles keep their images while held.
    void validateThumbImage() override {}
    void validateSliderTiles() override {}

    void mouseUp(const Event& event) override;

private:
    std::optional<unsigned long> segmentsCountNumber_;
    unsigned long selectedSegment_ = kNoSegment;
    std::vector<std::string> segmentsTitles_;
    std::vector<TextField*> segmentsTitlesLabels_;
    std::vector<ImageView*> segmentsMarkers_;
};
