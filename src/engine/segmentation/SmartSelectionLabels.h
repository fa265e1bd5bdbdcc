#pragma once

#include <vector>

// The segmentation behind a smart selection: one label per pixel (rows from the top) and the
// clicks that pick a segment with every segment nested in it. Points have their origin at the
// bottom left, as in views; a point outside the image picks the nearest edge pixel.
//
// Descendants come from the process-wide hierarchy `segs`, which the next segmentation
// replaces; answers about descendants hold only until then. Main thread only.
class SmartSelectionLabels
{
public:
    // Segments `pixels` (RGBA bytes, width x height, rows from the top) with the smart-selection
    // settings and overwrites them with the colour preview of the segments.
    SmartSelectionLabels(unsigned char* pixels, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int numSegs() const { return numSegs_; }
    // width x height labels, rows from the top.
    const std::vector<int>& indices() const { return indices_; }

    int getSegmentIndexForPoint(double x, double y) const;
    // The label at the point followed by all its descendants.
    std::vector<int> getSegmentIndicesForPoint(double x, double y) const;
    // 255 where the pixel's label is one of `indices`, 0 elsewhere; rows from the top.
    std::vector<unsigned char> maskForSegmentIndices(const std::vector<int>& indices) const;
    std::vector<unsigned char> maskForPoint(double x, double y) const;

private:
    int width_;
    int height_;
    std::vector<int> indices_;
    int numSegs_;
};
