/*
 * Cuts an RGBA image into segments of similar colour and numbers them. The colours become three
 * smoothed float planes, then a pixel graph weighted by colour distance; segment_graph merges it,
 * a second pass absorbs small components, and the remaining sets get dense labels. Those labels
 * feed the process-wide hierarchy and tint an optional preview. The edge list ties the two merging
 * passes together: the first sorts it and the second depends on that order.
 */
#include "engine/segmentation/segment_image.h"

#include "engine/EngineLog.h"
#include "engine/segmentation/edge.h"
#include "engine/segmentation/image.h"
#include "engine/segmentation/segment_graph.h"
#include "engine/segmentation/segment_hierarchy.h"
#include "engine/segmentation/smooth.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

float square(float v)
{
    return v * v;
}

struct SmoothedPlanes
{
    image<float> r;
    image<float> g;
    image<float> b;

    // Euclidean distance between two smoothed colours: channel differences of 3, 4 and 0 give 5.
    float distance(int x1, int y1, int x2, int y2) const
    {
        return std::sqrt(square(r.access[y1][x1] - r.access[y2][x2]) +
                         square(g.access[y1][x1] - g.access[y2][x2]) +
                         square(b.access[y1][x1] - b.access[y2][x2]));
    }
};

SmoothedPlanes smoothedPlanes(const image<rgb>& input, float sigma)
{
    const int width = input.width();
    const int height = input.height();
    // The planes can start uninitialised because the loop below writes every pixel.
    image<float> r(width, height, false);
    image<float> g(width, height, false);
    image<float> b(width, height, false);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        r.data[i] = input.data[i].r;
        g.data[i] = input.data[i].g;
        b.data[i] = input.data[i].b;
    }
    return {smooth(r, sigma), smooth(g, sigma), smooth(b, sigma)};
}

// The 8-connected pixel graph, each pixel linked to its right, lower, lower-right and
// upper-right neighbours.
std::vector<edge> pixelGraph(const SmoothedPlanes& planes, int width, int height)
{
    std::vector<edge> edges;
    // Four edges per pixel is an upper bound, since border pixels have fewer: a 2 x 2 image yields
    // 6, not 16.
    edges.reserve(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int a = y * width + x;
            if (x < width - 1)
                edges.push_back({planes.distance(x, y, x + 1, y), a, a + 1});
            if (y < height - 1)
                edges.push_back({planes.distance(x, y, x, y + 1), a, a + width});
            if (x < width - 1 && y < height - 1)
                edges.push_back({planes.distance(x, y, x + 1, y + 1), a, a + width + 1});
            // Left-hand and upper links are added from the other pixel's side, so each
            // neighbouring pair appears once.
            if (x < width - 1 && y > 0)
                edges.push_back({planes.distance(x, y, x + 1, y - 1), a, a - width + 1});
        }
    }
    return edges;
}

} // namespace

int segment_image(const unsigned char* in, unsigned char* out, int* labels, int width, int height,
                  float sigma, float k, float min_size)
{
    if (!in || !labels)
        throw std::invalid_argument("segment_image: input pixels and labels must not be null");
    // The product is taken in 64 bits, so 65536 x 65536 is rejected instead of overflowing int.
    if (width < 1 || height < 1 || static_cast<long long>(width) * height > INT_MAX)
        throw std::invalid_argument("segment_image: the image must have 1 to INT_MAX pixels, not " +
                                    std::to_string(width) + " x " + std::to_string(height));
    const int pixels = width * height;

    engine_log("loading input image.\n");
    image<rgb> input(width, height, false);
    // Byte offsets in size_t: 4 x pixels exceeds int for images above 2^29 pixels.
    for (std::size_t i = 0; i < static_cast<std::size_t>(pixels); ++i)
        input.data[i] = {in[4 * i], in[4 * i + 1], in[4 * i + 2]};
    engine_log("processing\n");

    std::vector<edge> edges = pixelGraph(smoothedPlanes(input, sigma), width, height);
    universe u = segment_graph(pixels, edges, k);

    // Small components join the neighbour along their lightest edge.
    const int minSize = static_cast<int>(min_size);
    // segment_graph left the edges sorted, so the first edge that leaves a small component is its
    // lightest. Afterwards every component has at least minSize pixels, unless a single one covers
    // the whole image.
    for (const edge& e : edges) {
        const int a = u.find(e.a);
        const int b = u.find(e.b);
        if (a != b && (u.size(a) < minSize || u.size(b) < minSize))
            u.join(a, b);
    }
    const int segments = u.num_sets();

    // Dense labels in order of first appearance.
    std::vector<int> numberOfRoot(static_cast<std::size_t>(pixels), -1);
    int next = 0;
    for (int i = 0; i < pixels; ++i) {
        const int root = u.find(i);
        // -1 marks a root not yet numbered. Pixels with roots 7, 7, 3 get the labels 0, 0, 1, so
        // labels run from 0 to segments - 1.
        if (numberOfRoot[root] < 0) {
            numberOfRoot[root] = next++;
            engine_log("map: %d->%d\n", root, numberOfRoot[root]);
        }
        labels[i] = numberOfRoot[root];
    }
    engine_log("segs: %u\n", static_cast<unsigned>(next));
    engine_log("build hierarchy\n");
    // Needs the finished labels, and runs even when no preview is wanted.
    build_segment_hierarchy(labels, width, height);

    if (out) {
        // `out` may be the same buffer as `in`: each byte is read before it is overwritten, and
        // later pixels are still untouched.
        for (std::size_t i = 0; i < static_cast<std::size_t>(pixels); ++i) {
            // Seeding with the label gives all pixels of a segment the same three random values.
            // Each is averaged with the original channel: 200 and 100 give 150.
            std::srand(static_cast<unsigned>(labels[i]));
            for (int c = 0; c < 3; ++c)
                out[4 * i + c] = static_cast<unsigned char>((in[4 * i + c] + (std::rand() & 255)) / 2);
            out[4 * i + 3] = in[4 * i + 3];
        }
    }
    engine_log("got %d components\n", segments);
    return segments;
}

int smart_selection_segment(unsigned char* pixels, int* labels, int width, int height)
{
    // Input and preview share one buffer, so the caller's pixels are replaced.
    return segment_image(pixels, pixels, labels, width, height, 1.5f, 100.0f, 200.0f);
}

rgb random_rgb()
{
    rgb c;
    // The conversion keeps the low eight bits of each result.
    c.r = static_cast<unsigned char>(random());
    c.g = static_cast<unsigned char>(random());
    c.b = static_cast<unsigned char>(random());
    return c;
}
