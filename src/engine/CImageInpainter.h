#pragma once

#include "engine/CImageInpainterBase.h"

#include <utility>
#include <vector>

// Exemplar-based filler of erase method 0. Each connected area to fill (island)
// is filled from its edge inward: the contour point with the best-known
// surroundings is taken first, the best-matching known 15x15 patch is searched
// in a window around it and copied over the pixels still to fill, blending
// softly into the known pixels. The search window grows with the point's depth
// inside its island and with quality.
//
// Runs on the calling thread; the match search and the contour priority are
// parallel reductions whose results do not depend on the number of threads.
class CImageInpainter : public CImageInpainterBase
{
public:
    struct point_t
    {
        int x;
        int y;
        int ring; // depth from the island's edge, -1 where none applies
    };

    // A contour point with the known count and mean fill value of its patch.
    struct patch_t
    {
        int x;
        int y;
        int known;
        float mean;
    };

    using island_t = std::pair<std::vector<point_t>, std::vector<point_t>>;

    // Largest squared colour difference of one pixel: 3 x 255^2.
    static constexpr float MAX_PIXELS_SSD = 195075.0f;
    static constexpr int PATCH_RADIUS = 7;

    using CImageInpainterBase::CImageInpainterBase;

    MaskedImagePtr inpaint() override;
    MaskedImagePtr createImage(int width, int height) override;

    // Labels every island, fills the ring map and sets the work total (one unit
    // per pixel to fill). Throws ExceptionCannotInpaint for an island without
    // any known neighbour.
    void find_islands(std::vector<island_t>& islands);
    void get_island(int x, int y, int identifier, std::vector<point_t>& points);
    void inpaint_islands(int radius);
    void get_contour(int x, int y, std::vector<patch_t>& contour);

    // The patch of contour[first, end) with the lowest priority value (ties to the
    // front); records known count and mean in each entry. Returns its index and
    // writes the value to bestValue; returns SIZE_MAX when the stretch is empty.
    std::size_t get_best_contour_patch(int radius, std::vector<patch_t>& contour, std::size_t first,
                                       std::size_t end, float& bestValue) const;
    // Half-size of the first search window for a point of the given ring depth:
    // ring + 35 at quality 0, ring + 65 at 0.5, ring + 150 at 1.
    int search_half_size(int ring) const;
    void crop_search_window(int x, int y, int radius, int reach, int& left, int& top, int& width,
                            int& height) const;
    // Best known source patch for the target square around (x, y): the smallest
    // normalised SSD over the target's known pixels, ties to the first candidate
    // in row-major order. Candidates whose square holds a pixel that is not
    // CLEAR are rejected.
    bool find_matching_patch(int x, int y, int& sourceX, int& sourceY, float& distance, int radius,
                             int reach) const;
    bool find_matching_patch(int x, int y, int& sourceX, int& sourceY, float& distance, int radius,
                             int left, int top, int width, int height) const;
    void move_matching_patch(int x, int y, int sourceX, int sourceY, float distance, int radius,
                             std::vector<point_t>& points, std::vector<point_t>& innerContour);

    // Moves the lowest-priority patch of the contour to its front.
    void update_contour(int radius, std::vector<patch_t>& contour) const;
    void get_search_window_center(int x, int y, int& centerX, int& centerY) const;
    // Feathered round copy of a source patch over MASKED target pixels.
    void move_matching_patch_final(int sourceX, int sourceY, int x, int y, int radius);

    // Maps, valid during inpaint().
    int visitedAt(int x, int y) const { return visited_[index(x, y)]; }
    int ringAt(int x, int y) const { return ring_[index(x, y)]; }

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }
    // Sets the filler's size from the work image and sizes the maps.
    void bindImage();

    MaskedImage* image_raw_ = nullptr; // owned by the base's image_
    int width_ = 0;
    int height_ = 0;
    std::vector<int> visited_; // 0 not visited, island id or layer > 0, -1 contour point
    std::vector<int> ring_;
    std::vector<float> fill_value_;
    std::vector<std::pair<int, int>> frontier_;
    std::vector<std::pair<int, int>> next_frontier_;
    // Scratch of each patch copy, kept to reuse their capacity.
    std::vector<point_t> points_;
    std::vector<point_t> patch_inner_contour_;
};
