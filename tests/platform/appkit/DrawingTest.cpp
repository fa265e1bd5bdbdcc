/*
 * Checks the drawing layer by painting into an offscreen QImage and comparing single pixels or
 * grey levels with hand-computed values. The helper render() builds the image, sets up user space
 * and keeps a GraphicsContext alive while a test's callback draws, so calls such as fillRect need
 * no context argument. QImage rows count from the top while user space is y-up unless flipped, so
 * at scale 1 the unit strip starting at user y lands in row height - 1 - y. The font and text
 * tests mostly compare metrics instead of pixels. Image lookup by name is process-wide state, so
 * the two tests that redirect it put it back at their end.
 */
#include "platform/appkit/AttributedString.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/Gradient.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/BezierPath.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Gives a single-colour picture whose bitmap has width * scale by height * scale pixels, truncated
// to whole numbers. The scale is handed on with the bitmap so that the picture can still report
// its size in points.
PicturePtr solid(int width, int height, QColor color, double scale = 1.0)
{
    QImage image(int(width * scale), int(height * scale), QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return Picture::fromQImage(image, scale);
}

// Draws into a transparent image of `size` with a y-up (or flipped) user space.
QImage render(QSize size, bool flipped, const std::function<void()>& draw, double scale = 1.0)
{
    // The bitmap is sized in device pixels: a 4x3 size at scale 2 gives 8x6. Coordinates later
    // passed to pixel() are therefore device pixels too, not points.
    QImage image(int(size.width() * scale), int(size.height() * scale), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. This fill is what lets tests read alpha 0 as
    // "nothing was drawn here".
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Scaling comes before the user space set-up, which is why setUpPainter gets the height in
    // points and not in device pixels.
    painter.scale(scale, scale);
    GraphicsContext::setUpPainter(painter, size.height(), flipped);
    // Must exist before draw() runs, because callbacks reach it through
    // GraphicsContext::current(). Being declared after the painter, it is also destroyed before
    // it.
    GraphicsContext context(painter);
    draw();
    return image;
}

// Reads one device pixel, with row 0 at the top. fromRgba keeps the alpha channel, whereas
// constructing a QColor straight from the QRgb value would make it opaque and defeat the alpha()
// == 0 checks.
QColor pixel(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

TEST(ImageDrawing, ThreePartKeepsCapsAndStretchesTheFill)
{
    const auto left = solid(3, 10, Qt::red);
    const auto center = solid(1, 10, Qt::green);
    const auto right = solid(4, 10, Qt::blue);
    const QImage image = render(QSize(30, 12), false, [&] {
        // The caps keep their 3 and 4 points, so the one-point fill has to cover 20 - 3 - 4 = 13
        // columns, from 5 + 3 = 8 up to 25 - 4 = 21, exclusive.
        ImageDrawing::drawThreePartImage(Rect(5, 1, 20, 10), left, center, right, false);
    });
    // Columns 5-7 left cap, 8-20 fill, 21-24 right cap; rows 1-10 from the top (y 1..11 up).
    for (int y : {1, 5, 10}) {
        EXPECT_EQ(pixel(image, 5, y), QColor(Qt::red)) << y;
        EXPECT_EQ(pixel(image, 7, y), QColor(Qt::red)) << y;
        EXPECT_EQ(pixel(image, 8, y), QColor(Qt::green)) << y;
        EXPECT_EQ(pixel(image, 20, y), QColor(Qt::green)) << y;
        EXPECT_EQ(pixel(image, 21, y), QColor(Qt::blue)) << y;
        EXPECT_EQ(pixel(image, 24, y), QColor(Qt::blue)) << y;
    }
    // These four pixels each sit just outside one edge of the rectangle, so a part drawn one pixel
    // too far is caught.
    EXPECT_EQ(pixel(image, 4, 5).alpha(), 0);
    EXPECT_EQ(pixel(image, 25, 5).alpha(), 0);
    EXPECT_EQ(pixel(image, 10, 0).alpha(), 0);
    EXPECT_EQ(pixel(image, 10, 11).alpha(), 0);
}

TEST(ImageDrawing, VerticalThreePartStartsAtTheVisualTop)
{
    const auto top = solid(6, 2, Qt::red);
    const auto fill = solid(6, 1, Qt::green);
    const auto bottom = solid(6, 3, Qt::blue);
    // The first image belongs at the top of the screen in both orientations, so the same
    // expectations serve both passes. Of 10 rows the top takes 2 and the bottom 3, leaving rows 2
    // to 6 for the fill.
    for (bool flipped : {false, true}) {
        const QImage image = render(QSize(6, 10), flipped, [&] {
            ImageDrawing::drawThreePartImage(Rect(0, 0, 6, 10), top, fill, bottom, true);
        });
        EXPECT_EQ(pixel(image, 2, 0), QColor(Qt::red)) << flipped;
        EXPECT_EQ(pixel(image, 2, 1), QColor(Qt::red)) << flipped;
        EXPECT_EQ(pixel(image, 2, 2), QColor(Qt::green)) << flipped;
        EXPECT_EQ(pixel(image, 2, 6), QColor(Qt::green)) << flipped;
        EXPECT_EQ(pixel(image, 2, 7), QColor(Qt::blue)) << flipped;
    }
}

TEST(ImageDrawing, NinePartPlacesCornersEdgesAndCentre)
{
    // Nine distinct colours, so that any two parts changing places shows up.
    const QColor tl(255, 0, 0), t(0, 255, 0), tr(0, 0, 255), l(255, 255, 0), c(0, 255, 255), r(255, 0, 255),
        bl(128, 0, 0), b(0, 128, 0), br(0, 0, 128);
    for (bool flipped : {false, true}) {
        const QImage image = render(QSize(12, 10), flipped, [&] {
            ImageDrawing::drawNinePartImage(Rect(0, 0, 12, 10), solid(2, 3, tl), solid(1, 3, t), solid(2, 3, tr),
                                            solid(2, 1, l), solid(1, 1, c), solid(3, 1, r), solid(2, 2, bl),
                                            solid(1, 2, b), solid(3, 2, br));
        });
        // Columns: 0-1 left, 2-8 middle, 9-11 right (bottom-right is 3 wide).
        // Rows from the top: 0-2 top, 3-7 middle, 8-9 bottom (bottom-right is 2 high).
        EXPECT_EQ(pixel(image, 0, 0), tl) << flipped;
        EXPECT_EQ(pixel(image, 5, 2), t) << flipped;
        // The top-right image is only 2 wide, but the right column is 3. Finding its colour in
        // column 9 means it starts at the column's left edge, not at column 10.
        EXPECT_EQ(pixel(image, 9, 0), tr) << flipped;
        EXPECT_EQ(pixel(image, 1, 3), l) << flipped;
        EXPECT_EQ(pixel(image, 5, 5), c) << flipped;
        EXPECT_EQ(pixel(image, 11, 7), r) << flipped;
        EXPECT_EQ(pixel(image, 0, 9), bl) << flipped;
        EXPECT_EQ(pixel(image, 8, 8), b) << flipped;
        EXPECT_EQ(pixel(image, 9, 8), br) << flipped;
    }
}

TEST(ImageDrawing, NullImagesDrawNothing)
{
    const QImage image = render(QSize(8, 8), false, [&] {
        ImageDrawing::drawImage(nullptr, Rect(0, 0, 8, 8));
        ImageDrawing::drawThreePartImage(Rect(0, 0, 8, 8), nullptr, nullptr, nullptr, false);
        // A name that resolves to no image is reported through the return value, while the calls
        // above just leave the canvas untouched.
        EXPECT_FALSE(ImageDrawing::drawNamedThreePartImage(Rect(0, 0, 8, 8), "no_such_image"));
    });
    EXPECT_EQ(pixel(image, 4, 4).alpha(), 0);
}

TEST(NamedImages, PickTheRetinaRepresentationOnADenseDevice)
{
    QTemporaryDir dir;
    QImage base(4, 3, QImage::Format_ARGB32);
    base.fill(Qt::red);
    QImage retina(8, 6, QImage::Format_ARGB32);
    retina.fill(Qt::blue);
    ASSERT_TRUE(base.save(dir.filePath("knob.png")));
    ASSERT_TRUE(retina.save(dir.filePath("knob@2x.png")));
    QImage onlyRetina(10, 10, QImage::Format_ARGB32);
    onlyRetina.fill(Qt::green);
    ASSERT_TRUE(onlyRetina.save(dir.filePath("dot@2x.png")));
    // Has to come before the lookups below, which resolve names against this folder.
    Picture::setImagesFolder(dir.path().toStdString());

    const PicturePtr knob = Picture::imageNamed("knob");
    ASSERT_TRUE(knob);
    // The size is in points and comes out as 4x3 although the second representation has 8x6
    // pixels.
    EXPECT_EQ(knob->size(), (Size{4, 3}));
    EXPECT_EQ(knob->representations().size(), 2u);
    EXPECT_EQ(Picture::imageNamed("knob.png"), knob); // cached, with or without the extension
    ASSERT_TRUE(Picture::imageNamed("dot"));
    // With only an @2x file present, the size in points is still halved: 10 pixels / 2 = 5.
    EXPECT_EQ(Picture::imageNamed("dot")->size(), (Size{5, 5}));
    EXPECT_EQ(Picture::imageNamed("missing"), nullptr);

    // The two files differ in colour, so the pixel colour tells which representation was picked
    // for each device scale.
    const QImage at1x = render(QSize(4, 3), false, [&] { knob->drawAtPoint({0, 0}); });
    const QImage at2x = render(QSize(4, 3), false, [&] { knob->drawAtPoint({0, 0}); }, 2.0);
    EXPECT_EQ(pixel(at1x, 1, 1), QColor(Qt::red));
    EXPECT_EQ(pixel(at2x, 3, 3), QColor(Qt::blue));
    // The temporary directory is deleted when the test returns, and the next test expects the
    // folder to follow the main bundle again.
    Picture::setImagesFolder({});
}

TEST(NamedImages, FollowTheMainBundle)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("images"));
    QImage dot(2, 2, QImage::Format_ARGB32);
    dot.fill(Qt::green);
    ASSERT_TRUE(dot.save(dir.filePath("images/bundle_dot.png")));
    // Saved before the switch because it is needed to put the main bundle back.
    const QString previous = Bundle::mainBundle().resourcePath();
    Bundle::setMainBundleForTesting(dir.path());
    EXPECT_EQ(Picture::imagesFolder(), dir.filePath("images").toStdString());
    ASSERT_TRUE(Picture::imageNamed("bundle_dot"));
    EXPECT_EQ(Picture::imageNamed("bundle_dot")->size(), (Size{2, 2}));
    Bundle::setMainBundleForTesting(previous);
    // The name was found a moment ago, so this also checks that an image cached under one bundle
    // is not returned after switching to another.
    EXPECT_EQ(Picture::imageNamed("bundle_dot"), nullptr);
}

TEST(NamedImages, ConvertToAndFromApplicationImages)
{
    QImage base(4, 2, QImage::Format_ARGB32_Premultiplied);
    base.fill(QColor(10, 20, 30));
    // One fully transparent pixel makes the round trip cover alpha as well as colour.
    base.setPixel(0, 0, qRgba(0, 0, 0, 0));
    QImage retina(8, 4, QImage::Format_ARGB32_Premultiplied);
    retina.fill(QColor(200, 100, 50));
    // Images and scales are paired by position: base at 1.0, retina at 2.0.
    const PicturePtr picture = Picture::fromRepresentations({base, retina}, {1.0, 2.0});
    const auto app = picture->toAppImage();
    ASSERT_EQ(app->representations().size(), 2u);
    EXPECT_EQ(app->size(), (Size{4, 2}));
    // Both representations share the size in points. The density shows only in the bitmap, 8
    // pixels across 4 points.
    EXPECT_EQ(app->representations()[1].size, (Size{4, 2}));
    EXPECT_EQ(app->representations()[1].bitmap->width(), 8);

    const PicturePtr back = Picture::fromAppImage(*app);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), (Size{4, 2}));
    EXPECT_EQ(back->representations()[0], base);
    EXPECT_EQ(back->representations()[1], retina);

    // A 16-bit bitmap comes over at 8 bits.
    std::vector<std::uint8_t> pixels(8, 0);
    // 16-bit channels reduce to 8 bits by a factor of 257: 65535 / 257 = 255 and 32896 / 257 =
    // 128. Four channels of two bytes fill the 8-byte buffer exactly.
    const std::uint16_t rgba[4] = {65535, 32896, 0, 65535};
    std::memcpy(pixels.data(), rgba, 8);
    const auto deep = Bitmap::make(1, 1, PixelFormat::rgba16(), pixels);
    ASSERT_TRUE(deep);
    EXPECT_EQ(QColor(Picture::qImageFromBitmap(*deep).pixel(0, 0)), QColor(255, 128, 0));
}

