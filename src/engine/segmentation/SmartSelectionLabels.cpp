/*
 * Turns clicks on a segmented image into pixel masks. The constructor fills the label buffer; a
 * click is mapped to a label, widened to its descendants through the shared hierarchy, then
 * painted as 0 or 255 per pixel. Only the descendants step reads that hierarchy.
 */
#include "engine/segmentation/SmartSelectionLabels.h"

#include "engine/segmentation/segment_hierarchy.h"
#include "engine/segmentation/segment_image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

// indices_ is declared before numSegs_, so the buffer has its full size when the segmentation
// writes labels into it.
SmartSelectionLabels::SmartSelectionLabels(unsigned char* pixels, int width, int height)
    : width_(width), height_(height),
      indices_(width > 0 && height > 0 ? static_cast<std::size_t>(width) * height : 0),
      numSegs_(smart_selection_segment(pixels, indices_.data(), width, height))
{
}

int SmartSelectionLabels::getSegmentIndexForPoint(double x, double y) const
{
    // Clamp in double first: a point far outside must not overflow the conversion.
    const int column = static_cast<int>(std::clamp(std::trunc(x), 0.0, width_ - 1.0));
    // With height 10, y = 9.5 gives row 0, and y = 0 gives 10, clamped to row 9.
    const int row = static_cast<int>(std::clamp(std::trunc(height_ - y), 0.0, height_ - 1.0));
    return indices_[static_cast<std::size_t>(row) * width_ + column];
}

std::vector<int> SmartSelectionLabels::getSegmentIndicesForPoint(double x, double y) const
{
    int count = 0;
    const std::unique_ptr<int, decltype(&std::free)> children(
        malloc_segment_children(getSegmentIndexForPoint(x, y), &count), &std::free);
    return std::vector<int>(children.get(), children.get() + count);
}

std::vector<unsigned char> SmartSelectionLabels::maskForSegmentIndices(const std::vector<int>& indices) const
{
    std::vector<bool> selected(static_cast<std::size_t>(numSegs_), false);
    // Out-of-range indices, such as the hierarchy root's -1, are skipped; duplicates set the same
    // flag again.
    for (const int index : indices)
        if (index >= 0 && index < numSegs_)
            selected[index] = true;
    std::vector<unsigned char> mask(indices_.size());
    std::transform(indices_.begin(), indices_.end(), mask.begin(),
                   [&selected](int label) { return selected[label] ? 255 : 0; });
    return mask;
}

std::vector<unsigned char> SmartSelectionLabels::maskForPoint(double x, double y) const
{
    return maskForSegmentIndices(getSegmentIndicesForPoint(x, y));
}
