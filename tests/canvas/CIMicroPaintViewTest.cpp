/*
 * Follows a canvas through creation, mode changes, mask edits, new image states, undo and
 * background renders. The fixture builds the canvas with make, which connects it to an undo
 * manager and a fake owner that outlive it. Image states are written to cache files in the
 * background and read back on undo, so tests wait for the writes before undoing or touching the
 * files. finishTurn ends an event turn and separates undo steps, while settle also lets background
 * results come back and be applied.
 */
#include "PaintCanvasFakes.h"
#include "model/StandInEraseEngine.h"

#include "kit/ImageAdditional.h"
#include "platform/coreimage/Context.h"
#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// The image's pixels as 8-bit ARGB, whatever format its bitmap has.
std::vector<std::uint8_t> pixelsOf(const std::shared_ptr<AppImage>& image)
{
    // Rendering both images through a context brings them to one format, so a state read back from
    // its file can be compared byte by byte with the original.
    const ci::Image ciImage = ci::Image::imageWithBitmap(image->bitmap());
    ci::Context context;
    const auto bitmap = context.createBitmapFromRect(ciImage, ciImage.extent());
    std::vector<std::uint8_t> bytes;
    // Rows are copied one by one at 4 bytes a pixel, which leaves out any padding at their ends.
    // An image of 20 by 20 gives 1600 bytes.
    for (int y = 0; y < bitmap->height(); ++y)
        bytes.insert(bytes.end(), bitmap->row(y), bitmap->row(y) + bitmap->width() * 4);
    return bytes;
}

class PaintCanvasTest : public ::testing::Test
{
protected:
    // The main bundle is shared by the process, so setting it once before the first test is
    // enough.
    static void SetUpTestSuite() { Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR)); }

    void SetUp() override
    {
        // Work left over from an earlier test is run first, and the cache folder is removed after
        // it, so that the test starts without old state files.
        finishTurn();
        QDir(CIMicroPaintView::undoCacheDirectory()).removeRecursively();
    }

    void TearDown() override
    {
        // Some tests destroy the canvas themselves. Otherwise its background work is finished and
        // applied while it still exists, before it is released.
        if (canvas) {
            settle(canvas.get());
            canvas.reset();
        }
        finishTurn();
    }

    // Returns null when no canvas can be made from the image. A second call replaces the earlier
    // canvas, so a test should settle that one first.
    CIMicroPaintView* make(const std::shared_ptr<AppImage>& image)
    {
        canvas = CIMicroPaintView::create(Rect(0, 0, 200, 150), image);
        if (!canvas)
            return nullptr;
        canvas->setUndoManager(&undo);
        canvas->setOwner(&owner);
        // The owner gets a plain pointer, so a test that resets the canvas must clear this one
        // too.
        owner.canvas = canvas.get();
        // The bounds are reported by hand to stand in for a layout pass, after which the mask
        // buffer is expected to exist.
        canvas->viewBoundsDidChange(canvas->bounds());
        return canvas.get();
    }

    // A mask of the working size that selects the rectangle `selected`.
    ci::Image maskSelecting(const Rect& selected) const
    {
        const Rect extent = canvas->imageA().extent();
        // A colour image has no edges of its own, so both colours are cropped before they are laid
        // over each other: black for the whole area, white for the selected part.
        const ci::Image black = ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent);
        auto over = ci::FilterFactory::filterWithName("CISourceOverCompositing");
        over->setValueForKey(ci::Image::imageWithColor(1, 1, 1, 1).imageByCroppingToRect(selected).toValue(),
                             "inputImage");
        over->setValueForKey(black.toValue(), "inputBackgroundImage");
        // The second crop keeps the mask at the working size even if the selected rectangle
        // reaches past the image.
        return over->outputImage().imageByCroppingToRect(extent);
    }

    // Members are destroyed in reverse order, so the canvas goes first while the undo manager and
    // the owner are still there.
    UndoManager undo;
    FakeOwner owner;
    std::unique_ptr<CIMicroPaintView> canvas;
};

