// TBB before any Qt header: Qt's `emit` keyword would break TBB's own use of the name.
#include "engine/ParallelRows.h"

#include "engine/bridge/ImageProcessor.h"

#include "engine/EngineLog.h"
#include "engine/inpaint_image.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/ThreadStart.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelConverter.h"

#include <tbb/global_control.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Holds 1 while an erase runs. inpaint() claims it with an atomic exchange, so of two simultaneous
// callers only one goes on.
std::atomic<int> g_inpaint_in_progress{0};

namespace {

// A mask pixel whose red + green + blue reaches this is selected (just above mid-grey).
constexpr int kSelectedSum = 385;
// Alpha marks a pixel as known in the engine's input; applyMask() puts 0 where a pixel is to be
// filled.
constexpr float kOpaque = 255.0f;

using BitmapRef = std::shared_ptr<const Bitmap>;
using ImageRef = std::shared_ptr<AppImage>;

// A missing image and an image without a bitmap both come back as null, so callers need a single
// test.
BitmapRef bitmapOf(const ImageRef& image)
{
    return image ? image->bitmap() : nullptr;
}

// NothingSelected is not a failure: inpaint() then returns its answer as constructed, without an
// image, whereas Unreadable becomes status 2.
enum class Stacking { Stacked, NothingSelected, Unreadable };

// Assembled from single bytes, so neither the host's byte order nor alignment matters: bytes 0x34
// 0x12 read as 0x1234 in little order and 0x3412 in big order.
std::uint16_t load16(const std::uint8_t* bytes, ByteOrder16 order)
{
    return order == ByteOrder16::Little ? std::uint16_t(bytes[0] | bytes[1] << 8)
                                        : std::uint16_t(bytes[0] << 8 | bytes[1]);
}

void store16(std::uint8_t* bytes, std::uint16_t value, ByteOrder16 order)
{
    const std::uint8_t low = std::uint8_t(value & 0xff);
    const std::uint8_t high = std::uint8_t(value >> 8);
    bytes[0] = order == ByteOrder16::Little ? low : high;
    bytes[1] = order == ByteOrder16::Little ? high : low;
}

// One component on the engine's 0 to 255 scale. 16-bit values divide by 257 so that writing
// back × 257 restores them exactly; non-finite floats would poison the patch distances.
float loadComponent(const PixelFormat& format, const std::uint8_t* pixel, int index)
{
    switch (format.component) {
    case ComponentType::UInt8:
        return pixel[index];
    case ComponentType::UInt16:
        return load16(pixel + 2 * index, format.byteOrder16) / 257.0f;
    case ComponentType::Float32: {
        float value;
        // Copied byte by byte because a pixel pointer need not be aligned for a float.
        std::memcpy(&value, pixel + 4 * index, sizeof value);
        // Finite values outside 0 to 1 are not clamped: 2.0 becomes 510.
        return std::isfinite(value) ? value * 255.0f : 0.0f;
    }
    }
    return 0.0f;
}

// 8-bit values are truncated, as the engine's integral values need no rounding.
void storeComponent(const PixelFormat& format, std::uint8_t* pixel, int index, float value)
{
    switch (format.component) {
    case ComponentType::UInt8:
        // The clamp comes before the cast, since converting a float that does not fit the integer
        // type is undefined.
        pixel[index] = std::uint8_t(std::clamp(value, 0.0f, 255.0f));
        return;
    case ComponentType::UInt16:
        // Rounded rather than truncated: after dividing and multiplying by 257 a float can land
        // just below the original integer, and truncation would lose one step.
        store16(pixel + 2 * index, std::uint16_t(std::lround(std::clamp(value * 257.0f, 0.0f, 65535.0f))),
                format.byteOrder16);
        return;
    case ComponentType::Float32: {
        // No clamp here, so float images keep values beyond the nominal range.
        const float scaled = value / 255.0f;
        std::memcpy(pixel + 4 * index, &scaled, sizeof scaled);
        return;
    }
    }
}

// Drawing cannot store into straight alpha; the premultiplied twin keeps the component order.
PixelFormat drawableFormat(PixelFormat format)
{
    if (format.alpha == AlphaLayout::First)
        format.alpha = AlphaLayout::PremultipliedFirst;
    else if (format.alpha == AlphaLayout::Last)
        format.alpha = AlphaLayout::PremultipliedLast;
    return format;
}

// An extra source image in the first image's size and format, so that it can be stacked
// with the first image's geometry.
BitmapRef matchFrame(const BitmapRef& image, const Bitmap& first, int index)
{
    // An image that already fits is shared as it is, without a copy.
    if (image->width() == first.width() && image->height() == first.height() && image->format() == first.format())
        return image;
    std::string error;
    auto context = BitmapContext::make(first.width(), first.height(), drawableFormat(first.format()),
                                       image->colorSpace(), &error);
    BitmapRef converted;
    if (context) {
        // Copy mode replaces the context's pixels, alpha included, instead of blending the image
        // over them.
        context->setBlendMode(BlendMode::Copy);
        context->setInterpolationQuality(InterpolationQuality::High);
        // The target rectangle is the whole frame, so an image of other proportions is stretched.
        context->drawBitmap(Rect(0, 0, first.width(), first.height()), *image);
        converted = context->makeBitmap(&error);
    }
    // A context that could not be made and a bitmap that could not be made both end here, with the
    // reason in `error`.
    if (!converted) {
        engine_log("Source image %d cannot be converted: %s\n", index, error.c_str());
        return nullptr;
    }
    engine_log("Source image %d [%dx%d, %s] converted to [%dx%d, %s]\n", index, image->width(), image->height(),
           image->format().description().c_str(), converted->width(), converted->height(),
           converted->format().description().c_str());
    return converted;
}

// Colours of one image into frame `frame` of the stack, alpha 255 (known pixel).
void loadFrame(const Bitmap& image, float* stack, int frame)
{
    const PixelFormat& format = image.format();
    // Green and blue are read from the two indexes after red, so the three must be adjacent and in
    // this order.
    const int red = format.redIndex();
    const int stride = format.bytesPerPixel();
    const int width = image.width();
    const int height = image.height();
    parallelRows(0, height, [&](int y) {
        const std::uint8_t* pixel = image.row(y);
        // Frames lie one after another. Row 2 of frame 1 at 640 x 480 starts at float (480 + 2) *
        // 640 * 4 = 1233920. The cast on `frame` widens the whole product.
        float* out = stack + (std::size_t(frame) * height + y) * width * 4;
        // The 8-bit case gives the same values as the general loop below, but without choosing the
        // component type for each value.
        if (format.component == ComponentType::UInt8) {
            for (int x = 0; x < width; ++x, pixel += stride, out += 4) {
                out[0] = pixel[red];
                out[1] = pixel[red + 1];
                out[2] = pixel[red + 2];
                out[3] = kOpaque;
            }
            return;
        }
        for (int x = 0; x < width; ++x, pixel += stride, out += 4) {
            out[0] = loadComponent(format, pixel, red);
            out[1] = loadComponent(format, pixel, red + 1);
            out[2] = loadComponent(format, pixel, red + 2);
            out[3] = kOpaque;
        }
    });
}

// Marks frame 0's selected pixels with alpha 0; answers how many were marked.
long long applyMask(const BitmapRef& mask, float* stack, int width, int height)
{
    // Rendered over black, so any depth or alpha layout reads as three bytes per pixel.
    std::string error;
    BitmapRef bytes = PixelConverter::convert(mask,
                                              {ComponentType::UInt8, AlphaLayout::NoneSkipLast}, &error);
    if (!bytes) {
        engine_log("The mask cannot be read: %s\n", error.c_str());
        return -1;
    }
    // The mask is not scaled: it is laid on the top-left corner and only the overlap counts. Image
    // pixels beyond the mask stay known.
    const int rows = std::min(bytes->height(), height);
    const int columns = std::min(bytes->width(), width);
    // One counter per row, so that workers never update the same one; the sum is taken after they
    // finish.
    std::vector<long long> selectedInRow(static_cast<std::size_t>(std::max(rows, 0)), 0);
    parallelRows(0, rows, [&](int y) {
        const std::uint8_t* pixel = bytes->row(y);
        float* out = stack + std::size_t(y) * width * 4;
        long long selected = 0;
        for (int x = 0; x < columns; ++x, pixel += 4, out += 4) {
            // Grey 128 sums to 384 and is not selected, grey 129 sums to 387 and is. Pure red,
            // with 255, is not selected either.
            if (pixel[0] + pixel[1] + pixel[2] >= kSelectedSum) {
                // Only alpha changes; the pixel's colours remain in the stack.
                out[3] = 0.0f;
                ++selected;
            }
        }
        selectedInRow[static_cast<std::size_t>(y)] = selected;
    });
    long long selected = 0;
    for (const long long count : selectedInRow)
        selected += count;
    return selected;
}

// Callers must pass at least one image, because front() needs one. The first image fixes the size
// of the stack. The size and frame count are set once both bitmaps are found, even if a later step
// fails.
Stacking stackFrames(const std::vector<ImageRef>& images, const ImageRef& maskImage, std::unique_ptr<float[]>& stack,
                     int& width, int& height, int& frames)
{
    const BitmapRef first = bitmapOf(images.front());
    const BitmapRef mask = bitmapOf(maskImage);
    if (!first || !mask) {
        engine_log("ImageProcessor: %s no bitmap\n", first ? "the mask has" : "the image has");
        return Stacking::Unreadable;
    }
    width = first->width();
    height = first->height();
    frames = int(images.size());
    // Every value is written below, by worker threads, which also take the memory's first touch.
    stack = std::make_unique_for_overwrite<float[]>(std::size_t(frames) * width * height * 4);
    for (int f = 0; f < frames; ++f) {
        // One converted extra image alive at a time.
        const BitmapRef source = f == 0 ? first : bitmapOf(images[f]);
        if (!source) {
            engine_log("Source image %d has no bitmap\n", f);
            return Stacking::Unreadable;
        }
        const BitmapRef frame = f == 0 ? first : matchFrame(source, *first, f);
        if (!frame)
            return Stacking::Unreadable;
        loadFrame(*frame, stack.get(), f);
    }
    // Has to follow the loading of frame 0, which sets every alpha to 255 and would erase the
    // marks.
    const long long selected = applyMask(mask, stack.get(), width, height);
    // A negative count means the mask could not be read; 0 means that it was read and selects
    // nothing.
    if (selected < 0)
        return Stacking::Unreadable;
    engine_log("Allocated %d frames [%dx%d]\n", frames, width, height);
    return selected == 0 ? Stacking::NothingSelected : Stacking::Stacked;
}

// A fresh copy of the first image with the engine's frame 0 and full alpha. The engine works
// in whole 8-bit steps: a component it moved by less than one step keeps the image's own
// value, so untouched pixels of 16-bit and float images come back exactly.
BitmapRef writeResult(const Bitmap& first, const float* result)
{
    const PixelFormat& format = first.format();
    const int width = first.width();
    const int height = first.height();
    const int stride = format.bytesPerPixel();
    // Tightly packed: the source's last row may end without its padding.
    const std::size_t bytesPerRow = std::size_t(width) * stride;
    std::vector<std::uint8_t> pixels(bytesPerRow * height);
    const int red = format.redIndex();
    const int alpha = format.alphaIndex();
    parallelRows(0, height, [&](int y) {
        std::uint8_t* pixel = pixels.data() + std::size_t(y) * bytesPerRow;
        // Starting from a copy of the row keeps the components that are not stored below, and
        // gives the comparison the original values to read.
        std::memcpy(pixel, first.row(y), bytesPerRow);
        const float* in = result + std::size_t(y) * width * 4;
        for (int x = 0; x < width; ++x, pixel += stride, in += 4) {
            for (int c = 0; c < 3; ++c) {
                // A 16-bit 30000 loads as about 116.73. A result of 116 is less than one step
                // away, so 30000 stays; a result of 118 is 1.27 away and is stored as 118 * 257 =
                // 30326.
                if (std::fabs(in[c] - loadComponent(format, pixel, red + c)) >= 1.0f)
                    storeComponent(format, pixel, red + c, in[c]);
            }
            if (alpha >= 0)
                storeComponent(format, pixel, alpha, kOpaque);
        }
    });
    std::string error;
    BitmapRef bitmap = Bitmap::make(width, height, format, std::move(pixels), bytesPerRow, first.colorSpace(), &error);
    if (!bitmap)
        engine_log("ImageProcessor: the result cannot be made: %s\n", error.c_str());
    return bitmap;
}

// Clears the in-progress flag however the erase ends.
struct EraseInProgress
{
    ~EraseInProgress() { g_inpaint_in_progress.store(0); }
};

} // namespace

