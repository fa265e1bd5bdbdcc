/*
 * Answers whether an upright crop rectangle lies inside a turned photo, and finds the nearest one
 * that does. The constructor reduces the photo to a centre, two half sides and the cosine and sine
 * of its turn, and the queries measure rectangle corners along the photo's own axes against those
 * half sides. stepTowards serves drags: it relies on reachableFraction for how far a change may
 * go, and on pulledInside when the starting rectangle is already outside. Nothing changes after
 * construction, so the queries can be made in any order.
 */
#include "canvas/TKCropBounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

// Slack in view points, so that a rectangle placed exactly on an edge is not refused because of
// rounding.
constexpr double kTolerance = 1e-3;

// The order is fixed, starting at the smallest x and y, because reachableFraction pairs the
// corners of two rectangles by index.
std::array<Point, 4> cornersOf(const Rect& r)
{
    const Rect s = r.standardized();
    return {Point{s.minX(), s.minY()}, Point{s.maxX(), s.minY()}, Point{s.maxX(), s.maxY()}, Point{s.minX(), s.maxY()}};
}

} // namespace

TKCropBounds::TKCropBounds(const Rect& photo, double radians, double inset)
{
    const Rect p = photo.standardized();
    centre_ = {p.midX(), p.midY()};
    // An inset larger than half the photo leaves a half side of zero, not a negative one, so the
    // centre point still counts as inside.
    halfWidth_ = std::max(0.0, p.width() / 2 - inset);
    halfHeight_ = std::max(0.0, p.height() / 2 - inset);
    // A turn by whole quarters (up to the single-precision angles the canvas keeps) is taken
    // as exact, so that the turned photo is the upright rectangle it looks like.
    const double quarters = radians / (M_PI / 2);
    const double nearest = std::round(quarters);
    quarterTurned_ = std::fabs(quarters - nearest) < 1e-6;
    if (quarterTurned_) {
        // Brings negative turns into 0 to 3: minus one quarter gives -1, then 3, hence cosine 0
        // and sine -1.
        const int k = ((int(std::fmod(nearest, 4.0)) % 4) + 4) % 4;
        cos_ = k == 0 ? 1 : k == 2 ? -1 : 0;
        sin_ = k == 1 ? 1 : k == 3 ? -1 : 0;
    } else {
        cos_ = std::cos(radians);
        sin_ = std::sin(radians);
    }
}

bool TKCropBounds::contains(const Rect& rect) const
{
    for (const Point& q : cornersOf(rect)) {
        const double dx = q.x - centre_.x, dy = q.y - centre_.y;
        // The corner's offset turned back by the photo's angle, which leaves a plain comparison
        // with the half sides.
        const double u = dx * cos_ + dy * sin_;
        const double v = -dx * sin_ + dy * cos_;
        if (std::fabs(u) > halfWidth_ + kTolerance || std::fabs(v) > halfHeight_ + kTolerance)
            return false;
    }
    return true;
}

Rect TKCropBounds::largestWithAspect(double aspect) const
{
    // Written as a negation so that NaN is refused together with zero and negative aspects.
    if (!(aspect > 0) || !std::isfinite(aspect))
        return Rect(centre_.x, centre_.y, 0, 0);
    const double c = std::fabs(cos_), s = std::fabs(sin_);
    // Half sides (aspect b, b): the corners reach aspect b c + b s across the photo's width and
    // aspect b s + b c across its height.
    const double b = std::min(halfWidth_ / (aspect * c + s), halfHeight_ / (aspect * s + c));
    const double a = aspect * b;
    return Rect(centre_.x - a, centre_.y - b, 2 * a, 2 * b);
}

double TKCropBounds::reachableFraction(const Rect& from, const Rect& to) const
{
    if (!contains(from))
        return 0;
    const std::array<Point, 4> a = cornersOf(from);
    const std::array<Point, 4> b = cornersOf(to);
    double t = 1;
    // Lowers t to where one corner coordinate meets its bound: start 90, change 40 and bound 100
    // give 0.25. A coordinate that does not change sets no limit, as contains has already accepted
    // it.
    const auto limit = [&t](double start, double change, double bound) {
        // start + t change <= bound, and start + t change >= -bound.
        if (change > 0)
            t = std::min(t, (bound - start) / change);
        else if (change < 0)
            t = std::min(t, (-bound - start) / change);
    };
    for (int i = 0; i < 4; ++i) {
        const double dx = a[i].x - centre_.x, dy = a[i].y - centre_.y;
        const double ex = b[i].x - a[i].x, ey = b[i].y - a[i].y;
        limit(dx * cos_ + dy * sin_, ex * cos_ + ey * sin_, halfWidth_);
        limit(-dx * sin_ + dy * cos_, -ex * sin_ + ey * cos_, halfHeight_);
    }
    // A start within the tolerance but just past the bound gives a negative t, which becomes 0.
    return std::clamp(t, 0.0, 1.0);
}