TEST_F(PaintCanvasTest, CreationWritesTheFirstStateWithoutAnUndoStep)
{
    auto image = makeGradient(40, 30);
    ASSERT_TRUE(make(image));
    finishTurn();
    EXPECT_EQ(canvas->mode(), PaintModeErase);
    EXPECT_EQ(canvas->scaleFactorFromOriginal(), 1.0);
    EXPECT_EQ(canvas->lastModifyedImage(), image);
    EXPECT_FALSE(undo.canUndo());
    ASSERT_EQ(canvas->cashedImagesStack().size(), 1u);
    // The path is known at once, but the file is written in the background, so its existence is
    // checked after the wait.
    EXPECT_EQ(canvas->preparedPathForUndo(), canvas->cashedImagesStack().front());
    canvas->waitForBackgroundWork();
    const QFileInfo file(canvas->preparedPathForUndo());
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(file.dir().dirName(), "UndoCache");
    EXPECT_TRUE(file.absoluteFilePath().startsWith(FileLocations::cachesDirectory()));
    EXPECT_EQ(file.suffix(), "tiff");
    EXPECT_TRUE(canvas->failedCacheWrites().empty());
    ASSERT_TRUE(canvas->imageAccumulator());
    EXPECT_EQ(canvas->imageAccumulator()->extent(), Rect(0, 0, 40, 30));
    EXPECT_TRUE(canvas->isMaskCleared());
}

TEST_F(PaintCanvasTest, StatesGoToTheFolderHandedOver)
{
    const QString own = QDir(FileLocations::cachesDirectory()).filePath("UndoCache/own-folder");
    CIMicroPaintView::setUndoCacheDirectory(own);
    ASSERT_TRUE(make(makeGradient(20, 10)));
    canvas->waitForBackgroundWork();
    // The folder is a setting of the class, not of one canvas, so it is put back for later tests.
    // The state already written keeps its own path, and the last check confirms that the default
    // folder is in force again.
    CIMicroPaintView::setUndoCacheDirectory({});
    const QFileInfo file(canvas->preparedPathForUndo());
    EXPECT_EQ(file.absolutePath(), own);
    EXPECT_TRUE(file.exists());
    EXPECT_EQ(CIMicroPaintView::undoCacheDirectory(), QDir(FileLocations::cachesDirectory()).filePath("UndoCache"));
}

// The flag is the running erase's: storing 1 stops it, and without an erase it reads 0.
TEST_F(PaintCanvasTest, CancelFlagIsTheRunningErasesAndStopsIt)
{
    ASSERT_TRUE(make(makeGradient(8, 8)));
    // No erase is running, so there is nothing to stop and the value is not kept.
    canvas->setCancelInpaintFlag(1);
    EXPECT_EQ(canvas->cancelInpaintFlag(), 0);
    auto engine = std::make_shared<StandInEraseEngine>();
    // This engine holds out until it is cancelled, so the erase cannot end by itself before the
    // flag is set.
    engine->answer(StandInEraseEngine::Answer::WaitForCancel);
    canvas->model().setEraseEngine(engine);
    canvas->applyMask(ci::Image::imageWithColor(1, 1, 1, 1).imageByCroppingToRect(Rect(0, 0, 8, 8)));
    std::optional<EraseReport::Outcome> outcome;
    ASSERT_EQ(canvas->model().startErase(EraseMethod::Wormhole, 0, {}, {},
                                         [&outcome](const EraseReport& report) { outcome = report.outcome; }),
              PaintCanvasModel::EraseStart::Started);
    EXPECT_EQ(canvas->cancelInpaintFlag(), 0);
    canvas->setCancelInpaintFlag(1);
    EXPECT_EQ(canvas->cancelInpaintFlag(), 1);
    // The outcome is reported through the main thread, so each round waits for the background
    // queues and then runs a turn. The limit makes a lost report fail the test instead of hanging
    // it.
    for (int i = 0; i < 2000 && !outcome; ++i) {
        Dispatch::waitForGlobalQueues();
        finishTurn();
    }
    EXPECT_EQ(outcome, EraseReport::Outcome::Cancelled);
    EXPECT_FALSE(canvas->model().isErasing());
}

TEST_F(PaintCanvasTest, ImageWithoutBitmapMakesNoCanvas)
{
    // A size alone is not enough: without a bitmap there are no pixels to paint on, and the result
    // is null, as for a null image.
    EXPECT_FALSE(CIMicroPaintView::create(Rect(0, 0, 10, 10), std::make_shared<AppImage>(Size{10, 10})));
    EXPECT_FALSE(CIMicroPaintView::create(Rect(0, 0, 10, 10), nullptr));
}