TEST(NamedImages, WithSizeDrawsInYUpSpace)
{
    const PicturePtr picture = Picture::withSize({4, 4}, [](GraphicsContext&) {
        Color::redColor().fillRect(Rect(0, 0, 4, 1)); // the bottom row
    });
    ASSERT_TRUE(picture);
    const QImage& rep = picture->representations().front();
    // User y 0 to 1 in a picture 4 high is the last bitmap row, 3.
    EXPECT_EQ(pixel(rep, 0, 3), QColor(Qt::red));
    EXPECT_EQ(pixel(rep, 0, 0).alpha(), 0);
}

TEST(Color, PatternTilesComeOutUpright)
{
    QImage tile(1, 2, QImage::Format_ARGB32);
    tile.setPixel(0, 0, qRgb(255, 0, 0)); // top
    tile.setPixel(0, 1, qRgb(0, 0, 255)); // bottom
    // The tile is 2 high and the filled area 4, so the pattern repeats twice vertically. If the
    // y-up flip were applied to the tile itself, blue would come out in row 0.
    const Color pattern = Color::patternImage(Picture::fromQImage(tile));
    const QImage image = render(QSize(2, 4), false, [&] { pattern.fillRect(Rect(0, 0, 2, 4)); });
    EXPECT_EQ(pixel(image, 0, 0), QColor(Qt::red));
    EXPECT_EQ(pixel(image, 0, 1), QColor(Qt::blue));
    EXPECT_EQ(pixel(image, 0, 2), QColor(Qt::red));
    EXPECT_EQ(pixel(image, 0, 3), QColor(Qt::blue));
}

