#include "ShellTestSupport.h"

#include "app/PictavoBackgrounds.h"
#include "app/PictavoCompare.h"
#include "app/PictavoCrop.h"
#include "canvas/TKImageView.h"
#include "editor/DrawingToolbarCropPanel.h"
#include "kit/NGTextView.h"
#include "kit/TKCustomPopoverView.h"
#include "kit/TKProgress.h"
#include "kit/TKSlider.h"
#include "kit/NGButton.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/TKAbstractButton.h"

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;

// Red follows x, green follows y, so every pixel tells where it came from.
std::array<std::uint8_t, 3> ramp(int x, int y)
{
    return {std::uint8_t(x * 255 / (kWidth - 1)), std::uint8_t(y * 255 / (kHeight - 1)), 60};
}

class CropTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        input = path("ramp.png");
        ASSERT_TRUE(writeImage(input, "public.png", makeBitmap(kWidth, kHeight, ramp)));
        open(input);
        ASSERT_TRUE(controller());
        c = controller();
        ASSERT_EQ(c->tool(), PictavoTool::Paint);
    }

    void enterCrop()
    {
        c->cropButtonClick(c->state().cropModeButton);
        settle();
        ASSERT_EQ(c->tool(), PictavoTool::Crop);
    }

    // A photo larger than the window, opened in place of the small one.
    void openLargePhoto()
    {
        const QString large = path("large.png");
        ASSERT_TRUE(writeImage(large, "public.png", makeBitmap(2400, 1600, ramp)));
        documents->openDocumentWithContentsOfURL(large);
        settle();
        ASSERT_EQ(c->state().image->bitmap()->width(), 2400);
    }

    DrawingToolbarCropPanel& panel() { return c->crop().panel(); }
    TKImageView* canvas() { return c->state().responderView; }
    bool applyEnabled() { return panel().applyCropButton()->isEnabled(); }

    QString input;
    PictavoViewController* c = nullptr;
};

} // namespace

TEST(CropRules, SizeLimitAndGestureTurns)
{
    EXPECT_TRUE(PictavoCrop::cropSizeAllowed(8000, 5000));
    EXPECT_FALSE(PictavoCrop::cropSizeAllowed(8000, 5001));
    // 70000 x 70000 wraps to a small number in 32 bits.
    EXPECT_FALSE(PictavoCrop::cropSizeAllowed(70000, 70000));
    EXPECT_FALSE(PictavoCrop::cropSizeAllowed(99999, 99999));

    const struct
    {
        double degrees;
        int turns;
    } cases[] = {{90, 1}, {180, 2}, {-270, -3}, {0, 0}, {45, 1}, {360, 4}, {450, 1}, {-450, -1}};
    for (const auto& t : cases)
        EXPECT_EQ(PictavoCrop::gestureUndoTurns(t.degrees), t.turns) << t.degrees;
}

TEST_F(CropTest, TheLimitRefusesWithTheButtonEnabledAgain)
{
    enterCrop();
    const struct
    {
        std::int64_t width, height;
        bool applied;
    } cases[] = {{8000, 5001, false}, {70000, 70000, false}, {8000, 5000, true}};
    for (const auto& t : cases) {
        panels->alerts.clear();
        // The fields' own bounds stop at 99999; the numbers come in as the canvas reports them.
        c->crop().cropResolutionWidthHeightInView(t.width, t.height, canvas());
        ASSERT_EQ(panel().cropResolutionX()->startIntValue(), t.width);
        const auto before = c->state().image;
        c->applyCropClick(nullptr);
        settle();
        if (t.applied) {
            EXPECT_TRUE(panels->alerts.empty());
            EXPECT_EQ(c->tool(), PictavoTool::Paint);
        } else {
            ASSERT_EQ(panels->alerts.size(), 1u) << t.width;
            EXPECT_EQ(panels->alerts[0].messageText, "The crop cannot be applied.");
            EXPECT_EQ(c->tool(), PictavoTool::Crop);
            EXPECT_TRUE(applyEnabled());
            EXPECT_EQ(c->state().image, before);
        }
    }
}

