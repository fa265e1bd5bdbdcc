#include "PaintModelTestSupport.h"

#include "canvas/model/BrushStroke.h"
#include "platform/foundation/FileLocations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

namespace {

using namespace model_test;

bool near(const Pixel& a, const Pixel& b, float tolerance = 0.002f)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

Pixel mix(const Pixel& front, const Pixel& back, float amount)
{
    Pixel p;
    for (int i = 0; i < 4; ++i)
        p[i] = front[i] * amount + back[i] * (1 - amount);
    return p;
}

TEST_F(PaintModelTest, TheModelRunsWithoutAnyWindowSystem)
{
    // The test program makes a core application only: no screen, no widgets.
    EXPECT_FALSE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    make(makeGradient(40, 30));
    EXPECT_EQ(model->imageA().extent(), Rect(0, 0, 40, 30));
}

TEST_F(PaintModelTest, CompositionsShowWhatEachModeShows)
{
    make(makeGradient(40, 30));
    const Rect extent(0, 0, 40, 30);
    const ci::Image base = model->imageA();
    const Pixel red{1, 0, 0, 1};
    // Selected inside (10, 10, 8, 8); (30, 5) lies outside.
    model->applyMask(maskSelecting(extent, Rect(10, 10, 8, 8)));
    const Point in{12, 12}, out{30, 5};
    const Pixel baseIn = pixelAt(base, in.x, in.y), baseOut = pixelAt(base, out.x, out.y);

    // Erase: red at 60 % over the selection with overlays, whatever showMask says; never in results.
    for (const bool show : {false, true}) {
        model->setShowMask(show);
        EXPECT_TRUE(near(pixelAt(model->zoomedComposition(true), in.x, in.y), mix(red, baseIn, 0.6f)));
        EXPECT_TRUE(near(pixelAt(model->zoomedComposition(true), out.x, out.y), baseOut));
        EXPECT_TRUE(near(pixelAt(model->zoomedComposition(false), in.x, in.y), baseIn));
    }

    // Retouch with showMask: red at 80 %.
    model->setMode(PaintModeRetouch);
    model->applyMask(maskSelecting(extent, Rect(10, 10, 8, 8)));
    EXPECT_TRUE(near(pixelAt(model->zoomedComposition(true), in.x, in.y), mix(red, baseIn, 0.8f)));
    // Without it: the in-mask adjustment inside, the global one everywhere.
    model->setShowMask(false);
    model->setAdjustment(AdjustmentId::Brightness, 0.1);
    model->setAdjustment(AdjustmentId::ExposureBackground, 1.0);
    const ci::Image global = model->adjustments().globalChain(base, 1.0);
    const ci::Image inMask = applyFilter("CIExposureAdjust", global, {{"inputEV", Value(1.0f)}});
    EXPECT_TRUE(near(pixelAt(model->zoomedComposition(false), in.x, in.y), pixelAt(inMask, in.x, in.y)));
    EXPECT_TRUE(near(pixelAt(model->zoomedComposition(false), out.x, out.y), pixelAt(global, out.x, out.y)));
    // Every in-mask value neutral: the globally adjusted picture everywhere.
    model->setAdjustment(AdjustmentId::ExposureBackground, 0.0);
    EXPECT_EQ(floats(model->zoomedComposition(false), extent), floats(global, extent));

    // Crop (leaving retouch bakes the composition into the images): the working copy itself,
    // without the global adjustment still set.
    model->setMode(PaintModeCrop);
    ASSERT_NE(model->adjustments().brightness, 0.0);
    const ci::Image baked = model->imageA();
    EXPECT_EQ(floats(model->zoomedComposition(true), extent), floats(baked, extent));

    // Clone: inside the strokes the picture at the clone offset.
    model->setMode(PaintModeClone);
    model->setCloneCenter({5, 20});
    model->setStartPointDirectly({12, 18}); // offset (7, -2)
    model->applyMask(maskSelecting(extent, Rect(10, 10, 8, 8)));
    EXPECT_TRUE(near(pixelAt(model->zoomedComposition(false), in.x, in.y), pixelAt(baked, in.x - 7, in.y + 2)));
    EXPECT_TRUE(near(pixelAt(model->zoomedComposition(false), out.x, out.y), pixelAt(baked, out.x, out.y)));
}

TEST_F(PaintModelTest, FullSizeCompositionPutsTheWorkingOffsetsAtTheSamePlace)
{
    // 80 × 60 with a budget of 1300 pixels: side floor(sqrt(1300 × 4 / 3)) − 1 = 40, factor 2.
    make(makeGradient(80, 60), 1300);
    ASSERT_EQ(model->scaleFactorFromOriginal(), 2.0);
    const double k = model->scaleFactorFromOriginal();
    model->setMode(PaintModeClone);
    model->setCloneCenter({5, 20});
    model->setStartPointDirectly({12, 18});
    model->applyMask(maskSelecting(model->imageA().extent(), Rect(10, 10, 8, 8)));
    const ci::Image full = model->fullSizeComposition(false);
    EXPECT_EQ(full.extent(), Rect(0, 0, 80, 60));
    // A full-size pixel inside the stroke shows the full-size image 7 × k, −2 × k away.
    const Point in{26, 26};
    EXPECT_TRUE(near(pixelAt(full, in.x, in.y), pixelAt(model->originA(), in.x - 7 * k, in.y + 2 * k), 0.02f));
}

TEST_F(PaintModelTest, AStateTheDiskRefusesIsKeptInMemoryAndTheUserIsToldOnce)
{
    // A file where the folder should be: every write fails, whoever runs the test.
    const QString blocked = QDir(FileLocations::applicationSupportDirectory()).filePath("blocked-undo-cache");
    QDir(blocked).removeRecursively();
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    UndoImageCache::setDirectory(blocked + "/UndoCache");

    const auto opened = makeImage(20, 20, [](int, int) { return std::array<std::uint8_t, 4>{255, 200, 30, 30}; });
    const auto erased = makeImage(20, 20, [](int, int) { return std::array<std::uint8_t, 4>{255, 30, 200, 30}; });
    make(opened);
    model->applyNewImage(erased);
    settle();
    UndoImageCache::setDirectory({});
    QFile::remove(blocked);

    EXPECT_EQ(model->failedCacheWrites().size(), 2u);
    ASSERT_EQ(delegate.cacheFailures.size(), 1u); // one alert for the run of failures
    EXPECT_FALSE(delegate.cacheFailures.front().isEmpty());

    // Undo still restores the photo as opened, and redo the erase.
    ASSERT_TRUE(undo.canUndo());
    undo.undo();
    settle();
    EXPECT_EQ(pixelAt(model->imageA(), 5, 5), pixelAt(ci::Image::imageWithBitmap(opened->bitmap()), 5, 5));
    undo.redo();
    settle();
    EXPECT_EQ(pixelAt(model->imageA(), 5, 5), pixelAt(ci::Image::imageWithBitmap(erased->bitmap()), 5, 5));
}

TEST_F(PaintModelTest, UndoComesBackOnlyWhenEveryWriteAndRenderHasEnded)
{
    make(makeGradient(30, 20));
    settle();
    Watch disabled("disableUNDO");
    Watch enabled("enableUNDO",
                  [this] { EXPECT_FALSE(model && model->isBusy()) << "enableUNDO while work is under way"; });
    model->applyNewImage(makeGradient(31, 20));
    model->applyNewImage(makeGradient(32, 20));
    model->setMode(PaintModeAdjust);
    model->setAdjustment(AdjustmentId::Exposure, 0.5);
    model->fastSaveCurrentStateWithProgress(false);
    settle();
    EXPECT_GE(disabled.count, 3);
    EXPECT_EQ(enabled.count, 1);
    EXPECT_FALSE(model->isBusy());

    // A model that goes with work under way (the editor makes a new canvas) gives undo back
    // at once: its steps went with it, and the answers of its work find nobody.
    model->applyNewImage(makeGradient(33, 20));
    EXPECT_EQ(enabled.count, 1);
    undo.removeAllActions();
    model.reset();
    EXPECT_EQ(enabled.count, 2);
    settle();
    EXPECT_EQ(enabled.count, 2);
}

TEST_F(PaintModelTest, ARenderHandedBackAfterANewerStateIsNotAppliedOverIt)
{
    make(makeGradient(30, 20));
    model->setMode(PaintModeAdjust);
    model->setAdjustment(AdjustmentId::Exposure, 1.0);
    Watch finished{std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)};
    model->fastSaveCurrentStateWithProgress(false);
    const auto newer = makeGradient(30, 20);
    model->applyNewImage(newer); // the editor's new image, while the render runs
    settle();
    EXPECT_EQ(model->lastModifyedImage(), newer);
    EXPECT_EQ(model->fastChangesCount(), 0u);
    EXPECT_EQ(finished.count, 0);
}