TEST(Gradient, AngleNinetyRunsBottomToTop)
{
    const Gradient ramp(Color::blackColor(), Color::whiteColor());
    const QImage image = render(QSize(4, 20), false, [&] { ramp.drawInRect(Rect(0, 0, 4, 20), 90); });
    // The limits leave slack because a row is sampled inside the ramp, not at its end: the centre
    // of row 19 lies at 0.5 / 20, or 2.5 %, which is about 6 on the 0 to 255 scale.
    EXPECT_LT(qGray(image.pixel(1, 19)), 20);  // bottom
    EXPECT_GT(qGray(image.pixel(1, 0)), 235);  // top
    EXPECT_LT(qGray(image.pixel(1, 12)), qGray(image.pixel(1, 8)));
}

TEST(Gradient, PointToPointStopsAtItsEndsUnlessAsked)
{
    const Gradient ramp(Color::redColor(), Color::blueColor());
    const QImage band = render(QSize(30, 2), false, [&] { ramp.drawFromPointToPoint({10, 0}, {20, 0}); });
    // The ramp covers x 10 to 20, so columns 5 and 25 lie beyond its ends and stay clear unless
    // the options below extend the end colours.
    EXPECT_EQ(pixel(band, 5, 1).alpha(), 0);
    EXPECT_EQ(pixel(band, 25, 1).alpha(), 0);
    EXPECT_EQ(pixel(band, 15, 1).alpha(), 255);
    const QImage both = render(QSize(30, 2), false, [&] {
        ramp.drawFromPointToPoint({10, 0}, {20, 0},
                                  Gradient::DrawsBeforeStartingLocation | Gradient::DrawsAfterEndingLocation);
    });
    EXPECT_EQ(pixel(both, 2, 1), QColor(Qt::red));
    EXPECT_EQ(pixel(both, 28, 1), QColor(Qt::blue));
}

