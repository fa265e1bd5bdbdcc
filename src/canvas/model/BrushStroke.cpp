/*
 * Turns pointer motions into marks in an accumulator and merges the stroke into a mask. The outer
 * radius from radii feeds motion, whose result paint draws into a buffer made by newStrokeBuffer;
 * composeMask then derives the mask from that buffer. The geometry needs no object, while paint
 * and composeMask share the stored filters and set their image inputs anew before reading an
 * output. An erasing stroke works on a copy of the mask; an adding one builds up on black and
 * meets the earlier mask in composeMask.
 */
#include "canvas/model/BrushStroke.h"

#include "platform/coreimage/FilterFactory.h"

#include <algorithm>
#include <cmath>

namespace {

ci::Image opaqueBlack(const Rect& extent)
{
    // A plain colour image has no bounds of its own, so it is cropped to the buffer.
    return ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent);
}

} // namespace

BrushStroke::Radii BrushStroke::radii(const Brush& brush)
{
    // The radii add up to twice the brush radius, which centres the feather on it: radius 20 with
    // softness 50 gives 10 and 30.
    const double r0 = brush.radius * (1 - brush.softness / 100);
    return {r0, 2 * brush.radius - r0};
}

BrushStroke::Motion BrushStroke::motion(Point p, Point c, double r1, bool skipsShortMotions)
{
    Motion m;
    const double w = 2 * r1;
    if (p == Point{}) {
        m.dabs.push_back(c);
        m.box = Rect(c.x - r1, c.y - r1, w, w);
        return m;
    }
    const double dx = c.x - p.x;
    const double dy = c.y - p.y;
    // The fraction is dropped before dividing: an outer radius of 40 gives a step of 13, and 2.9
    // gives 1.
    const long n = long(r1);
    const long k = n >= 3 ? n / 3 : 1;
    // Run along the major axis, on the line through p and c.
    if (std::abs(dx) > std::abs(dy)) {
        // Returning here leaves dabs and start empty, so painting this motion changes nothing.
        if (double(k) > std::abs(dx) && skipsShortMotions) {
            m.tooShort = true;
            return m;
        }
        // The strict comparison above keeps the divisor from being zero. From (10, 10) to (50, 30)
        // with step 13, x takes 11, 24 and 37, the first with y = 10.5. x rises whichever way the
        // pointer moved.
        for (double x = std::trunc(std::min(p.x, c.x) + 1); x < std::trunc(std::max(p.x, c.x)); x += double(k))
            m.dabs.push_back({x, (p.y * c.x - c.y * p.x - (p.y - c.y) * x) / (c.x - p.x)});
    } else {
        if (double(k) > std::abs(dy) && skipsShortMotions) {
            m.tooShort = true;
            return m;
        }
        // Ties come here, equal points included; for those the loop makes no pass, so the zero
        // divisor is never used.
        for (double y = std::trunc(std::min(p.y, c.y) + 1); y < std::trunc(std::max(p.y, c.y)); y += double(k))
            m.dabs.push_back({(p.y * c.x - c.y * p.x - (c.x - p.x) * y) / (p.y - c.y), y});
    }
    // The new position must stay last: paint takes dabs.back() as the end of the band.
    m.dabs.push_back(c);
    m.start = p;
    m.box = Rect(std::min(p.x, c.x) - r1, std::min(p.y, c.y) - r1, std::abs(dx) + w, std::abs(dy) + w);
    return m;
}

BrushStroke::BrushStroke(std::shared_ptr<ci::Filter> brushFilter, std::shared_ptr<ci::Filter> composeFilter,
                         std::shared_ptr<ci::Filter> eraseFilter)
    : brushFilter_(std::move(brushFilter)), composeFilter_(std::move(composeFilter)),
      eraseFilter_(std::move(eraseFilter))
{
}