TEST_F(PaintCanvasTest, WorkingCopyKeepsImagesUpToTheBudgetAndReducesLargerOnes)
{
    const double budget = CIMicroPaintView::maxSizeForSmallResolution();
    const int height = 1000;
    // Cutting to a whole number keeps the area at or under the budget, so this is the widest image
    // of this height that is not reduced.
    const int fitting = int(budget / height); // exactly the budget
    ASSERT_TRUE(make(makeGradient(fitting, height)));
    EXPECT_EQ(canvas->scaleFactorFromOriginal(), 1.0);
    EXPECT_EQ(canvas->imageA().extent().size.width, fitting);
    // The first canvas is about to be replaced, so its background work is brought to an end here.
    settle(canvas.get());

    // One column more: side = floor(sqrt(budget * long / short)) - 1.
    const int wider = fitting + 1;
    ASSERT_TRUE(make(makeGradient(wider, height)));
    // This is the longer side of the reduced copy. With a budget of 1,000,000, for example, the
    // image is 1001 wide, the root is about 1000.5 and the side 999, so the factor is 1001 / 999,
    // about 1.002.
    const double side = std::floor(std::sqrt(budget * wider / height)) - 1;
    EXPECT_NEAR(canvas->scaleFactorFromOriginal(), wider / side, 1e-9);
    const Rect working = canvas->imageA().extent();
    EXPECT_EQ(working.origin, (Point{0, 0}));
    // The tolerance of one pixel allows for rounding of the working size, but the area must still
    // stay within the budget.
    EXPECT_NEAR(working.size.width, side, 1.0);
    EXPECT_LE(working.size.width * working.size.height, budget);
    EXPECT_EQ(canvas->originA().extent().size.width, wider);
}

TEST_F(PaintCanvasTest, SettingTheCurrentModeChangesNothing)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    finishTurn();
    NotificationLog log({"UndoManagerStackChanged"});
    // A new canvas starts in erase mode, so this sets the mode it already has.
    canvas->setMode(PaintModeErase);
    finishTurn();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(log.count("UndoManagerStackChanged"), 0);
}

TEST_F(PaintCanvasTest, LeavingModesRunsTheirClosingSteps)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    canvas->setMode(PaintModeAdjust);
    finishTurn();
    // No changes: nothing saved, no reset.
    canvas->setMode(PaintModeClone);
    EXPECT_EQ(owner.panel.resetCalls, 0);
    canvas->setCloneCenter({3, 4});
    canvas->setStartPoint({5, 6});
    finishTurn();
    canvas->setMode(PaintModeAdjust);
    // Leaving clone mode drops both the source and the start of the stroke.
    EXPECT_EQ(canvas->cloneCenter(), (Point{0, 0}));
    EXPECT_EQ(canvas->startPoint(), (Point{0, 0}));
    finishTurn();
    canvas->setExposure(0.5);
    EXPECT_TRUE(canvas->haveChanges());
    canvas->setMode(PaintModeErase);
    EXPECT_EQ(owner.panel.resetCalls, 1);
    // The change counts as saved as soon as the render is started, although the render itself is
    // still pending until settle.
    EXPECT_FALSE(canvas->haveChanges());
    EXPECT_EQ(canvas->fastChangesCount(), 1u);
    settle(canvas.get());
    EXPECT_EQ(canvas->fastChangesCount(), 0u);
}

TEST_F(PaintCanvasTest, LeavingCloneModeWhileARenderIsPendingShowsTheBusyIndicator)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    canvas->setMode(PaintModeAdjust);
    canvas->setExposure(1.0);
    // The render must still be pending at the last mode change, so nothing from here on ends the
    // turn or settles, which could deliver its result.
    canvas->fastSaveCurrentStateWithProgress(false);
    ASSERT_EQ(canvas->fastChangesCount(), 1u);
    canvas->setMode(PaintModeClone);
    // Earlier calls are dropped, so the exact comparison below covers the step out of clone mode
    // alone.
    owner.calls.clear();
    canvas->setMode(PaintModeErase);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"startSmallProgress"});
}

TEST_F(PaintCanvasTest, CloneCenterIsUndoable)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    finishTurn();
    NotificationLog log({"UndoManagerStackChanged"});
    canvas->setCloneCenter({7, 8});
    // Setting the same point again must register nothing, which is why a single stack change is
    // expected.
    canvas->setCloneCenter({7, 8});
    finishTurn();
    EXPECT_EQ(log.count("UndoManagerStackChanged"), 1);
    undo.undo();
    EXPECT_EQ(canvas->cloneCenter(), (Point{0, 0}));
    undo.redo();
    EXPECT_EQ(canvas->cloneCenter(), (Point{7, 8}));
}