TEST(GraphicsContext, PathsFillInUserSpace)
{
    BezierPath triangle;
    triangle.moveToPoint({0, 0});
    triangle.lineToPoint({10, 0});
    triangle.lineToPoint({0, 10});
    triangle.closePath();
    const QImage image = render(QSize(10, 10), false, [&] {
        GraphicsContext::current()->fillPath(triangle, Color::redColor());
    });
    // The filled area is where x + y < 10. Row 8 is user y 1 to 2, well inside at x 1, while row 1
    // is y 8 to 9, outside at x 8.
    EXPECT_EQ(pixel(image, 1, 8), QColor(Qt::red)); // bottom left, y up
    EXPECT_EQ(pixel(image, 8, 1).alpha(), 0);       // top right stays empty
}

TEST(GraphicsContext, ConcatenatedMirrorFlipsDrawingInPlace)
{
    // Mirror the strip x in [4, 10) about its own middle, then fill its left two points.
    const AffineTransform mirror = AffineTransform::makeTranslation(10, 0).scaled(-1, 1).translated(-4, 0);
    const QImage image = render(QSize(12, 2), false, [&] {
        GraphicsContext::current()->concatCTM(mirror);
        // Under 14 - x, the span 4 to 6 lands on 8 to 10, hence red in columns 8 and 9 and nothing
        // in column 4.
        Color::redColor().fillRect(Rect(4, 0, 2, 2));
    });
    EXPECT_EQ(pixel(image, 8, 1), QColor(Qt::red));
    EXPECT_EQ(pixel(image, 9, 1), QColor(Qt::red));
    EXPECT_EQ(pixel(image, 4, 1).alpha(), 0);
}