// 80 × 60 images with a budget of 1300 pixels: working copies of 40 × 30 (factor 2).
std::shared_ptr<AppImage> numbered(int n)
{
    return makeImage(80, 60, [n](int x, int y) {
        return std::array<std::uint8_t, 4>{255, std::uint8_t(20 * n + x), std::uint8_t(200 - y), std::uint8_t(7 * n)};
    });
}

TEST_F(PaintModelTest, AnUndoToAnyKeptStateShowsItsWorkingCopyBeforeItsFullImageIsRead)
{
    std::vector<std::shared_ptr<AppImage>> states{numbered(0)};
    make(states[0], 1300);
    ASSERT_EQ(model->scaleFactorFromOriginal(), 2.0);
    std::vector<std::vector<float>> workingCopies{floats(model->imageA(), Rect(0, 0, 40, 30))};
    for (int n = 1; n <= 6; ++n) {
        states.push_back(numbered(n));
        model->applyNewImage(states.back());
        workingCopies.push_back(floats(model->imageA(), Rect(0, 0, 40, 30)));
        finishTurn(); // one undo step each
    }
    settle();
    // What follows needs the states on disk (a disk that refuses them keeps them in memory).
    ASSERT_TRUE(delegate.cacheFailures.empty())
        << "the disk refused the undo states, so this test cannot run here: "
        << delegate.cacheFailures.front().toStdString();

    // The state just left is at hand whole.
    undo.undo();
    EXPECT_EQ(model->lastModifyedImage(), states[5]);
    EXPECT_FALSE(model->isBusy());
    EXPECT_FALSE(model->showsStandInState());

    // Further back, each undo shows the state's working copy at once, its full size still read.
    Watch finished{std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)};
    for (int n = 4; n >= 1; --n) {
        SCOPED_TRACE(n);
        undo.undo();
        EXPECT_TRUE(model->showsStandInState());
        EXPECT_TRUE(model->isBusy());
        EXPECT_EQ(floats(model->imageA(), Rect(0, 0, 40, 30)), workingCopies[std::size_t(n)]);
        EXPECT_EQ(model->originA().extent(), Rect(0, 0, 80, 60));
        EXPECT_FALSE(model->fastResultImageFullSize(true)) << "never the scaled working copy as a result";
    }
    // Five states back from the last: its full-size pixels once the read is handed back.
    EXPECT_EQ(pixelAt(model->lastModifyedImage() ? ci::Image::imageWithBitmap(model->lastModifyedImage()->bitmap())
                                                 : ci::Image(),
                      7, 9),
              pixelAt(ci::Image::imageWithBitmap(states[1]->bitmap()), 7, 9));
    settle();
    EXPECT_FALSE(model->showsStandInState());
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(finished.count, 1) << "the reads overtaken by a later undo are dropped";
    EXPECT_EQ(pixelAt(model->originA(), 7, 9), pixelAt(ci::Image::imageWithBitmap(states[1]->bitmap()), 7, 9));
    EXPECT_EQ(floats(model->imageA(), Rect(0, 0, 40, 30)), workingCopies[1]);
    EXPECT_TRUE(model->fastResultImageFullSize(true));

    // A state whose file cannot be read goes back to the state before it.
    QFile::remove(model->cashedImagesStack()[0]);
    undo.undo();
    EXPECT_TRUE(model->showsStandInState());
    settle();
    EXPECT_FALSE(model->showsStandInState());
    EXPECT_EQ(pixelAt(model->originA(), 7, 9), pixelAt(ci::Image::imageWithBitmap(states[1]->bitmap()), 7, 9));
}

