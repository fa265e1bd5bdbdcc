/*
 * Runs whole erases on small synthetic pictures and checks the returned pixels, the status codes,
 * the progress reports and the saved diagnostic images. Helpers build a picture and a mask,
 * erase() passes them through the ImageProcessor singleton, and the tests compare the output with
 * the input byte by byte. The singleton's delegate, the global g_inpaint_in_progress and the main
 * queue are shared by the tests, so whatever a test sets there has to be put back before the next
 * erase.
 */
#include "engine/bridge/ImageProcessor.h"

#include "platform/foundation/Dispatch.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelConverter.h"

#include <QDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// The engine's log lines are read here; it writes them only with its switch on.
[[maybe_unused]] const bool kEngineLogOn = setenv("KELVANE_ENGINE_LOG", "1", 1) == 0;

using BitmapRef = std::shared_ptr<const Bitmap>;
using ImageRef = std::shared_ptr<AppImage>;

// A textured picture: every component a deterministic value of its own, full scale `scale`.
double texture(int x, int y, int channel)
{
    // Unsigned arithmetic wraps modulo 2^32, so the hash is well defined for large coordinates and
    // gives the same picture on each run.
    const unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + unsigned(channel) * 2246822519u;
    const double noise = double((h ^ (h >> 15)) & 0xffffu) / 65535.0;
    // The wave lies within 0.35 ± 0.3 and the noise adds 0 to 0.3, so values stay between 0.05 and
    // 0.95: no component is black, and storeScaled, which does not clamp, stays in range.
    return 0.35 + 0.3 * std::sin(x * 0.21 + channel) * std::cos(y * 0.13) + 0.3 * noise;
}

// Writes one component, with index counted in components rather than bytes. The unit value must
// lie in 0 to 1, since the rounded result is cast without clamping; 0.8 becomes 204 in 8 bits and
// 52428 in 16 bits.
void storeScaled(const PixelFormat& format, std::uint8_t* pixel, int index, double unit)
{
    switch (format.component) {
    case ComponentType::UInt8:
        pixel[index] = std::uint8_t(std::lround(unit * 255.0));
        break;
    case ComponentType::UInt16: {
        const auto value = std::uint16_t(std::lround(unit * 65535.0));
        std::uint8_t* bytes = pixel + 2 * index;
        // The bytes are placed by the format's own order, not the machine's: 0x1234 is stored as
        // 34 12 when little and as 12 34 otherwise.
        const bool little = format.byteOrder16 == ByteOrder16::Little;
        bytes[0] = std::uint8_t(little ? value & 0xff : value >> 8);
        bytes[1] = std::uint8_t(little ? value >> 8 : value & 0xff);
        break;
    }
    case ComponentType::Float32: {
        const float value = float(unit);
        // The target is a plain byte buffer with no promised float alignment, so the value is
        // copied bytewise instead of written through a float pointer.
        std::memcpy(pixel + 4 * index, &value, 4);
        break;
    }
    }
}

// The picture in `format`, alpha 0.8 where the format has alpha. With `padding`, rows are that
// many bytes longer and the buffer ends right after the last row's pixels.
BitmapRef makePicture(int width, int height, const PixelFormat& format, int padding = 0)
{
    const int stride = format.bytesPerPixel();
    const std::size_t bytesPerRow = std::size_t(width) * stride + padding;
    // The last row has no padding. At 200 × 160, 4 bytes per pixel and padding 12, a row takes 812
    // bytes and the buffer 812 * 159 + 800 = 129908, so code that reads height * bytesPerRow runs
    // past the end. The height must be at least 1.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(bytesPerRow * (height - 1) + std::size_t(width) * stride);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = pixels->data() + y * bytesPerRow + std::size_t(x) * stride;
            // Red, green and blue are taken to be adjacent and in that order; redIndex() moves all
            // three when another component comes first.
            for (int c = 0; c < 3; ++c)
                storeScaled(format, pixel, format.redIndex() + c, texture(x, y, c));
            if (format.alphaIndex() >= 0)
                storeScaled(format, pixel, format.alphaIndex(), 0.8);
        }
    }
    return Bitmap::makeShared(width, height, format, std::move(pixels), bytesPerRow);
}

