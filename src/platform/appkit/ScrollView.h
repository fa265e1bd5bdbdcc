#pragma once

#include "platform/appkit/ClipView.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/View.h"

enum class BorderType { NoBorder, LineBorder, BezelBorder, GrooveBorder };

// A document view seen through a clip view, scrolled by the wheel or the trackpad. Scrollers
// are not drawn here: the application draws its own over the scroll view when it wants them
// (hasVerticalScroller and the rest are kept for it to read).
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
    void setHasVerticalScroller(bool has) { hasVerticalScroller_ = has; }
    bool hasHorizontalScroller() const { return hasHorizontalScroller_; }
    void setHasHorizontalScroller(bool has) { hasHorizontalScroller_ = has; }
    bool autohidesScrollers() const { return autohidesScrollers_; }
    void setAutohidesScrollers(bool autohides) { autohidesScrollers_ = autohides; }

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

    ClipView* clipView_;
    bool hasVerticalScroller_ = false;
    bool hasHorizontalScroller_ = false;
    bool autohidesScrollers_ = false;
    BorderType borderType_ = BorderType::NoBorder;
    Color backgroundColor_ = Color::whiteColor();
    bool drawsBackground_ = true;
};
