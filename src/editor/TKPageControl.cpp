/*
 * Draws a row of equal dots and turns a click on one into a selection. The same rectangle per
 * index serves drawing and hit testing, so the two stay in step. Both value setters store the
 * value, tell the observer and then ask for a redraw, and do nothing when the value is unchanged.
 */
#include "editor/TKPageControl.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/ImageDrawing.h"

namespace {
constexpr double kSpacing = 2.0;
}

TKPageControl::TKPageControl(const Rect& frame) : Control(frame) {}

void TKPageControl::setNumberOfItems(long numberOfItems)
{
    if (numberOfItems == numberOfItems_)
        return;
    numberOfItems_ = numberOfItems;
    if (observer_)
        observer_("numberOfItems", numberOfItems);
    setNeedsDisplay(true);
}

void TKPageControl::setSelectedIndex(long selectedIndex)
{
    if (selectedIndex == selectedIndex_)
        return;
    selectedIndex_ = selectedIndex;
    if (observer_)
        observer_("selectedIndex", selectedIndex);
    setNeedsDisplay(true);
}

const PicturePtr& TKPageControl::backgroundImage()
{
    // Loaded on first use; setting a null image brings the default back at the next call.
    if (!backgroundImage_)
        backgroundImage_ = Picture::imageNamed("paging");
    return backgroundImage_;
}

void TKPageControl::setBackgroundImage(PicturePtr image)
{
    backgroundImage_ = std::move(image);
    setNeedsDisplay(true);
}

const PicturePtr& TKPageControl::selectedBackgroundImage()
{
    if (!selectedBackgroundImage_)
        selectedBackgroundImage_ = Picture::imageNamed("paging_active");
    return selectedBackgroundImage_;
}

void TKPageControl::setSelectedBackgroundImage(PicturePtr image)
{
    selectedBackgroundImage_ = std::move(image);
    setNeedsDisplay(true);
}

Size TKPageControl::itemSize()
{
    // The normal image sizes both states, so the active one is drawn into a rectangle of the same
    // size.
    const PicturePtr& image = backgroundImage();
    return image ? image->size() : Size();
}

Rect TKPageControl::rectForItemIndex(long index)
{
    const Size size = itemSize();
    return Rect(double(index) * (size.width + kSpacing), 0, size.width, size.height);
}

Size TKPageControl::intrinsicContentSize()
{
    const Size size = itemSize();
    const long n = numberOfItems_;
    // No gap follows the last dot: four dots 10 wide take 40 + 6 = 46, and the last rectangle runs
    // from 36 to 46.
    if (n <= 0)
        return Size(0, size.height);
    return Size(double(n) * size.width + kSpacing * double(n - 1), size.height);
}

void TKPageControl::drawRect(const Rect&)
{
    for (long i = 0; i < numberOfItems_; ++i)
        ImageDrawing::drawImage(i == selectedIndex_ ? selectedBackgroundImage() : backgroundImage(),
                                rectForItemIndex(i));
}

void TKPageControl::mouseDown(const Event& event)
{
    const Point point = convertPointFromView(event.locationInWindow(), nullptr);
    for (long i = 0; i < numberOfItems_; ++i) {
        if (rectForItemIndex(i).contains(point)) {
            // Selected before the action is sent, so the receiver reads the new index. A click on
            // the selected dot still sends the action; a click in a gap does not.
            setSelectedIndex(i);
            sendAction();
            return;
        }
    }
}
