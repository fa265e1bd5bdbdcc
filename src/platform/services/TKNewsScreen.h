#pragma once

// The maker's news. There is no news source on this desktop: nothing is loaded or shown.
class TKNewsScreen
{
public:
    static void preloadNewsAndShow(bool show);
};