// A black 8-bit mask with the rectangle [x0, x1) × [y0, y1) in `grey`.
BitmapRef makeMask(int width, int height, int x0, int y0, int x1, int y1, std::uint8_t red = 255,
                   std::uint8_t green = 255, std::uint8_t blue = 255)
{
    // Everything starts black, so an empty rectangle such as 0, 0, 0, 0 gives a mask that selects
    // nothing. The rectangle is not clipped and must lie inside the mask.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3, 0);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            std::uint8_t* pixel = pixels.data() + (std::size_t(y) * width + x) * 3;
            pixel[0] = red;
            pixel[1] = green;
            pixel[2] = blue;
        }
    }
    return Bitmap::make(width, height, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels));
}

// Goes through row(), so padded rows are addressed correctly. The pointer refers to the bitmap's
// own storage and is valid only as long as the bitmap is.
const std::uint8_t* pixelAt(const Bitmap& bitmap, int x, int y)
{
    return bitmap.row(y) + std::size_t(x) * bitmap.bytesPerPixel();
}

// The left and top edges belong to the rectangle, the right and bottom ones do not, the same
// convention as in makeMask.
bool insideRect(int x, int y, int x0, int y0, int x1, int y1)
{
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}

std::vector<ImageRef> appImages(const std::vector<BitmapRef>& bitmaps)
{
    std::vector<ImageRef> images;
    for (const BitmapRef& bitmap : bitmaps)
        images.push_back(AppImage::withBitmap(bitmap));
    return images;
}

struct Erase
{
    BitmapRef result;
    // No outcome checked here uses -5, so finding it after a call shows that the call never wrote
    // a status.
    int status = -5;
};

// Runs one erase at quality 0.5 and returns the bitmap with the status. A null result is a normal
// outcome that the caller checks; when there is an image, its size must equal that of the first
// input.
Erase erase(const std::vector<BitmapRef>& images, const BitmapRef& mask, int method = 0, unsigned char* cancel = nullptr)
{
    Erase run;
    const ImageRef result = ImageProcessor::instance().inpaintImageArrayWithMaskMethodQualityStatusCancelFlag(
        appImages(images), AppImage::withBitmap(mask), method, 0.5f, &run.status, cancel);
    // images.front() is read only when there is a result, so the helper does not touch the front
    // of an empty list unless the erase returned an image.
    if (result) {
        EXPECT_EQ(result->size(), images.front()->size());
        run.result = result->bitmap();
    }
    return run;
}

// The processor is a singleton that outlives each test, while the delegates are locals of the test
// bodies. Unregistering after each test keeps a later erase from reporting to a recorder that is
// gone.
class ImageProcessorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Dispatch::drainMainQueue();
        ImageProcessor::instance().setDelegate(nullptr);
    }
};