TEST_F(CropTest, LeavingWithAPendingCropAsks)
{
    int cancels = 0;
    auto token = NotificationCenter::defaultCenter().addObserver("CancelChangesForRotationTab", Value(),
                                                                [&](const Notification&) { ++cancels; });
    // No: the pending turn is dropped and the paint tool comes back with the image unchanged.
    enterCrop();
    const auto opened = c->state().image;
    c->rotateRightButtonClick(nullptr);
    settle();
    // The canvas checks the crop button shortly after a turn.
    ASSERT_TRUE(pumpUntil([&] { return applyEnabled(); }));
    panels->alertAnswers.push_back({AlertSecondButtonReturn, false});
    c->cropButtonClick(c->state().cropModeButton);
    settle();
    EXPECT_EQ(alertsWithText("Apply the crop before leaving the crop tool?"), 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(c->tool(), PictavoTool::Paint);
    EXPECT_EQ(c->state().image, opened);

    // Yes: the turn is applied.
    enterCrop();
    c->rotateRightButtonClick(nullptr);
    settle();
    ASSERT_TRUE(pumpUntil([&] { return applyEnabled(); }));
    panels->alertAnswers.push_back({AlertFirstButtonReturn, false});
    c->cropButtonClick(c->state().cropModeButton);
    settle();
    EXPECT_EQ(alertsWithText("Apply the crop before leaving the crop tool?"), 2);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(c->tool(), PictavoTool::Paint);
    ASSERT_NE(c->state().image, opened);
    EXPECT_EQ(c->state().image->bitmap()->width(), kHeight);

    // Undo brings the crop mode back without asking, then the previous image.
    const std::size_t asked = panels->alerts.size();
    c->undoManager()->undo();
    settle();
    EXPECT_EQ(c->tool(), PictavoTool::Crop);
    EXPECT_EQ(c->state().image, opened);
    EXPECT_EQ(panels->alerts.size(), asked);
    // Leaving without a user's click asks nothing either.
    c->cancelCropButtonClick();
    settle();
    EXPECT_EQ(c->tool(), PictavoTool::Paint);
    EXPECT_EQ(panels->alerts.size(), asked);
    token.reset();
}

TEST_F(CropTest, EachCropStartsFreeOnTheWholePhoto)
{
    // A proportion chosen in the list or in the popover, then the crop left: the next crop
    // starts with no constraint and the rectangle on the whole photo, Apply off.
    const struct
    {
        long index;
        bool list;
    } cases[] = {{1, true}, {7, false}, {8, true}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "proportion " << t.index
                                        << (t.list ? " from the list" : " from the popover"));
        enterCrop();
        if (t.list)
            c->crop().setCropProportionTitleForIndex(t.index);
        else
            panel().setCropProportionsButtonTitleForSelectedPropportion(t.index);
        ASSERT_EQ(canvas()->proportionsConstrain(), t.index);
        c->cancelCropButtonClick();
        settle();
        ASSERT_EQ(c->tool(), PictavoTool::Paint);

        enterCrop();
        EXPECT_EQ(canvas()->proportionsConstrain(), 0);
        EXPECT_EQ(canvas()->cropFrame(), canvas()->imageLayer()->frame());
        EXPECT_EQ(canvas()->cropWidthInPixels(), unsigned(kWidth));
        EXPECT_EQ(canvas()->cropHeightInPixels(), unsigned(kHeight));
        settle();
        EXPECT_FALSE(applyEnabled());
        c->cancelCropButtonClick();
        settle();
    }
}

TEST_F(CropTest, ATypedSizeTurnsApplyOnAndIsCut)
{
    enterCrop();
    settle();
    ASSERT_FALSE(applyEnabled());
    // As the field commits a typed number (Return, or the press on Apply ending the edit).
    panel().cropResolutionX()->setStartIntValue(150);
    panel().cropResolutionWidthFieldDidChange();
    EXPECT_TRUE(applyEnabled());
    c->applyCropClick(nullptr);
    settle();
    ASSERT_EQ(c->tool(), PictavoTool::Paint);
    ASSERT_TRUE(c->state().image);
    EXPECT_EQ(c->state().image->bitmap()->width(), 150);
    EXPECT_EQ(c->state().image->bitmap()->height(), kHeight);
}

