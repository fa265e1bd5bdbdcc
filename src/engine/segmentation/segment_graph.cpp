/*
 * Visits the edges from lightest to heaviest and merges sets in a union-find, keeping each set's
 * threshold at its representative's index.
 */
#include "engine/segmentation/segment_graph.h"

#include <algorithm>

namespace {

float threshold(int size, float c)
{
    return c / size;
}

} // namespace

universe segment_graph(int num_vertices, std::vector<edge>& edges, float c)
{
    std::sort(edges.begin(), edges.end());

    universe u(num_vertices);
    std::vector<float> thresholds(static_cast<std::size_t>(num_vertices), threshold(1, c));
    for (const edge& e : edges) {
        int a = u.find(e.a);
        const int b = u.find(e.b);
        if (a != b && e.w <= thresholds[a] && e.w <= thresholds[b]) {
            u.join(a, b);
            a = u.find(a);
            // Edges ascend, so e.w is the merged set's largest weight: c = 100, weight 5 and 4
            // pixels give 30.
            thresholds[a] = e.w + threshold(u.size(a), c);
        }
    }
    return u;
}
