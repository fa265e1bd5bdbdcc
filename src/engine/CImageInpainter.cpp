/*
 * Fills the masked pixels of an image by copying small squares from its unmasked parts. inpaint()
 * first has find_islands() bind the buffers and number each masked pixel's depth, then
 * inpaint_islands() works inward: it takes the contour point with the lowest priority value,
 * searches for the most similar clear square and copies it. Both the choice and the search run in
 * parallel and only read the image; the copying is done by one thread in between. visited_, ring_
 * and fill_value_ hold one entry per pixel, and visited_ changes its meaning between the two
 * phases.
 */
#include "engine/CImageInpainter.h"

#include "engine/EngineLog.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Offsets are x, then y. Diagonals count as neighbours, so masked pixels that touch only at a
// corner belong to one island.
constexpr int kNeighbourOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1},
                                         {1, 0},  {1, 1},   {0, 1},  {-1, 1}};

// Orders results by value, then by position, so that the parallel result is
// the same as a front-to-back scan for any split of the range.
bool isBetter(float value, std::size_t index, float bestValue, std::size_t bestIndex)
{
    // With equal values of 0.25 at positions 7 and 3, position 3 wins whichever is compared first.
    return value < bestValue || (value == bestValue && index < bestIndex);
}

constexpr std::size_t kNoIndex = std::numeric_limits<std::size_t>::max();

} // namespace

// Lowest priority value over a stretch of the contour.
struct tbb_update_contour_t
{
    const CImageInpainter* filler;
    int radius;
    // Not const, because the evaluation writes each entry's figures. The ranges do not overlap, so
    // no two threads write the same entry.
    std::vector<CImageInpainter::patch_t>* contour;
    std::size_t best = kNoIndex;
    float value = std::numeric_limits<float>::max();

    tbb_update_contour_t(const CImageInpainter* f, int r, std::vector<CImageInpainter::patch_t>* c)
        : filler(f)
        , radius(r)
        , contour(c)
    {
    }
    // The new body starts with no result of its own; join() brings the results together later.
    // Only members that stay unchanged are read, since `other` may be working at the same time.
    tbb_update_contour_t(tbb_update_contour_t& other, tbb::split)
        : filler(other.filler)
        , radius(other.radius)
        , contour(other.contour)
    {
    }
    // One body can be given several ranges in turn, so a new result must beat the one it holds
    // instead of replacing it.
    void operator()(const tbb::blocked_range<std::size_t>& range)
    {
        float chunkValue = 0.0f;
        const std::size_t chunkBest =
            filler->get_best_contour_patch(radius, *contour, range.begin(), range.end(), chunkValue);
        if (chunkBest != kNoIndex && isBetter(chunkValue, chunkBest, value, best)) {
            value = chunkValue;
            best = chunkBest;
        }
    }
    void join(const tbb_update_contour_t& rhs)
    {
        if (rhs.best != kNoIndex && isBetter(rhs.value, rhs.best, value, best)) {
            value = rhs.value;
            best = rhs.best;
        }
    }
};

// Best source patch over a band of the search window's rows.
struct tbb_find_match_t
{
    const CImageInpainter* filler;
    int left;
    int top;
    int width;
    int height;
    int radius;
    int x;
    int y;
    float distance = std::numeric_limits<float>::max();
    // Position counted over the whole window, not the band, so that results of different bands can
    // be compared.
    std::size_t bestIndex = kNoIndex; // row-major position in the window
    int sourceX = -1;
    int sourceY = -1;
    bool found = false;

