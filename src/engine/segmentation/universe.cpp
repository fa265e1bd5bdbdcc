/*
 * Keeps disjoint sets as parent links in one array, where an element that is its own parent is a
 * root.
 */
#include "engine/segmentation/universe.h"

universe::universe(int elements)
    : elts_(static_cast<std::size_t>(elements)), num_(elements)
{
    for (int i = 0; i < elements; ++i)
        elts_[i] = {0, i, 1};
}

int universe::find(int x)
{
    int y = x;
    while (y != elts_[y].p)
        y = elts_[y].p;
    elts_[x].p = y;
    return y;
}

void universe::join(int x, int y)
{
    if (elts_[x].rank > elts_[y].rank) {
        elts_[y].p = x;
        // Only a root's size is kept current, so size() is meant for an answer of find().
        elts_[x].size += elts_[y].size;
    } else {
        elts_[x].p = y;
        elts_[y].size += elts_[x].size;
        if (elts_[x].rank == elts_[y].rank)
            elts_[y].rank++;
    }
    num_--;
}