TEST_F(CropTest, TheRectangleStaysInSightWhenZoomedIn)
{
    openLargePhoto();
    enterCrop();
    View* content = c->state().contentView;
    // What the window shows of the crop canvas: below the information bar, above the crop
    // toolbar, left of the tool panel.
    const Rect shown(0, DrawingToolbarCropPanel::kToolbarHeight, content->bounds().width() - DrawingViewToolbarWidth,
                     content->bounds().height() - DrawingViewTopMargin - DrawingToolbarCropPanel::kToolbarHeight);
    const auto inSight = [&] {
        const Rect crop = canvas()->convertRectToView(canvas()->cropFrame(), content);
        return shown.contains(crop);
    };
    EXPECT_TRUE(inSight());
    for (const auto& zoom : {&PictavoViewController::zoomToActualSizeClick, &PictavoViewController::zoomOutClick,
                             &PictavoViewController::zoomToFitClick, &PictavoViewController::zoomInClick}) {
        (c->*zoom)(nullptr);
        settle();
        EXPECT_TRUE(inSight()) << canvas()->scale();
    }
}

TEST_F(CropTest, AFittedPhotoFollowsTheWindowsSize)
{
    openLargePhoto();
    enterCrop();
    Window* window = c->window();
    const Size normal = window->frame().size;
    const auto photoInSight = [&] {
        const Rect bounds = canvas()->bounds();
        return bounds.contains(canvas()->imageLayer()->frame()) && bounds.contains(canvas()->cropFrame());
    };
    // Fitted in a larger window (as in full screen), then the window's size back: fitted again.
    window->setContentSize(Size(normal.width + 400, normal.height + 300));
    settle();
    c->zoomToFitClick(nullptr);
    settle();
    const double large = canvas()->scale();
    window->setContentSize(normal);
    settle();
    EXPECT_LT(canvas()->scale(), large);
    EXPECT_TRUE(photoInSight());
    // Zoomed in, a resize keeps the zoom.
    c->zoomInClick(nullptr);
    settle();
    const double zoomed = canvas()->scale();
    window->setContentSize(Size(normal.width + 100, normal.height + 50));
    settle();
    EXPECT_EQ(canvas()->scale(), zoomed);
    window->setContentSize(normal);
    settle();
}

TEST_F(CropTest, EnteringDuringAPendingRenderWaitsForIt)
{
    // An adjustment being committed in the background: the canvas has no result until it is done.
    CIMicroPaintView* paint = c->painterView();
    paint->setMode(3);
    paint->setExposure(1.0);
    paint->fastSaveCurrentStateWithProgress(false);
    c->cropButtonClick(c->state().cropModeButton);
    EXPECT_EQ(c->tool(), PictavoTool::None);
    EXPECT_TRUE(c->continueAfterApplyingBlock());
    EXPECT_TRUE(TKProgress::isProgressActive(c->window()));
    settle();
    EXPECT_EQ(c->tool(), PictavoTool::Crop);
    EXPECT_FALSE(c->continueAfterApplyingBlock());
    EXPECT_FALSE(TKProgress::isProgressActive(c->window()));
}

TEST_F(CropTest, TurnCropSaveAndUndo)
{
    enterCrop();
    c->rotateRightButtonClick(nullptr);
    settle();
    c->crop().setCropProportionTitleForIndex(7);
    EXPECT_EQ(canvas()->proportionsConstrain(), 7);
    EXPECT_TRUE(c->crop().isLocked());
    panel().cropResolutionX()->setStartIntValue(160);
    panel().cropResolutionWidthFieldDidChange();
    EXPECT_EQ(panel().cropResolutionY()->startIntValue(), 90);
    settle();
    panel().applyCropClick(nullptr);
    settle();
    ASSERT_EQ(c->tool(), PictavoTool::Paint);
    const auto cropped = c->state().image;
    ASSERT_TRUE(cropped);
    const int w = cropped->bitmap()->width(), h = cropped->bitmap()->height();
    EXPECT_NEAR(w, 160, 1);
    EXPECT_NEAR(h, 90, 1);

    const QString output = path("cropped.png");
    panels->saveAnswers.push_back({ModalResponseOK, {output.toStdString()}});
    c->saveImage();
    settle();
    const auto saved = readRGBA(output);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->width(), w);
    ASSERT_EQ(saved->height(), h);
    // Turned right: the saved pixel (x, y) comes from the source pixel (y', 199 - x') where the
    // crop sits centred on the turned 200 x 300 image.
    const int left = (kHeight - w) / 2, top = (kWidth - h) / 2;
    for (const auto& [x, y] : {std::pair{5, 5}, {w / 2, h / 2}, {w - 6, h - 6}, {w - 6, 5}}) {
        const auto expected = ramp(top + y, kHeight - 1 - (left + x));
        const std::uint8_t* p = saved->row(y) + x * 4;
        EXPECT_NEAR(p[0], expected[0], 4) << x << "," << y;
        EXPECT_NEAR(p[1], expected[1], 4) << x << "," << y;
    }

    // Undo: crop mode comes back with the image as it was before the crop.
    c->undoManager()->undo();
    settle();
    EXPECT_EQ(c->tool(), PictavoTool::Crop);
    ASSERT_TRUE(c->state().image);
    EXPECT_EQ(c->state().image->bitmap()->width(), kWidth);
    EXPECT_EQ(c->state().image->bitmap()->height(), kHeight);
}