TEST(Font, SubstitutesFamiliesThePlatformLacks)
{
    EXPECT_EQ(Font::fontWithNameSize("Myriad Pro", 13).familyName(), "Open Sans");
    EXPECT_EQ(Font::fontWithNameSize("Helvetica", 13).familyName(), "Liberation Sans");
    const Font bold = Font::fontWithNameSize("MyriadPro-Bold", 11);
    EXPECT_EQ(bold.familyName(), "Open Sans");
    EXPECT_TRUE(bold.isBold());
    // The requested name survives substitution; only familyName() reports the replacement.
    EXPECT_EQ(bold.fontName(), "MyriadPro-Bold");
    EXPECT_EQ(bold.pointSize(), 11);
    // One point of font size is one user-space unit, so it maps to pixels one to one and not
    // through the screen's DPI.
    EXPECT_EQ(bold.qFont().pixelSize(), 11);
    EXPECT_TRUE(Font::fontWithNameSize("Helvetica-Oblique", 12).isItalic());
}

TEST(AttributedString, MeasuresOneLineAndWrappedLines)
{
    TextAttributes attributes;
    attributes.font = Font::fontWithNameSize("Helvetica", 13);
    const AttributedString word("Kelvane", attributes);
    const Size one = word.size();
    EXPECT_GT(one.width, 30);
    EXPECT_NEAR(one.height, attributes.font->defaultLineHeight(), 0.01);

    const AttributedString words("one two three four five six seven eight", attributes);
    const double wide = words.size().width;
    // A height of 0 does not limit the text. The width is 1 / 2.5 of the single line, so at least
    // three lines are needed.
    const Rect wrapped = words.boundingRectWithSize({wide / 2.5, 0});
    EXPECT_LE(wrapped.size.width, wide / 2.5);
    // Dividing by the one-line height gives the line count. A result that is not close to whole
    // would mean extra space had crept in between lines.
    const double lines = wrapped.size.height / one.height;
    EXPECT_NEAR(lines, std::round(lines), 0.01);
    EXPECT_GE(lines, 3);
}

