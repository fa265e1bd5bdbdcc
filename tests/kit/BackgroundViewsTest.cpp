/*
 * Tests the background, frame, cover and drop views by what they draw, which events they let
 * through and how they change their subviews and layers. Drawing tests call `render` to paint a
 * view into a transparent image, then read single points with `pixel`, where an alpha of 0 means
 * that nothing was drawn. Event tests put a counting responder behind the view and look at what
 * arrives there. Redraw tests clear the needs-display flag before each setter, since the flag
 * would otherwise hide whether the setter raised it.
 */
#include "kit/NGDropView.h"
#include "kit/NGView.h"
#include "kit/TKBackgroundGradientView.h"
#include "kit/TKBackgroundView.h"
#include "kit/TKDisablingView.h"
#include "kit/TKImageViewDelegate.h"
#include "kit/TKMouseCatchView.h"
#include "kit/TKTipStrokeView.h"
#include "kit/ViewAdditional.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/Layer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"

#include <QMimeData>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

class BackgroundViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Named pictures such as "paging" are looked up in the main bundle, so it has to be set
        // before a test draws. Instant animation lets the cover test read `alphaValue()` straight
        // after a call.
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR));
        Animator::setInstant(true);
    }
};

// What `view` draws for `dirty`, in an image of the view's size (top row first).
QImage render(View& view, const Rect& dirty)
{
    const Size size = view.bounds().size;
    QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` holds undefined pixels; without the fill, an alpha of 0 would prove nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    GraphicsContext::setUpPainter(painter, size.height, view.isFlipped());
    GraphicsContext context(painter);
    // `dirty` goes to the view alone and sets no clip on the painter, so callers should compare
    // only pixels inside it.
    view.drawRect(dirty);
    return image;
}

QImage render(View& view)
{
    return render(view, view.bounds());
}

// Reads a point with y counted up from the bottom, as in an unflipped view: in an image 60 high,
// `yUp` 0 is row 59. `fromRgba` keeps the alpha, which the plain `QColor(QRgb)` constructor would
// set to 255.
QColor pixel(const QImage& image, int x, int yUp)
{
    return QColor::fromRgba(image.pixel(x, image.height() - 1 - yUp));
}

// Counts what reaches the responder after a view.
class RecordingResponder : public Responder
{
public:
    void mouseDown(const Event&) override { ++downs; }
    void mouseUp(const Event&) override { ++ups; }
    void mouseDragged(const Event&) override { ++drags; }
    int downs = 0, ups = 0, drags = 0;
};

TEST_F(BackgroundViews, ViewMadeInCodeDrawsNoFrameAndAPartialRepaintDrawsTheFramesOwnPart)
{
    NGView plain(Rect(0, 0, 80, 60));
    EXPECT_EQ(plain.type(), -1);
    const QImage nothing = render(plain);
    // Every seventh point is enough to hit a face or a fill. `ASSERT` stops at the first wrong
    // pixel instead of reporting each one.
    for (int y = 0; y < 60; y += 7)
        for (int x = 0; x < 80; x += 7)
            ASSERT_EQ(pixel(nothing, x, y).alpha(), 0) << x << "," << y;

    // A label inside a dialog changes: the repaint of its rectangle shows the dialog's face
    // there, never a border of its own round the label.
    NGView dialog(Rect(0, 0, 80, 60), 2);
    // The full drawing is the reference. The label covers x 20 to 59 and y 10 to 39, and each of
    // these 1200 pixels must come out the same when only that part is asked for.
    const QImage whole = render(dialog);
    const Rect label(20, 10, 40, 30);
    const QImage repainted = render(dialog, label);
    for (int y = 10; y < 40; ++y)
        for (int x = 20; x < 60; ++x)
            ASSERT_EQ(pixel(repainted, x, y), pixel(whole, x, y)) << x << "," << y;
    // x 20 is the label's left edge and x 40 its middle. A border drawn round the label would make
    // the two differ, even if both drawings had it.
    EXPECT_EQ(pixel(whole, 20, 25), pixel(whole, 40, 25)) << "the label's edge lies on the plain face";
}

TEST_F(BackgroundViews, EveryFrameTypeDrawsAndOthersDoNot)
{
    for (int type : {1, 2, 3, 4, 5}) {
        NGView view(Rect(0, 0, 60, 60), type);
        EXPECT_GT(pixel(render(view), 30, 30).alpha(), 0) << type;
    }
    // 0 and 6 are the values just outside the drawing range of 1 to 5, and -1 is the type of a
    // view made without one.
    for (int type : {-1, 0, 6}) {
        NGView view(Rect(0, 0, 60, 60), type);
        EXPECT_EQ(pixel(render(view), 30, 30).alpha(), 0) << type;
    }
}

TEST_F(BackgroundViews, SetTypeRedrawsOnlyWhenItChanges)
{
    NGView view(Rect(0, 0, 10, 10));
    view.setNeedsDisplay(false);
    // The view already has type -1, so this sets the same value again and must leave the flag
    // down.
    view.setType(-1);
    EXPECT_FALSE(view.needsDisplay());
    view.setType(3);
    EXPECT_TRUE(view.needsDisplay());
}

TEST_F(BackgroundViews, ColourChangeRedrawsOnlyTheBackgroundView)
{
    NGView ngView(Rect(0, 0, 10, 10));
    ngView.setNeedsDisplay(false);
    ngView.setBackgroundColor(Color::redColor());
    ngView.setPatternImageName("Shtrih");
    // In `NGView` these two setters store their values without asking for a redraw; code that
    // changes a visible view has to call `setNeedsDisplay` itself.
    EXPECT_FALSE(ngView.needsDisplay());

    TKBackgroundView background(Rect(0, 0, 10, 10));
    background.setNeedsDisplay(false);
    background.setBackgroundColor(Color::redColor());
    EXPECT_TRUE(background.needsDisplay());
    background.setNeedsDisplay(false);
    background.setPatternImageName("Shtrih");
    EXPECT_TRUE(background.needsDisplay());
    background.setNeedsDisplay(false);
    background.setPatternImageName("Shtrih");
    EXPECT_FALSE(background.needsDisplay()) << "the same name again";
}

TEST_F(BackgroundViews, ColourOverPatternInNGViewColourAloneInBackgroundView)
{
    const Color halfBlue = Color::deviceRGB(0, 0, 1, 0.5);
    const std::string pattern = "drawing_center_center"; // an opaque grey tile

    NGView patternOnly(Rect(0, 0, 20, 20));
    patternOnly.setPatternImageName(pattern);
    // The tile's own colour is measured first, so the expected mix below does not depend on the
    // exact grey of the picture.
    const QColor tile = pixel(render(patternOnly), 10, 10);
    ASSERT_EQ(tile.alpha(), 255);

    NGView both(Rect(0, 0, 20, 20));
    both.setPatternImageName(pattern);
    both.setBackgroundColor(halfBlue);
    const QColor mixed = pixel(render(both), 10, 10);
    EXPECT_EQ(mixed.alpha(), 255) << "the colour lies over the opaque pattern";
    // Half blue over a grey tile halves red and moves blue halfway to 255: a grey of 200 would
    // give red 100 and blue 227. The tolerance of 2 takes up rounding.
    EXPECT_NEAR(mixed.red(), tile.red() / 2, 2);
    EXPECT_NEAR(mixed.blue(), (tile.blue() + 255) / 2, 2);

    TKBackgroundView background(Rect(0, 0, 20, 20));
    background.setPatternImageName(pattern);
    background.setBackgroundColor(halfBlue);
    const QColor colourOnly = pixel(render(background), 10, 10);
    // Half opacity alone is 127.5 of 255. A pattern beneath would raise alpha to 255, and its grey
    // would show up as red in the next check.
    EXPECT_NEAR(colourOnly.alpha(), 128, 1) << "no pattern beneath the colour";
    EXPECT_EQ(colourOnly.red(), 0);
}

TEST_F(BackgroundViews, BackgroundImageNameBecomesTheImageAtTheFirstDraw)
{
    NGView view(Rect(0, 0, 30, 30));
    view.setBackgroundImageName("paging");
    // The setter keeps only the name. The picture is looked up while drawing, so a caller that
    // needs `backgroundImage()` must not expect it before then.
    EXPECT_EQ(view.backgroundImage(), nullptr);
    const QImage image = render(view);
    ASSERT_NE(view.backgroundImage(), nullptr);
    EXPECT_GT(pixel(image, 15, 15).alpha(), 0) << "stretched over the bounds";
}

TEST_F(BackgroundViews, SelectionFrameIsOnePointOnTheEdge)
{
    TKBackgroundView view(Rect(0, 0, 20, 20));
    view.setDrawsSelectionFrame(true);
    const QImage image = render(view);
    const QColor edge = pixel(image, 0, 10);
    EXPECT_EQ(edge, QColor(201, 174, 110)) << edge.name().toStdString();
    // No colour or pattern is set, so the inside must stay clear and only the outline may be
    // painted.
    EXPECT_EQ(pixel(image, 10, 10).alpha(), 0);
}

TEST_F(BackgroundViews, MouseDownPostsCloseCompareAndNothingPassesOn)
{
    int posted = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(CloseCompareIfNeed, {},
                                                                 [&](const Notification&) { ++posted; });
    RecordingResponder behind;
    NGView view(Rect(0, 0, 10, 10));
    TKDisablingView disabling(Rect(0, 0, 10, 10));
    // The list type is written out because pointers to two different view classes would not deduce
    // to a common one.
    for (View* v : std::initializer_list<View*>{&view, &disabling}) {
        v->setNextResponder(&behind);
        v->mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {5, 5}));
        v->mouseDragged(Event::mouseEvent(EventType::LeftMouseDragged, {6, 5}));
        v->mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {6, 5}));
    }
    // Six events bring two posts, which fits one per view for the press and none for the drag or
    // the release.
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(behind.downs + behind.drags + behind.ups, 0);
    EXPECT_FALSE(view.acceptsFirstResponder());
}

TEST_F(BackgroundViews, BackgroundViewPassesClicksOnOnlyWhenItCanMoveTheWindow)
{
    RecordingResponder behind;
    TKBackgroundView view(Rect(0, 0, 10, 10));
    view.setNextResponder(&behind);
    view.mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {5, 5}));
    EXPECT_EQ(behind.downs, 0);
    EXPECT_FALSE(view.mouseDownCanMoveWindow());
    // One flag governs both answers: whether the press goes on to the next responder and whether
    // the window may be moved by it.
    view.setCanMoveWindow(true);
    view.mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {5, 5}));
    EXPECT_EQ(behind.downs, 1);
    EXPECT_TRUE(view.mouseDownCanMoveWindow());

    TKMouseCatchView catcher(Rect(0, 0, 10, 10));
    catcher.setNextResponder(&behind);
    catcher.mouseDown(Event::mouseEvent(EventType::LeftMouseDown, {5, 5}));
    catcher.mouseUp(Event::mouseEvent(EventType::LeftMouseUp, {5, 5}));
    // The 1 is left over from the background view above; the catcher has added nothing to it.
    EXPECT_EQ(behind.downs, 1);
    EXPECT_EQ(behind.ups, 0);
}

TEST_F(BackgroundViews, DisablingTwiceLeavesOneCoverAndEnablingRemovesIt)
{
    TKDisablingView panel(Rect(10, 10, 120, 80));
    EXPECT_EQ(panel.disablingAlpha(), 1.0);
    panel.setDisablingAlpha(0.6);
    panel.setEnableInteractions(false);
    // The second call must find the cover in place. Another one would stay behind when
    // interactions are enabled again.
    panel.setEnableInteractions(false);
    ASSERT_EQ(panel.subviews().size(), 1u);
    NGView* cover = panel.coverView();
    ASSERT_EQ(panel.subviews().front(), cover);
    // The cover lies in the panel's own coordinates, so it starts at 0, 0 although the panel's
    // frame starts at 10, 10.
    EXPECT_EQ(cover->frame(), Rect(0, 0, 120, 80));
    EXPECT_EQ(cover->type(), -1);
    EXPECT_DOUBLE_EQ(panel.alphaValue(), 0.6);

    panel.setEnableInteractions(true);
    EXPECT_TRUE(panel.subviews().empty());
    EXPECT_EQ(panel.coverView(), nullptr);
    // Enabling puts the alpha back to 1, not to the disabling alpha of 0.6.
    EXPECT_DOUBLE_EQ(panel.alphaValue(), 1.0);
    panel.enableInteraction(); // no cover: harmless
    EXPECT_TRUE(panel.subviews().empty());
}

TEST_F(BackgroundViews, CoverGoesOnTopOfExistingSubviews)
{
    TKDisablingView panel(Rect(0, 0, 50, 50));
    auto* button = new View(Rect(5, 5, 10, 10));
    panel.addSubview(button);
    // The button must be added first: the test is that the cover goes in after it, at the back of
    // the list, which is the topmost place. The point 10, 10 lies within both.
    panel.disableInteractions();
    ASSERT_EQ(panel.subviews().size(), 2u);
    EXPECT_EQ(panel.subviews().back(), panel.coverView());
    EXPECT_EQ(panel.hitTest({10, 10}), panel.coverView());
}

TEST_F(BackgroundViews, VignetteIsDarkestAtTheEdgesAndClearTowardsTheFarSide)
{
    TKBackgroundGradientView view(Rect(0, 0, 100, 100));
    const QImage image = render(view);
    // The edges are compared with the centre rather than with zero, as the shades reach past the
    // middle. The margin of 20 keeps rounding from passing as a vignette.
    const int centre = pixel(image, 50, 50).alpha();
    for (auto [x, y] : {std::pair{0, 50}, {99, 50}, {50, 0}, {50, 99}})
        EXPECT_GT(pixel(image, x, y).alpha(), centre + 20) << x << "," << y;
    // The left edge's shade ends 20% of the width right of the centre.
    EXPECT_NEAR(pixel(image, 0, 50).alpha(), pixel(image, 99, 50).alpha(), 2) << "symmetric";
    EXPECT_EQ(pixel(image, 50, 50).red(), 0);
}

TEST_F(BackgroundViews, TipStrokeDrawsTheDotAndTheLineBesideIt)
{
    TKTipStrokeView view(Rect(0, 0, 100, 21));
    const QImage image = render(view);
    const PicturePtr dot = Picture::imageNamed("paging");
    ASSERT_NE(dot, nullptr);
    // The dot is centred in the height: one 9 high would start at (21 - 9) / 2 = 6, with its
    // middle at 10.
    const int dotTop = int((21 - dot->size().height) / 2);
    EXPECT_GT(pixel(image, int(dot->size().width / 2), dotTop + int(dot->size().height / 2)).alpha(), 0);
    // The middle of a height of 21 falls at 10.5, so the line may land on either row; the sum
    // accepts both.
    EXPECT_GT(pixel(image, 60, 10).alpha() + pixel(image, 60, 11).alpha(), 0) << "the line";
    EXPECT_EQ(pixel(image, 60, 0).alpha(), 0);
}

// A delegate whose answers each case can set. An empty `canRead` stands for one that does not
// answer the question.
class DropDelegate : public TKImageViewDelegate
{
public:
    std::optional<bool> canReadDataFromPasteboard(Pasteboard&) override
    {
        ++asked;
        return canRead;
    }
    bool readDataFromPasteboard(Pasteboard& pasteboard) override
    {
        // Falling back to the base class imitates a delegate that never overrode the method; the
        // read is then not counted.
        if (!implementsRead)
            return TKImageViewDelegate::readDataFromPasteboard(pasteboard);
        ++reads;
        return true;
    }
    std::optional<bool> canRead = true;
    bool implementsRead = true;
    int asked = 0, reads = 0;
};

TEST_F(BackgroundViews, DropViewAsksItsDelegateAtEveryStep)
{
    QMimeData data;
    data.setText(QStringLiteral("x"));
    struct Case
    {
        const char* name;
        bool hasDelegate;
        std::optional<bool> canRead;
        bool implementsRead;
        unsigned sourceMask;
        unsigned entered;
        bool prepared;
        bool performed;
    };
    // Entering needs a delegate that can read and a source that offers copying. Preparing and
    // performing ask only the delegate, so the last case is refused on entry and still performed
    // when called directly.
    const Case cases[] = {
        {"no delegate", false, true, true, DragOperationEvery, DragOperationNone, false, false},
        {"can read", true, true, true, DragOperationEvery, DragOperationCopy, true, true},
        {"cannot read", true, false, true, DragOperationEvery, DragOperationNone, false, false},
        {"does not answer", true, std::nullopt, true, DragOperationEvery, DragOperationNone, false, false},
        {"no read method", true, true, false, DragOperationEvery, DragOperationCopy, true, false},
        {"source offers no copy", true, true, true, DragOperationMove, DragOperationNone, true, true},
    };
    for (const Case& c : cases) {
        // Declared before the view, the delegate is destroyed after it, so the view's pointer
        // stays valid. A fresh one per case also starts the counts at zero.
        DropDelegate delegate;
        delegate.canRead = c.canRead;
        delegate.implementsRead = c.implementsRead;
        NGDropView view(Rect(0, 0, 10, 10));
        if (c.hasDelegate)
            view.setDelegate(&delegate);
        const DraggingInfo info(&data, {5, 5}, c.sourceMask);
        EXPECT_EQ(view.draggingEntered(info), c.entered) << c.name;
        EXPECT_EQ(view.prepareForDragOperation(info), c.prepared) << c.name;
        EXPECT_EQ(view.performDragOperation(info), c.performed) << c.name;
        // Exactly one read when the drop is performed, and none when it is refused.
        EXPECT_EQ(delegate.reads, c.performed ? 1 : 0) << c.name;
    }
}

TEST_F(BackgroundViews, LayerDepthsAreNumberedInPreOrder)
{
    View root(Rect(0, 0, 100, 100));
    auto* a = new View(Rect(0, 0, 10, 10));
    auto* a1 = new View(Rect(0, 0, 5, 5));
    auto* a2 = new View(Rect(0, 0, 5, 5));
    auto* b = new View(Rect(20, 0, 10, 10));
    auto* bare = new View(Rect(40, 0, 10, 10)); // no layer, still takes a number
    auto* c = new View(Rect(60, 0, 10, 10));
    root.addSubview(a);
    a->addSubview(a1);
    a->addSubview(a2);
    root.addSubview(b);
    root.addSubview(bare);
    root.addSubview(c);
    // Layers must exist before the numbering, which is written into them. `bare` is left out on
    // purpose.
    for (View* v : {&root, a, a1, a2, b, c})
        v->setWantsLayer(true);

    ViewAdditional::fixSublayersPositions(&root);
    EXPECT_EQ(root.layer()->zPosition(), 1);
    EXPECT_EQ(a->layer()->zPosition(), 2);
    EXPECT_EQ(a1->layer()->zPosition(), 3);
    EXPECT_EQ(a2->layer()->zPosition(), 4);
    EXPECT_EQ(b->layer()->zPosition(), 5);
    // `bare` has used up 6 without a layer to hold it, so `c` gets 7.
    EXPECT_EQ(c->layer()->zPosition(), 7);
    // Six views lie below the root. Counting on from 1 gives them 2 to 7, and the result is one
    // past the last.
    EXPECT_EQ(ViewAdditional::fixZPositionsForViewsWithCurrentZPosition(root.subviews(), 1), 8u);

    View noLayer(Rect(0, 0, 10, 10));
    ViewAdditional::fixSublayersPositions(&noLayer); // without a layer nothing happens
    EXPECT_FALSE(noLayer.wantsLayer());
}

} // namespace
