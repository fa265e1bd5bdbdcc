/*
 * Checks the erase feature from the request to the stored results. A test selects an area by
 * applying a mask, calls applyEraseWithMethod and settles, because a computed erase finishes later
 * and reports through the owner's progress calls and alerts. Results are kept in a dictionary next
 * to the base image and the mask they were made from, so another method can start from the same
 * input and a repeated one is reused. The rest covers how that dictionary is refused, undone or
 * dropped, and the notification that tells the buttons.
 */
#include "PaintCanvasFakes.h"

#include "platform/coreimage/FilterFactory.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

class PaintCanvasEraseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        UserDefaults::useTemporaryStoreForTesting();
    }

    void SetUp() override
    {
        finishTurn();
        // A successful erase sets this flag, and the defaults outlive a single test, so it is
        // cleared for each one.
        UserDefaults::standardUserDefaults().setBoolForKey(false, "ShowHelpAboutErasingModesOneTime");
        canvas = CIMicroPaintView::create(Rect(0, 0, 100, 100), makeGradient(64, 64));
        ASSERT_TRUE(canvas);
        canvas->setUndoManager(&undo);
        canvas->setOwner(&owner);
        owner.canvas = canvas.get();
        canvas->viewBoundsDidChange(canvas->bounds());
        finishTurn();
    }

    void TearDown() override
    {
        settle(canvas.get());
        canvas.reset();
        finishTurn();
    }

    // Selects a rectangle by laying grey over opaque black that covers the whole image; 1.0 is a
    // full selection and black is none. Passing endTurn as false leaves queued work waiting, which
    // the pending-render test needs.
    void select(const Rect& rect, bool endTurn = true, double grey = 1.0)
    {
        const Rect extent = canvas->imageA().extent();
        auto over = ci::FilterFactory::filterWithName("CISourceOverCompositing");
        // A plain colour image has no edges of its own, so both layers are cropped before they are
        // combined.
        over->setValueForKey(ci::Image::imageWithColor(grey, grey, grey, 1).imageByCroppingToRect(rect).toValue(),
                             "inputImage");
        over->setValueForKey(ci::Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent).toValue(),
                             "inputBackgroundImage");
        canvas->applyMask(over->outputImage().imageByCroppingToRect(extent));
        if (endTurn)
            finishTurn();
    }

    // Lists the keys in the dictionary's own order, which the comparison with a fixed list relies
    // on.
    std::vector<QString> keys() const
    {
        std::vector<QString> result;
        for (const auto& entry : canvas->eraseImagesDictionary())
            result.push_back(entry.first);
        return result;
    }

    UndoManager undo;
    FakeOwner owner;
    std::unique_ptr<CIMicroPaintView> canvas;
};

TEST_F(PaintCanvasEraseTest, NoSelectionIsRefusedWithAnAlert)
{
    NotificationLog log({"kUnselectMethodButtons"});
    canvas->applyEraseWithMethod(0, {});
    ASSERT_EQ(owner.alerts.size(), 1u);
    EXPECT_EQ(owner.alerts.front(), "No objects selected");
    ASSERT_EQ(log.posts.size(), 1u);
    // A null value stands for no results at all; true and false are used once the dictionary has
    // entries.
    EXPECT_TRUE(log.posts.front().second.isNull());
    // With nothing selected the request ends before progress is shown.
    EXPECT_TRUE(std::find(owner.calls.begin(), owner.calls.end(), "startProgress") == owner.calls.end());
}

TEST_F(PaintCanvasEraseTest, AFaintSelectionIsRefusedWithAnAlertAndAStrongOneErases)
{
    // Grey 0.435 is what a 25 % brush leaves; the engine fills only what is selected above half.
    for (const double grey : {0.435, 1.0}) {
        // Both passes share one canvas. The faint pass goes first and must leave the dictionary
        // empty, so the three keys after the strong pass (base, mask and result) come from that
        // pass alone.
        SCOPED_TRACE(grey);
        owner.alerts.clear();
        owner.calls.clear();
        select(Rect(28, 28, 5, 5), true, grey);
        const auto before = canvas->lastModifyedImage();
        NotificationLog log({"kUnselectMethodButtons"});
        canvas->applyEraseWithMethod(0, {});
        settle(canvas.get());
        // Progress has to be closed on the refused path as well, or the owner would be left
        // waiting.
        EXPECT_EQ(owner.calls.back(), "stopProgress");
        if (grey < 0.5) {
            ASSERT_EQ(owner.alerts.size(), 1u);
            EXPECT_EQ(owner.alerts.front(), "No objects selected");
            EXPECT_EQ(canvas->lastModifyedImage(), before);
            EXPECT_TRUE(canvas->eraseImagesDictionary().empty());
            EXPECT_EQ(log.count("kUnselectMethodButtons"), 1);
        } else {
            EXPECT_TRUE(owner.alerts.empty());
            EXPECT_NE(canvas->lastModifyedImage(), before);
            EXPECT_EQ(keys().size(), 3u);
        }
    }
}