TEST_F(PaintModelTest, AStateNeitherKeptNorOnDiskUsesUpItsStep)
{
    // Small states are kept whole, as many as undo holds (ten); the eleventh back is on disk.
    std::vector<std::shared_ptr<AppImage>> states{makeGradient(30, 20)};
    make(states[0]);
    for (int n = 1; n <= 11; ++n) {
        states.push_back(makeImage(30, 20, [n](int, int) { return std::array<std::uint8_t, 4>{255, std::uint8_t(n), 2, 3}; }));
        model->applyNewImage(states.back());
        finishTurn();
    }
    settle();
    ASSERT_TRUE(delegate.cacheFailures.empty()) << delegate.cacheFailures.front().toStdString();
    QFile::remove(model->cashedImagesStack()[0]);
    for (int n = 10; n >= 1; --n) {
        undo.undo();
        EXPECT_EQ(model->lastModifyedImage(), states[std::size_t(n)]) << "kept in memory: " << n;
        EXPECT_FALSE(model->isBusy());
    }
    undo.undo();
    settle();
    EXPECT_EQ(model->lastModifyedImage(), states[1]);
}

// The tone layers are made once per state from its working copy and laid over the picture at
// any size: at 100 % the canvas shows what each tone filter makes of the full-size photo itself,
// and at fit what it makes of the working copy, within one step of eight bits (on a photo of
// smooth tones, where nothing finer than the working copy shows).
TEST_F(PaintModelTest, ToneLayersGiveTheFiltersPixelsAtFitAndAtFullSize)
{
    const int width = 480, height = 320;
    const auto photo = makeImage(width, height, [](int x, int y) {
        const double u = x / 479.0, v = y / 319.0;
        const double glow = std::exp(-((u - 0.65) * (u - 0.65) + (v - 0.4) * (v - 0.4)) * 8);
        // Dark corners, a bright glow.
        return std::array<std::uint8_t, 4>{255, std::uint8_t(15 + 100 * u * v + 135 * glow),
                                           std::uint8_t(25 + 80 * (1 - v) + 145 * glow),
                                           std::uint8_t(20 + 60 * u + 170 * glow)};
    });
    make(photo, 40000); // working copy of 244 × 162, factor ~1.97
    model->setMode(PaintModeAdjust);
    const ci::Image full = ci::Image::imageWithBitmap(photo->bitmap());
    const ci::Image working = model->imageA();
    const double factor = model->scaleFactorFromOriginal();
    const auto worstDifference = [](const ci::Image& shown, const ci::Image& expected) {
        const Rect rect = expected.extent();
        const auto a = floats(shown, rect), b = floats(expected, rect);
        float worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            worst = std::max(worst, std::abs(a[i] - b[i]));
        return worst;
    };
    const struct
    {
        const char* what;
        AdjustmentId id;
        double value;
    } steps[] = {{"shadows", AdjustmentId::Shadow, 0.6},
                 {"highlights", AdjustmentId::Highlight, 0.3},
                 {"clarity", AdjustmentId::Clarity, 0.8}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        model->setAdjustment(step.id, step.value);
        PaintAdjustments alone;
        alone.*adjustmentSpec(step.id).value = step.value;
        EXPECT_GT(worstDifference(model->fullSizeComposition(false), full), 4.0f / 255) << "the step shows";
        // The filters themselves, blurs and all.
        EXPECT_LE(worstDifference(model->fullSizeComposition(false), alone.globalChain(full, 1.0)), 1.0f / 255)
            << "at 100 %";
        EXPECT_LE(worstDifference(model->zoomedComposition(false), alone.globalChain(working, factor)), 1.0f / 255)
            << "at fit";
        model->setAdjustment(step.id, 0);
    }
}

