#pragma once

#include "engine/segmentation/edge.h"
#include "engine/segmentation/universe.h"

#include <vector>

// Greedy merging of the pixel graph (P. Felzenszwalb and D. Huttenlocher, "Efficient
// Graph-Based Image Segmentation", IJCV 2004): the edges are sorted by weight in place, and the
// two sets an edge joins merge when its weight is at most both sets' thresholds; a set's
// threshold is its largest merged weight + c / its size.
universe segment_graph(int num_vertices, std::vector<edge>& edges, float c);
