// The paint document's commands: each user action is one undo step that brings back exactly
// what it changed; refused and failed ones change nothing and register nothing.
#include "PaintModelTestSupport.h"
#include "StandInEraseEngine.h"

#include "platform/foundation/FileLocations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace model_test;

// What an undo step restores, compared by value (the mask by its pixels).
struct Fingerprint
{
    QString statePath;
    std::vector<float> mask;
    PaintAdjustments adjustments;
    EraseCache erase;
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprint(PaintCanvasModel& document)
{
    Fingerprint f;
    f.statePath = document.preparedPathForUndo();
    if (!document.isMaskCleared())
        f.mask = floats(document.mask(), document.imageA().extent());
    f.adjustments = document.adjustments();
    f.erase = document.eraseImagesDictionary();
    return f;
}

class PaintDocumentTest : public PaintModelTest
{
protected:
    // A 30 × 20 photo in erase mode with a selection, its set-up settled: no step counted yet.
    PaintCanvasModel& document()
    {
        make(makeGradient(30, 20));
        model->setEraseEngine(engine);
        model->applyMask(maskSelecting(Rect(0, 0, 30, 20), Rect(8, 6, 6, 5)));
        settle();
        undo.removeAllActions();
        return *model;
    }
    // Runs `action` as the user's turn and settles what it started.
    std::uint64_t stepsOf(const std::function<void()>& action)
    {
        const std::uint64_t before = undo.registeredStepCount();
        action();
        settle();
        return undo.registeredStepCount() - before;
    }
    PaintCanvasModel::EraseStart erase(EraseMethod method = EraseMethod::Wormhole, int precision = 0)
    {
        return model->startErase(method, precision, {}, {}, [this](EraseReport report) { reports.push_back(report); });
    }

