/*
 * Tests an accumulator that keeps its picture in tiles and hands out images of it that share those
 * tiles. A typical test writes, takes a snapshot, writes again and then compares rendered pixels.
 * Where sharing itself matters, tile addresses are compared, since equal pixels cannot tell a
 * shared tile from a copied one. How long a snapshot is held therefore matters: a tile that a live
 * snapshot uses must be copied before a write, while an unshared one is written in place.
 */
#include "CoreImageTestSupport.h"

#include "platform/coreimage/ImageAccumulator.h"
#include "platform/coreimage/PixelOperationImageNode.h"

#include <gtest/gtest.h>

namespace ci {
namespace {

using test::pixelAt;
using test::renderFloats;

Image colour(double r, double g, double b) { return Image::imageWithColor(r, g, b, 1.0); }

constexpr int kTileSide = AccumulatorImageNode::Grid::kTileSide;

// Every tile's storage and rectangle, in order.
std::vector<std::pair<const void*, PixelRect>> tileStorage(const ImageAccumulator& accumulator, const PixelRect& pixels)
{
    std::vector<std::pair<const void*, PixelRect>> result;
    // The walk starts at the corner of the rectangle given, so it matches the tiles only if that
    // corner is also a tile's corner; both tests that call this pass extents starting at (0, 0).
    for (int y = pixels.y; y < pixels.maxY(); y += kTileSide)
        for (int x = pixels.x; x < pixels.maxX(); x += kTileSide)
            result.emplace_back(accumulator.tileAt(x, y), PixelRect{x, y, kTileSide, kTileSide}.intersection(pixels));
    return result;
}

class ImageAccumulatorTest : public ::testing::TestWithParam<RenderFormat>
{
};

TEST_P(ImageAccumulatorTest, SnapshotsDoNotChangeWhenTheAccumulatorDoes)
{
    const Rect extent(-100, 50, 600, 520);
    ImageAccumulator accumulator(extent, GetParam());
    EXPECT_TRUE(accumulator.image() == accumulator.image()) << "the same image until a change";
    accumulator.setImage(colour(1, 0, 0));
    const Image red = accumulator.image();
    // The rectangle spans x from 0.5 to 20.5, so columns 0 and 20 are only half covered. They are
    // written in full, not blended with the red.
    accumulator.setImageDirtyRect(colour(0, 0, 1), Rect(0.5, 100, 20, 20));
    const Image mixed = accumulator.image();
    EXPECT_FALSE(mixed == red);
    EXPECT_EQ(red.extent(), extent);

    const auto before = renderFloats(red, extent);
    const auto after = renderFloats(mixed, extent);
    // The strides keep the check short and still meet the edges: x takes the values -1 and 20, and
    // y takes 99 and 120, the rows just outside the blue square.
    for (int y = 50; y < 570; y += 7) {
        for (int x = -100; x < 500; x += 3) {
            EXPECT_EQ(pixelAt(before, extent, x, y), (std::vector<float>{1, 0, 0, 1}));
            // Pixels the rectangle touches turn blue: columns 0 to 20, rows 100 to 119.
            const bool touched = x >= 0 && x <= 20 && y >= 100 && y < 120;
            EXPECT_EQ(pixelAt(after, extent, x, y)[2], touched ? 1.0f : 0.0f) << x << "," << y;
        }
    }
    // Clearing must act on the accumulator alone: (0, 100) is then transparent in a new image and
    // still blue in the earlier one.
    accumulator.clear();
    EXPECT_EQ(pixelAt(renderFloats(accumulator.image(), extent), extent, 0, 100)[3], 0.0f);
    EXPECT_EQ(pixelAt(renderFloats(mixed, extent), extent, 0, 100)[2], 1.0f);
}

TEST_P(ImageAccumulatorTest, ASnapshotOfTheSameLayoutIsTakenOverWithoutRendering)
{
    const Rect extent(0, 0, 300, 200);
    ImageAccumulator source(extent, GetParam());
    source.setImage(colour(0, 1, 0));
    source.setImageDirtyRect(colour(1, 0, 0), Rect(10, 10, 5, 5));
    const Image snapshot = source.image();
    const auto expected = renderFloats(snapshot, extent);

    ImageAccumulator target(extent, GetParam());
    target.setImage(snapshot);
    EXPECT_TRUE(target.image() == snapshot); // the very image: nothing was rendered
    // Equal addresses show that the tile itself is shared, not copied with equal contents.
    EXPECT_EQ(target.tileAt(12, 12), source.tileAt(12, 12));
    // Writing to either side leaves the other and the snapshot as they were.
    target.setImageDirtyRect(colour(0, 0, 1), Rect(12, 12, 1, 1));
    source.setImageDirtyRect(colour(1, 1, 1), Rect(100, 100, 1, 1));
    EXPECT_EQ(renderFloats(snapshot, extent), expected);
    EXPECT_NE(target.tileAt(12, 12), source.tileAt(12, 12));
    // The source turned (100, 100) white after the handover; the target must still show the
    // snapshot's pixel there.
    EXPECT_EQ(pixelAt(renderFloats(target.image(), extent), extent, 100, 100), pixelAt(expected, extent, 100, 100));

    // Another layout, or only part of the pixels: rendered as before.
    ImageAccumulator wider(Rect(0, 0, 301, 200), GetParam());
    wider.setImage(snapshot);
    EXPECT_FALSE(wider.image() == snapshot);
    target.setImageDirtyRect(snapshot, Rect(0, 0, 100, 100));
    EXPECT_FALSE(target.image() == snapshot);
}

TEST_P(ImageAccumulatorTest, DirtyRectangleWritesOnlyTheTilesItTouches)
{
    const Rect extent(0, 0, 1000, 700);
    ImageAccumulator accumulator(extent, GetParam());
    accumulator.setImage(colour(0, 0, 0));
    // Held until the end of the test, so the black tiles stay shared and the first write has to
    // replace the ones it touches by copies.
    const Image snapshot = accumulator.image();
    const auto before = tileStorage(accumulator, PixelRect::inside(extent));
    // Crosses the tile boundary at x = 512.
    const PixelRect dirty{500, 300, 20, 10};
    accumulator.setImageDirtyRect(colour(1, 1, 1), dirty.toRect());
    const auto after = tileStorage(accumulator, PixelRect::inside(extent));
    ASSERT_EQ(before.size(), accumulator.tileCount());
    int touchedTiles = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const bool touched = !before[i].second.intersection(dirty).isEmpty();
        touchedTiles += touched;
        EXPECT_EQ(before[i].first != after[i].first, touched) << "tile " << i;
    }
    // Columns 500 to 519 lie on both sides of x = 512, and rows 300 to 309 in one row of tiles, so
    // two tiles change.
    EXPECT_EQ(touchedTiles, 2);
    // Tiles no snapshot outside holds are written in place.
    accumulator.image();
    // The image taken just above is a temporary and is gone by now, so it must not force another
    // copy.
    accumulator.setImageDirtyRect(colour(0, 1, 0), Rect(500, 300, 20, 10));
    EXPECT_EQ(tileStorage(accumulator, PixelRect::inside(extent)), after);
}

TEST_P(ImageAccumulatorTest, ImageReadingItsOwnSnapshotCanBeWrittenBack)
{
    // A brush dab composed over the current contents, as a painted stroke does.
    const Rect extent(0, 0, 300, 300);
    ImageAccumulator accumulator(extent, GetParam());
    accumulator.setImage(colour(0, 0, 0));
    for (int dab = 0; dab < 3; ++dab) {
        // The composed recipe reads this snapshot while the write below changes the same pixels,
        // so the old contents must stay intact until the write is done.
        const Image current = accumulator.image();
        const Image dabImage = Image::imageWithColor(1, 1, 1, 0.5).imageByCroppingToRect(Rect(100, 100, 50, 50));
        const Image composed(std::make_shared<PixelOperationImageNode>(
            std::vector<ImageNode::Ptr>{dabImage.node(), current.node()},
            [](const PixelRow& row) {
                // Source-over on premultiplied values: the dab plus the part of the picture it
                // lets through. Alpha is component 3 and is updated last, so the colour components
                // still use the dab's own alpha; changing it first would give them the wrong
                // weight.
                for (int i = 0; i < row.count * 4; i += 4)
                    for (int c = 0; c < 4; ++c)
                        row.rgba[i + c] += row.others[0][i + c] * (1.0f - row.rgba[i + 3]);
            },
            current.extent()));
        accumulator.setImageDirtyRect(composed, Rect(100, 100, 50, 50));
    }
    // Each dab halves the distance to white: 0.5, then 0.5 + 0.5 * 0.5 = 0.75, then 0.5 + 0.75 *
    // 0.5 = 0.875.
    const auto pixels = renderFloats(accumulator.image(), extent);
    EXPECT_NEAR(pixelAt(pixels, extent, 120, 120)[0], 0.875f, 1e-4);
    EXPECT_EQ(pixelAt(pixels, extent, 99, 120)[0], 0.0f);
}

// Clearing a selection of any size to one colour costs nothing; the colour stays around what
// is written later, and the accumulator says it is uniform only until then.
TEST_P(ImageAccumulatorTest, OneColourOverEverythingIsKeptAsAFill)
{
    const Rect extent(0, 0, 700, 300);
    ImageAccumulator accumulator(extent, GetParam());
    const struct
    {
        const char* name;
        Image image;
        // Premultiplied: red 1 and green 0.5 at alpha 0.5 become 0.5 and 0.25.
        std::vector<float> pixel;
    } cases[] = {
        {"opaque black cropped to the extent", Image::imageWithColor(0, 0, 0, 1).imageByCroppingToRect(extent), {0, 0, 0, 1}},
        {"a colour of infinite extent", Image::imageWithColor(1, 0.5, 0, 0.5), {0.5f, 0.25f, 0, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the second round the accumulator still has the tile written in the first, and setting
        // one colour must drop it.
        accumulator.setImage(c.image);
        const auto uniform = accumulator.uniformColor();
        ASSERT_TRUE(uniform.has_value());
        EXPECT_EQ(std::vector<float>(uniform->begin(), uniform->end()), c.pixel);
        for (const auto& [storage, rect] : tileStorage(accumulator, PixelRect::inside(extent)))
            EXPECT_EQ(storage, nullptr) << "no tile is kept for a fill";
        const Image filled = accumulator.image();
        accumulator.setImageDirtyRect(colour(0, 0, 1), Rect(130, 130, 4, 4));
        EXPECT_FALSE(accumulator.uniformColor().has_value());
        const auto pixels = renderFloats(accumulator.image(), extent);
        EXPECT_EQ(pixelAt(pixels, extent, 131, 131), (std::vector<float>{0, 0, 1, 1}));
        // Beside the write in the same tile, and far from it.
        for (const auto& [x, y] : {std::pair{128, 128}, {135, 140}, {600, 250}})
            EXPECT_NEAR(pixelAt(pixels, extent, x, y)[1], c.pixel[1], 1e-3) << x << "," << y;
        EXPECT_EQ(pixelAt(renderFloats(filled, extent), extent, 131, 131), c.pixel) << "the snapshot stays";
    }
    // Part of the extent only, or a colour cropped short of it: rendered, not a fill.
    accumulator.setImageDirtyRect(colour(1, 1, 1), Rect(0, 0, 100, 300));
    EXPECT_FALSE(accumulator.uniformColor().has_value());
    // Columns 600 to 699 are left out of the colour, so they must become transparent, as (650, 10)
    // shows, and no single colour describes the result.
    accumulator.setImage(colour(1, 1, 1).imageByCroppingToRect(Rect(0, 0, 600, 300)));
    EXPECT_FALSE(accumulator.uniformColor().has_value());
    EXPECT_EQ(pixelAt(renderFloats(accumulator.image(), extent), extent, 650, 10)[3], 0.0f);
    accumulator.clear();
    EXPECT_EQ(accumulator.uniformColor(), (std::array<float, 4>{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageAccumulatorTest, ::testing::Values(kCIFormatRGBA16, kCIFormatRGBAf));

} // namespace
} // namespace ci
