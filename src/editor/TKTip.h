#pragma once

#include <string>

// One tip of the tips window: a title, the text under it and the bundle image beside it.
struct TKTip
{
    std::string title;
    std::string detailedText;
    std::string imageName;
};