TEST(AttributedString, ParagraphStyleSetsLineHeightAndSpacing)
{
    TextAttributes attributes;
    attributes.font = Font::fontWithNameSize("Myriad Pro", 13);
    ParagraphStyle style;
    style.maximumLineHeight = 13;
    style.lineSpacing = 4;
    attributes.paragraphStyle = style;
    const AttributedString text(std::string("first\nsecond"), attributes);
    // The spacing is counted once, between the two lines, and not again after the last: 13 + 4 +
    // 13 = 30.
    EXPECT_DOUBLE_EQ(text.size().height, 13 + 4 + 13);
}

TEST(AttributedString, RunsKeepTheirOwnFonts)
{
    TextAttributes small;
    small.font = Font::fontWithNameSize("Helvetica", 10);
    TextAttributes large = small;
    large.font = Font::fontWithNameSize("Helvetica", 30);
    AttributedString text("aaaa", small);
    const double before = text.size().width;
    // Restyles the characters at indexes 1 and 2 only; 0 and 3 keep the small font.
    text.setAttributes(large, 1, 2);
    EXPECT_GT(text.size().width, before * 2);
    EXPECT_EQ(text.attributesAtIndex(0).font->pointSize(), 10);
    EXPECT_EQ(text.attributesAtIndex(2).font->pointSize(), 30);
    EXPECT_EQ(text.attributesAtIndex(3).font->pointSize(), 10);
}

TEST(AttributedString, DrawsUprightWithItsShadowBelowRight)
{
    TextAttributes attributes;
    attributes.font = Font::fontWithNameSize("Helvetica-Bold", 30);
    attributes.foregroundColor = Color::whiteColor();
    Shadow shadow;
    shadow.color = Color::blackColor();
    // In y-up space a negative y offset moves the shadow down the screen.
    shadow.offset = {2, -2};
    attributes.shadow = shadow;
    const AttributedString text("T", attributes);
    const Size size = text.size();
    const QImage image = render(QSize(40, 40), false, [&] { text.drawAtPoint({4, 4}); });

    // The bar of the T is at the top: the first inked row has far more ink than the last.
    int firstRow = -1, lastRow = -1;
    // Counts only pure white pixels, so the black shadow and blended glyph edges do not blur the
    // row comparison.
    auto ink = [&](int y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += pixel(image, x, y) == QColor(Qt::white);
        return count;
    };
    for (int y = 0; y < image.height(); ++y)
        if (ink(y) > 0) {
            if (firstRow < 0)
                firstRow = y;
            lastRow = y;
        }
    // Stops here if no white was found, since both rows would still be -1 and the checks below
    // would read outside the image.
    ASSERT_GE(firstRow, 0);
    // Compares one row in from each end, away from the outermost inked rows. An upside-down T
    // would have its wide bar in the last rows and fail.
    EXPECT_GT(ink(firstRow + 1), 2 * ink(lastRow - 1));
    // The text box stands on y 4 and is size.height tall, so its top edge is at row 40 - 4 -
    // height, and ink must not start above that.
    EXPECT_GE(firstRow, 40 - 4 - int(std::ceil(size.height)));

    // Shadow pixels (black) lie two pixels right of and below white ones.
    bool shadowFound = false;
    // Both loops stop two short of the edge so that the x + 2, y + 2 probe stays inside the image.
    // The break leaves only the inner loop; the flag ends the outer one.
    for (int y = 0; y + 2 < image.height() && !shadowFound; ++y)
        for (int x = 0; x + 2 < image.width(); ++x)
            if (pixel(image, x, y) == QColor(Qt::white) && pixel(image, x + 2, y + 2) == QColor(Qt::black)) {
                shadowFound = true;
                break;
            }
    EXPECT_TRUE(shadowFound);
}

} // namespace
