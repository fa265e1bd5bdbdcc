/*
 * Builds a slider whose values are position indexes, with a marker for each position and titles
 * beside them. validateSlider discards the old labels and markers, sets the limits, builds the bar
 * and knob, and selects a position last. The value inherited from the slider is the source for
 * both the knob's place and the selection: validateKnobPositionAnimated draws it even between
 * positions, and mouseUp rounds it to a whole index.
 */
#include "kit/TKSwitch.h"

#include "kit/ServiceUtils.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Picture.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Bundle.h"

#include <QLineEdit>

#include <cmath>

namespace {

constexpr double kKnobAnimationDuration = 0.05;

// Halves away from zero.
double nearest(double value) { return std::round(value); }

// Halves to the even neighbour.
unsigned long nearestSegment(double value) { return (unsigned long)std::max(0.0, std::nearbyint(value)); }

// A missing image gives a view of zero size, not a null pointer, so callers can add the result
// without a check.
ImageView* imageViewNamed(std::string_view name, Point origin)
{
    PicturePtr image = Picture::imageNamed(name);
    const Size size = image ? image->size() : Size();
    return new ImageView(Rect(origin.x, origin.y, size.width, size.height), image);
}

Color titleGrey() { return Color::deviceWhite(0.74); }

} // namespace

TKSwitch::TKSwitch(const Rect& frame)
    : TKSlider(frame)
{
}

void TKSwitch::validateSlider()
{
    const double W = frame().size.width;
    const double H = frame().size.height;

    selectedSegment_ = kNoSegment;
    defaultValue_ = kNoDefaultValue;

    segmentsTitles_ = {"Normal", "High", "Highest"};
    // The vectors hold plain pointers, so they are cleared straight after the views are released;
    // otherwise a second layout would touch released views.
    for (TextField* label : segmentsTitlesLabels_)
        label->removeFromSuperviewAndRelease();
    segmentsTitlesLabels_.clear();
    for (ImageView* marker : segmentsMarkers_)
        marker->removeFromSuperviewAndRelease();
    segmentsMarkers_.clear();

    if (!segmentsCountNumber_)
        segmentsCountNumber_ = 3;
    const unsigned long n = *segmentsCountNumber_;
    maxValueRange_ = 100;
    minValue_ = 0;
    // Indexes start at 0, so three positions give values 0 to 2.
    maxValue_ = double(n) - 1;

    auto* bar = new View(Rect(0, 0, W, H));
    PicturePtr leftImage = Picture::imageNamed("switch_left");
    PicturePtr rightImage = Picture::imageNamed("switch_right");
    PicturePtr centerImage = Picture::imageNamed("switch_center");
    const Size left = leftImage ? leftImage->size() : Size();
    const Size right = rightImage ? rightImage->size() : Size();
    const Size center = centerImage ? centerImage->size() : Size();
    sliderLeftTile_ = new ImageView(Rect(0, nearest(H - left.height), left.width, left.height), leftImage);
    sliderRightTile_ =
        new ImageView(Rect(W - right.width, nearest(H - right.height), right.width, right.height), rightImage);
    // The middle tile fills what the end tiles leave and is stretched to fit: a width of 200 with
    // ends of 5 leaves 190.
    sliderCenterTile_ = new ImageView(
        Rect(left.width, nearest(H - center.height), W - left.width - right.width, center.height), centerImage);
    sliderCenterTile_->setImageScaling(ImageScaling::AxesIndependently);
    bar->addSubview(sliderLeftTile_);
    bar->addSubview(sliderCenterTile_);
    bar->addSubview(sliderRightTile_);
    replaceBar(bar);

    PicturePtr thumb = Picture::imageNamed("switch_tumb");
    const Size thumbSize = thumb ? thumb->size() : Size();
    replaceKnob(new ImageView(Rect(0, nearest(H - thumbSize.height), thumbSize.width, thumbSize.height), thumb));
    // Needs the limits, the bar and the knob set above; without a bar or knob the call returns
    // without placing anything.
    validateKnobPositionAnimated(true);

    removeMarker();

    const bool retina = ServiceUtils::isRetina();
    const Font font = Font::fontWithNameSize("Myriad Pro", retina ? 9 : 8);
    const double segmentWidth = W / double(n);
    const double labelWidth = std::floor(segmentWidth + 5);
    for (unsigned long i = 0; i < n; ++i) {
        const Point markerOrigin{nearest(double(i + 1) * segmentWidth - thumbSize.width / 2), left.height + 1};
        ImageView* marker = imageViewNamed("switch_marker", markerOrigin);
        addSubview(marker);
        segmentsMarkers_.push_back(marker);
        // Markers follow the count and labels the titles, so five positions get five markers but
        // three labels, and two positions leave the third title unused.
        if (i >= segmentsTitles_.size())
            continue;
        // Centres the label on the marker's left edge, to within a point. With segments 100 wide
        // the label is 105 wide and starts 52 to the left of that edge.
        auto* label = new TextField(Rect(markerOrigin.x - std::floor((segmentWidth + 5) / 2),
                                         markerOrigin.y - (retina ? 14 : 9), labelWidth, 16));
        label->setEditable(false);
        label->setSelectable(false);
        label->setDrawsBackground(false);
        label->setBezeled(false);
        label->setAlignment(TextAlignment::Center);
        label->setFont(font);
        label->setTextColor(titleGrey());
        // The title doubles as the key for the localized text.
        label->setStringValue(
            Bundle::mainBundle().localizedString(QString::fromStdString(segmentsTitles_[i])).toStdString());
        addSubview(label);
        segmentsTitlesLabels_.push_back(label);
    }

    // The slider's hover colours work on the switch too.
    installTrackingRect();

    // Comes last because it colours the labels made above. The index is taken from the value,
    // which this method does not reset, so a rebuild picks the selection up again; a negative
    // value counts as 0.
    setSelectedSegment(nearestSegment(doubleValue_));
}