// `bridge` is the processor that inpaint() hands to the engine. The update is queued on the main
// queue, and the queued call holds a bare pointer, so the processor must outlive it.
void updateProgress(double percent, void* bridge)
{
    auto* processor = static_cast<ImageProcessor*>(bridge);
    const float value = float(percent);
    Dispatch::mainQueue().async([processor, value] { processor->updateProgress(value); });
}

ImageProcessor& ImageProcessor::instance()
{
    static ImageProcessor shared;
    return shared;
}

void ImageProcessor::updateProgress(float percent)
{
    // The delegate is looked up on delivery, not when the update was queued, so one cleared in
    // between receives nothing.
    if (ImageProcessorDelegate* receiver = delegate())
        receiver->updateProgress(double(percent));
}

namespace {

// TBB starts its workers when a pass asks for them and throws when the system refuses one,
// even from lifting a limit. The passes get as many threads as can start when an erase begins,
// the calling one alone when none can; the limit is lowered when fewer can start, never
// raised again in the run.
void limitToStartableThreads()
{
    static std::mutex mutex;
    // Starts at the maximum, so the first erase normally installs a limit, even when all the
    // threads asked for can start.
    static std::size_t limit = std::numeric_limits<std::size_t>::max();
    // hardware_concurrency() may answer 0 when the count is unknown; at least one thread is asked
    // for.
    const auto startable = std::size_t(ThreadStart::available(int(std::max(1u, std::thread::hardware_concurrency()))));
    std::lock_guard lock(mutex);
    if (startable < limit) {
        // TBB applies the smallest of the limits alive. If 8 threads can start and later 3, a
        // second control lowers the limit to 3; if 6 can start after that, nothing changes.
        new tbb::global_control(tbb::global_control::max_allowed_parallelism, startable); // kept to the end
        limit = startable;
    }
}

} // namespace

