/*
 * Caches a gradient built from two end colours or a colour list. The colour setters here mark it
 * stale, drop the other form of colours and ask for a redraw; drawRect then rebuilds it through
 * resetGradient before painting.
 */
#include "kit/TKSliderGradientView.h"

TKSliderGradientView::TKSliderGradientView(const Rect& frame) : View(frame) {}

void TKSliderGradientView::setStartColor(const Color& color)
{
    startColor_ = color;
    colorsArray_.clear();
    forceColorChange_ = true;
    setNeedsDisplay(true);
}

void TKSliderGradientView::setEndColor(const Color& color)
{
    endColor_ = color;
    colorsArray_.clear();
    forceColorChange_ = true;
    setNeedsDisplay(true);
}

void TKSliderGradientView::setColors(std::vector<Color> colors)
{
    colorsArray_ = std::move(colors);
    startColor_.reset();
    endColor_.reset();
    forceColorChange_ = true;
    setNeedsDisplay(true);
}

void TKSliderGradientView::setAngle(double angle)
{
    angle_ = angle;
    setNeedsDisplay(true);
}

void TKSliderGradientView::resetGradient()
{
    if (forceColorChange_) {
        gradient_.reset();
        forceColorChange_ = false;
    }
    // A gradient that is still current is kept, so an angle change, which sets no flag, repaints
    // with the same object.
    if (gradient_)
        return;
    if (startColor_ && endColor_)
        gradient_.emplace(*startColor_, *endColor_);
    else if (!colorsArray_.empty())
        gradient_.emplace(colorsArray_);
}

void TKSliderGradientView::drawRect(const Rect&)
{
    resetGradient();
    if (gradient_)
        gradient_->drawInRect(bounds(), angle_);
}