    tbb_find_match_t(const CImageInpainter* f, int l, int t, int w, int h, int r, int px, int py)
        : filler(f)
        , left(l)
        , top(t)
        , width(w)
        , height(h)
        , radius(r)
        , x(px)
        , y(py)
    {
    }
    // Takes over the search parameters but not the result: distance, bestIndex and found start at
    // their defaults.
    tbb_find_match_t(tbb_find_match_t& other, tbb::split)
        : tbb_find_match_t(other.filler, other.left, other.top, other.width, other.height, other.radius,
                           other.x, other.y)
    {
    }
    void operator()(const tbb::blocked_range<int>& rows)
    {
        int bandX = -1;
        int bandY = -1;
        float bandDistance = 0.0f;
        // The constant variant scans its rows front to back and keeps the first best.
        if (filler->find_matching_patch(x, y, bandX, bandY, bandDistance, radius, left, top + rows.begin(),
                                        width, static_cast<int>(rows.size()))) {
            // In a window 5 wide whose corner is (10, 10), a match at (12, 13) has the index 3 * 5
            // + 2 = 17.
            const std::size_t index = static_cast<std::size_t>(bandY - top) * width + (bandX - left);
            if (isBetter(bandDistance, index, distance, bestIndex))
                take(bandDistance, index, bandX, bandY);
        }
    }
    void join(const tbb_find_match_t& rhs)
    {
        if (rhs.found && isBetter(rhs.distance, rhs.bestIndex, distance, bestIndex))
            take(rhs.distance, rhs.bestIndex, rhs.sourceX, rhs.sourceY);
    }
    // Sets all result members together, so that the distance and the position belong to the same
    // match.
    void take(float d, std::size_t index, int sx, int sy)
    {
        distance = d;
        bestIndex = index;
        sourceX = sx;
        sourceY = sy;
        found = true;
    }
};

MaskedImagePtr CImageInpainter::createImage(int width, int height)
{
    // The frames share one image of frames_ times the height: 100 by 50 with 3 frames gives 100 by
    // 150.
    return MaskedImagePtr(new MaskedImage(width, height * frames_));
}

MaskedImagePtr CImageInpainter::inpaint()
{
    MaskedImagePtr image = getImage();
    // Used for the log line only. An image of 1000 by 1000 gives 32000000 bytes, logged as about
    // 30.5.
    const double bytes = 2.0 * image->width() * image->height() * 16.0;
    engine_log("Buffers memory: %fMb\n", bytes / 1048576.0);

    std::vector<island_t> islands;
    // Must run before inpaint_islands(), which needs the bound image and the depths in ring_. The
    // point lists themselves are not used again here.
    find_islands(islands);
    inpaint_islands(PATCH_RADIUS);

    // Reported whatever the steps added up to. An ExceptionCannotInpaint from above skips this and
    // the clearing below.
    if (progress_callback)
        progress_callback(100.0, user_data);
    // Emptied between runs; bindImage() sizes and zeroes them again on the next one.
    visited_ = {};
    ring_ = {};
    fill_value_ = {};
    return image;
}

void CImageInpainter::bindImage()
{
    image_raw_ = Loki::GetImpl(getImage());
    width_ = image_raw_->width();
    height_ = image_raw_->height();
    // Widened before multiplying, so that the product is not computed in int. In the buffers zero
    // means not visited, no depth, and no copying error.
    const std::size_t count = static_cast<std::size_t>(width_) * height_;
    visited_.assign(count, 0);
    ring_.assign(count, 0);
    fill_value_.assign(count, 0.0f);
}

void CImageInpainter::find_islands(std::vector<island_t>& islands)
{
    progress_max = 0;
    progress_curr = 0;
    progress_step = 0;
    progress_prev = 0;
    bindImage();

    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            // get_island() leaves its identifier on all the island's pixels, so the scan enters
            // each island once, at its first pixel in row order.
            if (image_raw_->at(x, y).mask != MaskedImage::MASKED || visited_[index(x, y)] != 0)
                continue;
            islands.emplace_back();
            // Numbered from 1, because 0 in visited_ means not visited.
            const int identifier = static_cast<int>(islands.size());
            get_island(x, y, identifier, islands.back().first);
            progress_max += islands.back().first.size();
        }
    }
    // progress_max counts masked pixels, and each of them is reported once when it is filled.
    // 250000 pixels give a step of 250.
    progress_step = progress_max / 1000;
}