TEST_F(CropTest, UndoStepsOfTurnsAndFlipsRestoreTheCanvas)
{
    enterCrop();
    // One undo step each (steps are grouped by turn of the event loop).
    c->rotateLeftButtonClick(nullptr);
    settle();
    c->flipVerticalClick(nullptr);
    settle();
    EXPECT_NEAR(canvas()->rotationAngle(), -90, 1e-4);
    EXPECT_TRUE(canvas()->isFlippedVertical());
    c->undoManager()->undo();
    settle();
    EXPECT_FALSE(canvas()->isFlippedVertical());
    EXPECT_NEAR(canvas()->rotationAngle(), -90, 1e-4);
    c->undoManager()->undo();
    settle();
    EXPECT_NEAR(canvas()->rotationAngle(), 0, 1e-4);
    EXPECT_EQ(panel().cropAngleSlider()->doubleValue(), 0);
    EXPECT_EQ(panel().savedAngle90(), 0);
    c->undoManager()->redo();
    settle();
    EXPECT_NEAR(canvas()->rotationAngle(), -90, 1e-4);
    EXPECT_EQ(panel().savedAngle90(), -90);
}

TEST_F(CropTest, CancelledTurnsNeverComeBackInALaterCrop)
{
    // Turns and a flip, then the session cancelled by each way out: the photo is as before, and
    // undo only toggles the crop mode, never turning the canvas of the next session.
    for (const bool viaButton : {false, true}) {
        SCOPED_TRACE(viaButton ? "crop button, No" : "Cancel");
        const auto opened = c->state().image;
        enterCrop();
        for (int turn = 0; turn < 2; ++turn) {
            c->rotateRightButtonClick(nullptr);
            settle();
        }
        c->flipHorizontalClick(nullptr);
        settle();
        ASSERT_TRUE(pumpUntil([&] { return applyEnabled(); }));
        if (viaButton) {
            panels->alertAnswers.push_back({AlertSecondButtonReturn, false});
            c->cropButtonClick(c->state().cropModeButton);
        } else {
            c->cancelCropButtonClick();
        }
        settle();
        ASSERT_EQ(c->tool(), PictavoTool::Paint);
        EXPECT_EQ(c->state().image, opened);
        EXPECT_FALSE(c->isDocumentEdited());
        for (const PictavoTool expected : {PictavoTool::Crop, PictavoTool::Paint}) {
            c->undoManager()->undo();
            settle();
            EXPECT_EQ(c->tool(), expected);
            EXPECT_EQ(c->state().image, opened);
            EXPECT_FALSE(c->isDocumentEdited());
            if (c->tool() == PictavoTool::Crop) {
                EXPECT_NEAR(canvas()->rotationAngle(), 0, 1e-4);
                EXPECT_FALSE(canvas()->isFlippedHorizontal());
                EXPECT_EQ(panel().savedAngle90(), 0);
            }
        }
    }
}

