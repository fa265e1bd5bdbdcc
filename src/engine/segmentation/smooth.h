#pragma once

#include "engine/segmentation/image.h"

// Gaussian smoothing of one plane, separably along rows then columns, with the border pixels
// repeated beyond the edges. sigma below 0.01 counts as 0.01.
image<float> smooth(const image<float>& src, float sigma);
// The same for a grey byte image, converted to float first.
image<float> smooth(const image<unsigned char>& src, float sigma);