// Works in two passes: a flood fill collects the island and those of its pixels that touch an
// unmasked one, then a second fill starts from these and numbers the rings. A masked square of 5
// by 5 amid clear pixels gets 16 pixels in ring 1, 8 in ring 2 and 1 in ring 3.
void CImageInpainter::get_island(int x, int y, int identifier, std::vector<point_t>& points)
{
    const MaskedImage& image = *image_raw_;
    const auto isMasked = [&image](int px, int py) { return image.at(px, py).mask == MaskedImage::MASKED; };

    // Collect the island and its edge pixels.
    std::vector<std::pair<int, int>> edge;
    visited_[index(x, y)] = identifier;
    points.push_back({x, y, -1});
    // `points` is also the queue and grows inside the loop. Hence the index and the copied
    // coordinates: push_back() may move the elements and would invalidate a reference.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int px = points[i].x;
        const int py = points[i].y;
        bool isEdge = false;
        for (const auto& offset : kNeighbourOffsets) {
            const int nx = px + offset[0];
            const int ny = py + offset[1];
            // A neighbour outside the image does not make an edge pixel, since it offers no colour
            // to continue from.
            if (!image.contains(nx, ny) || visited_[index(nx, ny)] != 0)
                continue;
            if (isMasked(nx, ny)) {
                visited_[index(nx, ny)] = identifier;
                points.push_back({nx, ny, -1});
            } else {
                isEdge = true;
            }
        }
        if (isEdge)
            edge.emplace_back(px, py);
    }
    // The marks must go before the second pass, which uses the same buffer and would otherwise
    // find nothing left to visit.
    for (const point_t& p : points)
        visited_[index(p.x, p.y)] = 0;
    points.clear();

    // Number the rings inward from the edge.
    std::vector<std::pair<int, int>> layer = std::move(edge);
    std::vector<std::pair<int, int>> nextLayer;
    // All of ring 1 is marked before any of it is expanded; otherwise its pixels would find each
    // other and be numbered again as ring 2.
    for (const auto& [px, py] : layer)
        visited_[index(px, py)] = identifier;
    for (int ring = 1; !layer.empty(); ++ring) {
        nextLayer.clear();
        for (const auto& [px, py] : layer) {
            // The list ends up ordered by ring, from the edge inward.
            points.push_back({px, py, ring});
            ring_[index(px, py)] = ring;
            for (const auto& offset : kNeighbourOffsets) {
                const int nx = px + offset[0];
                const int ny = py + offset[1];
                if (image.contains(nx, ny) && visited_[index(nx, ny)] == 0 && isMasked(nx, ny)) {
                    visited_[index(nx, ny)] = identifier;
                    nextLayer.emplace_back(nx, ny);
                }
            }
        }
        std::swap(layer, nextLayer);
    }

    engine_log("area %u, inner %u\n", static_cast<unsigned>(identifier), static_cast<unsigned>(points.size()));
    // Without an edge pixel no ring is started. This happens when the mask covers the whole image,
    // which leaves nothing to copy from.
    if (points.empty())
        throw ExceptionCannotInpaint();
}

// Floods the island from (x, y) and collects the unmasked pixels around it as its first contour.
// Masked pixels are marked with a positive layer number and contour pixels with -1; zero stays for
// pixels that are not waiting for anything.
void CImageInpainter::get_contour(int x, int y, std::vector<patch_t>& contour)
{
    const MaskedImage& image = *image_raw_;
    frontier_.clear();
    next_frontier_.clear();
    visited_[index(x, y)] = 1;
    frontier_.emplace_back(x, y);
    for (int layer = 1; !frontier_.empty(); ++layer) {
        next_frontier_.clear();
        for (const auto& [px, py] : frontier_) {
            for (const auto& offset : kNeighbourOffsets) {
                const int nx = px + offset[0];
                const int ny = py + offset[1];
                if (!image.contains(nx, ny) || visited_[index(nx, ny)] != 0)
                    continue;
                if (image.at(nx, ny).mask == MaskedImage::MASKED) {
                    visited_[index(nx, ny)] = layer;
                    next_frontier_.emplace_back(nx, ny);
                } else {
                    // The mark also prevents duplicates: a pixel next to several masked ones
                    // enters the contour once.
                    visited_[index(nx, ny)] = -1;
                    contour.push_back({nx, ny, 0, 0.0f});
                }
            }
        }
        std::swap(frontier_, next_frontier_);
    }
}