TEST(BrushStrokeTest, AMotionPlacesARunOfDabsSpacedAThirdOfTheOuterRadius)
{
    struct Case
    {
        const char* what;
        Point from, to;
        double outer;
        bool skipsShort;
        std::vector<Point> dabs;
        bool tooShort;
    };
    const std::vector<Case> cases{
        {"first dab of a stroke", {}, {10.5, 4}, 6, false, {{10.5, 4}}, false},
        {"horizontal run, step 2", {10, 10}, {17, 10}, 6, true, {{11, 10}, {13, 10}, {15, 10}, {17, 10}}, false},
        {"vertical run, step 1 below a radius of 3", {5, 5}, {6, 8}, 2.5, true,
         {{5 + 1.0 / 3, 6}, {5 + 2.0 / 3, 7}, {6, 8}}, false},
        {"shorter than a step is skipped in retouch", {10, 10}, {11, 10}, 9, true, {}, true},
        {"but drawn in erase", {10, 10}, {11, 10}, 9, false, {{11, 10}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto motion = BrushStroke::motion(c.from, c.to, c.outer, c.skipsShort);
        EXPECT_EQ(motion.tooShort, c.tooShort);
        ASSERT_EQ(motion.dabs.size(), c.dabs.size());
        for (std::size_t i = 0; i < c.dabs.size(); ++i) {
            EXPECT_NEAR(motion.dabs[i].x, c.dabs[i].x, 1e-9);
            EXPECT_NEAR(motion.dabs[i].y, c.dabs[i].y, 1e-9);
        }
    }
    // The box covers every dab of the motion.
    const auto motion = BrushStroke::motion({10, 10}, {17, 12}, 6, false);
    EXPECT_EQ(motion.box, Rect(4, 4, 7 + 12, 2 + 12));
}

TEST_F(PaintModelTest, AStrokeChangesOnlyThePixelsUnderItsDabs)
{
    make(makeGradient(64, 64));
    const Rect extent(0, 0, 64, 64);
    const auto before = floats(model->mask(), extent);
    model->beginStroke();
    BrushStroke::Brush brush;
    brush.radius = 3;
    brush.softness = 0;
    const auto box = model->strokeTo({20, 30}, brush);
    ASSERT_TRUE(box);
    EXPECT_EQ(*box, Rect(17, 27, 6, 6));
    EXPECT_EQ(delegate.changes.back(), *box); // the redraw covers exactly what changed
    model->endStroke();
    const auto after = floats(model->mask(), extent);
    int changed = 0;
    const auto index = [](int x, int y) { return (std::size_t(63 - y) * 64 + x) * 4; }; // rows top first
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            if (after[index(x, y)] != before[index(x, y)]) {
                ++changed;
                EXPECT_TRUE(box->contains(Point{x + 0.5, y + 0.5})) << x << "," << y;
            }
        }
    EXPECT_GT(changed, 20);
    EXPECT_NEAR(after[index(20, 30)], 1.0f, 1e-3); // white under the dab's centre
}

TEST_F(PaintModelTest, AFastStrokeIsOneEvenBand)
{
    // A soft brush 88 pixels across, moved 16 pixels an event, in retouch (where motions shorter
    // than a dab's step wait) and in erase: along the stroke the mask neither beads nor gaps.
    for (const PaintMode mode : {PaintModeRetouch, PaintModeErase}) {
        make(makeGradient(500, 300));
        model->setMode(mode);
        finishTurn();
        model->beginStroke();
        BrushStroke::Brush brush;
        brush.radius = 44;
        brush.softness = 100;
        for (int i = 0; i <= 24; ++i)
            model->strokeTo({60.0 + i * 16, 150}, brush);
        model->endStroke();
        for (const int offset : {0, 20, 40, 60}) {
            const auto row = floats(model->mask(), Rect(100, 150 + offset, 300, 1));
            float low = 1, high = 0;
            for (std::size_t x = 0; x < 300; ++x) {
                low = std::min(low, row[x * 4]);
                high = std::max(high, row[x * 4]);
            }
            EXPECT_GT(low, 0.2f) << mode << " " << offset;
            EXPECT_LT(high - low, 2.0f / 255) << mode << " " << offset;
        }
    }
}

// A release renders only the box of the stroke's dabs: the mask's other tiles stay the very
// ones they were, and the buffer holds the mask without a render pending; taking away as well
// as adding.
TEST_F(PaintModelTest, AReleaseRendersOnlyTheStrokesBox)
{
    make(makeGradient(320, 200));
    const Rect extent(0, 0, 320, 200);
    BrushStroke::Brush brush;
    brush.radius = 6;
    brush.softness = 0;
    // A first stroke far from the later ones, so that its tiles hold pixels.
    model->beginStroke();
    ASSERT_TRUE(model->strokeTo({20, 20}, brush));
    model->endStroke();
    for (const bool takeAway : {false, true}) {
        SCOPED_TRACE(takeAway ? "taking away" : "adding");
        model->setEraseMask(takeAway);
        const ci::ImageAccumulator* beforeBuffer = model->imageAccumulator();
        const auto* firstTile = beforeBuffer->tileAt(20, 20);
        ASSERT_TRUE(firstTile);
        model->setLastDrawedPoint({}); // a new press, as the canvas gives it
        model->beginStroke();
        ASSERT_TRUE(model->strokeTo({250, 150}, brush));
        ASSERT_TRUE(model->strokeTo({280, 160}, brush));
        const auto composed = floats(model->mask(), extent);
        model->endStroke();
        ASSERT_TRUE(model->imageAccumulator());
        EXPECT_TRUE(model->mask() == model->imageAccumulator()->image()) << "the buffer is the mask";
        EXPECT_EQ(floats(model->mask(), extent), composed);
        if (!takeAway)
            EXPECT_EQ(model->imageAccumulator()->tileAt(20, 20), firstTile) << "a tile away from the stroke was rendered";
        EXPECT_NEAR(pixelAt(model->mask(), 20, 20)[0], 1.0f, 1e-3);
        EXPECT_NEAR(pixelAt(model->mask(), 265, 155)[0], takeAway ? 0.0f : 1.0f, 1e-3);
    }
}

TEST_F(PaintModelTest, ALassoRetouchSurvivesLeavingTheRetouchMode)
{
    make(makeGradient(40, 30));
    const Rect extent(0, 0, 40, 30);
    const ci::Image base = model->imageA();
    model->setMode(PaintModeRetouch);
    finishTurn();
    ASSERT_FALSE(model->haveChanges());

    // A lasso marks the canvas changed and tells the panel, as a stroke does.
    Watch retouched("StartDrawingRetouch");
    model->mergeLassoRaster(maskSelecting(extent, Rect(10, 10, 8, 8)));
    EXPECT_TRUE(model->haveChanges());
    EXPECT_EQ(retouched.count, 1);
    model->setAdjustment(AdjustmentId::ExposureBackground, 1.0);
    const Point in{12, 12}, out{30, 5};
    const Pixel shownIn = pixelAt(model->zoomedComposition(false), in.x, in.y);
    ASSERT_FALSE(near(shownIn, pixelAt(base, in.x, in.y)));

    // Leaving the mode bakes the retouch in before the mask goes.
    model->setMode(PaintModeErase);
    settle();
    EXPECT_EQ(model->fastChangesCount(), 0u);
    EXPECT_TRUE(near(pixelAt(model->imageA(), in.x, in.y), shownIn, 0.01f));
    EXPECT_TRUE(near(pixelAt(model->imageA(), out.x, out.y), pixelAt(base, out.x, out.y), 0.01f));
    EXPECT_TRUE(model->isMaskCleared());
    // One undo brings the photo back as it was.
    undo.undo();
    settle();
    EXPECT_TRUE(near(pixelAt(model->imageA(), in.x, in.y), pixelAt(base, in.x, in.y), 0.01f));
}

// A retouch dropped by clearing its mask (the answer No to applying it) is not baked in when
// the mode is left: no render, no new state, nothing changed left behind.
TEST_F(PaintModelTest, ADroppedRetouchIsNotBakedWhenTheModeIsLeft)
{
    make(makeGradient(40, 30));
    const Rect extent(0, 0, 40, 30);
    const ci::Image base = model->imageA();
    const QString state = model->preparedPathForUndo();
    model->setMode(PaintModeRetouch);
    model->mergeLassoRaster(maskSelecting(extent, Rect(10, 10, 8, 8)));
    model->setAdjustment(AdjustmentId::ExposureBackground, 1.0);
    ASSERT_TRUE(model->haveChanges());
    model->clearMask();

    model->setMode(PaintModeErase);
    EXPECT_EQ(model->fastChangesCount(), 0u) << "a render was started";
    settle();
    EXPECT_EQ(model->preparedPathForUndo(), state) << "a new state was made";
    EXPECT_FALSE(model->haveChanges());
    EXPECT_TRUE(near(pixelAt(model->imageA(), 12, 12), pixelAt(base, 12, 12), 0.01f));
}

TEST_F(PaintModelTest, ALassoInEraseModeChangesNoPicture)
{
    make(makeGradient(40, 30));
    model->mergeLassoRaster(maskSelecting(Rect(0, 0, 40, 30), Rect(10, 10, 8, 8)));
    EXPECT_FALSE(model->haveChanges());
}

} // namespace