TEST_F(PaintCanvasEraseTest, ARunningEraseIgnoresRequests)
{
    select(Rect(10, 10, 4, 4));
    // With progress already active the request is dropped silently: no alert, no owner call and
    // nothing stored.
    owner.progressActive = true;
    canvas->applyEraseWithMethod(0, {});
    settle(canvas.get());
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_TRUE(canvas->eraseImagesDictionary().empty());
}

TEST_F(PaintCanvasEraseTest, FirstEraseStoresBaseMaskAndResultThenLaterMethodsReuseThem)
{
    select(Rect(28, 28, 5, 5));
    const auto base = canvas->lastModifyedImage();
    NotificationLog log({"kUnselectMethodButtons"});
    canvas->applyEraseWithMethod(0, {});
    // Checked before settling: only the start has been reported, so the result arrives in a later
    // step.
    EXPECT_EQ(owner.calls, std::vector<std::string>{"startProgress"});
    settle(canvas.get());
    EXPECT_EQ(owner.calls.back(), "stopProgress");
    ASSERT_EQ(keys(), (std::vector<QString>{"kOriginalImageKey", "mask", "wormhole0"}));
    const auto storedBase = canvas->eraseImagesDictionary().at("kOriginalImageKey");
    EXPECT_EQ(storedBase->pixelSize(), base->pixelSize());
    const auto result = canvas->eraseImagesDictionary().at("wormhole0");
    // The stored result, the canvas's current image and the owner's image are the same object, not
    // equal copies.
    EXPECT_EQ(canvas->lastModifyedImage(), result);
    EXPECT_EQ(owner.ownerImage, result);
    EXPECT_EQ(owner.panel.selectedButtonCalls, 1);
    EXPECT_EQ(owner.panel.eraseQualityCalls, 1);
    // The visible mask is emptied after the erase so that the result can be seen, while the
    // selection lives on under the mask key for further methods.
    EXPECT_TRUE(canvas->isMaskCleared());
    EXPECT_FALSE(canvas->isMaskClear()); // the stored mask still counts
    ASSERT_FALSE(log.posts.empty());
    EXPECT_EQ(log.posts.back().second, Value(false)); // more than two keys: erase button pushed

    // The help callout comes once.
    ASSERT_EQ(owner.helpShown.size(), 1u);
    EXPECT_EQ(owner.helpShown.front().front().value("moreInfoLink"), Value("tab2"));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey("ShowHelpAboutErasingModesOneTime"));

    // Another precision is another key, computed from the stored base and mask.
    owner.panel.methodName = "wormhole2";
    canvas->applyEraseWithMethod(0, {});
    settle(canvas.get());
    EXPECT_EQ(keys().size(), 4u);
    // The base must stay the same object. If it were taken again from the current image, the
    // second method would work on an area already erased.
    EXPECT_EQ(canvas->eraseImagesDictionary().at("kOriginalImageKey"), storedBase);
    EXPECT_EQ(owner.helpShown.size(), 1u);

    // A cached result is applied at once, without the progress panel.
    owner.panel.methodName = "wormhole0";
    owner.calls.clear();
    canvas->applyEraseWithMethod(0, {});
    // There is no settle before this check, so a cached result has to be applied within the call
    // itself.
    EXPECT_EQ(canvas->lastModifyedImage(), result);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"stopProgress"});
}

TEST_F(PaintCanvasEraseTest, ExtraSourceImagesUseTheListCall)
{
    select(Rect(28, 28, 5, 5));
    // A non-empty list of extra images takes the other engine call, but stores the same three
    // entries.
    canvas->applyEraseWithMethod(1, {makeGradient(64, 64, 90)});
    settle(canvas.get());
    EXPECT_EQ(keys().size(), 3u);
}

