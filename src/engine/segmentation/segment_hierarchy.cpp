#include "engine/segmentation/segment_hierarchy.h"

#include "engine/EngineLog.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <utility>

std::map<int, seg_t> segs;

namespace {

struct Pixel
{
    int x;
    int y;
};

class LabelGrid
{
public:
    LabelGrid(const int* labels, int width, int height) : labels_(labels), width_(width), height_(height) {}

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    int at(int x, int y) const { return labels_[static_cast<std::size_t>(y) * width_ + x]; }
    bool is(int x, int y, int label) const { return contains(x, y) && at(x, y) == label; }
    const int* labels() const { return labels_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    const int* labels_;
    int width_;
    int height_;
};

// The node of `label`, made with these pixels unless it exists already.
seg_t* nodeFor(int label, Pixel from, Pixel start)
{
    auto [it, inserted] = segs.try_emplace(label);
    if (inserted)
        it->second = seg_t{label, from.x, from.y, start.x, start.y, {}};
    return &it->second;
}

// One level of collect_children still to be worked through: a parent's children.
struct Level
{
    std::vector<seg_t*> children;
    std::size_t child = 0;
    bool filled = false;
    // Labels next to the current child, in order.
    std::vector<int> neighbours;
    std::size_t neighbour = 0;
};

// The start segment and every segment met along the contours followed become children of
// `parent`.
Level gatherSiblings(seg_t& parent, Pixel from, Pixel start, const LabelGrid& grid)
{
    engine_log("parent: %d\n", parent.label);
    const int first = grid.at(start.x, start.y);
    parent.children.emplace(first, nodeFor(first, from, start));
    std::set<int> work{first};
    engine_log(" %d", first);

    while (!work.empty()) {
        const int label = *work.begin();
        work.erase(work.begin());
        const seg_t& seg = segs.at(label);
        const contour_pair_t begin{seg.from_x, seg.from_y, seg.start_x, seg.start_y};
        for (const contour_pair_t& pair : follow_contour(grid.labels(), grid.width(), grid.height(), label, begin)) {
            if (!grid.contains(pair.out_x, pair.out_y))
                continue;
            const int other = grid.at(pair.out_x, pair.out_y);
            if (other == parent.label || segs.count(other))
                continue;
            parent.children.emplace(other, nodeFor(other, {pair.in_x, pair.in_y}, {pair.out_x, pair.out_y}));
            work.insert(other);
            engine_log(" %d", other);
        }
    }
    engine_log("\n");

    Level level;
    for (const auto& [label, child] : parent.children)
        level.children.push_back(child);
    return level;
}

// Breadth-first 8-connected fill of the segment from its start pixel, a generation at a time;
// answers every other label met beside it.
std::vector<int> fillSegment(const seg_t& seg, const LabelGrid& grid, int* visited)
{
    std::set<int> met;
    std::vector<Pixel> generation{{seg.start_x, seg.start_y}};
    std::vector<Pixel> nextGeneration;
    visited[static_cast<std::size_t>(seg.start_y) * grid.width() + seg.start_x] = seg.label;
    while (!generation.empty()) {
        nextGeneration.clear();
        for (const Pixel p : generation) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int x = p.x + dx;
                    const int y = p.y + dy;
                    if ((dx == 0 && dy == 0) || !grid.contains(x, y))
                        continue;
                    const int label = grid.at(x, y);
                    if (label != seg.label) {
                        met.insert(label);
                        continue;
                    }
                    int& mark = visited[static_cast<std::size_t>(y) * grid.width() + x];
                    if (mark != seg.label) {
                        mark = seg.label;
                        nextGeneration.push_back({x, y});
                    }
                }
            }
        }
        std::swap(generation, nextGeneration);
    }
    return {met.begin(), met.end()};
}

// The first pixel of each label in row-major order.
std::unordered_map<int, Pixel> firstPixelOfEachLabel(const LabelGrid& grid)
{
    std::unordered_map<int, Pixel> first;
    for (int y = 0; y < grid.height(); ++y) {
        for (int x = 0; x < grid.width(); ++x) {
            const int label = grid.at(x, y);
            if (x == 0 || grid.at(x - 1, y) != label)
                first.try_emplace(label, Pixel{x, y});
        }
    }
    return first;
}

} // namespace

