#pragma once

#include <optional>

class MenuItem;

// A target that decides, each time its menu is validated, whether an item it serves is enabled
// (and may change its title or state). nullopt leaves the item enabled.
class MenuItemValidation
{
public:
    virtual ~MenuItemValidation() = default;
    virtual std::optional<bool> validateMenuItem(MenuItem* item) = 0;
};
