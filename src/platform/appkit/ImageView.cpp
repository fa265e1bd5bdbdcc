/*
 * Holds one picture and draws it where imageRect places it within the view's bounds. The setters
 * only store their value and request a redraw; the rectangle is computed afresh on each call, so a
 * change of bounds needs no bookkeeping.
 */
#include "platform/appkit/ImageView.h"

#include <algorithm>

ImageView::ImageView(const Rect& frame, PicturePtr image) : View(frame), image_(std::move(image))
{
}

void ImageView::setImage(PicturePtr image)
{
    // Setting the same picture again causes no redraw, even if its pixels were changed in place.
    if (image == image_)
        return;
    image_ = std::move(image);
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(ImageScaling scaling)
{
    scaling_ = scaling;
    setNeedsDisplay(true);
}

Rect ImageView::imageRect() const
{
    const Rect b = bounds();
    if (!image_)
        return Rect(b.midX(), b.midY(), 0, 0);
    if (scaling_ == ImageScaling::AxesIndependently)
        return b;
    Size size = image_->size();
    // Guards the divisions; a picture without area skips scaling. In 100 by 100 bounds, a 200 by
    // 100 picture has a fit of 0.5 and becomes 100 by 50. A 50 by 50 one has a fit of 2, which
    // ProportionallyDown caps at 1.
    if (size.width > 0 && size.height > 0) {
        const double fit = std::min(b.width() / size.width, b.height() / size.height);
        const double scale = scaling_ == ImageScaling::None                 ? 1.0
                           : scaling_ == ImageScaling::ProportionallyDown ? std::min(1.0, fit)
                                                                          : fit;
        size = {size.width * scale, size.height * scale};
    }
    // With None, a picture larger than the bounds gets a negative offset and sticks out equally on
    // both sides.
    return Rect(b.minX() + (b.width() - size.width) / 2, b.minY() + (b.height() - size.height) / 2, size.width,
                size.height);
}

void ImageView::drawRect(const Rect&)
{
    if (image_)
        image_->drawInRect(imageRect());
}