std::vector<contour_pair_t> follow_contour(const int* labels, int width, int height, int label,
                                           contour_pair_t first)
{
    const LabelGrid grid(labels, width, height);
    auto isFirst = [&first](int outX, int outY, int inX, int inY) {
        return outX == first.out_x && outY == first.out_y && inX == first.in_x && inY == first.in_y;
    };

    std::vector<contour_pair_t> pairs{first};
    int inX = first.in_x, inY = first.in_y;
    int outX = first.out_x, outY = first.out_y;
    const long long maxSteps = 4LL * width * height;
    for (long long step = 0; step < maxSteps; ++step) {
        // Turn the outward direction right (x to the right, y downward).
        const int turnX = outY - inY;
        const int turnY = -(outX - inX);
        const int cX = outX + turnX;
        const int cY = outY + turnY;
        if (grid.is(cX, cY, label)) {
            if (isFirst(outX, outY, cX, cY))
                break;
            inX = cX;
            inY = cY;
            continue;
        }
        if (isFirst(cX, cY, inX, inY))
            break;
        const int c2X = inX + turnX;
        const int c2Y = inY + turnY;
        if (!grid.is(c2X, c2Y, label)) {
            if (isFirst(c2X, c2Y, inX, inY))
                break;
            pairs.push_back({c2X, c2Y, inX, inY});
            outX = c2X;
            outY = c2Y;
        } else {
            if (isFirst(cX, cY, c2X, c2Y))
                break;
            pairs.push_back({cX, cY, c2X, c2Y});
            outX = cX;
            outY = cY;
            inX = c2X;
            inY = c2Y;
        }
    }
    return pairs;
}

void collect_children(seg_t& parent, int from_x, int from_y, int start_x, int start_y,
                      const int* labels, int* visited, int width, int height)
{
    const LabelGrid grid(labels, width, height);
    const std::unordered_map<int, Pixel> firstPixels = firstPixelOfEachLabel(grid);
    std::vector<Level> stack;
    stack.push_back(gatherSiblings(parent, {from_x, from_y}, {start_x, start_y}, grid));
    while (!stack.empty()) {
        Level& level = stack.back();
        if (!level.filled) {
            if (level.child == level.children.size()) {
                stack.pop_back();
                continue;
            }
            level.neighbours = fillSegment(*level.children[level.child], grid, visited);
            level.neighbour = 0;
            level.filled = true;
            continue;
        }
        // A neighbour not yet in the hierarchy lies inside the current child.
        while (level.neighbour < level.neighbours.size() && segs.count(level.neighbours[level.neighbour]))
            ++level.neighbour;
        if (level.neighbour == level.neighbours.size()) {
            ++level.child;
            level.filled = false;
            continue;
        }
        // Enter the enclosed segment at its first pixel: the pixel left of it lies outside the
        // segment on its outer contour, which meets the segments beside it. Walking left from
        // a pixel where it was met can stop on the inside of a ring-shaped segment, whose
        // contour would then take the segments within the ring for its siblings.
        const Pixel start = firstPixels.at(level.neighbours[level.neighbour++]);
        seg_t& child = *level.children[level.child];
        // `level` dangles once the stack grows.
        stack.push_back(gatherSiblings(child, {start.x - 1, start.y}, start, grid));
    }
}

void build_segment_hierarchy(const int* labels, int width, int height)
{
    segs.clear();
    std::vector<int> visited(static_cast<std::size_t>(width) * height, -1);
    seg_t& root = *nodeFor(-1, {-1, 0}, {0, 0});
    collect_children(root, -1, 0, 0, 0, labels, visited.data(), width, height);
    engine_log("segs collected: %d\n", static_cast<int>(segs.size()));
}

int* malloc_segment_children(int label, int* count)
{
    std::vector<int> found;
    if (const auto it = segs.find(label); it != segs.end()) {
        std::vector<const seg_t*> pending{&it->second};
        while (!pending.empty()) {
            const seg_t* seg = pending.back();
            pending.pop_back();
            found.push_back(seg->label);
            for (auto child = seg->children.rbegin(); child != seg->children.rend(); ++child)
                pending.push_back(child->second);
        }
    } else {
        found.push_back(label);
    }

    auto* result = static_cast<int*>(std::malloc(found.size() * sizeof(int)));
    if (!result) {
        *count = 0;
        return nullptr;
    }
    std::copy(found.begin(), found.end(), result);
    *count = static_cast<int>(found.size());
    return result;
}