void CImageInpainter::inpaint_islands(int radius)
{
    MaskedImage& image = *image_raw_;
    // Removes the island identifiers left by find_islands(); with them in place the scan below
    // would skip every masked pixel.
    std::fill(visited_.begin(), visited_.end(), 0);
    // Upper bound for the search distance: 700 for an image of 800 by 600.
    const int limit = (width_ + height_) / 2;
    std::vector<patch_t> contour;

    for (int sy = 0; sy < height_; ++sy) {
        for (int sx = 0; sx < width_; ++sx) {
            if (image.at(sx, sy).mask != MaskedImage::MASKED || visited_[index(sx, sy)] != 0)
                continue;
            contour.clear();
            get_contour(sx, sy, contour);

            // The chosen point is the centre of the copied square. With a radius of at least 1 it
            // is not on the square's border, so its mark becomes zero, and a pixel marked zero is
            // not put back. Each pixel is therefore a centre at most once for an island, and the
            // loop ends.
            while (!contour.empty()) {
                update_contour(radius, contour);
                const int x = contour.front().x;
                const int y = contour.front().y;

                // Contour points just outside the island have depth 0; points inside it, added by
                // earlier copies, have their ring number and search farther.
                const int halfSize = search_half_size(ring_[index(x, y)]);
                int reach = std::min(halfSize, limit);
                // At least 1, so that each retry widens the search. A half size of 65 grows by 32:
                // the reaches tried are 65, 97, 129 and so on, up to the limit.
                const int growth = std::max(std::min(halfSize, limit) / 2, 1);

                int sourceX = -1;
                int sourceY = -1;
                float distance = 0.0f;
                while (!find_matching_patch(x, y, sourceX, sourceY, distance, radius, reach)) {
                    engine_log("!! cannot find matching patch %d, %d\n", x, y);
                    reach += growth;
                    // Squares copied so far stay in the image when this is thrown.
                    if (reach > limit)
                        throw ExceptionCannotInpaint();
                }

                points_.clear();
                patch_inner_contour_.clear();
                // Must run before the marks are cleared below, because it uses them to find the
                // square's border pixels that are still waiting.
                move_matching_patch(x, y, sourceX, sourceY, distance, radius, points_, patch_inner_contour_);

                for (const point_t& p : points_) {
                    // Zero means done. Filled pixels become PROCESSED: from now on they count as
                    // known when squares are compared, but find_matching_patch() takes only CLEAR
                    // pixels as a source.
                    visited_[index(p.x, p.y)] = 0;
                    MaskedImage::pixel_t& pixel = image.at(p.x, p.y);
                    if (pixel.mask == MaskedImage::MASKED)
                        pixel.mask = MaskedImage::PROCESSED;
                }
                // Drop contour points the copied patch covered.
                for (std::size_t i = 0; i < contour.size();) {
                    // The last entry moves into the gap, so `i` stays where it is and that entry
                    // is tested next. The order of the contour does not matter, as
                    // update_contour() searches all of it each time.
                    if (visited_[index(contour[i].x, contour[i].y)] == 0) {
                        contour[i] = contour.back();
                        contour.pop_back();
                    } else {
                        ++i;
                    }
                }
                // Added after the removal above, which would otherwise drop them for their zero
                // marks. A border pixel that was already on the contour has just been removed, so
                // it is not listed twice.
                for (const point_t& p : patch_inner_contour_) {
                    contour.push_back({p.x, p.y, 0, 0.0f});
                    visited_[index(p.x, p.y)] = -1;
                }
            }
        }
    }
}

