#include "engine/inpaint_image.h"

#include "engine/CImageInpainter.h"
#include "engine/EngineLog.h"
#include "engine/Inpaint.h"
#include "engine/ParallelRows.h"
#include "engine/Timer.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

// Work-image coordinates are stored in 16 bits by the engines.
constexpr long long kMaxWorkSide = 32768;

struct Window
{
    int x0;
    int y0;
    int width;
    int height;
};

const float* pixelAt(const float* buffer, int width, int x, int y)
{
    return buffer + (static_cast<std::size_t>(y) * width + x) * 4;
}

float clampQuality(float quality)
{
    if (std::isnan(quality)) {
        engine_log("WARNING! inpaint_image: quality is not a number, using %f\n",
               CImageInpainterBase::QUALITY_MEDIUM);
        return CImageInpainterBase::QUALITY_MEDIUM;
    }
    if (quality > 1.0f) {
        engine_log("WARNING! inpaint_image: quality > %f\n", 1.0);
        return 1.0f;
    }
    if (quality < 0.0f) {
        engine_log("WARNING! inpaint_image: quality < %f\n", 0.0);
        return 0.0f;
    }
    return quality;
}

// Box of frame 0's marked pixels grown into the work window; false when
// nothing is marked.
bool findWindow(const float* src, int width, int height, float quality, Window& window)
{
    // On the calling thread: no worker starts before the work image is allocated, so running
    // short of memory ends as "cannot fill" rather than in a thread that cannot start.
    int minX = width;
    int minY = height;
    int maxX = -1;
    int maxY = -1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float alpha = pixelAt(src, width, x, y)[3];
            if (alpha == 0.0f || alpha == 1.0f) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    if (maxX < 0)
        return false;

    int boxWidth = maxX + 1 - minX;
    int boxHeight = maxY + 1 - minY;
    if (quality > 0.5f) {
        const float growth = (quality - 0.5f) * 2.0f;
        boxWidth += static_cast<int>((width - boxWidth) * growth);
        boxHeight += static_cast<int>((height - boxHeight) * growth);
    }
    const int marginX = std::max(boxWidth, 50);
    const int marginY = std::max(boxHeight, 50);
    window.x0 = std::max(minX - marginX, 0);
    window.y0 = std::max(minY - marginY, 0);
    window.width = std::min(maxX + 1 + marginX, width) - window.x0;
    window.height = std::min(maxY + 1 + marginY, height) - window.y0;
    return true;
}

// The one place that maps an erase method to its engine; null for an unknown method.
std::unique_ptr<CImageInpainterBase> createInpainter(int method, int width, int height, const Window& window,
                                                     int frames, unsigned char* cancel,
                                                     void (*progress)(double, void*), void* user)
{
    if (method == 0) {
        return std::make_unique<CImageInpainter>(width, height, window.width, window.height, frames, cancel,
                                                 progress, user);
    }
    if (method == 1 || method == 2) {
        auto engine =
            std::make_unique<Inpaint>(width, height, window.width, window.height, frames, cancel, progress, user);
        // Patch radius 4 with gradients; method 2 smooths each pyramid level more widely.
        engine->set_params(4, true, method == 2 ? 2.5f : 1.0f);
        return engine;
    }
    return nullptr;
}

// Copies every frame's window into the stacked work image; returns the number
// of pixels to fill.
long long fillWorkImage(MaskedImage& image, const float* src, int width, int height, int frames,
                        const Window& window)
{
    std::vector<long long> maskedInRow(static_cast<std::size_t>(frames) * window.height, 0);
    parallelRows(0, frames * window.height, [&](int row) {
        const int f = row / window.height;
        const int r = row % window.height;
        MaskedImage::pixel_t* out = image.row(row);
        const float* in = pixelAt(src, width, window.x0, f * height + window.y0 + r);
        long long masked = 0;
        for (int c = 0; c < window.width; ++c, in += 4) {
            out[c].red = in[0];
            out[c].green = in[1];
            out[c].blue = in[2];
            if (in[3] == 0.0f) {
                out[c].mask = MaskedImage::MASKED;
                ++masked;
            } else {
                out[c].mask = in[3] == 1.0f ? MaskedImage::FORBIDDEN : MaskedImage::CLEAR;
            }
        }
        maskedInRow[static_cast<std::size_t>(row)] = masked;
    });
    long long masked = 0;
    for (const long long count : maskedInRow)
        masked += count;
    return masked;
}