std::shared_ptr<ci::ImageAccumulator> BrushStroke::newStrokeBuffer(const ci::ImageAccumulator& mask, bool eraseMask)
{
    auto buffer = std::make_shared<ci::ImageAccumulator>(mask.extent(), ci::kCIFormatRGBA16);
    buffer->setImage(eraseMask ? mask.image() : opaqueBlack(buffer->extent()));
    return buffer;
}

ci::Filter& BrushStroke::mergeFilter(const Brush& brush) const
{
    return brush.eraseMask ? *eraseFilter_ : *composeFilter_;
}

bool BrushStroke::paint(ci::ImageAccumulator& buffer, const Motion& motion, const Brush& brush)
{
    if (!brushFilter_ || !composeFilter_ || !eraseFilter_)
        return false;
    const Radii r = radii(brush);
    brushFilter_->setValueForKey(r.inner, "inputRadius0");
    brushFilter_->setValueForKey(r.outer, "inputRadius1");
    // Taking away uses the opacity squared per dab; adding paints full dabs and scales the
    // whole stroke afterwards (composeMask).
    brushFilter_->setValueForKey(brush.eraseMask ? brush.opacity * brush.opacity : 1.0, "inputOpacity");
    if (2 * r.outer < 1)
        return false;
    ci::Filter& merge = mergeFilter(brush);
    // With a start, one band replaces the separate dabs. A motion that was too short has neither,
    // so the loop does nothing and the answer is still true.
    if (motion.start && !motion.dabs.empty())
        placeDab(buffer, merge, *motion.start, r.outer, brush.clip, motion.dabs.back());
    else
        for (const Point& dab : motion.dabs)
            placeDab(buffer, merge, dab, r.outer, brush.clip);
    return true;
}

void BrushStroke::placeDab(ci::ImageAccumulator& buffer, ci::Filter& merge, Point center, double r1,
                           const std::optional<Rect>& clip, std::optional<Point> end)
{
    const Point last = end.value_or(center);
    brushFilter_->setValueForKey(ci::Filter::vectorValue({center.x, center.y}), "inputCenter");
    brushFilter_->setValueForKey(ci::Filter::vectorValue({last.x, last.y}), "inputCenterEnd");
    merge.setValueForKey(brushFilter_->outputImage().toValue(), "inputImage");
    // The merge reads the buffer it is written back to, so each dab builds on the ones before.
    merge.setValueForKey(buffer.image().toValue(), "inputImageSecond");
    Rect dirty(std::min(center.x, last.x) - r1, std::min(center.y, last.y) - r1,
               std::abs(last.x - center.x) + 2 * r1, std::abs(last.y - center.y) + 2 * r1);
    if (clip)
        dirty = dirty.intersection(*clip);
    if (dirty.isNull() || dirty.isEmpty())
        return;
    // The buffer replaces every pixel the rectangle touches; cover those pixels whole.
    buffer.setImageDirtyRect(merge.outputImage(), dirty.integral());
}

ci::Image BrushStroke::composeMask(const ci::ImageAccumulator& buffer, const ci::Image& previousMask,
                                   const Brush& brush)
{
    auto sourceIn = ci::FilterFactory::filterWithName("CISourceInCompositing");
    // An adding stroke gets its strength once, here: opacity 0.5 gives 0.75. Erasing has already
    // applied its opacity dab by dab, so its alpha stays 1.
    const double alpha = brush.eraseMask ? 1.0 : 1 - (1 - brush.opacity) * (1 - brush.opacity);
    sourceIn->setValueForKey(buffer.image().toValue(), "inputImage");
    sourceIn->setValueForKey(ci::Image::imageWithColor(1, 1, 1, alpha).toValue(), "inputBackgroundImage");
    const ci::Image stroke = sourceIn->outputImage();
    if (previousMask.isNull())
        return stroke;
    ci::Filter& merge = mergeFilter(brush);
    merge.setValueForKey(previousMask.toValue(), "inputImage");
    merge.setValueForKey(stroke.toValue(), "inputImageSecond");
    return merge.outputImage();
}
