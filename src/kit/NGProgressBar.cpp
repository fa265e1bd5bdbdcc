/*
 * Draws a progress track and, over it, a fill whose width fillWidth() derives from the value and
 * its bounds at each redraw.
 */
#include "kit/NGProgressBar.h"

#include "platform/appkit/ImageDrawing.h"

#include <algorithm>
#include <cmath>

NGProgressBar::NGProgressBar(const Rect& frame) : View(frame)
{
}

void NGProgressBar::setDoubleValue(double value)
{
    doubleValue_ = value;
    setNeedsDisplay(true);
}

double NGProgressBar::fillWidth() const
{
    const double done = doubleValue_ - minValue_;
    // Written as a negation so that NaN also counts as no progress.
    if (!(done > 0))
        return 0;
    const double range = maxValue_ - minValue_;
    const double width = frame().size.width;
    // Beyond the range (an empty range included) the fill keeps the full width.
    if (!(done <= range))
        return width;
    // For bounds 0 to 100 and a width of 200, a value of 50 gives 100, while 5 gives 10 and is
    // raised to 23.
    return std::max(double(std::round(float(done * width / range))), 23.0);
}

void NGProgressBar::drawRect(const Rect&)
{
    const Size size = frame().size;
    ImageDrawing::drawNamedThreePartImage(Rect(0, 0, size.width, size.height), "progress");
    const double fill = fillWidth();
    if (fill > 0)
        ImageDrawing::drawThreePartImage(Rect(0, 0, fill, size.height), Picture::imageNamed("progress_left_fill"),
                                         Picture::imageNamed("progress_center_fill"),
                                         Picture::imageNamed("progress_right_fill"), false);
}
