#pragma once

#include "engine/segmentation/SmartSelectionLabels.h"
#include "platform/coreimage/Image.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Point.h"

#include <memory>
#include <optional>
#include <vector>

// A click turned into a selection mask: the image is segmented once into regions of similar
// colour, and a click selects the region under the point with every region nested inside it.
// Masks are pipeline images (white selected, opaque black elsewhere) made with the
// "SmartSelection" and "ComposeTwoMasks" kernels.
//
// Points have their origin at the bottom left; a point outside the image picks the nearest
// edge pixel. Nesting comes from the process-wide segment hierarchy, which the next
// segmentation replaces: answers about nested segments hold only until another processor is
// made. Immutable once made; main thread only.
class SmartSelectionProcessor
{
public:
    // Segments the image. An image without pixels, or with samples that are neither 8 nor 16
    // bits, gives a processor without segments that answers -1, no labels and no masks.
    explicit SmartSelectionProcessor(const std::shared_ptr<AppImage>& image);

    int width() const { return width_; }
    int height() const { return height_; }
    int numSegs() const { return labels_ ? labels_->numSegs() : 0; }
    // The label of each pixel, rows from the top.
    const std::vector<int>& indicesDst() const;
    // The labels as grey levels label / numSegs in float RGBA, extent (0, 0, width, height).
    const ci::Image& ciImageMask() const { return ciImageMask_; }
    // The segments coloured for a person to look at.
    const std::shared_ptr<AppImage>& segImage() const { return segImage_; }

    int getSegmentIndexForPoint(Point point) const;
    // The label at the point followed by all the labels nested in it.
    std::vector<int> getSegmentIndicesForPoint(Point point) const;
    // The mask of one segment.
    ci::Image makeCIImageForSegmentIndex(int index) const;
    // The mask of the segment at the point and every segment nested in it.
    ci::Image makeCIImageForPoint(Point point) const;

    // The image's pixels as RGBA bytes (alpha 255), rows from the top, with its size; empty
    // (with "Image format is not supported!" printed) for samples that are neither 8 nor 16
    // bits, and for an image without pixels.
    static std::vector<unsigned char> mallocPixelsFromImagePWPH(const AppImage& image, int& width, int& height);
    // An application image of RGBA bytes with straight alpha, rows from the top; the image
    // keeps its own copy.
    static std::shared_ptr<AppImage> imageWithPixelsWidthHeight(const unsigned char* pixels, int width, int height);

private:
    int width_ = 0;
    int height_ = 0;
    std::optional<SmartSelectionLabels> labels_;
    ci::Image ciImageMask_;
    std::shared_ptr<AppImage> segImage_;
};
