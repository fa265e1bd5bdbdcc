#include "engine/median/ctmf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>


namespace {

// One window histogram: coarse bin k counts 16k .. 16k + 15, fine bin (k, b) counts 16k + b.
struct alignas(16) Histogram
{
    uint16_t coarse[16];
    uint16_t fine[16][16];
};
static_assert(sizeof(Histogram) == ctmfHistogramBytes);

// Eight 16-bit counters in one 128-bit vector register (SSE2 on x86-64, NEON on ARM).
typedef uint16_t Lanes __attribute__((vector_size(16), may_alias));

// y = op(y, x) over 16 counters; both blocks are 16-byte aligned.
template <class Op>
inline void histogramCombine(const uint16_t* x, uint16_t* y, Op op)
{
    const auto* xv = reinterpret_cast<const Lanes*>(x);
    auto* yv = reinterpret_cast<Lanes*>(y);
    yv[0] = op(yv[0], xv[0]);
    yv[1] = op(yv[1], xv[1]);
}

inline void histogramAdd(const uint16_t* x, uint16_t* y)
{
    histogramCombine(x, y, [](Lanes a, Lanes b) { return a + b; });
}

inline void histogramSub(const uint16_t* x, uint16_t* y)
{
    histogramCombine(x, y, [](Lanes a, Lanes b) { return a - b; });
}

// y += factor * x.
inline void histogramMulAdd(uint16_t factor, const uint16_t* x, uint16_t* y)
{
    histogramCombine(x, y, [factor](Lanes a, Lanes b) { return a + b * factor; });
}

struct AlignedFree
{
    void operator()(uint16_t* p) const { std::free(p); }
};
using CounterBlock = std::unique_ptr<uint16_t[], AlignedFree>;

// Zero-filled and 16-byte aligned for the vector arithmetic above; `count` is a multiple of 16.
CounterBlock allocateCounters(std::size_t count)
{
    const std::size_t bytes = count * sizeof(uint16_t);
    auto* p = static_cast<uint16_t*>(std::aligned_alloc(16, bytes));
    if (!p)
        throw std::bad_alloc();
    std::memset(p, 0, bytes);
    return CounterBlock(p);
}

// Filters one stripe of n columns. Without padLeft (padRight) the stripe's first (last) r
// columns only feed the windows of their neighbours and get no output.
void ctmfStripe(const unsigned char* src, unsigned char* dst, int n, int m, std::ptrdiff_t srcStep,
                std::ptrdiff_t dstStep, int r, int cn, bool padLeft, bool padRight)
{
    const std::size_t columns = static_cast<std::size_t>(n);
    CounterBlock coarseBlock = allocateCounters(16 * columns * cn);
    CounterBlock fineBlock = allocateCounters(16 * 16 * columns * cn);
    uint16_t* hCoarse = coarseBlock.get();
    uint16_t* hFine = fineBlock.get();

    auto coarseOf = [&](int c, int j) { return hCoarse + 16 * (columns * c + j); };
    auto fineOf = [&](int c, int k, int j) { return hFine + 16 * (columns * (16 * c + k) + j); };
    auto countRow = [&](const unsigned char* row, int delta) {
        for (int j = 0; j < n; ++j) {
            for (int c = 0; c < cn; ++c) {
                const int v = row[cn * j + c];
                coarseOf(c, j)[v >> 4] += delta;
                fineOf(c, v >> 4, j)[v & 15] += delta;
            }
        }
    };

    // Rows above the top edge repeat row 0.
    for (int j = 0; j < n; ++j) {
        for (int c = 0; c < cn; ++c) {
            const int v = src[cn * j + c];
            coarseOf(c, j)[v >> 4] += r + 1;
            fineOf(c, v >> 4, j)[v & 15] += r + 1;
        }
    }
    for (int i = 0; i < r; ++i)
        countRow(src + srcStep * i, 1);

    const uint16_t t = static_cast<uint16_t>(2 * r * r + 2 * r);
    Histogram window[ctmfMaxChannels];
    int lastUpdated[ctmfMaxChannels][16];

    for (int i = 0; i < m; ++i) {
        // Slide the column histograms down one row; rows below the bottom repeat the last one.
        countRow(src + srcStep * std::max(0, i - r - 1), -1);
        countRow(src + srcStep * std::min(m - 1, i + r), 1);

        std::memset(window, 0, sizeof(window));
        std::memset(lastUpdated, 0, sizeof(lastUpdated));
        for (int c = 0; c < cn; ++c) {
            if (padLeft)
                histogramMulAdd(static_cast<uint16_t>(r), coarseOf(c, 0), window[c].coarse);
            for (int j = 0; j < (padLeft ? r : 2 * r); ++j)
                histogramAdd(coarseOf(c, j), window[c].coarse);
            for (int k = 0; k < 16; ++k)
                histogramMulAdd(static_cast<uint16_t>(2 * r + 1), fineOf(c, k, 0), window[c].fine[k]);
        }

        unsigned char* out = dst + dstStep * i;
        for (int j = padLeft ? 0 : r; j < (padRight ? n : n - r); ++j) {
            for (int c = 0; c < cn; ++c) {
                Histogram& h = window[c];
                histogramAdd(coarseOf(c, std::min(j + r, n - 1)), h.coarse);

                // Coarse bin holding the median.
                uint16_t sum = 0;
                int k = 0;
                for (; k < 15; ++k) {
                    if (sum + h.coarse[k] > t)
                        break;
                    sum = static_cast<uint16_t>(sum + h.coarse[k]);
                }

                // Bring that bin's fine part up to column j, lazily.
                int& luc = lastUpdated[c][k];
                if (luc <= j - r) {
                    std::memset(h.fine[k], 0, sizeof(h.fine[k]));
                    for (luc = j - r; luc < std::min(j + r + 1, n); ++luc)
                        histogramAdd(fineOf(c, k, luc), h.fine[k]);
                    if (luc < j + r + 1) {
                        histogramMulAdd(static_cast<uint16_t>(j + r + 1 - n), fineOf(c, k, n - 1),
                                        h.fine[k]);
                        luc = j + r + 1;
                    }
                } else {
                    for (; luc < j + r + 1; ++luc) {
                        histogramSub(fineOf(c, k, std::max(luc - 2 * r - 1, 0)), h.fine[k]);
                        histogramAdd(fineOf(c, k, std::min(luc, n - 1)), h.fine[k]);
                    }
                }

                histogramSub(coarseOf(c, std::max(j - r, 0)), h.coarse);

                int b = 0;
                for (; b < 15; ++b) {
                    sum = static_cast<uint16_t>(sum + h.fine[k][b]);
                    if (sum > t)
                        break;
                }
                out[cn * j + c] = static_cast<unsigned char>(16 * k + b);
            }
        }
    }
}

} // namespace

