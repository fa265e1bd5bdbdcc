#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

// Runs body(y) for rows first to end - 1 on TBB workers, for passes whose rows are independent:
// each writes only its own row's results.
template <class Body>
void parallelRows(int first, int end, const Body& body, int grain = 4)
{
    tbb::parallel_for(tbb::blocked_range<int>(first, end, grain), [&body](const tbb::blocked_range<int>& rows) {
        for (int y = rows.begin(); y != rows.end(); ++y)
            body(y);
    });
}