TEST_F(PaintCanvasEraseTest, AnAreaTheEngineCannotFillLeavesEverythingUnchanged)
{
    // The selection is 64 x 40 of 64 x 64 pixels, or 62.5 percent.
    select(Rect(0, 0, 64, 40)); // more than half the frame
    const auto before = canvas->lastModifyedImage();
    NotificationLog log({"kUnselectMethodButtons"});
    canvas->applyEraseWithMethod(0, {});
    settle(canvas.get());
    // Base and mask must not remain after a failure either, or a later erase would reuse the
    // selection that failed.
    EXPECT_TRUE(canvas->eraseImagesDictionary().empty());
    EXPECT_EQ(canvas->lastModifyedImage(), before);
    EXPECT_EQ(owner.calls.back(), "stopProgress");
    ASSERT_EQ(owner.alerts.size(), 1u);
    EXPECT_EQ(owner.alerts.front(), Bundle::mainBundle().localizedString("CIMicroPaintErrorMessageInpaint"));
    EXPECT_NE(owner.alerts.front(), "CIMicroPaintErrorMessageInpaint"); // a real text, not the key
    EXPECT_EQ(log.count("kUnselectMethodButtons"), 1);
}

TEST_F(PaintCanvasEraseTest, APendingRenderDefersTheErase)
{
    select(Rect(28, 28, 5, 5));
    canvas->setMode(PaintModeAdjust);
    canvas->setExposure(0.7);
    // Starts saving the exposure edit, and its answer is not processed until a turn finishes. The
    // erase below must wait for it.
    canvas->fastSaveCurrentStateWithProgress(false);
    canvas->setMode(PaintModeErase);
    select(Rect(28, 28, 5, 5), false); // the render's answer stays queued
    owner.calls.clear();
    canvas->applyEraseWithMethod(2, {});
    ASSERT_TRUE(owner.continueBlock);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"startSmallProgress"});
    // Continuing does not erase directly: it asks the owner to start again with the same method
    // number, 2.
    owner.continueBlock();
    EXPECT_EQ(owner.erasesRequested, std::vector<int>{2});
}

TEST_F(PaintCanvasEraseTest, DictionaryChangesAreUndoableAndClearingTheMaskDropsThem)
{
    auto image = makeGradient(32, 32, 7);
    NotificationLog log({"kUnselectMethodButtons"});
    canvas->insertImageForKey(image, "kOriginalImageKey");
    canvas->insertImageForKey(image, "mask");
    canvas->insertImageForKey(image, "twister1");
    // Ending the turn closes the undo group, so the undo further down brings back only the removed
    // entry and not the three insertions.
    finishTurn();
    // Three entries mean base, mask and at least one result, posted as false. With two left, as
    // after the removal, the value is true.
    EXPECT_EQ(log.posts.back().second, Value(false));
    canvas->removeImageForKey("twister1");
    finishTurn();
    EXPECT_EQ(log.posts.back().second, Value(true));
    undo.undo();
    EXPECT_EQ(keys().size(), 3u);

    NotificationCenter::defaultCenter().post(kResetEraseDictionary);
    finishTurn();
    EXPECT_TRUE(canvas->eraseImagesDictionary().empty());
    EXPECT_TRUE(log.posts.back().second.isNull());
    // The reset is one undo step, so all three entries return together.
    undo.undo();
    EXPECT_EQ(keys().size(), 3u);
}

TEST_F(PaintCanvasEraseTest, LeavingEraseModeOrInvertingTheMaskDropsTheResults)
{
    canvas->insertImageForKey(makeGradient(4, 4), "shapeshift0");
    canvas->setMode(PaintModeRetouch);
    EXPECT_TRUE(canvas->eraseImagesDictionary().empty());

    // Results made with the old selection are not offered for the inverted one; one undo
    // brings both back.
    canvas->setMode(PaintModeErase);
    // Closes the group that holds the mode changes, keeping them out of the undo tested below.
    finishTurn();
    canvas->insertImageForKey(makeGradient(4, 4), "mask");
    canvas->insertImageForKey(makeGradient(4, 4), "shapeshift0");
    finishTurn();
    canvas->invertMask();
    // Checked without finishing the turn: the results have to go within invertMask, so that none
    // can be picked for the wrong selection.
    EXPECT_TRUE(canvas->eraseImagesDictionary().empty());
    EXPECT_FALSE(canvas->isMaskCleared());
    finishTurn();
    // The entries and the cleared state of the mask must return in the same step; one without the
    // other would pair the results with a selection they were not made from.
    undo.undo();
    EXPECT_EQ(keys().size(), 2u);
    EXPECT_TRUE(canvas->isMaskCleared());
}

} // namespace