TEST_F(CropTest, LockAndProportionsList)
{
    enterCrop();
    // Crop mode starts free whatever was chosen.
    EXPECT_EQ(canvas()->proportionsConstrain(), 0);
    c->lockProportionsClick(nullptr);
    EXPECT_EQ(canvas()->proportionsConstrain(), 1);
    EXPECT_EQ(UserDefaults::standardUserDefaults().integerForKey(kCropProportionsPopoverSelectedCellKey), 1);
    c->crop().setCropProportionTitleForIndex(8);
    EXPECT_EQ(canvas()->proportionsConstrainAspect(), Point(kWidth, kHeight));
    // Unlocking shows Free but keeps the choice for the next lock.
    c->lockProportionsClick(nullptr);
    EXPECT_EQ(canvas()->proportionsConstrain(), 0);
    EXPECT_EQ(panel().proportionsComboBox()->title(), "Free");
    c->lockProportionsClick(nullptr);
    EXPECT_EQ(canvas()->proportionsConstrain(), 8);

    // The list opens over the window, offers the nine choices and closes on a second click.
    c->proportionsComboBoxDidChange(panel().proportionsComboBox());
    ASSERT_TRUE(c->crop().proportionsPopover());
    EXPECT_EQ(c->crop().tkPopoverViewTableViewCellsArray().size(), 9u);
    EXPECT_EQ(c->crop().tkPopoverViewSelectedCellIndex(), 8);
    c->crop().tkPopoverViewDidSelectCellAtIndex(c->crop().proportionsPopover(), 7);
    EXPECT_EQ(canvas()->proportionsConstrain(), 7);
    c->proportionsComboBoxDidChange(panel().proportionsComboBox());
    EXPECT_FALSE(c->crop().proportionsPopover());
}

TEST_F(CropTest, EnteringWithPendingRetouchAsksAndNoDiscardsIt)
{
    DrawingToolbarController* toolPanel = c->toolPanel();
    ASSERT_TRUE(toolPanel);
    // Retouch changes are pending while the panel's Apply is on.
    toolPanel->setEnabledStateForRetouchApplyButtons(true);
    panels->alertAnswers.push_back({AlertSecondButtonReturn, false});
    c->cropButtonClick(c->state().cropModeButton);
    settle();
    EXPECT_EQ(alertsWithText("Apply Retouch Changes?"), 1);
    EXPECT_EQ(c->tool(), PictavoTool::Crop);
    EXPECT_FALSE(toolPanel->applyRetouchButton()->isEnabled());
}

TEST_F(CropTest, BackgroundListFromTheCanvas)
{
    enterCrop();
    // A right press beside the photo asks for the list.
    TKImageView* view = canvas();
    const Point beside(view->bounds().maxX() - 20, view->bounds().minY() + 20);
    view->rightMouseDown(Event::mouseEvent(EventType::RightMouseDown,
                                           view->convertPointToView(beside, nullptr), 0, 1, c->window()));
    TKCustomPopoverView* list = c->crop().backgroundPopover();
    ASSERT_TRUE(list);
    EXPECT_EQ(c->crop().tkPopoverViewTableViewCellsArray().size(), 4u);
    EXPECT_EQ(c->crop().tkPopoverViewSelectedCellIndex(), PictavoBackgrounds::storedIndex());
    // Near the right edge the list opens to the left of the point.
    EXPECT_LT(list->tableViewOrigin().x, c->state().contentView->bounds().maxX() - 120);

    c->crop().tkPopoverViewDidSelectCellAtIndex(list, 2);
    c->crop().tkPopoverViewWantsRelease(list, true);
    EXPECT_EQ(PictavoBackgrounds::storedIndex(), 2);
    EXPECT_FALSE(c->crop().backgroundPopover());

    // A tool switch closes an open list.
    c->showBackgroundPopUpFromPointInView(Point(100, 100), nullptr);
    ASSERT_TRUE(c->crop().backgroundPopover());
    c->cancelCropButtonClick();
    settle();
    EXPECT_FALSE(c->crop().backgroundPopover());
}

// The mean grey of a 48-point square of the window grabbed offscreen, at (x, y) from the top
// left of the content view; 48 is a whole number of tiles of every background pattern, so the
// mean is the pattern's own wherever the square falls.
double windowGreyAt(PictavoViewController* c, int x, int y)
{
    QWidget* window = c->window()->widget();
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin = c->state().contentView->mapTo(window, QPoint(x, y));
    double sum = 0;
    for (int dy = 0; dy < 48; ++dy)
        for (int dx = 0; dx < 48; ++dx)
            sum += qGray(shot.pixel(origin.x() + dx, origin.y() + dy));
    return sum / (48 * 48);
}

