/*
 * Shared support for the canvas tests: fakes that record what the canvas asks of its owner and
 * tool panel, image makers, helpers that push queued work through, and a ready-made fixture. Tests
 * act on the canvas, call finishTurn() or settle() to let deferred work land, then read the
 * recorded calls or the canvas's state. The fakes answer with fixed values and hold the canvas by
 * plain pointer, so the fixture that owns it must set that pointer.
 */
#pragma once

#include "canvas/CIMicroPaintView.h"
#include "platform/appkit/Event.h"
#include "platform/coreimage/Context.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/PixelFormat.h"

#include <QDir>
#include <gtest/gtest.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeToolPanel : public PaintCanvasToolPanel
{
public:
    void resetButtonClick() override { ++resetCalls; }
    // Records without passing the size on, so the canvas's brush doesn't change; a test that needs
    // the round trip overrides this.
    void setBrushSize(double size) override { brushSizes.push_back(size); }

    int resetCalls = 0;
    std::vector<double> brushSizes;
};

// Records the calls the canvas makes.
class FakeOwner : public CIMicroPaintViewOwner
{
public:
    PaintCanvasToolPanel* drawingToolbar() override { return &panel; }
    View* contentView() override { return nullptr; }
    void startSmallProgress() override { calls.push_back("startSmallProgress"); }
    void stopSmallProgress() override { calls.push_back("stopSmallProgress"); }
    bool validateMoveButton() override { return true; }
    void showAlert(const QString& title, const QString&, const QString&) override { alerts.push_back(title); }

    FakeToolPanel panel;
    CIMicroPaintView* canvas = nullptr;
    std::vector<std::string> calls;
    std::vector<QString> alerts;
};

// Counts posts of the notifications a test cares about, with their objects.
class NotificationLog
{
public:
    // The callbacks capture this, so a log must stay where it was built: a copy or a moved one
    // would leave them writing to the old object.
    explicit NotificationLog(std::vector<std::string> names)
    {
        for (const auto& name : names)
            tokens_.push_back(NotificationCenter::defaultCenter().addObserver(
                name, Value(), [this, name](const Notification& n) { posts.push_back({name, n.object}); }));
    }
    int count(const std::string& name) const
    {
        int n = 0;
        for (const auto& post : posts)
            n += post.first == name;
        return n;
    }
    std::vector<std::pair<std::string, Value>> posts;

private:
    // Declared after posts and so destroyed before the vector that the callbacks fill.
    std::vector<NotificationCenter::ObserverToken> tokens_;
};

// An ARGB image filled by fill(x, y) -> {a, r, g, b}.
inline std::shared_ptr<AppImage> makeImage(int width, int height,
                                           const std::function<std::array<std::uint8_t, 4>(int, int)>& fill)
{
    // Widening before the multiplication keeps a large image's byte count from overflowing int.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto p = fill(x, y);
            // Rows are packed without padding: in an image 400 wide, pixel (2, 1) starts at byte
            // (400 + 2) × 4 = 1608.
            std::copy(p.begin(), p.end(), pixels.begin() + (std::size_t(y) * width + x) * 4);
        }
    return AppImage::withBitmap(Bitmap::make(width, height, PixelFormat::argb8(), std::move(pixels)));
}

inline std::shared_ptr<AppImage> makeGradient(int width, int height, std::uint8_t blue = 40)
{
    return makeImage(width, height, [=](int x, int y) {
        // Red runs from 0 to 255 across and green likewise over y, so a pixel's colour tells its
        // place: at width 400, x = 200 gives 127. The max() avoids dividing by zero for a side of
        // one pixel.
        return std::array<std::uint8_t, 4>{255, std::uint8_t(x * 255 / std::max(1, width - 1)),
                                           std::uint8_t(y * 255 / std::max(1, height - 1)), blue};
    });
}

inline void finishTurn()
{
    // The queue goes first, so the hooks see the state its blocks leave behind.
    Dispatch::drainMainQueue();
    Dispatch::runEndOfTurnHooks();
}

// Runs background work and the main-queue answers it posts until nothing is left.
inline void settle(CIMicroPaintView* canvas = nullptr)
{
    // Delivering an answer can start new background work, hence the rounds. Their number is fixed,
    // so a longer chain of work needs a higher count.
    for (int i = 0; i < 5; ++i) {
        Dispatch::waitForGlobalQueues();
        if (canvas)
            canvas->waitForBackgroundWork();
        finishTurn();
    }
}

// A canvas in a content view, fitted, with a fake owner: the setting of the pointer tests.
class PaintCanvasInWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void SetUp() override
    {
        content = std::make_unique<View>(Rect(0, 0, 1063, 722));
        canvas = CIMicroPaintView::create(Rect(0, 0, 800, 700), makeGradient(64, 64));
        ASSERT_TRUE(canvas);
        content->addSubview(canvas.get());
        canvas->setUndoManager(&undo);
        canvas->setOwner(&owner);
        owner.canvas = canvas.get();
        canvas->viewBoundsDidChange(canvas->bounds());
        canvas->zoomToFitRectAnimated(Rect(), false);
        // Clears what the setup queued, so that a test starts with its own work alone.
        finishTurn();
    }

    void TearDown() override
    {
        settle(canvas.get());
        canvas.reset();
        finishTurn();
    }

    // An event at a working-image pixel (scale 1, whole image visible).
    Event at(EventType type, double x, double y, std::uint64_t flags = 0, int clicks = 1) const
    {
        // The frame's origin moves with zoom and pan, so it is read for each event. A centred 64 ×
        // 64 image starts at (368, 318), which puts pixel (10, 20) at (378, 338).
        const Point origin = canvas->frame().origin;
        return Event::mouseEvent(type, {origin.x + x, origin.y + y}, flags, clicks);
    }

    double maskAt(double x, double y) const
    {
        ci::Context context;
        // Renders just the one pixel asked for, so row 0 holds it whatever y is; a byte of 255
        // becomes 1.0.
        const auto bitmap = context.createBitmapFromRect(canvas->mask(), Rect(x, y, 1, 1));
        return bitmap->row(0)[1] / 255.0; // red of ARGB
    }

    std::unique_ptr<View> content; // outlives the canvas it holds
    UndoManager undo;
    FakeOwner owner;
    std::unique_ptr<CIMicroPaintView> canvas;
};