// Gives each contour point in [first, end) a value, where lower is better: the unknown share of
// the square around it plus the mean copying error recorded there. Points with many known pixels
// and good copies nearby are thus filled first. It writes only to the entries of its own range, so
// several threads can run it on one contour.
std::size_t CImageInpainter::get_best_contour_patch(int radius, std::vector<patch_t>& contour,
                                                    std::size_t first, std::size_t end,
                                                    float& bestValue) const
{
    const MaskedImage& image = *image_raw_;
    std::size_t best = end;
    bestValue = std::numeric_limits<float>::max();
    for (std::size_t i = first; i < end; ++i) {
        patch_t& patch = contour[i];
        // The square is clipped to the image, and `area` counts what remains: with radius 2 a
        // corner point has 9 pixels instead of 25.
        const int x0 = std::max(patch.x - radius, 0);
        const int x1 = std::min(patch.x + radius, width_ - 1);
        const int y0 = std::max(patch.y - radius, 0);
        const int y1 = std::min(patch.y + radius, height_ - 1);
        int known = 0;
        float sum = 0.0f;
        for (int y = y0; y <= y1; ++y) {
            const MaskedImage::pixel_t* row = image.row(y);
            const float* fill = fill_value_.data() + index(0, y);
            for (int x = x0; x <= x1; ++x) {
                // PROCESSED and FORBIDDEN pixels count as known too.
                if (row[x].mask != MaskedImage::MASKED)
                    ++known;
                sum += fill[x];
            }
        }
        const int area = (x1 - x0 + 1) * (y1 - y0 + 1);
        patch.known = known;
        patch.mean = sum / static_cast<float>(area);
        // With 15 of 25 pixels known and recorded errors that sum to 0.5, the value is 1 - 0.6 +
        // 0.02 = 0.42.
        const float value = 1.0f - static_cast<float>(known) / static_cast<float>(area) + patch.mean;
        // The strict comparison keeps the first of equal points, which isBetter() continues across
        // ranges.
        if (value < bestValue) {
            bestValue = value;
            best = i;
        }
    }
    // `end` stands for no result, as it is outside the range; an empty range gives kNoIndex.
    return best == end ? kNoIndex : best;
}

void CImageInpainter::update_contour(int radius, std::vector<patch_t>& contour) const
{
    tbb_update_contour_t body(this, radius, &contour);
    tbb::parallel_reduce(tbb::blocked_range<std::size_t>(0, contour.size(), 1), body,
                         tbb::auto_partitioner());
    // inpaint_islands() reads the chosen point from the front. The swap moves only two entries.
    if (body.best != kNoIndex)
        std::swap(contour[0], contour[body.best]);
}

int CImageInpainter::search_half_size(int ring) const
{
    // Deeper points and higher quality look farther.
    int halfSize = ring + 65;
    // For ring 3, a quality of 1 gives 3 + 65 + 85 = 153 and a quality of 0 gives 3 + 65 - 30 =
    // 38. At 0.5 both branches add nothing, so there is no jump there.
    if (quality_ > QUALITY_MEDIUM)
        halfSize += static_cast<int>((quality_ - 0.5f) * 85.0f / 0.5f);
    else
        halfSize -= static_cast<int>((1.0f - quality_ / 0.5f) * 30.0f);
    return halfSize;
}

