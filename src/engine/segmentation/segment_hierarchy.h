#pragma once

#include <map>
#include <vector>

// One node of the segment hierarchy: a segment, where it was first reached and the segments
// nested in or found beside it.
struct seg_t
{
    int label = -1;
    // The pixel outside the segment from which it was reached.
    int from_x = 0;
    int from_y = 0;
    // The segment's own start pixel, 4-adjacent to the reached-from pixel.
    int start_x = 0;
    int start_y = 0;
    // Children by label; the nodes are owned by `segs`.
    std::map<int, seg_t*> children;
};

// Two 4-adjacent pixels met while following a segment's contour: one outside it, one inside.
struct contour_pair_t
{
    int out_x;
    int out_y;
    int in_x;
    int in_y;
};

// The hierarchy of the last segmentation, by label; the root has label -1. Every node and
// every child pointer lives in this map, so a new segmentation clears it whole and leaves
// nothing of the previous one behind. One segmentation at a time, on one thread.
extern std::map<int, seg_t> segs;

// Rebuilds `segs` for a label image (width x height, rows from the top): the segment at the
// top-left pixel and those touching it along the contours followed are children of the root;
// a segment enclosed by another is a descendant of the enclosing one. Prints its progress.
void build_segment_hierarchy(const int* labels, int width, int height);

// Adds to `parent` the segment at the start pixel (reached from the 4-adjacent pixel `from`)
// and every segment met along the contours of the segments so added, then, through an
// explicit work stack rather than recursion, the segments enclosed by each child, each
// entered at its first pixel in row-major order.
// visited (width x height) marks flood-filled pixels with their label.
void collect_children(seg_t& parent, int from_x, int from_y, int start_x, int start_y,
                      const int* labels, int* visited, int width, int height);

// Follows the contour of the segment `label` from the boundary pair `first`, keeping the segment
// on the left, until the walk returns to `first`; answers the pairs whose outside pixel changed,
// `first` included. At most 4 x width x height steps, the number of distinct states.
std::vector<contour_pair_t> follow_contour(const int* labels, int width, int height, int label,
                                           contour_pair_t first);

// A newly malloc'ed array (free it with free) of the label followed by all its descendants,
// depth first in label order; *count is its length. A label missing from `segs` answers itself
// alone. Answers nullptr and a count of 0 only when allocation fails.
int* malloc_segment_children(int label, int* count);