TEST_F(PaintCanvasTest, InvertingTwiceRestoresTheSelectionWithTwoUndoSteps)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    finishTurn();
    ASSERT_TRUE(canvas->isMaskCleared());
    canvas->invertMask();
    finishTurn();
    EXPECT_FALSE(canvas->isMaskCleared());
    canvas->invertMask();
    finishTurn();
    EXPECT_TRUE(canvas->isMaskCleared());
    // The undo steps are taken back one at a time: the first returns to the inverted mask, the
    // second to the empty one.
    undo.undo();
    EXPECT_FALSE(canvas->isMaskCleared());
    undo.undo();
    EXPECT_TRUE(canvas->isMaskCleared());
    EXPECT_FALSE(undo.canUndo());
}

TEST_F(PaintCanvasTest, OneGreyPixelMakesTheMaskNonEmpty)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    const ci::Image black = ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(Rect(0, 0, 20, 20));
    canvas->applyMask(black);
    EXPECT_TRUE(canvas->isMaskCleared());
    // The answer of the check above is kept as true. The notification further down empties it, so
    // that the next check has to look at the mask again.
    EXPECT_EQ(canvas->blackMaskImageNumber(), std::optional<bool>(true));
    auto over = ci::FilterFactory::filterWithName("CISourceOverCompositing");
    // Averaged over the 400 pixels, this grey would be 0.5 / 400 = 0.00125, less than a third
    // of... an 8-bit step of 1 / 255, so a check by average could miss it.
    over->setValueForKey(ci::Image::imageWithColor(0.5, 0.5, 0.5, 1).imageByCroppingToRect(Rect(3, 4, 1, 1)).toValue(),
                         "inputImage");
    over->setValueForKey(black.toValue(), "inputBackgroundImage");
    canvas->applyMask(over->outputImage());
    EXPECT_FALSE(canvas->isMaskCleared());
    NotificationCenter::defaultCenter().post("retouchApplyButtonsReseted");
    EXPECT_FALSE(canvas->blackMaskImageNumber().has_value());
}

TEST_F(PaintCanvasTest, MaskStepsGoThroughTheOwnerAndClearingNoMaskDoesNothing)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    finishTurn();
    canvas->applyMask(maskSelecting(Rect(2, 2, 5, 5)));
    finishTurn();
    ASSERT_FALSE(canvas->isMaskCleared());
    undo.undo();
    EXPECT_TRUE(canvas->isMaskCleared());
    undo.redo();
    EXPECT_FALSE(canvas->isMaskCleared());

    // Undo steps of the mask outlive the canvas: they target the owner.
    canvas->waitForBackgroundWork();
    canvas.reset();
    owner.canvas = nullptr;
    // The redo above put the mask step back, so there is one left to run. With no canvas to act
    // on, getting past this call is the whole check.
    undo.undo();
    SUCCEED();
}

TEST_F(PaintCanvasTest, MaskUndoInRetouchModePostsTheRetouchNotificationsInOrder)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    canvas->setMode(PaintModeRetouch);
    finishTurn();
    canvas->applyMask(maskSelecting(Rect(0, 0, 4, 4)));
    finishTurn();
    NotificationLog log({"retouchApplyButtonsReseted", "StartDrawingRetouch"});
    undo.undo();
    // The order matters here: the reset has to be posted before drawing starts again.
    ASSERT_EQ(log.posts.size(), 2u);
    EXPECT_EQ(log.posts[0].first, "retouchApplyButtonsReseted");
    EXPECT_EQ(log.posts[1].first, "StartDrawingRetouch");

    canvas->setMode(PaintModeErase);
    finishTurn();
    canvas->applyMask(maskSelecting(Rect(0, 0, 4, 4)));
    finishTurn();
    // Switching the mode and applying the mask may have posted too, so the log is emptied to cover
    // the undo alone.
    log.posts.clear();
    undo.undo();
    EXPECT_TRUE(log.posts.empty());
}

TEST_F(PaintCanvasTest, FullSizeMaskIsScaledToTheWorkingCopy)
{
    const double budget = CIMicroPaintView::maxSizeForSmallResolution();
    // Twice the budget at a height of 1000 makes sure that the working copy is smaller than the
    // image.
    const int width = int(budget / 1000) * 2;
    ASSERT_TRUE(make(makeGradient(width, 1000)));
    ASSERT_GT(canvas->scaleFactorFromOriginal(), 1.0);
    const Rect full(0, 0, width, 1000);
    // The mask has the size of the original, not of the working copy, so the canvas must scale it
    // down by the same factor as the image.
    canvas->applyMask(ci::Image::imageWithColor(1, 1, 1, 1).imageByCroppingToRect(full));
    EXPECT_NEAR(canvas->mask().extent().size.width, canvas->imageA().extent().size.width, 1.0);
}

