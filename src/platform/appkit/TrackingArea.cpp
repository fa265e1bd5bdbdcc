/*
 * Creates tracking areas whose inside state starts true only when the options contain
 * AssumeInside.
 */
#include "platform/appkit/TrackingArea.h"

TrackingArea::TrackingArea(const Rect& rect, std::uint32_t options, Responder* owner, Value userInfo)
    : rect_(rect), options_(options), owner_(owner), userInfo_(std::move(userInfo)),
      inside_((options & AssumeInside) != 0)
{
}