TEST_F(ImageProcessorTest, MaskSelectsFromSum385WithinTheOverlapOnly)
{
    struct Case
    {
        std::uint8_t red, green, blue;
        bool selects;
    };
    // The sums are 765, 384, 385 and 255. The middle two sit on either side of the limit, and pure
    // blue shows that one full channel is not enough.
    const Case cases[] = {{255, 255, 255, true}, {128, 128, 128, false}, {129, 128, 128, true}, {0, 0, 255, false}};
    const BitmapRef image = makePicture(20, 10, PixelFormat::rgba8());
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.red) + int(c.green) + int(c.blue));
        // The mask is smaller than the image in width and larger in height.
        const BitmapRef mask = makeMask(12, 30, 0, 0, 12, 30, c.red, c.green, c.blue);
        // Starting from zero makes the size checks below prove that all three outputs are written,
        // including when nothing is selected.
        int width = 0, height = 0, frames = 0;
        testing::internal::CaptureStdout();
        const std::vector<float> stack =
            ImageProcessor::instance().mallocPixelsFromImageArrayWithMaskPWPHPFrames(
                appImages({image}), AppImage::withBitmap(mask), &width, &height, &frames);
        // Logged whether or not anything is selected.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Allocated 1 frames [20x10]\n");
        EXPECT_EQ(width, 20);
        EXPECT_EQ(height, 10);
        EXPECT_EQ(frames, 1);
        // An empty stack is the answer for a mask that selects nothing; the width, height and
        // frame count are still reported.
        if (!c.selects) {
            EXPECT_TRUE(stack.empty());
            continue;
        }
        ASSERT_EQ(stack.size(), 20u * 10u * 4u);
        // The fourth float of each pixel marks what is known: 0 where the mask selects, 255
        // elsewhere. The mask covers columns 0 to 11, so columns 12 to 19 count as known, and its
        // rows beyond the tenth have no effect.
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(stack[(std::size_t(y) * 20 + x) * 4 + 3], x < 12 ? 0.0f : 255.0f) << x << "," << y;
        }
        // 8-bit colours enter unchanged.
        EXPECT_EQ(stack[(3 * 20 + 15) * 4 + 1], float(pixelAt(*image, 15, 3)[1]));
    }
}

TEST_F(ImageProcessorTest, EightBitResultKeepsPixelsOutsideTheWindowAndIsOpaque)
{
    const PixelFormat straight{ComponentType::UInt8, AlphaLayout::Last};
    // The 12 padding bytes make a row longer than its pixels, so mixing up row length and width
    // would shear the comparison below.
    const BitmapRef image = makePicture(200, 160, straight, 12);
    const BitmapRef mask = makeMask(200, 160, 95, 75, 105, 85);
    const Erase run = erase({image}, mask);
    ASSERT_EQ(run.status, 0);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->format(), straight);
    ASSERT_EQ(run.result->width(), 200);
    ASSERT_EQ(run.result->height(), 160);
    // The work window is the hole's box with 50 pixels around it.
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) {
            const std::uint8_t* out = pixelAt(*run.result, x, y);
            // The input alpha is 204, so 255 in each pixel shows that the result is made opaque,
            // outside the work window too.
            ASSERT_EQ(out[3], 255) << x << "," << y;
            // The hole spans [95, 105) × [75, 85); with 50 pixels on each side that is [45, 155) ×
            // [25, 135). Pixels in there may change, so they are left out of the comparison.
            if (insideRect(x, y, 45, 25, 155, 135))
                continue;
            // Only the three colour bytes are compared, because alpha goes from 204 to 255 by
            // design.
            ASSERT_EQ(std::memcmp(out, pixelAt(*image, x, y), 3), 0) << x << "," << y;
        }
    }
    // The hole no longer holds the flat white of nothing at all: it was filled from the picture.
    const std::uint8_t* centre = pixelAt(*run.result, 100, 80);
    EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
}