// The mean grey of background `index`'s pattern tile.
double patternGrey(long index)
{
    const std::optional<Color> color = PictavoBackgrounds::backgroundColorForIndex(index);
    EXPECT_TRUE(color && color->isPattern());
    if (!color || !color->isPattern())
        return -1;
    const QImage tile = color->patternImage()->representationForScale(1.0).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x)
            sum += qGray(tile.pixel(x, y));
    return sum / (tile.width() * tile.height());
}

// View ▸ Background's item for background `index`.
MenuItem* backgroundMenuItem(long index, Menu* menu = Menu::mainMenu())
{
    for (int i = 0; menu && i < menu->numberOfItems(); ++i) {
        MenuItem* item = menu->itemAtIndex(i);
        if (PictavoMenus::commandOfItem(item) == PictavoMenus::Background && item->tag() == index)
            return item;
        if (MenuItem* inner = item->hasSubmenu() ? backgroundMenuItem(index, item->submenu()) : nullptr)
            return inner;
    }
    return nullptr;
}

TEST_F(CropTest, TheChosenBackgroundShowsBesideThePhotoInBothTools)
{
    // Left of the photo, half way down: in the paint tool the pattern itself, in the crop tool
    // the pattern under the crop canvas's half-black dimming.
    const auto besideThePhoto = [&] {
        return windowGreyAt(c, 20, int(c->state().contentView->bounds().size.height / 2) - 24);
    };
    const struct
    {
        bool crop;
        long index;
    } cases[] = {{false, 3}, {false, 0}, {true, 3}, {true, 0}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << (t.crop ? "crop" : "paint") << " tool, background " << t.index);
        if (t.crop && c->tool() != PictavoTool::Crop)
            enterCrop();
        if (t.crop) {
            // The right press's list.
            c->showBackgroundPopUpFromPointInView(Point(100, 100), nullptr);
            TKCustomPopoverView* list = c->crop().backgroundPopover();
            ASSERT_TRUE(list);
            c->crop().tkPopoverViewDidSelectCellAtIndex(list, t.index);
            c->crop().tkPopoverViewWantsRelease(list, true);
        } else {
            MenuItem* item = backgroundMenuItem(t.index);
            ASSERT_TRUE(item);
            item->sendAction();
        }
        settle();
        ASSERT_EQ(PictavoBackgrounds::storedIndex(), t.index);
        EXPECT_NEAR(besideThePhoto(), patternGrey(t.index) * (t.crop ? 0.5 : 1.0), 3.0);
    }
    // The four backgrounds are told apart on screen: darkest first.
    for (long i = 1; i < PictavoBackgrounds::kCount; ++i)
        EXPECT_GT(patternGrey(i), patternGrey(i - 1) + 10) << i;
}

TEST_F(CropTest, TheCompareViewShowsTheChosenBackground)
{
    ASSERT_TRUE(backgroundMenuItem(1) && backgroundMenuItem(3));
    backgroundMenuItem(1)->sendAction();
    c->buttonCompareClick(nullptr);
    ASSERT_TRUE(c->compare().isCompareShown());
    ASSERT_TRUE(pumpUntil([&] { return c->compare().compareView()->alphaValue() == 1.0; }));
    settle();
    // Top left, above the "Before" photo and left of its label.
    EXPECT_NEAR(windowGreyAt(c, 0, 0), patternGrey(1), 3.0);
    // Chosen while the compare view is open.
    backgroundMenuItem(3)->sendAction();
    settle();
    EXPECT_NEAR(windowGreyAt(c, 0, 0), patternGrey(3), 3.0);
}

TEST_F(CropTest, OpeningAnotherPhotoEndsCropMode)
{
    enterCrop();
    c->rotateRightButtonClick(nullptr);
    settle();
    const QString other = path("other.png");
    ASSERT_TRUE(writeImage(other, "public.png", makeBitmap(120, 80, ramp)));
    panels->alertAnswers.push_back(dontSaveAnswer());
    documents->openDocumentWithContentsOfURL(other);
    settle();
    EXPECT_EQ(c->tool(), PictavoTool::Paint);
    EXPECT_FALSE(c->crop().isCropToolbarShown());
    EXPECT_EQ(c->state().cropModeButton->state(), OffState);
    EXPECT_TRUE(c->state().eraseButton->isEnabled());
    ASSERT_TRUE(c->state().image);
    EXPECT_EQ(c->state().image->bitmap()->width(), 120);
    EXPECT_NEAR(canvas()->rotationAngle(), 0, 1e-6);
}