// Computes the positions a source square's centre may take. The margin of more than `radius` on
// each side keeps the whole square inside the image, which lets the search and the copying read
// source pixels without a bounds test.
void CImageInpainter::crop_search_window(int x, int y, int radius, int reach, int& left, int& top,
                                         int& width, int& height) const
{
    // Near the left or top border the window is shifted, not cut: x = 5, radius 3 and reach 20
    // give the columns 4 to 44.
    left = std::max(x - reach, radius + 1);
    top = std::max(y - reach, radius + 1);
    width = 2 * reach + 1;
    height = 2 * reach + 1;
    // At the right it is cut: in an image 100 wide, x = 95, radius 3 and reach 20 give 75 to 95,
    // so a square reaches column 98 at most. In a small image the result can be zero or negative,
    // which the caller tests.
    if (left + width >= width_ - radius - 1)
        width = width_ - radius - 1 - left;
    if (top + height >= height_ - radius - 1)
        height = height_ - radius - 1 - top;
}

void CImageInpainter::get_search_window_center(int x, int y, int& centerX, int& centerY) const
{
    centerX = x;
    centerY = y;
}

// Searches the window around (x, y) in parallel bands of rows. The output arguments are written
// only on success, and false tells the caller that it may try again with a larger reach.
bool CImageInpainter::find_matching_patch(int x, int y, int& sourceX, int& sourceY, float& distance,
                                          int radius, int reach) const
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    crop_search_window(x, y, radius, reach, left, top, width, height);
    if (width <= 0 || height <= 0)
        return false;
    tbb_find_match_t body(this, left, top, width, height, radius, x, y);
    tbb::parallel_reduce(tbb::blocked_range<int>(0, height, 1), body, tbb::auto_partitioner());
    if (!body.found)
        return false;
    sourceX = body.sourceX;
    sourceY = body.sourceY;
    distance = body.distance;
    return true;
}

// Compares the target square with the square around each position of the given window and keeps
// the one with the smallest mean squared colour difference. It changes no member, so bands can run
// side by side.
bool CImageInpainter::find_matching_patch(int x, int y, int& sourceX, int& sourceY, float& distance,
                                          int radius, int left, int top, int width, int height) const
{
    const MaskedImage& image = *image_raw_;
    // Target square clipped to the image, as offsets from (x, y).
    const int dx0 = std::max(-radius, -x);
    const int dx1 = std::min(radius, width_ - 1 - x);
    const int dy0 = std::max(-radius, -y);
    const int dy1 = std::min(radius, height_ - 1 - y);

    bool found = false;
    float best = std::numeric_limits<float>::max();
    for (int cy = top; cy < top + height; ++cy) {
        for (int cx = left; cx < left + width; ++cx) {
            double ssd = 0.0;
            int count = 0;
            bool rejected = false;
            for (int dy = dy0; dy <= dy1 && !rejected; ++dy) {
                const MaskedImage::pixel_t* target = image.row(y + dy) + x;
                // The same clipped offsets are used for the source, so a target at the image
                // border is compared by its visible part only.
                const MaskedImage::pixel_t* source = image.row(cy + dy) + cx;
                for (int dx = dx0; dx <= dx1; ++dx) {
                    const MaskedImage::pixel_t& s = source[dx];
                    // One pixel that is not CLEAR rules out the whole candidate, even where the
                    // target pixel is masked, because the copy would take its colour from there.
                    if (s.mask != MaskedImage::CLEAR) {
                        rejected = true;
                        break;
                    }
                    const MaskedImage::pixel_t& t = target[dx];
                    if (t.mask == MaskedImage::MASKED)
                        continue;
                    const double dr = s.red - t.red;
                    const double dg = s.green - t.green;
                    const double db = s.blue - t.blue;
                    ssd += dr * dr + dg * dg + db * db;
                    ++count;
                }
            }
            // A zero count means that the target has no known pixel to compare, so no candidate
            // can be judged.
            if (rejected || count == 0)
                continue;
            // For one target the count is the same for every accepted candidate, so the division
            // does not change their order. It makes distances of different targets comparable,
            // which fill_value_ needs.
            const float d = static_cast<float>(ssd / (count * static_cast<double>(MAX_PIXELS_SSD)));
            // Strict, so the first of equal candidates in row order stays; tbb_find_match_t relies
            // on this for a result that does not depend on the split.
            if (d < best) {
                best = d;
                sourceX = cx;
                sourceY = cy;
                found = true;
            }
        }
    }
    if (found)
        distance = best;
    return found;
}