TEST_F(PaintCanvasTest, ApplyingTheCurrentImageChangesNothing)
{
    auto image = makeGradient(20, 20);
    ASSERT_TRUE(make(image));
    finishTurn();
    // This is the very object the canvas already holds, so neither an undo step nor a cache file
    // may be added.
    canvas->applyNewImage(image);
    finishTurn();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(canvas->cashedImagesStack().size(), 1u);
}

TEST_F(PaintCanvasTest, UndoAndRedoOfStatesReadTheCacheFiles)
{
    // The two gradients differ in their last argument, so the pixel comparisons can tell which
    // state came back.
    auto first = makeGradient(20, 20, 10);
    auto second = makeGradient(20, 20, 200);
    ASSERT_TRUE(make(first));
    finishTurn();
    canvas->applyNewImage(second);
    finishTurn();
    ASSERT_EQ(canvas->cashedImagesStack().size(), 2u);
    const QString firstPath = canvas->cashedImagesStack()[0];
    const QString secondPath = canvas->cashedImagesStack()[1];
    // Both files must be complete before the undo below reads them.
    canvas->waitForBackgroundWork();

    // The files are read off the main thread; the states come back a moment later.
    undo.undo();
    settle(canvas.get());
    EXPECT_EQ(canvas->lastModifyedImagePath(), firstPath);
    EXPECT_EQ(canvas->preparedPathForUndo(), firstPath);
    // The image read from the file need not be the same object, so pixels are compared instead of
    // pointers.
    EXPECT_EQ(pixelsOf(canvas->lastModifyedImage()), pixelsOf(first));
    undo.redo();
    settle(canvas.get());
    EXPECT_EQ(canvas->lastModifyedImagePath(), secondPath);
    EXPECT_EQ(pixelsOf(canvas->lastModifyedImage()), pixelsOf(second));
    EXPECT_EQ(canvas->cashedImagesStack().size(), 2u); // no new file
}

TEST_F(PaintCanvasTest, AStateKeptInMemoryComesBackWhenItsCacheFileIsGone)
{
    auto first = makeGradient(20, 20, 10);
    ASSERT_TRUE(make(first));
    finishTurn();
    auto second = makeGradient(20, 20, 200);
    canvas->applyNewImage(second);
    finishTurn();
    canvas->waitForBackgroundWork();
    // The file is removed after the wait, as a write still under way could bring it back.
    QFile::remove(canvas->cashedImagesStack()[0]);
    undo.undo();
    // The very same object is expected, and without settle: the state comes from memory at once,
    // with no file to read.
    EXPECT_EQ(canvas->lastModifyedImage(), first);
    EXPECT_TRUE(undo.canRedo());
}

TEST_F(PaintCanvasTest, NewPixelSizeClearsTheMaskUnlessUndoing)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    canvas->setScale(2.0);
    canvas->applyMask(maskSelecting(Rect(0, 0, 5, 5)));
    finishTurn();
    canvas->applyNewImage(makeGradient(30, 10));
    finishTurn();
    // A new pixel size resets the scale to 0 and drops the mask buffer, as neither fits the new
    // image of 30 by 10.
    EXPECT_EQ(canvas->scale(), 0.0);
    EXPECT_FALSE(canvas->imageAccumulator());
    EXPECT_EQ(canvas->imageA().extent().size, (Size{30, 10}));
    canvas->setFrame(Rect(0, 0, 120, 40)); // the next layout makes a fresh buffer
    ASSERT_TRUE(canvas->imageAccumulator());
    EXPECT_EQ(canvas->imageAccumulator()->extent(), Rect(0, 0, 30, 10));

    canvas->setScale(3.0);
    canvas->waitForBackgroundWork();
    undo.undo();
    settle(canvas.get());
    EXPECT_EQ(canvas->imageA().extent().size, (Size{20, 20}));
    // The undo also changes the pixel size, from 30 by 10 back to 20 by 20, but the scale of 3 set
    // just before it must survive.
    EXPECT_EQ(canvas->scale(), 3.0);
}

