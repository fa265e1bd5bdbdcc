#pragma once

#include "engine/segmentation/rgb.h"

// Segments an RGBA image (4 bytes per pixel, rows from the top; alpha is ignored) into regions
// of similar colour by graph-based merging, then rebuilds the process-wide segment hierarchy
// `segs` (segment_hierarchy.h) for the new labels.
//
// labels (width x height, written): each pixel's segment, numbered 0, 1, ... in the order the
//   segments first appear scanning rows from the top and pixels from the left.
// out: when not null, a colour preview in the same layout (may be `in`): each pixel's colour
//   averaged with a pseudo-random colour of its segment; alpha is copied.
// Answers the number of segments. Prints its progress on standard output.
//
// Not reentrant: `segs` and the C random generator are shared, so one segmentation at a time.
// Throws std::invalid_argument for null buffers, a size below 1 x 1 or above INT_MAX pixels.
int segment_image(const unsigned char* in, unsigned char* out, int* labels, int width, int height,
                  float sigma, float k, float min_size);

// segment_image with the smart-selection settings (sigma 1.5, k 100, minimum size 200);
// `pixels` is both input and preview output.
int smart_selection_segment(unsigned char* pixels, int* labels, int width, int height);

// A colour of three bytes from random().
rgb random_rgb();
