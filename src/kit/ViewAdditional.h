#pragma once

#include <vector>

class View;

// Depth order of a view tree's layers.
class ViewAdditional
{
public:
    // When `view` has a layer: gives it zPosition 1 and numbers its subviews' layers from 2.
    static void fixSublayersPositions(View* view);
    // Numbers the layers of `views` and their subview trees in pre-order with consecutive
    // numbers from z + 1; a view without a layer still takes its number. Returns the number
    // after the last one given.
    static unsigned long fixZPositionsForViewsWithCurrentZPosition(const std::vector<View*>& views, unsigned long z);
};