// Copies the source square over the target. `points` receives each target pixel inside the image,
// and `innerContour` the border pixels that are still waiting. Masks are left unchanged here; the
// caller updates them from `points`.
void CImageInpainter::move_matching_patch(int x, int y, int sourceX, int sourceY, float distance,
                                          int radius, std::vector<point_t>& points,
                                          std::vector<point_t>& innerContour)
{
    MaskedImage& image = *image_raw_;
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            const int tx = x + dx;
            const int ty = y + dy;
            if (!image.contains(tx, ty))
                continue;
            points.push_back({tx, ty, -1});
            const bool onBorder = dx == -radius || dx == radius || dy == -radius || dy == radius;
            // A nonzero mark is either a masked pixel or a waiting contour point. Pixels already
            // done have zero and are not taken up again.
            if (onBorder && visited_[index(tx, ty)] != 0)
                innerContour.push_back({tx, ty, -1});

            MaskedImage::pixel_t& target = image.at(tx, ty);
            const MaskedImage::pixel_t& source = image.at(sourceX + dx, sourceY + dy);
            if (target.mask == MaskedImage::MASKED) {
                target.red = source.red;
                target.green = source.green;
                target.blue = source.blue;
                // The match's distance stays with the pixel and raises the priority value of
                // contour points nearby, so areas next to a poor copy are continued later.
                fill_value_[index(tx, ty)] = distance;
                on_inpaint_progress_step(1);
            } else if (target.mask != MaskedImage::FORBIDDEN) {
                // Source at the centre, fading to the known colour at the edge.
                const float w = std::min(1.0f, std::sqrt(static_cast<float>(dx * dx + dy * dy)) / radius);
                // Known pixels change as well, which softens the seam. With radius 4, a pixel 2
                // away from the centre becomes half source and half old colour, and one 4 or more
                // away keeps its colour.
                target.red = source.red * (1.0f - w) + target.red * w;
                target.green = source.green * (1.0f - w) + target.green * w;
                target.blue = source.blue * (1.0f - w) + target.blue * w;
            }
        }
    }
}

// Blends a round spot from the source into the target, touching masked pixels only and leaving
// their masks as they are. Unlike move_matching_patch(), it tests both positions against the
// image, so the spot may overlap a border.
void CImageInpainter::move_matching_patch_final(int sourceX, int sourceY, int x, int y, int radius)
{
    MaskedImage& image = *image_raw_;
    // Integer division: radius 8 gives 10, while radius 3 stays 3.
    const int reach = radius + radius / 4;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            // Cuts the square down to a disc and leaves out its rim, so `w` below stays under 1.
            if (dx * dx + dy * dy >= reach * reach)
                continue;
            if (!image.contains(x + dx, y + dy) || !image.contains(sourceX + dx, sourceY + dy))
                continue;
            MaskedImage::pixel_t& target = image.at(x + dx, y + dy);
            if (target.mask != MaskedImage::MASKED)
                continue;
            const MaskedImage::pixel_t& source = image.at(sourceX + dx, sourceY + dy);
            const float w = std::sqrt(static_cast<float>(dx * dx + dy * dy)) / reach;
            const float spread = (w - 0.75f) * 10.87312731383618f;
            // Full strength up to three quarters of the reach, then a smooth fall that starts from
            // 1 without a step. At w = 0.9 the spread is about 1.63 and the weight about 0.07;
            // near the rim it is almost zero.
            const float c = w <= 0.75f ? 1.0f : std::exp(-spread * spread);
            target.red = target.red * (1.0f - c) + source.red * c;
            target.green = target.green * (1.0f - c) + source.green * c;
            target.blue = target.blue * (1.0f - c) + source.blue * c;
        }
    }
}