Rect TKCropBounds::interpolated(const Rect& from, const Rect& to, double t)
{
    return Rect(from.origin.x + t * (to.origin.x - from.origin.x), from.origin.y + t * (to.origin.y - from.origin.y),
                from.size.width + t * (to.size.width - from.size.width),
                from.size.height + t * (to.size.height - from.size.height));
}

Rect TKCropBounds::stepTowards(const Rect& from, const Rect& to, bool keepAspect) const
{
    // Both the photo and the crop are convex, so when both ends are inside the whole way between
    // them is too, and no path needs checking.
    if (contains(to))
        return to;
    if (!contains(from))
        return pulledInside(to, keepAspect);
    const auto reach = [this](const Rect& a, const Rect& b) { return interpolated(a, b, reachableFraction(a, b)); };
    const Rect direct = reach(from, to);
    if (keepAspect)
        return direct;
    // Blocked in one direction only: the other still moves (a corner slides along an edge).
    const Rect xFirst = reach(from, Rect(to.origin.x, from.origin.y, to.size.width, from.size.height));
    const Rect xThenY = reach(xFirst, Rect(xFirst.origin.x, to.origin.y, xFirst.size.width, to.size.height));
    const Rect yFirst = reach(from, Rect(from.origin.x, to.origin.y, from.size.width, to.size.height));
    const Rect yThenX = reach(yFirst, Rect(to.origin.x, yFirst.origin.y, to.size.width, yFirst.size.height));
    const auto distance = [&to](const Rect& r) {
        return std::fabs(r.minX() - to.minX()) + std::fabs(r.maxX() - to.maxX()) + std::fabs(r.minY() - to.minY())
            + std::fabs(r.maxY() - to.maxY());
    };
    Rect best = direct;
    // The comparison is strict, so a tie keeps the direct move.
    for (const Rect& candidate : {xThenY, yThenX})
        if (distance(candidate) < distance(best))
            best = candidate;
    return best;
}

Rect TKCropBounds::pulledInside(const Rect& rect, bool keepAspect) const
{
    const Rect r = rect.standardized();
    if (contains(r))
        return r;
    // Moved towards the centre: the offsets that fit form one interval; take its nearest end.
    const double mx = centre_.x - r.midX(), my = centre_.y - r.midY();
    // The share of the way to the centre: 0 leaves the rectangle in place, 1 centres it, where it
    // fits if it fits anywhere.
    double low = 0, high = 1;
    for (const Point& q : cornersOf(r)) {
        const double dx = q.x - centre_.x, dy = q.y - centre_.y;
        const double terms[2][2] = {{dx * cos_ + dy * sin_, mx * cos_ + my * sin_},
                                    {-dx * sin_ + dy * cos_, -mx * sin_ + my * cos_}};
        // Half the tolerance, so that the moved rectangle still passes contains after rounding.
        const double bounds[2] = {halfWidth_ + kTolerance / 2, halfHeight_ + kTolerance / 2};
        for (int i = 0; i < 2; ++i) {
            const double start = terms[i][0], change = terms[i][1], bound = bounds[i];
            // -bound <= start + t change <= bound
            if (change == 0) {
                if (std::fabs(start) > bound)
                    low = 2;
                continue;
            }
            const double t1 = (bound - start) / change, t2 = (-bound - start) / change;
            low = std::max(low, std::min(t1, t2));
            high = std::min(high, std::max(t1, t2));
        }
    }
    // The low end is the smallest sufficient move. With half width 100 and a rectangle from 30 to
    // 130 across, mx is -80 and low about 0.375, a shift of about -30.
    if (low <= high)
        return r.offsetBy(low * mx, low * my);
    // Too large to fit anywhere: shrunk about the centre.
    const Rect centred(centre_.x - r.width() / 2, centre_.y - r.height() / 2, r.width(), r.height());
    if (quarterTurned_ && !keepAspect) {
        // An odd quarter swaps the half sides: half sides of 200 and 150 then allow a width of 300
        // and a height of 400. Each side is cut separately.
        const double w = std::min(r.width(), 2 * (std::fabs(cos_) * halfWidth_ + std::fabs(sin_) * halfHeight_));
        const double h = std::min(r.height(), 2 * (std::fabs(sin_) * halfWidth_ + std::fabs(cos_) * halfHeight_));
        return Rect(centre_.x - w / 2, centre_.y - h / 2, w, h);
    }
    // Growing from a point at the centre scales both sides by the same fraction, which keeps the
    // aspect.
    return interpolated(Rect(centre_.x, centre_.y, 0, 0), centred,
                        reachableFraction(Rect(centre_.x, centre_.y, 0, 0), centred));
}
