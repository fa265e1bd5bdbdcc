#pragma once

#include "canvas/model/PaintCanvasModel.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelFormat.h"

#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace model_test {

using Pixel = std::array<float, 4>; // premultiplied RGBA, 0..1

// An 8-bit ARGB image filled by fill(x, y) -> {a, r, g, b}; row 0 is the top row.
inline std::shared_ptr<AppImage> makeImage(int width, int height,
                                           const std::function<std::array<std::uint8_t, 4>(int, int)>& fill)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto p = fill(x, y);
            std::copy(p.begin(), p.end(), pixels.begin() + (std::size_t(y) * width + x) * 4);
        }
    return AppImage::withBitmap(Bitmap::make(width, height, PixelFormat::argb8(), std::move(pixels)));
}

// Colours that change across the image in all three channels, so that no two steps commute.
inline std::shared_ptr<AppImage> makeGradient(int width, int height)
{
    return makeImage(width, height, [=](int x, int y) {
        return std::array<std::uint8_t, 4>{255, std::uint8_t(40 + x * 180 / std::max(1, width - 1)),
                                           std::uint8_t(200 - y * 150 / std::max(1, height - 1)),
                                           std::uint8_t(60 + (x + y) % 90)};
    });
}

// The editor's conversion, without the plug-in host's layout: 8-bit ARGB of the extent.
inline std::shared_ptr<AppImage> plainRender(const ci::Image& image, int, const ColorSpace& colorSpace)
{
    Dictionary options;
    options.set(ci::kCIContextOutputColorSpace, ci::Context::colorSpaceValue(colorSpace));
    ci::Context context(options);
    const Rect extent = image.extent();
    auto bitmap = context.createBitmapFromRect(
        image, Rect(0, 0, std::floor(extent.size.width), std::floor(extent.size.height)));
    return bitmap ? AppImage::withBitmap(std::move(bitmap)) : nullptr;
}

// Every pixel of a rectangle as floats, top row first.
inline std::vector<float> floats(const ci::Image& image, const Rect& rect)
{
    std::vector<float> out(std::size_t(rect.size.width * rect.size.height) * 4);
    ci::Context context;
    context.renderToBitmapRowBytesBoundsFormatColorSpace(image, out.data(), std::size_t(rect.size.width) * 16, rect,
                                                         ci::kCIFormatRGBAf, std::nullopt);
    return out;
}

inline Pixel pixelAt(const ci::Image& image, double x, double y)
{
    const auto values = floats(image, Rect(x, y, 1, 1));
    return {values[0], values[1], values[2], values[3]};
}

// A filter made by name with its input image and values, as a chain step makes it.
inline ci::Image applyFilter(std::string_view name, const ci::Image& input,
                             std::initializer_list<std::pair<std::string_view, Value>> inputs)
{
    auto filter = ci::FilterFactory::filterWithName(name);
    EXPECT_TRUE(filter) << name;
    filter->setValueForKey(input.toValue(), "inputImage");
    for (const auto& [key, value] : inputs)
        filter->setValueForKey(value, key);
    return filter->outputImage();
}

// A mask of the given extent selecting `selected` at the grey level.
inline ci::Image maskSelecting(const Rect& extent, const Rect& selected, double grey = 1.0)
{
    const ci::Image black = ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent);
    auto over = ci::FilterFactory::filterWithName("CISourceOverCompositing");
    over->setValueForKey(ci::Image::imageWithColor(grey, grey, grey, 1).imageByCroppingToRect(selected).toValue(),
                         "inputImage");
    over->setValueForKey(black.toValue(), "inputBackgroundImage");
    return over->outputImage().imageByCroppingToRect(extent);
}

// The view's side of the model: records the redraws it hears and what the model tells it.
class RecordingDelegate : public PaintCanvasModelDelegate
{
public:
    void observe(PaintCanvasModel& observed)
    {
        observed.addObserver(this, [this](const PaintDocumentChange& change) {
            if (change.has(PaintDocumentChange::Composition))
                changes.push_back(change.workingRect);
        });
    }
    void startSmallProgress() override { ++smallProgress; }
    void undoCacheWriteFailed(const QString& reason) override { cacheFailures.push_back(reason); }
    void fullSizeRenderFailed() override { ++renderFailures; }

    std::vector<Rect> changes;
    std::vector<QString> cacheFailures;
    int smallProgress = 0;
    int renderFailures = 0;
};

// Notifications of a name, each with a check run at the moment it is posted.
class Watch
{
public:
    Watch(std::string name, std::function<void()> check = {})
    {
        token_ = NotificationCenter::defaultCenter().addObserver(name, Value(), [this, check](const Notification&) {
            ++count;
            if (check)
                check();
        });
    }
    int count = 0;

private:
    NotificationCenter::ObserverToken token_;
};

inline void finishTurn()
{
    Dispatch::drainMainQueue();
    Dispatch::runEndOfTurnHooks();
}

class PaintModelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void TearDown() override
    {
        settle();
        if (model)
            undo.removeAllActions();
        model.reset();
        finishTurn();
    }

    PaintCanvasModel& make(const std::shared_ptr<AppImage>& image, double budget = 2'000'000)
    {
        model = std::make_unique<PaintCanvasModel>(render, [budget] { return budget; });
        model->setUndoManager(&undo);
        model->setDelegate(&delegate);
        delegate.observe(*model);
        model->applyNewImage(image);
        model->viewBoundsDidChange(Rect(), false);
        finishTurn();
        return *model;
    }

    // Runs background work and the main-queue answers it posts until nothing is left.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            if (model)
                model->waitForBackgroundWork();
            Dispatch::waitForGlobalQueues();
            finishTurn();
        }
    }

    UndoManager undo;
    RecordingDelegate delegate;
    // The editor's conversion; a test may put one in its place before make().
    StateRenderer render = &plainRender;
    std::unique_ptr<PaintCanvasModel> model;
};

} // namespace model_test
