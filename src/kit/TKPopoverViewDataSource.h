#pragma once

#include "platform/appkit/Font.h"

#include <string>
#include <vector>

// The content of a drop-down list popover; every method is required.
class TKPopoverViewDataSource
{
public:
    virtual ~TKPopoverViewDataSource() = default;

    // Row height in points.
    virtual long tkPopoverViewTableCellHeight() = 0;
    // List width in points.
    virtual long tkPopoverViewTableViewWidth() = 0;
    // The row titles, top to bottom.
    virtual std::vector<std::string> tkPopoverViewTableViewCellsArray() = 0;
    // The checked row.
    virtual long tkPopoverViewSelectedCellIndex() = 0;
    // The list's maximum height in points (800 with the known sources).
    virtual long tkPopoverViewMaxPopoverHeight() = 0;
    virtual Font tkPopoverViewFont() = 0;
};
