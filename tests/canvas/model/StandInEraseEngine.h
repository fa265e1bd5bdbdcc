/*
 * Logs each inpaint call and then answers it in the mode last chosen through answer(), which
 * starts as Fill. The mutex guards only the call log. The mode and its failure cause are plain
 * members, so set them before starting work that may call inpaint on another thread.
 */
#pragma once

#include "canvas/model/EraseRun.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelFormat.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// An engine that answers what it is told: a result (the first image's size, one flat colour),
// nothing selected, a refusal with a cause, or, waiting for the cancel flag, a cancellation.
class StandInEraseEngine : public EraseEngine
{
public:
    enum class Answer {
        Fill,
        NothingSelected,
        CannotFill,
        WaitForCancel,
    };

    ImageProcessor::Answer inpaint(const std::vector<std::shared_ptr<AppImage>>& images,
                                   const std::shared_ptr<AppImage>& mask, int method, float quality,
                                   unsigned char* cancelFlag, ImageProcessorDelegate*) override
    {
        {
            // The lock ends with this inner scope, so a call parked in WaitForCancel does not
            // block a test that takes the mutex to read calls.
            std::lock_guard lock(mutex);
            calls.push_back({int(images.size()), mask != nullptr, method, quality});
        }
        ImageProcessor::Answer answer;
        switch (answer_) {
        case Answer::Fill: {
            // Fill needs at least one image, since front() on an empty vector is undefined.
            const Size size = images.front()->pixelSize();
            const int width = int(size.width);
            const int height = int(size.height);
            std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
            for (std::size_t i = 0; i < pixels.size(); i += 4) {
                pixels[i] = 255;
                // The colour records the arguments: method 1 with quality 0.5 gives red 70 and
                // green 100. Methods 0 to 4 fit in a byte.
                pixels[i + 1] = std::uint8_t(10 + 60 * method);
                pixels[i + 2] = std::uint8_t(200 * quality);
                pixels[i + 3] = 90;
            }
            answer.image = AppImage::withBitmap(Bitmap::make(width, height, PixelFormat::argb8(), std::move(pixels)));
            break;
        }
        case Answer::NothingSelected:
            break;
        case Answer::CannotFill:
            answer.status = 2;
            answer.failure = failure;
            break;
        case Answer::WaitForCancel:
            running = true;
            // The flag is a plain byte set from elsewhere, hence the atomic view of it. It must
            // not be null here, and the wait has no timeout.
            while (std::atomic_ref<unsigned char>(*cancelFlag).load() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            running = false;
            answer.status = 1;
            break;
        }
        return answer;
    }

    void answer(Answer next, InpaintFailure why = InpaintFailure::None)
    {
        // Only CannotFill reports the cause; leaving out the argument resets it to None.
        answer_ = next;
        failure = why;
    }

    struct Call
    {
        int images;
        bool mask;
        int method;
        float quality;
    };
    std::mutex mutex;
    std::vector<Call> calls;
    std::atomic<bool> running{false};

private:
    Answer answer_ = Answer::Fill;
    InpaintFailure failure = InpaintFailure::None;
};