// Walks through the outcomes without an image: an empty image list leaves the status untouched, an
// empty selection gives 0, a cancelled run 1 and a refusal 2. Status 0 alone therefore does not
// promise an image.
TEST_F(ImageProcessorTest, StatusTellsWhyThereIsNoImage)
{
    const BitmapRef image = makePicture(120, 100, PixelFormat::rgba8());
    int status = -5;
    EXPECT_FALSE(ImageProcessor::instance().inpaintImageArrayWithMaskMethodQualityStatusCancelFlag(
        {}, AppImage::withBitmap(makeMask(120, 100, 0, 0, 5, 5)), 0, 0.5f, &status, nullptr));
    EXPECT_EQ(status, -5);

    const Erase nothing = erase({image}, makeMask(120, 100, 0, 0, 0, 0));
    EXPECT_FALSE(nothing.result);
    EXPECT_EQ(nothing.status, 0);

    // The flag is set before the call starts, so each method has to notice it without depending on
    // timing.
    unsigned char cancel = 1;
    for (int method : {0, 1, 2}) {
        const Erase cancelled = erase({image}, makeMask(120, 100, 50, 40, 60, 50), method, &cancel);
        EXPECT_FALSE(cancelled.result);
        EXPECT_EQ(cancelled.status, 1) << method;
    }

    // The mask covers 6000 of the 12000 pixels, so a selection of half the picture is already
    // refused.
    const Erase tooLarge = erase({image}, makeMask(120, 100, 0, 0, 120, 50));
    EXPECT_FALSE(tooLarge.result);
    EXPECT_EQ(tooLarge.status, 2);
    // After the empty, cancelled and refused runs the counter is back at 0; if one of those exits
    // left it raised, later erases would be turned away as already running.
    EXPECT_EQ(g_inpaint_in_progress.load(), 0);

    // The typed answer names the cause of a refusal.
    const auto cause = [&](const std::vector<ImageRef>& images, const BitmapRef& mask) {
        return ImageProcessor::instance().inpaint(images, AppImage::withBitmap(mask), 0, 0.5f, nullptr).failure;
    };
    EXPECT_EQ(cause(appImages({image}), makeMask(120, 100, 0, 0, 120, 50)), InpaintFailure::SelectionTooLarge);
    EXPECT_EQ(cause({}, makeMask(120, 100, 0, 0, 5, 5)), InpaintFailure::Unreadable);
    // The test plays the part of a running erase by raising the counter itself, and so lowers it
    // again before the erase that is expected to succeed.
    g_inpaint_in_progress = 1;
    EXPECT_EQ(cause(appImages({image}), makeMask(120, 100, 50, 40, 60, 50)), InpaintFailure::AlreadyRunning);
    g_inpaint_in_progress = 0;
    const ImageProcessor::Answer done = ImageProcessor::instance().inpaint(
        appImages({image}), AppImage::withBitmap(makeMask(120, 100, 50, 40, 60, 50)), 0, 0.5f, nullptr);
    EXPECT_EQ(done.status, 0);
    EXPECT_TRUE(done.image);
    EXPECT_EQ(done.failure, InpaintFailure::None);
}

TEST_F(ImageProcessorTest, DeepImagesKeepTheirUntouchedPixelsExactly)
{
    // The list covers both component types, a big-endian order, formats without alpha and one
    // whose unused component comes first, which moves the colours away from offset 0.
    const PixelFormat formats[] = {
        PixelFormat::rgba16(),
        {ComponentType::UInt16, AlphaLayout::None, ByteOrder16::Big},
        PixelFormat::rgbaF(),
        {ComponentType::Float32, AlphaLayout::NoneSkipFirst},
    };
    for (const PixelFormat& format : formats) {
        for (int method : {0, 1}) {
            SCOPED_TRACE(format.description() + ", method " + std::to_string(method));
            const BitmapRef image = makePicture(140, 120, format);
            const Erase run = erase({image}, makeMask(140, 120, 60, 50, 72, 62), method);
            ASSERT_EQ(run.status, 0);
            ASSERT_TRUE(run.result);
            ASSERT_EQ(run.result->format(), format);
            const int colour = format.redIndex() * format.bytesPerComponent();
            const int colourBytes = 3 * format.bytesPerComponent();
            // A negative alphaIndex() stays negative after scaling, so the test for alpha >= 0
            // still skips formats that have none.
            const int alpha = format.alphaIndex() * format.bytesPerComponent();
            const float floatOpaque = 1.0f;
            int knownInWindow = 0;
            int exactInWindow = 0;
            for (int y = 0; y < 120; ++y) {
                for (int x = 0; x < 140; ++x) {
                    const std::uint8_t* in = pixelAt(*image, x, y);
                    const std::uint8_t* out = pixelAt(*run.result, x, y);
                    if (alpha >= 0) {
                        // Full 16-bit alpha is 0xffff, which reads the same in either byte order;
                        // the AND equals 0xff only if both bytes do.
                        const bool opaque = format.isFloat() ? std::memcmp(out + alpha, &floatOpaque, 4) == 0
                                                             : (out[alpha] & out[alpha + 1]) == 0xff;
                        ASSERT_TRUE(opaque) << x << "," << y;
                    }
                    // The raw bytes are compared, so a pixel that went through 8 bits and back
                    // would count as changed even if it looks the same.
                    const bool exact = std::memcmp(in + colour, out + colour, colourBytes) == 0;
                    // The work window: the hole's box with 50 pixels around it.
                    if (!insideRect(x, y, 10, 0, 122, 112))
                        ASSERT_TRUE(exact) << x << "," << y;
                    else if (!insideRect(x, y, 60, 50, 72, 62)) {
                        // The window [10, 122) × [0, 112) has 12544 pixels; less the 144 of the
                        // hole, 12400 are known. More than 9300 of them must come back bit for
                        // bit.
                        ++knownInWindow;
                        exactInWindow += exact;
                    }
                }
            }
            // Only the blend near the hole moves known pixels.
            EXPECT_GT(exactInWindow, knownInWindow * 3 / 4);
        }
    }
}

