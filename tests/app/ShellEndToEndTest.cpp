/*
 * Takes one photo through the window from opening to saving: brush strokes select a dark disc, an
 * erase fills it, and the saved file is compared with the input. The steps form one chain, each
 * using the state left by the one before. Dialogs are answered from queues filled beforehand, so
 * an answer has to be pushed before the action that asks for it. The selection mask read after
 * painting later decides which pixels had to stay unchanged.
 */
#include "ShellTestSupport.h"

#include "platform/coreimage/Context.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kDiscX = 160, kDiscY = 120, kDiscRadius = 24;

std::array<std::uint8_t, 3> texture(int x, int y)
{
    // v runs from 0 to 22, so green stays within 140 to 162, far from the disc's 20. At (3, 2) it
    // is (21 + 26) % 23 = 1, which gives 91, 141, 71.
    const int v = (x * 7 + y * 13) % 23;
    return {std::uint8_t(90 + v), std::uint8_t(140 + v), std::uint8_t(70 + v)};
}

std::shared_ptr<const Bitmap> discOnTexture()
{
    return makeBitmap(kWidth, kHeight, [](int x, int y) {
        if (std::hypot(x - kDiscX, y - kDiscY) <= kDiscRadius)
            return std::array<std::uint8_t, 3>{20, 20, 24};
        return texture(x, y);
    });
}

// The canvas's selection mask at full size, one byte per pixel (rows from the top).
std::vector<std::uint8_t> maskBytes(CIMicroPaintView& canvas)
{
    ci::Context context;
    const ci::Image mask = canvas.mask();
    const auto bitmap = context.createBitmapFromRect(mask, Rect(0, 0, kWidth, kHeight));
    std::vector<std::uint8_t> bytes(std::size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            bytes[std::size_t(y) * kWidth + x] = bitmap->row(y)[x * 4 + 1]; // red of ARGB
    return bytes;
}

TEST_F(ShellTest, OpenPaintEraseAndSaveThroughTheWindow)
{
    const QString input = path("disc.png");
    const QString other = path("other.png");
    const QString output = path("erased.png");
    ASSERT_TRUE(writeImage(input, "public.png", discOnTexture()));
    ASSERT_TRUE(writeImage(other, "public.png", makeBitmap(40, 30, texture)));

    open(input);
    PictavoViewController* c = controller();
    ASSERT_TRUE(c);
    // Asking for an untitled document must give back the one already open instead of making a
    // second.
    EXPECT_EQ(documents->document(), documents->openUntitledDocumentAndDisplay()); // one document
    EXPECT_EQ(c->tool(), PictavoTool::Paint);
    EXPECT_FALSE(c->undoManager()->canUndo());
    EXPECT_FALSE(c->isDocumentEdited());
    ASSERT_TRUE(c->painterView());
    ASSERT_TRUE(c->toolPanel());
    // Held so that the erase can be recognised by the image object being replaced.
    const auto openedImage = c->state().image;

    // Brush strokes over the disc, as the pointer makes them.
    for (double y = kDiscY - 20; y <= kDiscY + 20; y += 10)
        stroke({{kDiscX - 30, y}, {kDiscX, y}, {kDiscX + 30, y}});
    EXPECT_TRUE(c->isDocumentEdited());
    // Read before the erase, because the comparison at the end needs the selection as it was
    // painted.
    const std::vector<std::uint8_t> mask = maskBytes(*c->painterView());
    // Walks the rim in steps of 0.3 radians, 21 points, the first at (184, 120). The strokes run
    // from x = 130 to 190, 6 pixels past the disc on both sides.
    for (double angle = 0; angle < 6.28; angle += 0.3) // the disc is covered
        EXPECT_GT(mask[std::size_t(kDiscY + kDiscRadius * std::sin(angle)) * kWidth +
                       std::size_t(kDiscX + kDiscRadius * std::cos(angle))],
                  128);

    // Erase with the first method at the first precision.
    c->drawingToolbarControllerEraseQualityDidChange(c->toolPanel(), 0.0);
    c->applyEraseDrawingToolbarControllerWithMethod(c->toolPanel(), 0);
    settle();
    EXPECT_FALSE(c->progressIsActive());
    ASSERT_NE(c->state().image, openedImage);

    // Opening another image asks once; Cancel keeps everything.
    panels->alertAnswers.push_back(cancelAnswer());
    documents->openDocumentWithContentsOfURL(other);
    settle();
    EXPECT_EQ(alertsWithText("Do you want to save the changes you made to this image?"), 1);
    EXPECT_EQ(panels->alerts.size(), 1u);
    EXPECT_TRUE(c->isDocumentEdited());
    EXPECT_EQ(c->state().currentImageURL, QFileInfo(input).absoluteFilePath());
    EXPECT_EQ(c->state().imageUTType, "public.png");
    // Saving must write this image without replacing it, which is checked by identity below.
    const auto erased = c->state().image;

    // Save as PNG through the save panel.
    panels->saveAnswers.push_back({ModalResponseOK, {output.toStdString()}});
    c->saveImage();
    settle();
    ASSERT_EQ(panels->savePanels.size(), 1u);
    EXPECT_NE(panels->savePanels[0].accessoryView, nullptr);
    EXPECT_FALSE(c->isDocumentEdited());
    EXPECT_EQ(c->state().imageUTType, "public.png");
    EXPECT_EQ(c->state().currentImageURL, QFileInfo(output).absoluteFilePath());
    EXPECT_EQ(c->state().image, erased);

    // Both files are read back the same way, so the comparison covers what was really written to
    // disk.
    const auto before = readRGBA(input);
    const auto after = readRGBA(output);
    ASSERT_TRUE(before && after);
    ASSERT_EQ(after->width(), kWidth);
    ASSERT_EQ(after->height(), kHeight);
    // Away from the selection (farther than 2 pixels) nothing changed.
    int compared = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy)
                for (int dx = -2; dx <= 2 && !near; ++dx) {
                    // Clamping keeps the 5 × 5 neighbourhood inside the mask: at x = 0 the columns
                    // -2 and -1 both look at column 0.
                    const int mx = std::clamp(x + dx, 0, kWidth - 1), my = std::clamp(y + dy, 0, kHeight - 1);
                    // Even a faintly selected pixel counts here, unlike the threshold of 128
                    // above, since soft brush edges may change too.
                    near = mask[std::size_t(my) * kWidth + mx] > 0;
                }
            if (near)
                continue;
            ++compared;
            ASSERT_EQ(std::memcmp(before->row(y) + x * 4, after->row(y) + x * 4, 3), 0) << x << "," << y;
        }
    // Keeps the loop from passing without having compared much: over 38400 of the 76800 pixels
    // must lie away from the selection.
    EXPECT_GT(compared, kWidth * kHeight / 2);
    // The disc is gone: its pixels are near the background's, not dark.
    double sum = 0;
    int count = 0;
    // Averages the square from 148 to 171 by 108 to 131, 576 pixels. Its corners are about 17 from
    // the centre, well inside the radius of 24. The rows are RGBA here, so offset 1 is green.
    for (int y = int(kDiscY - kDiscRadius / 2); y < kDiscY + kDiscRadius / 2; ++y)
        for (int x = int(kDiscX - kDiscRadius / 2); x < kDiscX + kDiscRadius / 2; ++x, ++count)
            sum += after->row(y)[x * 4 + 1];
    EXPECT_GT(sum / count, 120.0); // background green 140..162, disc 20
}

} // namespace
