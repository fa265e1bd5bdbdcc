/*
 * Gives the image random access to its usable pixels and fills the weight table shared by all
 * instances. Construction copies or creates pixels but no runs, so the mask codes must be set and
 * commit_changes called before getRandomPoint can return a pixel. init_points then scans the codes
 * into runs, and getRandomPoint picks from these without reading the mask again. The
 * Walsh-Hadamard helpers work on plain float arrays, and bitrv shares their index reversal.
 */
#include "engine/MaskedImageExt.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

float* MaskedImageExt::similarity = nullptr;
bool MaskedImageExt::use_gradients = true;

namespace {

constexpr int kMaxRunLength = 100;
constexpr int kSimilarityEntries = 65536;
constexpr int kWalshSize = 8;
constexpr int kWalshBytesPerPixel = 192;

// Moves the lowest bit of index to the top, one bit per round: with 3 bits, 1 (001) becomes 4
// (100) and 3 (011) becomes 6 (110).
int bitReversed(int index, int bits)
{
    int reversed = 0;
    for (int b = 0; b < bits; ++b) {
        reversed = (reversed << 1) | (index & 1);
        index >>= 1;
    }
    return reversed;
}

// Three-stage 8-point butterfly over values[0], values[stride], ..., scaled by
// 1/sqrt(8) and left in bit-reversed order.
void walshHadamard8(float* values, int stride)
{
    // A working copy, since the results go back to permuted positions in the same array.
    float line[kWalshSize];
    for (int i = 0; i < kWalshSize; ++i)
        line[i] = values[i * stride];
    // Pairs lie 4, then 2, then 1 apart; each stage replaces a pair by its sum and difference.
    for (int half = kWalshSize / 2; half >= 1; half /= 2) {
        for (int start = 0; start < kWalshSize; start += 2 * half) {
            for (int i = start; i < start + half; ++i) {
                const float a = line[i];
                const float b = line[i + half];
                line[i] = a + b;
                line[i + half] = a - b;
            }
        }
    }
    for (int i = 0; i < kWalshSize; ++i)
        values[bitReversed(i, 3) * stride] = line[i] / 2.828427f;
}

} // namespace

MaskedImageExt::MaskedImageExt(int width, int height)
    : MaskedImage(width, height)
{
    init_similarity();
}

MaskedImageExt::MaskedImageExt(const MaskedImage& other)
    : MaskedImage(other)
{
    init_similarity();
}

MaskedImageExt::MaskedImageExt(MaskedImage&& other) : MaskedImage(std::move(other))
{
    init_similarity();
}

MaskedImageExt::MaskedImageExt(const MaskedImageExt& other)
    : MaskedImage(other)
{
    init_similarity();
}

MaskedImageExt::~MaskedImageExt() = default;

void MaskedImageExt::commit_changes()
{
    init_points();
}

MaskedImageExtPtr MaskedImageExt::copy() const
{
    return MaskedImageExtPtr(new MaskedImageExt(*this));
}

void MaskedImageExt::init_points()
{
    // Without this, a second call would append to runs of outdated mask codes.
    runs_.clear();
    for (int y = 0; y < height_; ++y) {
        const pixel_t* line = row(y);
        int x = 0;
        while (x < width_) {
            if (line[x].mask != CLEAR) {
                ++x;
                continue;
            }
            int length = 0;
            // A stretch longer than the cap is split, not cut off: 250 CLEAR pixels in a row give
            // runs of 100, 100 and 50.
            while (x + length < width_ && line[x + length].mask == CLEAR && length < kMaxRunLength)
                ++length;
            runs_.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y),
                             static_cast<int16_t>(length)});
            x += length;
        }
    }
}

MaskedImageExt::point_t MaskedImageExt::getRandomPoint() const
{
    if (runs_.empty())
        return {-1, -1};
    // Widening before the multiplication avoids int overflow, and the product can index more runs
    // than a single rand() where RAND_MAX is small.
    const long long r = static_cast<long long>(rand()) * static_cast<long long>(rand());
    const rle_t& run = runs_[static_cast<unsigned long long>(r) % runs_.size()];
    // The divisor is at least 1, because init_points starts a run on a CLEAR pixel.
    const int x = run.x + rand() % static_cast<int>(run.length);
    return {static_cast<short>(x), run.y};
}

void MaskedImageExt::init_similarity()
{
    if (similarity)
        return;
    // Weight per percent of the distance range, linear in between.
    static constexpr double kControlPoints[] = {1.0, 0.99, 0.96, 0.83, 0.38,
                                                0.11, 0.02, 0.005, 0.0006, 0.0001};
    constexpr int kLast = 9;
    // Beyond the last control point the weight stays at 0.0001, which also keeps k + 1 inside the
    // array.
    const auto control = [](int k) { return k > kLast ? kControlPoints[kLast] : kControlPoints[k]; };
    float* table = new float[kSimilarityEntries];
    for (int i = 0; i < kSimilarityEntries; ++i) {
        // Entry 1024 gives a = 1.5625, so k = 1 and the weight is 0.99 - 0.03 * 0.5625, about
        // 0.973.
        const double a = i * (1.0 / 65536.0) * 100.0;
        const int k = static_cast<int>(a);
        const double b = control(k);
        const double c = control(k + 1);
        table[i] = static_cast<float>(b + (c - b) * (a - k));
    }
    // The pointer doubles as the sign that the table exists, so it is set after the last entry is
    // written.
    similarity = table;
}

void MaskedImageExt::init_walsh()
{
    walsh_.reset(new unsigned char[static_cast<std::size_t>(width_) * height_ * kWalshBytesPerPixel]());
    float planes[3][kWalshSize * kWalshSize];
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            for (int dy = 0; dy < kWalshSize; ++dy) {
                // The window reaches from 4 before the pixel to 3 after it, and border pixels are
                // repeated: for y = 1 the first four lines all read row 0.
                const int sy = std::clamp(y - 4 + dy, 0, height_ - 1);
                for (int dx = 0; dx < kWalshSize; ++dx) {
                    const int sx = std::clamp(x - 4 + dx, 0, width_ - 1);
                    const pixel_t& p = at(sx, sy);
                    planes[0][dy * kWalshSize + dx] = p.red;
                    planes[1][dy * kWalshSize + dx] = p.green;
                    planes[2][dy * kWalshSize + dx] = p.blue;
                }
            }
            // The two-dimensional transform is separable: rows with stride 1, then columns with
            // stride 8, for a total scale of 1/8.
            for (float* plane : planes) {
                for (int line = 0; line < kWalshSize; ++line)
                    walshHadamard8(plane + line * kWalshSize, 1);
                for (int column = 0; column < kWalshSize; ++column)
                    walshHadamard8(plane + column, kWalshSize);
            }
        }
    }
}

void bitrv(std::string& text)
{
    const int size = static_cast<int>(text.size());
    int bits = 0;
    // Finds the largest power of two that fits. Characters from that index on stay in place:
    // "abcdef" uses 2 bits and becomes "acbdef".
    while ((1 << (bits + 1)) <= size)
        ++bits;
    for (int i = 0; i < size; ++i) {
        const int j = bitReversed(i, bits);
        // Reversal is its own inverse, so i < j swaps each pair once; swapping at both ends would
        // undo it.
        if (i < j && j < size)
            std::swap(text[i], text[j]);
    }
}