TEST_F(ImageProcessorTest, ExtraImagesOfAnotherSizeOrFormatAreConvertedFirst)
{
    const BitmapRef image = makePicture(120, 100, PixelFormat::rgba8());
    const BitmapRef mask = makeMask(120, 100, 50, 40, 62, 52);
    // The second picture differs from the first in size, proportions and depth, the third only in
    // depth, so resizing and format conversion are both needed before the frames can share one
    // stack.
    const std::vector<BitmapRef> images = {image, makePicture(60, 250, PixelFormat::rgba16()),
                                           makePicture(120, 100, PixelFormat::rgbaF())};
    int width = 0, height = 0, frames = 0;
    const std::vector<float> stack =
        ImageProcessor::instance().mallocPixelsFromImageArrayWithMaskPWPHPFrames(
            appImages(images), AppImage::withBitmap(mask), &width, &height, &frames);
    ASSERT_EQ(frames, 3);
    ASSERT_EQ(stack.size(), 3u * 120u * 100u * 4u);
    // Frame 2 has frame 0's size: read at its own depth, it matches the 8-bit picture closely.
    const float* frame2 = stack.data() + 2u * 120u * 100u * 4u;
    // The index picks the red of pixel (9, 7). The 8-bit picture is rounded by at most 0.5, while
    // the float one keeps the unrounded value, so the two may differ by half a step plus a little
    // float error.
    EXPECT_NEAR(frame2[(7 * 120 + 9) * 4], pixelAt(*image, 9, 7)[0], 0.51f);

    for (int method : {0, 1}) {
        const Erase run = erase(images, mask, method);
        ASSERT_EQ(run.status, 0) << method;
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.result->width(), 120);
        EXPECT_EQ(run.result->height(), 100);
        // The first image decides the size and format of the result; the deeper extra frames do
        // not raise its depth.
        EXPECT_EQ(run.result->format(), PixelFormat::rgba8());
    }
}

// Collects the percentages in arrival order. The vector has no lock and is read by the test on the
// main thread, so the recorder depends on updates arriving there and notes any that do not.
class RecordingDelegate : public ImageProcessorDelegate
{
public:
    void updateProgress(double percent) override
    {
        values.push_back(percent);
        if (!Dispatch::isMainThread())
            offMainThread = true;
    }
    std::vector<double> values;
    bool offMainThread = false;
};

// Runs `work` on a global queue and keeps the main queue turning until it is done.
void runOffMainThread(std::function<void()> work)
{
    // The queued block holds references to this local and to work, so the function must not return
    // before done is set.
    std::atomic<bool> done{false};
    Dispatch::globalQueue().async([&] {
        work();
        done = true;
    });
    // Progress for the delegate passes through the main queue, so the waiting thread has to run
    // that queue itself instead of just blocking.
    while (!done)
        Dispatch::drainMainQueue();
    // An update may be queued after the loop's last drain but before done is seen, so one more
    // pass is needed to deliver it.
    Dispatch::drainMainQueue();
}

