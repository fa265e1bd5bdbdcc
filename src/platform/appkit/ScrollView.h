#pragma once

#include "platform/appkit/ClipView.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Scroller.h"
#include "platform/appkit/View.h"

enum class BorderType { NoBorder, LineBorder, BezelBorder, GrooveBorder };

// A document view seen through a clip view, scrolled by the wheel, the trackpad or its
// scrollers. A scroller takes its thickness from the edge of the scroll view (right for the
// vertical one, bottom for the horizontal one); autohidden scrollers give the room back while
// the document fits.
class ScrollView : public View
{
public:
    static constexpr double kLineScroll = 10.0; // points per wheel notch

    explicit ScrollView(const Rect& frame = Rect());

    ClipView* contentView() const { return clipView_; }
    View* documentView() const { return clipView_->documentView(); }
    void setDocumentView(View* view) { clipView_->setDocumentView(view); }
    Size contentSize() const { return clipView_->frame().size; }
    Rect documentVisibleRect() const { return clipView_->documentVisibleRect(); }

    bool hasVerticalScroller() const { return hasVerticalScroller_; }
    void setHasVerticalScroller(bool has);
    bool hasHorizontalScroller() const { return hasHorizontalScroller_; }
    void setHasHorizontalScroller(bool has);
    bool autohidesScrollers() const { return autohidesScrollers_; }
    void setAutohidesScrollers(bool autohides);
    Scroller* verticalScroller() const { return verticalScroller_; }
    // Replaces the scroller (owned); a subclass restyles it.
    void setVerticalScroller(Scroller* scroller);
    Scroller* horizontalScroller() const { return horizontalScroller_; }
    void setHorizontalScroller(Scroller* scroller);
    // Brings the scrollers in line with the clip view's position and the document's size.
    void reflectScrolledClipView(ClipView* clipView);
    void setFrame(const Rect& frame) override;

    BorderType borderType() const { return borderType_; }
    void setBorderType(BorderType type);
    const Color& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);

    void scrollWheel(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

private:
    void tile();
    void install(Scroller*& slot, Scroller* scroller, bool vertical);
    void scrollerMoved(Scroller* scroller, bool vertical);
    bool shows(const Scroller* scroller, bool has, bool vertical) const;

    ClipView* clipView_;
    Scroller* verticalScroller_ = nullptr;
    Scroller* horizontalScroller_ = nullptr;
    bool tiling_ = false;
    bool hasVerticalScroller_ = false;
    bool hasHorizontalScroller_ = false;
    bool autohidesScrollers_ = false;
    BorderType borderType_ = BorderType::NoBorder;
    Color backgroundColor_ = Color::whiteColor();
    bool drawsBackground_ = true;
};
