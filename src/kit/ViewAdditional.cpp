/*
 * Gives the layers of a view tree increasing z positions in pre-order, so children lie above their
 * parent and later siblings above earlier ones.
 */
#include "kit/ViewAdditional.h"

#include "platform/appkit/Layer.h"
#include "platform/appkit/View.h"

void ViewAdditional::fixSublayersPositions(View* view)
{
    if (!view || !view->layer())
        return;
    view->layer()->setZPosition(1);
    fixZPositionsForViewsWithCurrentZPosition(view->subviews(), 1);
}

unsigned long ViewAdditional::fixZPositionsForViewsWithCurrentZPosition(const std::vector<View*>& views,
                                                                        unsigned long z)
{
    unsigned long counter = z + 1;
    for (View* view : views) {
        if (Layer* layer = view->layer())
            layer->setZPosition(double(counter));
        // Takes the next free number from the subtree. With z = 1 and views A (child A1) and B, A
        // gets 2, A1 gets 3, B gets 4 and the result is 5.
        counter = fixZPositionsForViewsWithCurrentZPosition(view->subviews(), counter);
    }
    return counter;
}