// Moves the value to the index, then turns the matching title white and the others grey. An index
// without a label leaves all titles grey.
void TKSwitch::setSelectedSegment(unsigned long index)
{
    setDoubleValue(double(index));
    selectedSegment_ = index;
    for (std::size_t i = 0; i < segmentsTitlesLabels_.size(); ++i)
        segmentsTitlesLabels_[i]->setTextColor(i == index ? Color::whiteColor() : titleGrey());
}

void TKSwitch::validateKnobPositionAnimated(bool animated)
{
    if (!knob_ || !sliderBar_)
        return;
    // Clamps a copy for drawing; the stored value stays as it is.
    const double v = std::max(minValue_, std::min(maxValue_, doubleValue_));
    const double r = maxValue_ - minValue_;
    // A single position leaves the knob at the start rather than at a position of NaN.
    const double fraction = r != 0 ? (v - minValue_) / r : 0.0;
    Rect knobFrame = knob_->frame();
    // The knob's own width is taken off the travel so that it ends flush with the bar. For values
    // 0 to 2, a bar of 300 and a knob of 20, value 1 gives 0.5 * 280 = 140.
    knobFrame.origin.x = nearest(fraction * (sliderBar_->frame().size.width - knobFrame.size.width));
    Animator::runAnimationGroup(kKnobAnimationDuration, [&] {
        if (animated)
            knob_->animator().setFrame(knobFrame);
        else
            knob_->setFrame(knobFrame);
    });
}

void TKSwitch::mouseUp(const Event& event)
{
    // Snaps before the action is sent, so that the target finds the selected index already
    // updated. A value of 1.4 becomes 1, 1.5 becomes 2 and 0.5 becomes 0. The slider's own release
    // handling runs after both.
    setSelectedSegment(nearestSegment(doubleValue_));
    sendAction();
    TKSlider::mouseUp(event);
}
