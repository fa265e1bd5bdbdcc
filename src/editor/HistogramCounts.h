#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Per-channel counts of 8-bit pixels: 256 bins each for red, green, blue and alpha.
using ChannelHistogram = std::array<std::uint64_t, 256>;
using RGBAHistogram = std::array<ChannelHistogram, 4>;

// Counts pixels of kCIFormatARGB8 rows (alpha, red, green, blue bytes) into red, green, blue,
// alpha order. Large images are counted in parallel.
RGBAHistogram countARGB8Histogram(const std::uint8_t* data, std::size_t width, std::size_t height,
                                  std::size_t rowBytes);
