/*
 * Checks the arithmetic that maps view frames, whose y runs up unless the superview is flipped,
 * onto Qt widget geometry, whose y runs down. Most cases build a small tree, change the root's
 * size, bounds or flags, and compare the child's frame with its widget geometry, since one may
 * move while the other stays. The rest cover autoresizing, point and rectangle conversion, hit
 * testing and subview order. No window is involved, so the root is the top of each tree.
 */
#include "platform/appkit/View.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class FlippedView : public View
{
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

// A root view (no window) 200 × 100 with one child; Qt geometry is relative to the root.
struct Tree
{
    // Only the root is held by an owning pointer; child is a plain pointer for reaching into the
    // tree.
    std::unique_ptr<View> root;
    View* child = nullptr;

    Tree(bool flippedRoot, const Rect& childFrame)
    {
        // Both branches need the same type, so the flipped view is wrapped as a pointer to View
        // explicitly.
        root = flippedRoot ? std::unique_ptr<View>(new FlippedView(Rect(0, 0, 200, 100)))
                           : std::make_unique<View>(Rect(0, 0, 200, 100));
        child = new View(childFrame);
        root->addSubview(child);
    }
};

TEST(ViewGeometry, FramePlacesWidgetFromTheBottomUnlessFlipped)
{
    Tree upright(false, Rect(10, 20, 30, 40));
    // The widget's top is the root height less the frame's upper edge: 100 - (20 + 40) = 40.
    EXPECT_EQ(upright.child->geometry(), QRect(10, 100 - 20 - 40, 30, 40));

    Tree flipped(true, Rect(10, 20, 30, 40));
    EXPECT_EQ(flipped.child->geometry(), QRect(10, 20, 30, 40));
}

TEST(ViewGeometry, SuperviewHeightChangeKeepsChildAtTheBottom)
{
    Tree tree(false, Rect(10, 20, 30, 40));
    tree.root->setFrameSize({200, 150});
    EXPECT_EQ(tree.child->frame(), Rect(10, 20, 30, 40));
    // The frame is unchanged, yet the widget has to move from y 40 to 90 to keep its distance from
    // the bottom. Code that resizes a superview must therefore update its children's geometry even
    // when their frames stay the same.
    EXPECT_EQ(tree.child->geometry(), QRect(10, 150 - 60, 30, 40));
}

TEST(ViewGeometry, BoundsOriginShiftsSubviews)
{
    Tree tree(false, Rect(10, 20, 30, 40));
    tree.root->setBoundsOrigin({5, 10});
    // Moving the bounds origin by (5, 10) shifts the child the opposite way: x 10 - 5 = 5, and 10
    // points lower on screen, from y 40 to 50.
    EXPECT_EQ(tree.child->geometry(), QRect(5, 100 - (20 - 10) - 40, 30, 40));
}

struct AutoresizeCase
{
    const char* name;
    unsigned mask;
    bool flippedSuperview;
    Rect expected; // after growing the superview from 200 × 100 to 300 × 160
};

class Autoresizing : public ::testing::TestWithParam<AutoresizeCase>
{
};

TEST_P(Autoresizing, DistributesGrowthOverFlexibleParts)
{
    const AutoresizeCase& c = GetParam();
    Tree tree(c.flippedSuperview, Rect(20, 10, 60, 40));
    tree.child->setAutoresizingMask(c.mask);
    tree.root->setFrameSize({300, 160});
    EXPECT_EQ(tree.child->frame(), c.expected) << c.name;
    // An expected frame may be fractional while widget geometry is whole, so the comparison goes
    // through qtGeometry to get the same rounding.
    const QRect qt = View::qtGeometry(c.expected, tree.root->bounds(), c.flippedSuperview);
    EXPECT_EQ(tree.child->geometry(), qt) << c.name;
}

// Child (20, 10, 60, 40) in 200 × 100: x margins 20 | 60 | 120, y margins 10 | 40 | 50.
// Growth: +100 wide, +60 high, shared in proportion to the flexible parts.
INSTANTIATE_TEST_SUITE_P(
    Masks, Autoresizing,
    ::testing::Values(
        AutoresizeCase{"fixed", ViewNotSizable, false, Rect(20, 10, 60, 40)},
        AutoresizeCase{"min x", ViewMinXMargin, false, Rect(120, 10, 60, 40)},
        AutoresizeCase{"width", ViewWidthSizable, false, Rect(20, 10, 160, 40)},
        AutoresizeCase{"max x", ViewMaxXMargin, false, Rect(20, 10, 60, 40)},
        AutoresizeCase{"min y", ViewMinYMargin, false, Rect(20, 70, 60, 40)},
        AutoresizeCase{"height", ViewHeightSizable, false, Rect(20, 10, 60, 100)},
        AutoresizeCase{"max y", ViewMaxYMargin, false, Rect(20, 10, 60, 40)},
        AutoresizeCase{"width and height", ViewWidthSizable | ViewHeightSizable, false, Rect(20, 10, 160, 100)},
        AutoresizeCase{"both x margins", ViewMinXMargin | ViewMaxXMargin, false, Rect(20 + 100.0 * 20 / 140, 10, 60, 40)},
        AutoresizeCase{"min x and width", ViewMinXMargin | ViewWidthSizable, false, Rect(45, 10, 135, 40)},
        AutoresizeCase{"flipped min y", ViewMinYMargin, true, Rect(20, 70, 60, 40)},
        AutoresizeCase{"flipped height", ViewHeightSizable, true, Rect(20, 10, 60, 100)}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "min x"
        // becomes "min_x". Names must remain distinct after the replacement.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(ViewGeometry, AutoresizesSubviewsOffLeavesChildren)
{
    Tree tree(false, Rect(20, 10, 60, 40));
    tree.child->setAutoresizingMask(ViewWidthSizable);
    tree.root->setAutoresizesSubviews(false);
    tree.root->setFrameSize({300, 100});
    // With resizing on, the flexible width would have taken the whole 100 and become 160.
    EXPECT_EQ(tree.child->frame(), Rect(20, 10, 60, 40));
}

TEST(ViewGeometry, ConvertsPointsThroughFlippedAndUnflippedViews)
{
    View root(Rect(0, 0, 200, 100));
    auto* flipped = new FlippedView(Rect(50, 10, 100, 80));
    auto* inner = new View(Rect(10, 10, 40, 30)); // inside the flipped view: top-left origin
    root.addSubview(flipped);
    flipped->addSubview(inner);

    // inner's bottom-left (0, 0) is 10 + 30 = 40 below the flipped view's top.
    EXPECT_EQ(inner->convertPointToView({0, 0}, flipped), (Point{10, 40}));
    // The flipped view's top is at root y 90; 40 below it is 50.
    EXPECT_EQ(inner->convertPointToView({0, 0}, &root), (Point{60, 50}));
    EXPECT_EQ(inner->convertPointFromView({60, 50}, &root), (Point{0, 0}));
    // A null view stands for the top of the tree here, giving the same point as the root.
    EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (Point{60, 50}));
    // In the root the rectangle starts at inner's bottom edge, y 50.
    EXPECT_EQ(root.convertRectFromView(Rect(0, 0, 40, 30), inner), Rect(60, 50, 40, 30));
    // In the flipped view the smallest y is inner's top edge, so the origin is 10 and not the 40
    // that its bottom-left corner converts to.
    EXPECT_EQ(flipped->convertRectFromView(Rect(0, 0, 40, 30), inner), Rect(10, 10, 40, 30));
}

TEST(ViewGeometry, HitTestFindsFrontmostVisibleView)
{
    View root(Rect(0, 0, 200, 100));
    auto* back = new View(Rect(0, 0, 100, 100));
    auto* front = new View(Rect(50, 0, 100, 100));
    root.addSubview(back);
    root.addSubview(front);
    // x 75 lies where the two views overlap, from 50 to 100; the one added later is in front.
    EXPECT_EQ(root.hitTest({75, 50}), front);
    front->setHidden(true);
    EXPECT_EQ(root.hitTest({75, 50}), back);
    // The point is outside the root, which yields null and not the root.
    EXPECT_EQ(root.hitTest({250, 50}), nullptr);
}

TEST(ViewGeometry, SubviewOrderFollowsPositionedInsertion)
{
    View root(Rect(0, 0, 100, 100));
    auto* a = new View;
    auto* b = new View;
    auto* c = new View;
    root.addSubview(a);
    root.addSubview(b);
    root.addSubviewPositioned(c, WindowOrderingMode::Below, b);
    // The list runs from back to front, so below b means directly before it.
    EXPECT_EQ(root.subviews(), (std::vector<View*>{a, c, b}));
    b->removeFromSuperview();
    EXPECT_EQ(root.subviews(), (std::vector<View*>{a, c}));
    EXPECT_EQ(b->superview(), nullptr);
    // Once removed, b has no superview, and the test must delete it.
    delete b;
}

} // namespace