// Share of the fill's change that known pixels take one and two pixels outside the selection:
// a short feather, so that no seam lies farther out than the user painted.
constexpr float kFeather[2] = {0.5f, 0.25f};

// One pixel of frame 0 that the result changes: its offset in the frame and its new colour.
struct Written
{
    std::size_t offset;
    float rgb[3];
};

// What the result writes into frame 0: the pixels to fill and, with `feather`, the known pixels
// next to them, which take a little of the engine's result (those farther away and the
// forbidden ones none). Taken before the engine's images are let go, so that they and the
// output never need memory at the same time.
std::vector<Written> collectWrites(const MaskedImage& result, const float* src, int width, const Window& window,
                                   bool feather)
{
    // Ring 0 is the selection; rings 1 and 2 are the known pixels around it, by 8-neighbourhood.
    std::vector<uint8_t> ring(static_cast<std::size_t>(window.width) * window.height, 3);
    const auto ringAt = [&](int c, int r) -> uint8_t& { return ring[static_cast<std::size_t>(r) * window.width + c]; };
    parallelRows(0, window.height, [&](int r) {
        for (int c = 0; c < window.width; ++c) {
            if (pixelAt(src, width, window.x0 + c, window.y0 + r)[3] == 0.0f)
                ringAt(c, r) = 0;
        }
    });
    for (uint8_t distance = 1; feather && distance <= 2; ++distance) {
        for (int r = 0; r < window.height; ++r) {
            for (int c = 0; c < window.width; ++c) {
                if (ringAt(c, r) != 3)
                    continue;
                for (int dr = -1; dr <= 1 && ringAt(c, r) == 3; ++dr) {
                    for (int dc = -1; dc <= 1; ++dc) {
                        const int nc = c + dc;
                        const int nr = r + dr;
                        if (nc >= 0 && nr >= 0 && nc < window.width && nr < window.height &&
                            ringAt(nc, nr) == distance - 1) {
                            ringAt(c, r) = distance;
                            break;
                        }
                    }
                }
            }
        }
    }
    // Counted row by row, then written at each row's offset.
    std::vector<std::size_t> start(static_cast<std::size_t>(window.height) + 1, 0);
    const auto written = [&](int c, int r) {
        return ringAt(c, r) <= 2 && pixelAt(src, width, window.x0 + c, window.y0 + r)[3] != 1.0f;
    };
    parallelRows(0, window.height, [&](int r) {
        std::size_t count = 0;
        for (int c = 0; c < window.width; ++c)
            count += written(c, r);
        start[static_cast<std::size_t>(r) + 1] = count;
    });
    for (std::size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<Written> writes(start.back());
    parallelRows(0, window.height, [&](int r) {
        const MaskedImage::pixel_t* filled = result.row(r);
        Written* out = writes.data() + start[static_cast<std::size_t>(r)];
        for (int c = 0; c < window.width; ++c) {
            if (!written(c, r))
                continue;
            const int x = window.x0 + c;
            const int y = window.y0 + r;
            const float* in = pixelAt(src, width, x, y);
            const uint8_t distance = ringAt(c, r);
            const float share = distance == 0 ? 1.0f : kFeather[distance - 1];
            const float value[3] = {filled[c].red, filled[c].green, filled[c].blue};
            out->offset = static_cast<std::size_t>(y) * width + x;
            for (int k = 0; k < 3; ++k) {
                const float v = std::min(std::max(value[k], 0.0f), 255.0f);
                out->rgb[k] = distance == 0 ? v : in[k] + share * (v - in[k]);
            }
            ++out;
        }
    });
    return writes;
}

// Copies frame 0 with full alpha and applies the writes.
void writeResult(const std::vector<Written>& writes, const float* src, float* dst, int width, int height)
{
    parallelRows(0, height, [&](int y) {
        const std::size_t start = static_cast<std::size_t>(y) * width * 4;
        std::memcpy(dst + start, src + start, static_cast<std::size_t>(width) * 4 * sizeof(float));
        for (int x = 0; x < width; ++x)
            dst[start + static_cast<std::size_t>(x) * 4 + 3] = 255.0f;
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, writes.size(), 4096),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                          for (std::size_t i = range.begin(); i != range.end(); ++i) {
                              float* out = dst + writes[i].offset * 4;
                              out[0] = writes[i].rgb[0];
                              out[1] = writes[i].rgb[1];
                              out[2] = writes[i].rgb[2];
                          }
                      });
}

} // namespace