std::shared_ptr<AppImage> ImageProcessor::inpaintImageWithMaskMethodQualityStatusCancelFlag(
    const std::shared_ptr<AppImage>& image, const std::shared_ptr<AppImage>& mask, int method, float quality,
    int* status, unsigned char* cancelFlag)
{
    // A null image still makes a list of one, so it is answered as unreadable, with status 2, and
    // not as an empty list.
    return inpaintImageArrayWithMaskMethodQualityStatusCancelFlag({image}, mask, method, quality, status,
                                                                  cancelFlag);
}

std::shared_ptr<AppImage> ImageProcessor::inpaintImageArrayWithMaskMethodQualityStatusCancelFlag(
    const std::vector<std::shared_ptr<AppImage>>& images, const std::shared_ptr<AppImage>& mask, int method,
    float quality, int* status, unsigned char* cancelFlag)
{
    // Returns before `status` is written, so the caller's variable keeps its value for an empty
    // list.
    if (images.empty())
        return nullptr;
    Answer answer = inpaint(images, mask, method, quality, cancelFlag);
    if (status)
        *status = answer.status;
    return std::move(answer.image);
}

ImageProcessor::Answer ImageProcessor::inpaint(const std::vector<std::shared_ptr<AppImage>>& images,
                                               const std::shared_ptr<AppImage>& mask, int method, float quality,
                                               unsigned char* cancelFlag)
{
    Answer answer;
    const auto cannotFill = [&answer](InpaintFailure failure) {
        answer.status = 2;
        answer.failure = failure;
        return answer;
    };
    if (images.empty())
        return cannotFill(InpaintFailure::Unreadable);
    // The exchange tests and claims the flag in one step; a separate load and store would let two
    // callers through.
    if (g_inpaint_in_progress.exchange(1) != 0) {
        engine_log("ImageProcessor: an erase is already running\n");
        return cannotFill(InpaintFailure::AlreadyRunning);
    }
    // Must come after the test above: a refused call that owned this object would clear the flag
    // of the erase still running.
    EraseInProgress inProgress;
    // Comes before the stacking, which already runs on TBB workers.
    limitToStartableThreads();

    try {
        int width = 0;
        int height = 0;
        int frames = 0;
        std::unique_ptr<float[]> src;
        switch (stackFrames(images, mask, src, width, height, frames)) {
        case Stacking::NothingSelected:
            return answer;
        case Stacking::Unreadable:
            return cannotFill(InpaintFailure::Unreadable);
        case Stacking::Stacked:
            break;
        }
        // Room for one frame only, however many sources there are. It starts uninitialised and is
        // read only when the engine answers 0.
        auto dst = std::make_unique_for_overwrite<float[]>(std::size_t(width) * height * 4);
        // The leading :: selects the free function; a plain updateProgress would name the member
        // here.
        answer.status = inpaint_image(src.get(), dst.get(), width, height, method, frames, quality, cancelFlag,
                                      ::updateProgress, this, &answer.failure);
        // Frees the stack before the result is built, to lower the peak memory: at 4000 x 3000
        // each frame takes 192 million bytes.
        src.reset();
        // Any other status is passed on together with the failure reason the engine was given a
        // pointer to; no image is made.
        if (answer.status != 0)
            return answer;
        const BitmapRef filled = writeResult(*bitmapOf(images.front()), dst.get());
        if (!filled)
            return cannotFill(InpaintFailure::Unreadable);
        answer.image = std::make_shared<AppImage>(images.front()->size());
        answer.image->addRepresentation(filled, images.front()->size());
        return answer;
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to stay ahead of the general
        // one.
        engine_log("ImageProcessor: not enough memory for the erase\n");
        return cannotFill(InpaintFailure::OutOfMemory);
    } catch (const std::exception& e) {
        // A thread refused meanwhile: the erase ends as one that cannot fill, never hangs.
        std::fprintf(stderr, "Erase failed: %s\n", e.what());
        return cannotFill(InpaintFailure::NoThreads);
    }
}

