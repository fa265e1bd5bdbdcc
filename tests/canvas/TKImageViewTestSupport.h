#pragma once

#include "canvas/TKImageView.h"
#include "kit/TKImageViewDelegate.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/AppImage.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

// A delegate that records what the canvas tells it.
struct RecordingImageViewDelegate : TKImageViewDelegate
{
    std::vector<bool> cropButtonStates;
    std::vector<double> scales;
    std::vector<std::pair<unsigned long, unsigned long>> resolutions;
    std::vector<Point> popUpPoints;
    int finalizeCount = 0;
    int compareReadyCount = 0;
    long tool = 2;

    bool setStateForCropButton(bool enabled) override
    {
        cropButtonStates.push_back(enabled);
        return true;
    }
    bool finalizeRotationGesture() override
    {
        ++finalizeCount;
        return true;
    }
    bool cropResolutionWidthHeightInView(unsigned long w, unsigned long h, View*) override
    {
        resolutions.emplace_back(w, h);
        return true;
    }
    bool imageScaleDidChangeInView(double scale, View*) override
    {
        scales.push_back(scale);
        return true;
    }
    std::optional<long> currentMainTool() override { return tool; }
    bool compareModeIsReady(bool) override
    {
        ++compareReadyCount;
        return true;
    }
    bool showBackgroundPopUpFromPointInView(Point p, View*) override
    {
        popUpPoints.push_back(p);
        return true;
    }
};

// An image of one bitmap whose pixels come from `pixel(x, yFromTop)` as 0xAARRGGBB.
std::shared_ptr<AppImage> makeImage(int width, int height,
                                    const std::function<std::uint32_t(int, int)>& pixel = nullptr);
// The image's pixels as a Qt image (rows from the top).
QImage imagePixels(const AppImage& image);

// A 1030 x 830 canvas at the origin of its window's content view, so window and view
// coordinates coincide.
struct CanvasFixture : ::testing::Test
{
    CanvasFixture();
    ~CanvasFixture() override;

    void down(Point p, int clicks = 1, std::uint64_t flags = 0);
    void drag(Point p);
    void up(Point p);
    // The canvas painted into an image of its size (rows from the top).
    QImage render();
    // A pixel given in view coordinates (y up).
    QRgb pixelAt(const QImage& image, double x, double y);

    Window window{Rect(0, 0, 1030, 830)};
    TKImageView* view = nullptr;
    RecordingImageViewDelegate delegate;
};