int inpaint_image(const float* src, float* dst, int width, int height, int method, int frames, float quality,
                  unsigned char* cancel, void (*progress)(double, void*), void* user, InpaintFailure* failure)
{
    InpaintFailure ignored = InpaintFailure::None;
    InpaintFailure& why = failure ? *failure : ignored;
    why = InpaintFailure::None;
    Timer timer;
    timer.start();
    quality = clampQuality(quality);

    Window window{};
    if (!findWindow(src, width, height, quality, window))
        return 0;
    engine_log("Method: %d window: [%dx%d]\n", method + 1, window.width, window.height);

    const long long stackedHeight = static_cast<long long>(window.height) * frames;
    if (window.width >= kMaxWorkSide || stackedHeight >= kMaxWorkSide) {
        engine_log("Work image too large: [%dx%lld]\n", window.width, stackedHeight);
        why = InpaintFailure::ImageTooLarge;
        return 2;
    }

    std::unique_ptr<CImageInpainterBase> engine;
    int status = 0;
    try {
        engine = createInpainter(method, width, height, window, frames, cancel, progress, user);
        if (!engine) {
            engine_log("Method %d is not available\n", method + 1);
            why = InpaintFailure::MethodUnavailable;
            return 2;
        }
        engine->setQuality(quality);

        const long long masked = fillWorkImage(*engine->getImage(), src, width, height, frames, window);
        if (masked >= (static_cast<long long>(width) * height) / 2) {
            engine_log("Large mask canceled\n");
            why = InpaintFailure::SelectionTooLarge;
            return 2;
        }
        if (static_cast<unsigned>(method - 1) <= 1u)
            engine->getImage()->setGradients();

        MaskedImagePtr result = engine->inpaint();
        // The island filler blends its patches into the pixels around them; the patch-match
        // filler writes the selection alone.
        const std::vector<Written> writes = collectWrites(*result, src, width, window, method == 0);
        result = MaskedImagePtr();
        engine.reset();
        writeResult(writes, src, dst, width, height);
    } catch (const CImageInpainterBase::ExceptionCancel&) {
        engine_log("Cancelled\n");
        status = 1;
    } catch (const CImageInpainterBase::ExceptionCannotInpaint&) {
        engine_log("Cannot Inpaint\n");
        why = InpaintFailure::NoSource;
        status = 2;
    } catch (const std::bad_alloc&) {
        // The caller gets "cannot fill" rather than an exception through a C entry.
        engine_log("Out of memory\n");
        why = InpaintFailure::OutOfMemory;
        status = 2;
    } catch (const std::exception& error) {
        // Worker threads that cannot start, with the memory nearly used up.
        engine_log("Cannot Inpaint: %s\n", error.what());
        status = 2;
    }

    engine.reset();
    engine_log("MaskedImages: %d\n", MaskedImage::instances);
    engine_log("NNFs: %d\n", NNF::instances);
    timer.stop();
    engine_log("Time: %f ms\n", timer.getElapsedTimeInMilliSec());
    return status;
}