    std::shared_ptr<StandInEraseEngine> engine = std::make_shared<StandInEraseEngine>();
    std::vector<EraseReport> reports;
};

TEST_F(PaintDocumentTest, EachCommandIsOneUndoStepThatRestoresExactlyWhatItChanged)
{
    using Answer = StandInEraseEngine::Answer;
    struct Row
    {
        const char* command;
        std::function<void()> run;
        bool changes;
        std::function<void()> before = {};
    };
    const auto stroke = [this] {
        BrushStroke::Brush brush;
        brush.radius = 3;
        ASSERT_TRUE(model->beginStroke());
        // The dabs arrive over several turns, as pointer events do.
        for (const Point p : {Point{20, 12}, Point{23, 12}, Point{26, 14}}) {
            model->strokeTo(p, brush);
            finishTurn();
        }
        model->endStroke();
        model->resetStrokeFlags();
    };
    const std::vector<Row> rows{
        {"global adjustment", [this] { model->setAdjustment(AdjustmentId::Exposure, 0.5); }, true},
        {"in-mask adjustment", [this] { model->setAdjustment(AdjustmentId::SaturationBackground, 1.4); }, true},
        {"a slider's drag",
         [this] {
             model->setAdjustment(AdjustmentId::Tint, 1.05, AdjustmentUndo::Step);
             for (double v : {1.1, 1.15, 1.2}) {
                 finishTurn();
                 model->setAdjustment(AdjustmentId::Tint, v, AdjustmentUndo::Continue);
             }
         },
         true},
        {"stroke", stroke, true},
        {"mask inverted", [this] { EXPECT_TRUE(model->invertMask()); }, true},
        {"mask cleared", [this] { EXPECT_TRUE(model->clearMask()); }, true},
        {"erase done", [this] { EXPECT_EQ(erase(), PaintCanvasModel::EraseStart::Started); }, true},
        {"erase: nothing selected strongly enough",
         [this] {
             engine->answer(Answer::NothingSelected);
             EXPECT_EQ(erase(), PaintCanvasModel::EraseStart::Started);
         },
         false},
        {"erase: cannot fill",
         [this] {
             engine->answer(Answer::CannotFill, InpaintFailure::NoSource);
             EXPECT_EQ(erase(), PaintCanvasModel::EraseStart::Started);
         },
         false},
        {"erase: cancelled",
         [this] {
             engine->answer(Answer::WaitForCancel);
             EXPECT_EQ(erase(), PaintCanvasModel::EraseStart::Started);
             while (!engine->running)
                 std::this_thread::yield();
             model->cancelErase();
         },
         false},
        {"erase refused: no selection", [this] { EXPECT_EQ(erase(), PaintCanvasModel::EraseStart::NothingSelected); },
         false, [this] { model->clearMask(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        TearDown();
        engine = std::make_shared<StandInEraseEngine>();
        reports.clear();
        PaintCanvasModel& doc = document();
        if (row.before) {
            row.before();
            settle();
            undo.removeAllActions();
        }
        const Fingerprint before = fingerprint(doc);
        const std::uint64_t steps = stepsOf([&] { row.run(); });
        const Fingerprint after = fingerprint(doc);
        if (!row.changes) {
            EXPECT_EQ(steps, 0u);
            EXPECT_FALSE(undo.canUndo());
            EXPECT_TRUE(after == before) << "a refused or failed command changes nothing";
            continue;
        }
        EXPECT_EQ(steps, 1u) << "exactly one undo step";
        ASSERT_FALSE(after == before) << "the command changed something";
        undo.undo();
        settle();
        EXPECT_TRUE(fingerprint(doc) == before) << "undo";
        EXPECT_FALSE(undo.canUndo());
        undo.redo();
        settle();
        EXPECT_TRUE(fingerprint(doc) == after) << "redo";
    }
}

// The first erase keeps the image it started from and its mask; another precision is another
// result made from the same image and mask; a cached result comes back without the engine.
TEST_F(PaintDocumentTest, LaterMethodsOfASelectionStartFromTheFirstErasesImageAndMask)
{
    PaintCanvasModel& doc = document();
    const auto opened = doc.lastModifyedImage();
    ASSERT_EQ(erase(EraseMethod::Wormhole, 0), PaintCanvasModel::EraseStart::Started);
    settle();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back().outcome, EraseReport::Outcome::Done);
    const EraseCache first = doc.eraseImagesDictionary();
    ASSERT_TRUE(first.original);
    EXPECT_EQ(first.original->pixelSize(), opened->pixelSize());
    ASSERT_TRUE(first.mask);
    EXPECT_EQ(first.mask->pixelSize(), opened->pixelSize());
    const auto result = first.result({EraseMethod::Wormhole, 0});
    ASSERT_TRUE(result);
    EXPECT_EQ(doc.lastModifyedImage(), result);
    EXPECT_TRUE(doc.isMaskCleared());
    EXPECT_FALSE(doc.isMaskClear()) << "the stored mask still counts";
    EXPECT_EQ(first.count(), 3u);

    ASSERT_EQ(erase(EraseMethod::Wormhole, 2), PaintCanvasModel::EraseStart::Started);
    settle();
    EXPECT_EQ(doc.eraseImagesDictionary().count(), 4u);
    EXPECT_EQ(doc.eraseImagesDictionary().original, first.original);
    EXPECT_EQ(doc.eraseImagesDictionary().mask, first.mask);
    {
        std::lock_guard lock(engine->mutex);
        ASSERT_EQ(engine->calls.size(), 2u);
        EXPECT_FLOAT_EQ(engine->calls.back().quality, 1.0f);
        EXPECT_EQ(engine->calls.back().images, 1);
    }

    EXPECT_EQ(erase(EraseMethod::Wormhole, 0), PaintCanvasModel::EraseStart::AppliedCachedResult);
    EXPECT_EQ(doc.lastModifyedImage(), result);
    EXPECT_EQ(engine->calls.size(), 2u);

    // Extra source images follow the image erased.
    doc.resetEraseDictionary();
    doc.applyMask(maskSelecting(Rect(0, 0, 30, 20), Rect(2, 2, 4, 4)));
    ASSERT_EQ(model->startErase(EraseMethod::Shapeshift, 1, {makeGradient(30, 20)}, {}, {}),
              PaintCanvasModel::EraseStart::Started);
    settle();
    EXPECT_EQ(engine->calls.back().images, 2);
    EXPECT_EQ(engine->calls.back().method, 1);
}

// The erase button shows pushed while results are on offer (object NO), released when they go
// (object YES): undo takes an erase's results away and redo brings them back.
TEST_F(PaintDocumentTest, UndoAndRedoOfAnEraseTellTheEraseButtonWhetherResultsAreOnOffer)
{
    document();
    std::vector<std::optional<bool>> told;
    auto token = NotificationCenter::defaultCenter().addObserver(
        std::string(kUnselectMethodButtons), Value(),
        [&told](const Notification& n) { told.push_back(n.object.isNull() ? std::nullopt : n.object.boolean()); });
    ASSERT_EQ(erase(), PaintCanvasModel::EraseStart::Started);
    settle();
    ASSERT_EQ(told, (std::vector<std::optional<bool>>{false})) << "the first result pushes the button";
    for (const bool undoing : {true, false, true, false}) {
        told.clear();
        undoing ? undo.undo() : undo.redo();
        settle();
        EXPECT_EQ(told, (std::vector<std::optional<bool>>{undoing})) << (undoing ? "undo" : "redo");
        EXPECT_EQ(model->eraseImagesDictionary().count() > 2, !undoing);
    }
}

// With the real engine: a selection too faint to fill is no selection, one over half the
// photo is refused with its cause, and neither changes anything.
TEST_F(PaintDocumentTest, TheEnginesRefusalsComeBackAsTypedReports)
{
    struct Case
    {
        const char* what;
        Rect selected;
        double grey;
        EraseReport::Outcome outcome;
        InpaintFailure failure;
    };
    const Case cases[] = {
        {"a 25 % brush", Rect(8, 6, 6, 5), 0.435, EraseReport::Outcome::NothingSelected, InpaintFailure::None},
        {"more than half the photo", Rect(0, 0, 30, 14), 1.0, EraseReport::Outcome::CannotFill,
         InpaintFailure::SelectionTooLarge},
        {"a small strong selection", Rect(8, 6, 6, 5), 1.0, EraseReport::Outcome::Done, InpaintFailure::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        reports.clear();
        make(makeGradient(30, 20));
        model->applyMask(maskSelecting(Rect(0, 0, 30, 20), c.selected, c.grey));
        settle();
        const auto before = model->lastModifyedImage();
        ASSERT_EQ(erase(), PaintCanvasModel::EraseStart::Started);
        settle();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports.front().outcome, c.outcome);
        EXPECT_EQ(reports.front().failure, c.failure);
        EXPECT_EQ(model->lastModifyedImage() != before, c.outcome == EraseReport::Outcome::Done);
        EXPECT_EQ(model->eraseImagesDictionary().empty(), c.outcome != EraseReport::Outcome::Done);
    }
}

TEST_F(PaintDocumentTest, AnEraseWaitsForAPendingRenderAndLeavingEraseModeDropsTheResults)
{
    PaintCanvasModel& doc = document();
    doc.setMode(PaintModeAdjust);
    doc.setAdjustment(AdjustmentId::Exposure, 0.7);
    doc.fastSaveCurrentStateWithProgress(false);
    doc.setMode(PaintModeErase);
    doc.applyMask(maskSelecting(Rect(0, 0, 30, 20), Rect(8, 6, 6, 5)));
    ASSERT_GT(doc.fastChangesCount(), 0u);
    EXPECT_EQ(erase(), PaintCanvasModel::EraseStart::WaitsForRender);
    settle();

    doc.applyMask(maskSelecting(Rect(0, 0, 30, 20), Rect(8, 6, 6, 5)));
    ASSERT_EQ(erase(), PaintCanvasModel::EraseStart::Started);
    settle();
    ASSERT_FALSE(doc.eraseImagesDictionary().empty());
    finishTurn();
    // Inverting the selection drops the results made with it, in the same step.
    EXPECT_EQ(stepsOf([&] { doc.invertMask(); }), 1u);
    EXPECT_TRUE(doc.eraseImagesDictionary().empty());
    undo.undo();
    EXPECT_EQ(doc.eraseImagesDictionary().count(), 3u);
    // So does leaving erase mode.
    doc.setMode(PaintModeRetouch);
    EXPECT_TRUE(doc.eraseImagesDictionary().empty());
}

// Undo to a state that must be read back from disk shows its working copy at once; meanwhile
// edits are refused and an erase waits, so no edit is lost or made on the stand-in.
TEST_F(PaintDocumentTest, EditsWaitWhileAStateIsReadBack)
{
    // 80 × 60 states with a working copy of 40 × 30: the one two steps back is read from disk.
    const auto numbered = [](int n) {
        return makeImage(80, 60, [n](int x, int y) {
            return std::array<std::uint8_t, 4>{255, std::uint8_t(30 * n + x), std::uint8_t(200 - y), 9};
        });
    };
    make(numbered(0), 1300);
    model->setEraseEngine(engine);
    model->applyMask(maskSelecting(Rect(0, 0, 40, 30), Rect(2, 2, 5, 5)));
    for (int n = 1; n <= 3; ++n) {
        model->applyNewImage(numbered(n));
        finishTurn();
    }
    settle();
    ASSERT_TRUE(delegate.cacheFailures.empty()) << "the disk refused the undo states";
    undo.undo();
    undo.undo();
    ASSERT_TRUE(model->showsStandInState());
    ASSERT_FALSE(model->acceptsEdits());

    const Fingerprint loading = fingerprint(*model);
    const std::uint64_t steps = undo.registeredStepCount();
    EXPECT_FALSE(model->beginStroke());
    EXPECT_FALSE(model->setAdjustment(AdjustmentId::Exposure, 0.4));
    EXPECT_FALSE(model->invertMask());
    EXPECT_FALSE(model->applyMask(maskSelecting(Rect(0, 0, 40, 30), Rect(2, 2, 5, 5))));
    EXPECT_EQ(erase(), PaintCanvasModel::EraseStart::WaitsForRender);
    EXPECT_TRUE(fingerprint(*model) == loading);
    EXPECT_EQ(undo.registeredStepCount(), steps);

    settle();
    EXPECT_TRUE(model->acceptsEdits());
    EXPECT_EQ(pixelAt(model->originA(), 5, 5), pixelAt(ci::Image::imageWithBitmap(numbered(1)->bitmap()), 5, 5));
    EXPECT_TRUE(model->setAdjustment(AdjustmentId::Exposure, 0.4));
}

// A state neither kept nor shown by a stand-in is read from disk with the old one on screen:
// an erase asked meanwhile waits, even for a cached result, and is told to go on when it arrives.
TEST_F(PaintDocumentTest, AnEraseWaitingForAStateReadFromDiskIsToldWhenItArrives)
{
    for (const EraseResultKey asked :
         {EraseResultKey{EraseMethod::Twister, 2}, EraseResultKey{EraseMethod::Wormhole, 0}}) {
        SCOPED_TRACE(asked.name().toStdString());
        TearDown();
        document();
        ASSERT_EQ(erase(), PaintCanvasModel::EraseStart::Started);
        settle();
        const auto first = model->lastModifyedImage();
        for (int n = 1; n <= 11; ++n) {
            model->applyNewImage(makeImage(30, 20, [n](int, int) {
                return std::array<std::uint8_t, 4>{255, std::uint8_t(n), 2, 3};
            }));
            finishTurn();
        }
        settle();
        ASSERT_TRUE(delegate.cacheFailures.empty()) << delegate.cacheFailures.front().toStdString();
        for (int n = 0; n < 11; ++n)
            undo.undo();
        ASSERT_FALSE(model->showsStandInState());
        ASSERT_FALSE(model->acceptsEdits()) << "the first erase's result is not read from disk";
        Watch finished{std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)};
        EXPECT_EQ(erase(asked.method, asked.precision), PaintCanvasModel::EraseStart::WaitsForRender);
        settle();
        EXPECT_EQ(finished.count, 1);
        EXPECT_TRUE(model->acceptsEdits());
        EXPECT_EQ(pixelAt(model->originA(), 3, 3), pixelAt(ci::Image::imageWithBitmap(first->bitmap()), 3, 3));
    }
}

// A full-size render that fails leaves the last state applied and the edit shown over it, not
// applied: what is shown is what save, share and erase get. The user is told.
TEST_F(PaintDocumentTest, AFailedRenderKeepsTheLastGoodStateAndSaysSo)
{
    auto failRenders = std::make_shared<bool>(false);
    render = [failRenders](const ci::Image& image, int bits, const ColorSpace& space) {
        return *failRenders ? nullptr : plainRender(image, bits, space);
    };
    make(makeGradient(30, 20));
    const auto opened = model->lastModifyedImage();
    const Pixel shown = pixelAt(model->imageA(), 4, 4);
    model->setMode(PaintModeAdjust);
    finishTurn();
    model->setAdjustment(AdjustmentId::Exposure, 1.0);
    finishTurn();
    Watch finished{std::string(CIMicroPaintImageDidFinishGeneratingInBackgroundNotification)};
    *failRenders = true;
    model->fastSaveCurrentStateWithProgress(false);
    settle();
    *failRenders = false;

    EXPECT_EQ(delegate.renderFailures, 1);
    EXPECT_EQ(finished.count, 1) << "whoever waits for the render goes on";
    EXPECT_EQ(model->lastModifyedImage(), opened);
    EXPECT_TRUE(model->haveChanges()) << "the edit is kept, not applied";
    EXPECT_EQ(model->adjustment(AdjustmentId::Exposure), 1.0);
    const Pixel onScreen = pixelAt(model->fullSizeComposition(false), 4, 4);
    EXPECT_NE(onScreen, shown);
    const auto result = model->resultImageFullSize(true);
    ASSERT_TRUE(result && result->bitmap());
    const Pixel saved = pixelAt(ci::Image::imageWithBitmap(result->bitmap()), 4, 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(saved[std::size_t(i)], onScreen[std::size_t(i)], 1.0f / 255 + 1e-4f) << "channel " << i;
}

TEST_F(PaintDocumentTest, WritingAnImageSaysWhyItFailed)
{
    make(makeGradient(30, 20));
    QTemporaryDir folder;
    QString error;
    EXPECT_TRUE(model->saveImageRepresentationToPath(model->originA(), folder.filePath("state.tiff"), &error));
    EXPECT_TRUE(error.isEmpty());
    struct Case
    {
        const char* what;
        ci::Image image;
        QString path;
    };
    const Case cases[] = {
        {"a folder that is not there", model->originA(), folder.filePath("missing/state.tiff")},
        {"an image without extent", ci::Image::imageWithColor(1, 0, 0, 1), folder.filePath("red.tiff")},
        {"no image", ci::Image(), folder.filePath("none.tiff")},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(model->saveImageRepresentationToPath(c.image, c.path, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_FALSE(QFile::exists(c.path)) << c.what;
    }
}

// Writes of one path follow each other in the order they were started: the last state written
// is the one the file holds.
TEST(UndoImageCacheOrderTest, WritesOfAPathEndInTheOrderTheyStarted)
{
    UndoImageCache cache;
    QTemporaryDir folder;
    const QString path = folder.filePath("state.tiff");
    std::vector<QString> ended;
    for (int n = 0; n < 12; ++n) {
        // Large first, small last: a later write that started first would finish first.
        const int side = 400 - 30 * n;
        cache.write(makeImage(side, side,
                              [n](int, int) {
                                  return std::array<std::uint8_t, 4>{255, std::uint8_t(n), 0, 0};
                              }),
                    path, [&ended](const QString& written, bool ok, const QString&) {
                        if (ok)
                            ended.push_back(written);
                    });
    }
    cache.waitUntilIdle();
    finishTurn();
    EXPECT_EQ(ended.size(), 12u);
    const auto last = cache.read(path);
    ASSERT_TRUE(last && last->bitmap());
    EXPECT_EQ(last->pixelSize(), Size(400 - 30 * 11, 400 - 30 * 11));
}

} // namespace
