/*
 * Paints a view's background from named image pieces, as seven strips standing side by side.
 * strips() divides the width into two corners, three places for a tongue and two stretches between
 * them, and drawRect() paints each strip over the full height. The tongue flags decide which
 * places show a tongue at the top or bottom, and changing them requests a redraw. The layout is
 * worked out again on each draw, so it follows the current bounds.
 */
#include "sharing/TKDropView.h"

#include "platform/appkit/Color.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/Picture.h"

namespace {

// A missing image counts as zero wide, which makes drawRect() skip its strip.
double widthOf(const PicturePtr& image)
{
    return image ? image->size().width : 0.0;
}

// An image as wide as a strip, tiled with a frame piece.
PicturePtr edgeImage(const PicturePtr& piece, double width)
{
    if (!piece || width <= 0)
        return nullptr;
    return Picture::withSize({width, piece->size().height}, [&](GraphicsContext&) {
        Color::patternImage(piece).fillRect(Rect(0, 0, width, piece->size().height));
    });
}

} // namespace

void TKDropView::setTonguePositionFlag(std::uint32_t flags)
{
    // Replaces the whole set, so callers combine all wanted positions in one value; 0 shows no
    // tongue.
    tonguePositionFlag_ = flags;
    setNeedsDisplay(true);
}

std::vector<TKDropView::Strip> TKDropView::strips() const
{
    const double corner = widthOf(Picture::imageNamed("drop_1_back_top_left"));
    const double rightCorner = widthOf(Picture::imageNamed("drop_1_back_top_right"));
    const double tongue = widthOf(Picture::imageNamed("drop_1_back_tongue_top"));
    // With a width of 400, tongues of 40 and corners of 20, each stretch is (400 - 120 - 40) / 2 =
    // 120. The strips fill the width exactly when both corner images are equally wide.
    const double stretch = (bounds().size.width - 3 * tongue - 2 * corner) / 2;
    const std::uint32_t f = tonguePositionFlag_;
    const struct
    {
        double width;
        bool top;
        bool bottom;
    } parts[] = {
        {corner, false, false},
        {tongue, bool(f & TongueTopLeft), bool(f & TongueBottomLeft)},
        {stretch, false, false},
        {tongue, bool(f & TongueTopCenter), bool(f & TongueBottomCenter)},
        {stretch, false, false},
        {tongue, bool(f & TongueTopRight), bool(f & TongueBottomRight)},
        {rightCorner, false, false},
    };
    std::vector<Strip> result;
    double x = 0.0;
    for (const auto& part : parts) {
        result.push_back({x, part.width, part.top, part.bottom});
        // A negative stretch moves x back: at a width of 150 with the same images it is -5, so
        // neighbouring tongue strips overlap by 5 and the right corner still ends at 150.
        x += part.width;
    }
    return result;
}

void TKDropView::drawRect(const Rect&)
{
    const PicturePtr top = Picture::imageNamed("drop_1_back_top");
    const PicturePtr bottom = Picture::imageNamed("drop_1_back_bottom");
    const PicturePtr center = Picture::imageNamed("drop_1_back_center");
    const PicturePtr tongueTop = Picture::imageNamed("drop_1_back_tongue_top");
    const PicturePtr tongueBottom = Picture::imageNamed("drop_1_back_tongue_bottom");
    const std::vector<Strip> all = strips();
    const double height = bounds().size.height;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Strip& strip = all[i];
        if (strip.width <= 0)
            continue;
        const Rect frame(strip.x, 0, strip.width, height);
        // Corners are recognised by position, so they must stay first and last in the table of
        // strips().
        if (i == 0) {
            ImageDrawing::drawThreePartImage(frame, Picture::imageNamed("drop_1_back_top_left"), Picture::imageNamed("drop_1_back_left"),
                               Picture::imageNamed("drop_1_back_bottom_left"), true);
        } else if (i + 1 == all.size()) {
            ImageDrawing::drawThreePartImage(frame, Picture::imageNamed("drop_1_back_top_right"),
                               Picture::imageNamed("drop_1_back_right"), Picture::imageNamed("drop_1_back_bottom_right"),
                               true);
        } else {
            // Top and bottom are chosen separately, so one strip can have a tongue at one end and
            // a tiled edge at the other.
            ImageDrawing::drawThreePartImage(frame, strip.tongueTop ? tongueTop : edgeImage(top, strip.width), center,
                               strip.tongueBottom ? tongueBottom : edgeImage(bottom, strip.width), true);
        }
    }
}