TEST_F(ImageProcessorTest, ProgressReachesTheDelegateOnTheMainThreadInOrder)
{
    RecordingDelegate delegate;
    ImageProcessor::instance().setDelegate(&delegate);
    const BitmapRef image = makePicture(160, 140, PixelFormat::rgba8());
    Erase run;
    // The erase runs on a worker thread, which makes the main-thread check meaningful: a direct
    // call to the delegate would be recorded as off the main thread.
    runOffMainThread([&] { run = erase({image}, makeMask(160, 140, 60, 50, 90, 80), 1); });
    ASSERT_EQ(run.status, 0);
    ASSERT_FALSE(delegate.values.empty());
    EXPECT_FALSE(delegate.offMainThread);
    // Repeated percentages are allowed; only a step backwards fails.
    for (std::size_t i = 1; i < delegate.values.size(); ++i)
        ASSERT_LE(delegate.values[i - 1], delegate.values[i]);
    EXPECT_GT(delegate.values.front(), 0.0);
    EXPECT_LE(delegate.values.back(), 100.0);
}

TEST_F(ImageProcessorTest, ASecondEraseWhileOneRunsIsRefused)
{
    // As if another erase were running.
    RecordingDelegate delegate;
    ImageProcessor::instance().setDelegate(&delegate);
    // Status 2 is also what an oversized selection returns; only the typed failure of inpaint()
    // tells the two refusals apart.
    g_inpaint_in_progress = 1;
    const Erase refused = erase({makePicture(80, 80, PixelFormat::rgba8())}, makeMask(80, 80, 30, 30, 40, 40));
    g_inpaint_in_progress = 0;
    EXPECT_FALSE(refused.result);
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(delegate.values.empty());
}

TEST_F(ImageProcessorTest, DiagnosticImagesCopyThePixelsAndSaveAsTiff)
{
    // Both pixels are opaque, so multiplying colours by alpha or dividing by it changes nothing
    // and the file round trip can be compared exactly.
    const std::vector<std::uint8_t> pixels = {1, 2, 3, 255, 4, 5, 6, 255};
    const ImageRef image = ImageProcessor::imageWithPixelsWidthHeight(pixels.data(), 2, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitmap()->format(), PixelFormat::rgba8());
    EXPECT_EQ(std::memcmp(image->bitmap()->data(), pixels.data(), pixels.size()), 0);
    EXPECT_FALSE(ImageProcessor::imageWithPixelsWidthHeight(pixels.data(), 0, 1));

    // This must come before the save, so that a folder derived from the cache location lands under
    // the temporary directory; the process id keeps parallel runs apart.
    qputenv("XDG_CACHE_HOME", QDir::tempPath().toUtf8() + "/kelvane-bridge-test-" + QByteArray::number(getpid()));
    ASSERT_TRUE(saveImageWithPixels(pixels.data(), 2, 1, "two-pixels"));
    const QString path = ImageProcessor::diagnosticsDirectory() + "/two-pixels.tiff";
    const ImageRef saved = AppImage::withContentsOfFile(path);
    ASSERT_TRUE(saved);
    // The file may load in a different pixel layout than the one it was saved from, so it is
    // converted before the comparison.
    const BitmapRef readBack = PixelConverter::convert(saved->bitmap(), PixelFormat::rgba8());
    ASSERT_TRUE(readBack);
    EXPECT_TRUE(readBack->samePixels(*image->bitmap()));
    // A name that climbs out of the diagnostics folder must be rejected, not written one level up.
    EXPECT_FALSE(saveImageWithPixels(pixels.data(), 2, 1, "../escape"));
    // Reached only if the assertions above hold, since a failed ASSERT returns early and leaves
    // the folder behind.
    QDir(QDir::tempPath() + "/kelvane-bridge-test-" + QString::number(getpid())).removeRecursively();
}

} // namespace
