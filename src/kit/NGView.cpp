/*
 * Paints a panel's background and stops the mouse events that land on it. drawRect resolves a
 * named picture on demand, lays the pattern and the colour over it and finds the frame's nine
 * images through a table chosen by type. These layers are fitted to the bounds; the dirty
 * rectangle only goes on to the base class, which draws last and so on top.
 */
#include "kit/NGView.h"

#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/Screen.h"
#include "platform/foundation/NotificationCenter.h"

#include <array>

namespace {

// The nine image names of a frame, top row first, left to right.
using FrameNames = std::array<const char*, 9>;

// The tables are function-local statics, so the returned pointer stays valid after the call. A
// type outside 1 to 5 gives null, which the caller must test.
const FrameNames* frameNames(int type)
{
    // Types 1 and 4 repeat the centre column on the right; type 5 is one left image and one
    // fill on every row.
    static const FrameNames adjust = {
        "adj_left_top", "adj_center_top", "adj_center_top",
        "adj_left_center", "adj_center_center", "adj_center_center",
        "adj_left_bottom", "adj_center_bottm", "adj_center_bottm",
    };
    static const FrameNames dialog = {
        "dialog_left_top", "dialog_center_top", "dialog_right_top",
        "dialog_left_center", "dialog_center_center", "dialog_right_center",
        "dialog_left_bottom", "dialog_center_bottom", "dialog_right_bottom",
    };
    static const FrameNames notification = {
        "notification_left_top", "notification_center_top", "notification_right_top",
        "notification_left_center", "notification_center_center", "notification_right_center",
        "notification_left_bottom", "notification_center_bottom", "notification_right_bottom",
    };
    // Only the top row has images of its own; the other two rows are those of type 1, so changing
    // a name there should be done in both tables.
    static const FrameNames adjustSelected = {
        "adj_left_top_s", "adj_center_top_s", "adj_center_top_s",
        "adj_left_center", "adj_center_center", "adj_center_center",
        "adj_left_bottom", "adj_center_bottm", "adj_center_bottm",
    };
    static const FrameNames drawing = {
        "drawing_left_center", "drawing_center_center", "drawing_center_center",
        "drawing_left_center", "drawing_center_center", "drawing_center_center",
        "drawing_left_center", "drawing_center_center", "drawing_center_center",
    };
    switch (type) {
    case 1: return &adjust;
    case 2: return &dialog;
    case 3: return &notification;
    case 4: return &adjustSelected;
    case 5: return &drawing;
    default: return nullptr;
    }
}

} // namespace

void drawPatternImageNamed(const std::string& name, const Rect& rect)
{
    const PicturePtr tile = Picture::imageNamed(name);
    if (!tile || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    // The tile is filled in local coordinates and placed afterwards: for a 100 by 50 rect at (30,
    // 40) the fill covers (0, 0, 100, 50), so the pattern starts at the rect's own corner.
    const PicturePtr filled = Picture::withSize(
        rect.size,
        [&](GraphicsContext&) {
            Color::patternImage(tile).fillRect(Rect(0, 0, rect.size.width, rect.size.height));
        },
        Screen::mainScreenBackingScaleFactor());
    ImageDrawing::drawImage(filled, rect);
}

NGView::NGView(const Rect& frame, int type) : View(frame), type_(type)
{
}

void NGView::setType(int type)
{
    if (type == type_)
        return;
    type_ = type;
    setNeedsDisplay(true);
}

void NGView::mouseDown(const Event&)
{
    NotificationCenter::defaultCenter().post(CloseCompareIfNeed);
}

void NGView::mouseDragged(const Event&)
{
}

void NGView::mouseUp(const Event&)
{
}

void NGView::drawFrameOfType(int type, const Rect& rect)
{
    const FrameNames* names = frameNames(type);
    if (!names)
        return;
    // The index is row * 3 + column: 5 is row 1, column 2, the right centre image.
    const auto image = [&](int index) { return Picture::imageNamed((*names)[index]); };
    ImageDrawing::drawNinePartImage(rect, image(0), image(1), image(2), image(3), image(4), image(5), image(6),
                                    image(7), image(8));
}

void NGView::drawRect(const Rect& dirtyRect)
{
    // The name is used only while no picture is held. A failed lookup is tried again at the next
    // draw; after a successful one, a new name has no effect until the picture is reset to null.
    if (!backgroundImage_ && !backgroundImageName_.empty())
        backgroundImage_ = Picture::imageNamed(backgroundImageName_);
    if (backgroundImage_)
        ImageDrawing::drawImage(backgroundImage_, bounds());
    if (!patternImageName_.empty())
        drawPatternImageNamed(patternImageName_, bounds());
    if (backgroundColor_)
        backgroundColor_->fillRect(bounds());
    // The frame belongs to the bounds: drawn into a partial repaint's rectangle it would put a
    // border round every label that changes (the clip keeps the repaint partial).
    drawFrameOfType(type_, bounds());
    View::drawRect(dirtyRect);
}
