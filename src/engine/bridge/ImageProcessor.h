#pragma once

#include "engine/bridge/ImageProcessorDelegate.h"
#include "engine/inpaint_image.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class AppImage;

// 1 while an erase runs in this process, 0 otherwise. The engine keeps its cancel pointer,
// callback and counters in process-wide state, so a second erase must never start meanwhile.
extern std::atomic<int> g_inpaint_in_progress;

// The engine's progress callback: `bridge` is the ImageProcessor. Runs on the erase thread and
// only posts the value to the main queue, without waiting.
void updateProgress(double percent, void* bridge);

// Calls ImageProcessor::saveImageWithPixelsWidthHeightName.
bool saveImageWithPixels(const std::uint8_t* pixels, int width, int height, const char* name);

// Connects the application's images to the erase engine: stacks the images and the mask into
// the engine's float frames, runs inpaint_image and turns frame 0 of the result back into an
// image of the first image's pixel format. Each image is read through its best bitmap
// representation.
//
// Accepted images: any meshed layout of 8-bit or 16-bit unsigned or 32-bit float components
// (the graphics layer has no other). Colours enter the engine as 0 to 255: 8-bit values as
// they are, 16-bit values / 257, floats × 255. Extra images whose size or format differ from
// the first one are drawn into the first one's size and format before they are stacked.
//
// The mask is rendered to 8 bits over black; a pixel whose red + green + blue is 385 or more
// is selected. Only the overlap of mask and image can be selected.
//
// Status codes written to *status: 0 done (nothing selected also answers 0, with no image),
// 1 cancelled, 2 cannot fill (the engine's refusal, a selection of half the image or more,
// images the bridge cannot read, or no memory).
//
// The inpaint calls block the calling thread (a global queue, never the main thread) for the
// whole erase; only one erase may run at a time in the process. A second concurrent call is a
// programming error: it is refused with status 2.
class ImageProcessor
{
public:
    // The shared bridge, made on first use.
    static ImageProcessor& instance();

    // Not owned. May be set from any thread; read on the main thread when progress arrives,
    // so the delegate must outlive the progress values already posted (or be reset first).
    ImageProcessorDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(ImageProcessorDelegate* delegate) { delegate_.store(delegate); }

    // What an erase answers: the filled image (status 0 with something selected), or none with
    // the status (0 nothing selected, 1 cancelled, 2 cannot fill) and, for 2, the cause.
    struct Answer
    {
        std::shared_ptr<AppImage> image;
        int status = 0;
        InpaintFailure failure = InpaintFailure::None;
    };
    // The image edited first, then the extra source images (an empty list answers status 2,
    // unreadable). `cancelFlag` is the caller's byte (may be null): setting it stops the erase at
    // the engine's next work step.
    Answer inpaint(const std::vector<std::shared_ptr<AppImage>>& images, const std::shared_ptr<AppImage>& mask,
                   int method, float quality, unsigned char* cancelFlag);

    // One image and a mask, as inpaint: the filled image, or null with *status telling why.
    std::shared_ptr<AppImage> inpaintImageWithMaskMethodQualityStatusCancelFlag(
        const std::shared_ptr<AppImage>& image, const std::shared_ptr<AppImage>& mask, int method,
        float quality, int* status, unsigned char* cancelFlag);
    // The image edited first, then the extra source images. An empty list answers null and
    // leaves *status unwritten.
    std::shared_ptr<AppImage> inpaintImageArrayWithMaskMethodQualityStatusCancelFlag(
        const std::vector<std::shared_ptr<AppImage>>& images, const std::shared_ptr<AppImage>& mask,
        int method, float quality, int* status, unsigned char* cancelFlag);

    // The engine's frame stack: frames × width × height pixels of red, green, blue, alpha
    // (alpha 0 where the mask selects, 255 elsewhere), sizes from the first image. Answers an
    // empty buffer when nothing is selected or an image cannot be read.
    std::vector<float> mallocPixelsFromImageArrayWithMaskPWPHPFrames(
        const std::vector<std::shared_ptr<AppImage>>& images, const std::shared_ptr<AppImage>& mask,
        int* pW, int* pH, int* pFrames);

    // Main thread: hands a progress value to the delegate, if one is set.
    void updateProgress(float percent);

    // Diagnostics: an 8-bit RGBA image (premultiplied alpha last) of width × height pixels
    // copied from `pixels`, 4 × width bytes per row; null when the sizes are unusable.
    static std::shared_ptr<AppImage> imageWithPixelsWidthHeight(const std::uint8_t* pixels, int width, int height);
    // Diagnostics: writes that image as "<name>.tiff" into diagnosticsDirectory(), replacing
    // the file at once; false when the image or the file cannot be made. `name` is a plain file
    // name (no folders).
    static bool saveImageWithPixelsWidthHeightName(const std::uint8_t* pixels, int width, int height,
                                                   const char* name);
    // "<caches>/Diagnostics", made on first use; empty when it cannot be made.
    static QString diagnosticsDirectory();

private:
    ImageProcessor() = default;

    std::atomic<ImageProcessorDelegate*> delegate_{nullptr};
};
