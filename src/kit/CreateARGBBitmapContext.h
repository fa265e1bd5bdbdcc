#pragma once

#include "platform/graphics/BitmapContext.h"

#include <cstddef>
#include <memory>

// An 8-bit drawing context over a zeroed buffer of width × height pixels, 4 × width bytes
// per row: byte 0 of each pixel is alpha, then red, green and blue premultiplied by alpha,
// device RGB; the first row in memory is the top row of what is drawn. Code draws an image
// into it and reads the pixels back through data().
//
// The context owns its buffer and frees it when it is destroyed. Failures are written to
// standard error ("Memory not allocated!", "Context not created!") and answer null with
// nothing left allocated. Reentrant.
std::unique_ptr<BitmapContext> CreateARGBBitmapContext(std::size_t pixelsWide, std::size_t pixelsHigh);
