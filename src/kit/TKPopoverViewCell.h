#pragma once

#include "platform/appkit/AttributedString.h"

#include <QPointer>

#include <memory>
#include <string>

class ImageView;
class NGView;
class TextField;
class View;

// One row of a drop-down list popover: a row-sized view tree with the row colour, the title
// and a check mark, and a strip at the bottom for a separator. The cell owns its content view
// until a view (the list's table) takes it. The checked row shows "check_b", or "check_y"
// while the mouse is over it (selected), when the row turns orange with black text.
// Main thread only.
class TKPopoverViewCell
{
public:
    TKPopoverViewCell(const std::string& categoryName, const TextAttributes& attributes, Size size);
    ~TKPopoverViewCell();
    TKPopoverViewCell(const TKPopoverViewCell&) = delete;
    TKPopoverViewCell& operator=(const TKPopoverViewCell&) = delete;

    // A new cell with the same title, attributes and content size.
    std::unique_ptr<TKPopoverViewCell> copy() const;

    void setChecked(bool checked);
    bool checked() const { return checked_; }
    // The mouse is over the row.
    void select();
    void deselect();
    bool selected() const { return selected_; }
    // Stores the flag only.
    void setSelected(bool selected) { selected_ = selected; }

    // Places the content view in `view` (which keeps it from then on) at `frame`.
    void drawWithFrameInView(const Rect& frame, View* view);

    View* contentView() const { return contentView_; }
    NGView* backgroundView() const { return backgroundView_; }
    TextField* categoryNameTextField() const { return categoryNameTextField_; }
    ImageView* imageView() const { return imageView_; }
    NGView* bottomSeparator() const { return bottomSeparator_; }
    const TextAttributes& cellAttributes() const { return cellAttributes_; }

private:
    void setTitleColor(const Color& color);

    std::string categoryName_;
    TextAttributes cellAttributes_;
    QPointer<View> contentView_;
    NGView* backgroundView_ = nullptr;
    TextField* categoryNameTextField_ = nullptr;
    ImageView* imageView_ = nullptr;
    NGView* bottomSeparator_ = nullptr;
    bool checked_ = false;
    bool selected_ = false;
};