TEST_F(PaintCanvasTest, FastSaveRendersInTheBackgroundAndAppliesTheResult)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    canvas->setMode(PaintModeAdjust);
    finishTurn();
    NotificationLog log({"disableUNDO", "enableUNDO",
                         std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)});
    const auto before = canvas->lastModifyedImage();
    canvas->setExposure(1.0);
    canvas->fastSaveCurrentStateWithProgress(true);
    EXPECT_EQ(canvas->fastChangesCount(), 1u);
    EXPECT_EQ(owner.calls.back(), "startSmallProgress");
    // While the render is pending the fast call has no image to give, whereas the other call still
    // delivers one.
    EXPECT_FALSE(canvas->fastResultImageFullSize(true));
    EXPECT_TRUE(canvas->resultImageFullSize(true));
    EXPECT_TRUE(canvas->preparedPathForUndo().isEmpty()); // undo registered at once

    // A second save while pending only shows the busy indicator.
    canvas->fastSaveCurrentStateWithProgress(false);
    EXPECT_EQ(canvas->fastChangesCount(), 1u);

    settle(canvas.get());
    EXPECT_EQ(canvas->fastChangesCount(), 0u);
    EXPECT_NE(canvas->lastModifyedImage(), before);
    EXPECT_EQ(log.count(std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)), 1);
    EXPECT_GE(log.count("disableUNDO"), 2);
    EXPECT_GE(log.count("enableUNDO"), 1);
    EXPECT_EQ(owner.calls.back(), "stopSmallProgress");
    // The path was empty while the render ran and is filled in once the result has become a state
    // with a file of its own.
    EXPECT_FALSE(canvas->preparedPathForUndo().isEmpty());

    undo.undo();
    settle(canvas.get());
    // The undo step registered at the start of the save must lead back to the image from before
    // the exposure change.
    EXPECT_EQ(pixelsOf(canvas->lastModifyedImage()), pixelsOf(before));
}

TEST_F(PaintCanvasTest, ChangesDuringARenderStartAnotherRender)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    canvas->setMode(PaintModeAdjust);
    finishTurn();
    NotificationLog log({std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)});
    canvas->setExposure(1.0);
    canvas->fastSaveCurrentStateWithProgress(false);
    // This makes the running render out of date, since it was started with an exposure of 1.0.
    canvas->setExposure(0.3);
    canvas->waitForBackgroundWork();
    Dispatch::drainMainQueue(1); // first render handed back, dropped; second started
    EXPECT_EQ(log.count(std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)), 0);
    EXPECT_EQ(canvas->fastChangesCount(), 1u);
    settle(canvas.get());
    // Two renders have run, but the dropped one announced nothing, so the total is one.
    EXPECT_EQ(log.count(std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)), 1);
    EXPECT_EQ(canvas->fastChangesCount(), 0u);
}

TEST_F(PaintCanvasTest, NothingToSaveStartsNoRender)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    canvas->applyMask(maskSelecting(Rect(0, 0, 3, 3)));
    canvas->setHaveChanges(false);
    finishTurn();
    // With no changes to save, the call starts no render but still clears the mask that was
    // applied above.
    canvas->fastSaveCurrentStateWithProgress(true);
    EXPECT_EQ(canvas->fastChangesCount(), 0u);
    EXPECT_TRUE(canvas->isMaskCleared());
}

TEST_F(PaintCanvasTest, ARenderOutlivingItsCanvasIsDropped)
{
    ASSERT_TRUE(make(makeGradient(20, 20)));
    canvas->setMode(PaintModeAdjust);
    canvas->setExposure(1.0);
    canvas->fastSaveCurrentStateWithProgress(false);
    // The render is finished here, but its result has not yet been handed back on the main thread.
    // The canvas is destroyed in between, and the settle below delivers the result with no canvas
    // left to take it.
    Dispatch::waitForGlobalQueues();
    canvas->waitForBackgroundWork();
    canvas.reset();
    owner.canvas = nullptr;
    settle();
    SUCCEED();
}

TEST_F(PaintCanvasTest, SecondCanvasReusesTheRegisteredFilters)
{
    ASSERT_TRUE(make(makeGradient(8, 8)));
    ASSERT_TRUE(ci::FilterFactory::isRegistered("ComposeTwoMasks"));
    // The filter registry is shared, so creating a second canvas while the first is alive must
    // cope with names that are already registered.
    auto second = CIMicroPaintView::create(Rect(0, 0, 10, 10), makeGradient(8, 8));
    ASSERT_TRUE(second);
    // The second canvas is destroyed at the end of this test without the help of TearDown, so its
    // background work is waited for here.
    second->waitForBackgroundWork();
}

} // namespace
