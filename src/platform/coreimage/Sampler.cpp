/*
 * Rounds the corner of an image's extent down to whole pixels, or gives (0, 0) when the image is
 * null or infinite.
 */
#include "platform/coreimage/Sampler.h"

#include <cmath>

namespace ci {

Point Sampler::origin() const
{
    const Rect e = extent();
    if (image_.isNull() || Image::isInfinite(e))
        return {};
    return {std::floor(e.minX()), std::floor(e.minY())};
}

} // namespace ci
