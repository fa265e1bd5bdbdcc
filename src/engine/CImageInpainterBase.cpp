/*
 * Holds what the fill engines have in common: sizes and the work image per object, progress and
 * cancellation in statics that the constructor resets. Engine code reports finished units through
 * the two free functions at the end, which forward to those statics. A report may call back with a
 * percentage and then polls the cancel byte, so a long run ends by an exception thrown from its
 * own loop.
 */
#include "engine/CImageInpainterBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>

unsigned char* CImageInpainterBase::cancel_flag = nullptr;
CImageInpainterBase::progress_callback_t CImageInpainterBase::progress_callback = nullptr;
void* CImageInpainterBase::user_data = nullptr;
unsigned long long CImageInpainterBase::progress_max = 0;
unsigned long long CImageInpainterBase::progress_curr = 0;
unsigned long long CImageInpainterBase::progress_prev = 0;
unsigned long long CImageInpainterBase::progress_step = 0;

CImageInpainterBase::CImageInpainterBase(int width, int height, int windowWidth, int windowHeight,
                                         int frames, unsigned char* cancel,
                                         progress_callback_t progress, void* user)
    : full_width_(width)
    , full_height_(height)
    , window_width_(windowWidth)
    , window_height_(windowHeight)
    , frames_(frames)
{
    cancel_flag = cancel;
    progress_callback = progress;
    user_data = user;
    progress_max = 0;
    progress_curr = 0;
    progress_prev = 0;
    progress_step = 0;
}

CImageInpainterBase::~CImageInpainterBase() = default;

void CImageInpainterBase::setQuality(float quality)
{
    quality_ = quality;
}

MaskedImagePtr CImageInpainterBase::getImage()
{
    // The reference is kept, so later calls return the same image until dropImage().
    if (!image_)
        image_ = createImage(window_width_, window_height_);
    return image_;
}

void CImageInpainterBase::dropImage()
{
    image_ = MaskedImagePtr();
}

void CImageInpainterBase::on_progress_step(unsigned long long units)
{
    progress_curr += units;
    // With a step of 5 and units arriving singly, reports come at 5, 10, 15; a step of 0 reports
    // on every call.
    if (progress_curr >= progress_prev + progress_step) {
        progress_prev = progress_curr;
        // An engine with no planned work is done by definition.
        const double percent =
            progress_max == 0
                ? 100.0
                : std::min(std::ceil(static_cast<double>(progress_curr * 100) / static_cast<double>(progress_max)),
                           100.0);
        if (progress_callback)
            progress_callback(percent, user_data);
    }
    // Polled even when no report was due, and after the callback, so a cancel byte set inside the
    // callback takes effect at once.
    throw_if_cancel();
}

void CImageInpainterBase::throw_if_cancel()
{
    // Another thread sets the byte; a plain load could be hoisted out of the loop.
    if (cancel_flag && std::atomic_ref<unsigned char>(*cancel_flag).load(std::memory_order_relaxed) != 0)
        throw ExceptionCancel();
}

void on_inpaint_progress_step(unsigned long long units)
{
    CImageInpainterBase::on_progress_step(units);
}

void throw_if_inpaint_cancelled()
{
    CImageInpainterBase::throw_if_cancel();
}