std::string ctmfCheckArguments(const unsigned char* src, const unsigned char* dst, int width,
                               int height, int src_step, int dst_step, int r, int cn,
                               std::size_t memsize)
{
    using std::to_string;
    if (!src || !dst)
        return "ctmf: source and destination must not be null";
    if (cn < 1 || cn > ctmfMaxChannels)
        return "ctmf: the channel count must be 1 to 4, not " + to_string(cn);
    if (r < 0 || r > ctmfMaxRadius)
        return "ctmf: the radius must be 0 to 127 (16-bit histogram counters), not " + to_string(r);
    if (width < 2 * r + 1 || height < 2 * r + 1)
        return "ctmf: a " + to_string(width) + " x " + to_string(height) +
               " image is smaller than the window of radius " + to_string(r) + " (" +
               to_string(2 * r + 1) + " pixels)";
    const long long rowBytes = static_cast<long long>(width) * cn;
    if (src_step < rowBytes || dst_step < rowBytes)
        return "ctmf: row strides must be at least width x channels = " + to_string(rowBytes) +
               " bytes";
    if (memsize < ctmfHistogramBytes * static_cast<std::size_t>(cn))
        return "ctmf: the memory size must hold at least one column's histograms (" +
               to_string(ctmfHistogramBytes * cn) + " bytes)";
    return {};
}

void ctmf(const unsigned char* src, unsigned char* dst, int width, int height, int src_step,
          int dst_step, int r, int cn, std::size_t memsize)
{
    if (const std::string error =
            ctmfCheckArguments(src, dst, width, height, src_step, dst_step, r, cn, memsize);
        !error.empty())
        throw std::invalid_argument(error);

    // Stripes of equal width, as few as the memory size allows; neighbours overlap by 2r
    // columns so that every output column sees its whole window.
    const long long perStripe = static_cast<long long>(memsize / ctmfHistogramBytes);
    int stripes = 1;
    if (perStripe > 2 * r)
        stripes = static_cast<int>(
            std::ceil(static_cast<double>(width - 2 * r) / static_cast<double>(perStripe - 2 * r)));
    const int stripeSize = static_cast<int>(
        std::ceil(static_cast<double>(width + stripes * 2LL * r - 2 * r) / stripes));

    for (int i = 0; i < width; i += stripeSize - 2 * r) {
        int stripe = stripeSize;
        // The last stripe takes the rest when a further one would be narrower than the window.
        if (i + stripeSize - 2 * r >= width || width - (i + stripeSize - 2 * r) < 2 * r + 1)
            stripe = width - i;
        ctmfStripe(src + static_cast<std::ptrdiff_t>(cn) * i, dst + static_cast<std::ptrdiff_t>(cn) * i,
                   stripe, height, src_step, dst_step, r, cn, i == 0, stripe == width - i);
        if (stripe == width - i)
            break;
    }
}
