#pragma once

#include <cstddef>
#include <string>

// Median filter over a (2r + 1) x (2r + 1) window for 8-bit images of 1 to 4 interleaved
// channels, in time per pixel independent of r (S. Perreault and P. Hebert, "Median Filtering
// in Constant Time", IEEE Transactions on Image Processing, 2007).
//
// Column and window histograms use 16-bit counters, so r is at most ctmfMaxRadius; width and
// height must be at least 2r + 1. Pixels beyond the border read as the nearest border pixel.
// The image is filtered in vertical stripes whose column histograms (544 bytes per column and
// channel) fit in `memsize` bytes; the result does not depend on `memsize`.
//
// Runs on the calling thread; keeps no state between calls. `src` and `dst` must not overlap.
//
// Errors: arguments outside those limits throw std::invalid_argument with the message of
// ctmfCheckArguments(), before anything is written; allocation failure throws std::bad_alloc.
void ctmf(const unsigned char* src, unsigned char* dst, int width, int height, int src_step,
          int dst_step, int r, int cn, std::size_t memsize);

// Empty when ctmf() accepts these arguments, otherwise a message saying what is allowed.
std::string ctmfCheckArguments(const unsigned char* src, const unsigned char* dst, int width,
                               int height, int src_step, int dst_step, int r, int cn,
                               std::size_t memsize);

inline constexpr int ctmfMaxRadius = 127;
inline constexpr int ctmfMaxChannels = 4;
// Bytes of one column histogram of one channel: 16 coarse and 256 fine 16-bit counters.
inline constexpr std::size_t ctmfHistogramBytes = 544;
// A stripe size that keeps one stripe's column histograms in a typical L2 cache.
inline constexpr std::size_t ctmfDefaultMemsize = 512 * 1024;