std::vector<float> ImageProcessor::mallocPixelsFromImageArrayWithMaskPWPHPFrames(
    const std::vector<std::shared_ptr<AppImage>>& images, const std::shared_ptr<AppImage>& mask, int* pW,
    int* pH, int* pFrames)
{
    if (images.empty())
        return {};
    std::unique_ptr<float[]> stack;
    int width = 0;
    int height = 0;
    int frames = 0;
    const Stacking stacking = stackFrames(images, mask, stack, width, height, frames);
    // The sizes are reported even when the returned vector is empty: the real ones if only the
    // selection is missing, 0 if either bitmap is.
    if (pW)
        *pW = width;
    if (pH)
        *pH = height;
    if (pFrames)
        *pFrames = frames;
    // An empty vector stands both for a mask that selects nothing and for unreadable input.
    if (stacking != Stacking::Stacked)
        return {};
    return std::vector<float>(stack.get(), stack.get() + std::size_t(frames) * width * height * 4);
}

std::shared_ptr<AppImage> ImageProcessor::imageWithPixelsWidthHeight(const std::uint8_t* pixels, int width,
                                                                     int height)
{
    if (!pixels)
        return nullptr;
    std::string error;
    // A row size of 0 signals refused dimensions. Otherwise `pixels` must hold `height` rows of
    // this many bytes, with no gaps.
    const std::size_t bytesPerRow = Bitmap::checkedBytesPerRow(width, height, PixelFormat::rgba8(), &error);
    if (bytesPerRow == 0) {
        engine_log("ImageProcessor: %s\n", error.c_str());
        return nullptr;
    }
    return AppImage::withBitmap(Bitmap::makeCopy(width, height, PixelFormat::rgba8(), pixels, bytesPerRow));
}

