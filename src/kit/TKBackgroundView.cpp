/*
 * Paints a background in layers, each drawn over the one before: pattern or colour, selection
 * frame, then picture. During a live resize on a large screen a plain grey fill replaces them all,
 * and the end of the resize asks for a full redraw.
 */
#include "kit/TKBackgroundView.h"

#include "kit/NGView.h"
#include "platform/appkit/GraphicsContext.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/Screen.h"

void TKBackgroundView::setBackgroundColor(std::optional<Color> color)
{
    backgroundColor_ = std::move(color);
    setNeedsDisplay(true);
}

void TKBackgroundView::setPatternImageName(const std::string& name)
{
    if (name == patternImageName_)
        return;
    patternImageName_ = name;
    setNeedsDisplay(true);
}

Color TKBackgroundView::selectionFrameColor()
{
    return Color::calibratedRGB(float(201.0 / 255.0), float(174.0 / 255.0), float(110.0 / 255.0), 1.0);
}

void TKBackgroundView::viewDidEndLiveResize()
{
    // Replaces the grey fill that drawRect() may have left behind.
    setNeedsDisplay(true);
}

void TKBackgroundView::mouseDown(const Event& event)
{
    if (canMoveWindow_)
        View::mouseDown(event);
}

void TKBackgroundView::drawRect(const Rect& dirtyRect)
{
    // Large screens resize faster with a plain fill while the user drags.
    if (inLiveResize()) {
        const Rect screen = Screen::mainScreenFrame();
        // Both dimensions must be exceeded: a 1920 by 1080 screen still gets the full drawing.
        if (screen.size.width > 1920 && screen.size.height > 1080) {
            Color::darkGrayColor().fillRect(dirtyRect);
            return;
        }
    }
    if (!backgroundColor_ && !patternImageName_.empty())
        drawPatternImageNamed(patternImageName_, bounds());
    if (backgroundColor_)
        backgroundColor_->fillRect(bounds());
    if (drawsSelectionFrame_) {
        if (GraphicsContext* context = GraphicsContext::current()) {
            selectionFrameColor().setStroke();
            // A one-point stroke is centred on its path, so the half-point inset keeps it inside
            // the bounds.
            context->strokeRect(bounds().insetBy(0.5, 0.5), 1.0);
        }
    }
    // Looked up on first need and then kept; a picture set directly takes precedence over the
    // name.
    if (!backgroundImage_ && !backgroundImageName_.empty())
        backgroundImage_ = Picture::imageNamed(backgroundImageName_);
    if (backgroundImage_)
        ImageDrawing::drawImage(backgroundImage_, bounds());
}
