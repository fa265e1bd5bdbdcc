/*
 * Builds one list row as a small view tree: background, title, check mark and separator inside a
 * content view that lets clicks pass. Highlight and check mark are separate states, and changing
 * either one picks the mark image that suits the other. Drawing only places the tree in the given
 * view and sets its frame; from then on that view owns it.
 */
#include "kit/TKPopoverViewCell.h"

#include "kit/NGView.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/TextField.h"

#include <QLineEdit>

namespace {

// A row's view tree is drawn by the list; clicks go through it to the table.
class RowContentView : public View
{
public:
    using View::View;
    View* hitTest(Point) override { return nullptr; }
};

} // namespace

TKPopoverViewCell::TKPopoverViewCell(const std::string& categoryName, const TextAttributes& attributes, Size size)
    : categoryName_(categoryName), cellAttributes_(attributes)
{
    const AttributedString title(categoryName, attributes);
    // Height and offset are cut to whole units: a 16.4 high title in a row of 25 gets height 16
    // and y = 4, from 4.5.
    const double titleHeight = double(int(title.size().height));
    const double y = double(int((size.height - titleHeight) / 2));

    contentView_ = new RowContentView(Rect(0, 0, size.width, size.height));
    backgroundView_ = new NGView(Rect(0, 0, size.width, size.height));
    categoryNameTextField_ = new TextField(Rect(0, y, size.width, titleHeight));
    categoryNameTextField_->setDrawsBackground(false);
    categoryNameTextField_->setBackgroundColor(Color::clearColor());
    categoryNameTextField_->setEditable(false);
    categoryNameTextField_->setSelectable(false);
    categoryNameTextField_->setBezeled(false);
    categoryNameTextField_->setAttributedStringValue(title);
    imageView_ = new ImageView(Rect(5, y + 1, 11, titleHeight));
    bottomSeparator_ = new NGView(Rect(0, 0, size.width, 2));
    bottomSeparator_->setBackgroundColor(Color::clearColor());

    // Later subviews lie on top, so the background has to go in first or it would cover the title
    // and the mark.
    contentView_->addSubview(backgroundView_);
    contentView_->addSubview(categoryNameTextField_);
    contentView_->addSubview(imageView_);
    contentView_->addSubview(bottomSeparator_);
}

TKPopoverViewCell::~TKPopoverViewCell()
{
    // Once placed, the content view belongs to the view holding it.
    if (contentView_ && !contentView_->superview())
        delete contentView_.data();
}

std::unique_ptr<TKPopoverViewCell> TKPopoverViewCell::copy() const
{
    // The content view may already be gone together with its holder; the copy then has zero size.
    // Checked and selected states do not carry over.
    const Size size = contentView_ ? contentView_->frame().size : Size();
    return std::make_unique<TKPopoverViewCell>(categoryName_, cellAttributes_, size);
}

void TKPopoverViewCell::setChecked(bool checked)
{
    if (checked == checked_)
        return;
    checked_ = checked;
    imageView_->setImage(checked ? Picture::imageNamed(selected_ ? "check_y" : "check_b") : nullptr);
}

void TKPopoverViewCell::setTitleColor(const Color& color)
{
    // Only font and paragraph style are carried over, so other attributes given to the constructor
    // last until the first select() or deselect().
    TextAttributes attributes;
    attributes.font = cellAttributes_.font ? *cellAttributes_.font : Font::fontWithNameSize("Helvetica", 13);
    attributes.foregroundColor = color;
    attributes.paragraphStyle = cellAttributes_.paragraphStyle;
    categoryNameTextField_->setAttributedStringValue(AttributedString(categoryName_, attributes));
}

void TKPopoverViewCell::select()
{
    // Remembered even while no mark is shown, so that a later setChecked(true) picks the image for
    // the highlighted row.
    selected_ = true;
    if (checked_)
        imageView_->setImage(Picture::imageNamed("check_y"));
    setTitleColor(Color::blackColor());
    backgroundView_->setBackgroundColor(Color::deviceRGB(1.0, double(0.73f), double(0.12f)));
    backgroundView_->setNeedsDisplay(true);
}

void TKPopoverViewCell::deselect()
{
    selected_ = false;
    if (checked_)
        imageView_->setImage(Picture::imageNamed("check_b"));
    setTitleColor(Color::whiteColor());
    backgroundView_->setBackgroundColor(Color::deviceWhite(double(0.19f)));
    backgroundView_->setNeedsDisplay(true);
}

void TKPopoverViewCell::drawWithFrameInView(const Rect& frame, View* view)
{
    if (!contentView_)
        return;
    // Skipped when the view already holds the row, so repeated calls just move it and leave the
    // subview order alone.
    if (view && contentView_->superview() != view)
        view->addSubview(contentView_);
    contentView_->setFrame(frame);
}
