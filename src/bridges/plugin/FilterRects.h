#pragma once

#include "bridges/plugin/HostInterface.h"

// The filter record's rectangles, through the big-document record when the host supplies one.
namespace FilterRects {

HostRect32 filterRect(const HostFilterRecord& record);
void setInRect(HostFilterRecord& record, const HostRect32& rect);
void setOutRect(HostFilterRecord& record, const HostRect32& rect);
void setMaskRect(HostFilterRecord& record, const HostRect32& rect);

} // namespace FilterRects