QString ImageProcessor::diagnosticsDirectory()
{
    const QString caches = FileLocations::cachesDirectory();
    if (caches.isEmpty())
        return {};
    const QString folder = caches + "/Diagnostics";
    // mkpath() also succeeds when the folder already exists, so repeated calls are fine. An empty
    // string tells the caller that there is no folder.
    if (!QDir().mkpath(folder))
        return {};
    // Requested on each call, so it covers a folder left from an earlier run too. A directory
    // needs the execute bit to be entered.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

bool ImageProcessor::saveImageWithPixelsWidthHeightName(const std::uint8_t* pixels, int width, int height,
                                                        const char* name)
{
    const QString fileName = QString::fromUtf8(name ? name : "");
    // The name is appended to the folder path, so a slash would point to another directory. A null
    // name has become empty by now and is refused as well.
    if (fileName.isEmpty() || fileName.contains('/') || fileName == "." || fileName == "..") {
        engine_log("ImageProcessor: \"%s\" is not a plain file name\n", name ? name : "");
        return false;
    }
    const auto image = imageWithPixelsWidthHeight(pixels, width, height);
    const QString folder = diagnosticsDirectory();
    if (!image || folder.isEmpty())
        return false;
    std::string error;
    auto destination = ImageDestination::createWithFile(folder + "/" + fileName + ".tiff", kImageTypeTIFF, 1, &error);
    // A destination that cannot be created and a finalize() that fails both fall through to the
    // message below.
    if (destination) {
        destination->addImage(image->bitmap());
        if (destination->finalize(&error))
            return true;
    }
    engine_log("ImageProcessor: %s\n", error.c_str());
    return false;
}

bool saveImageWithPixels(const std::uint8_t* pixels, int width, int height, const char* name)
{
    return ImageProcessor::saveImageWithPixelsWidthHeightName(pixels, width, height, name);
}
