#pragma once

#include "platform/appkit/Picture.h"
#include "platform/appkit/View.h"

enum class ImageScaling { ProportionallyDown, AxesIndependently, None, ProportionallyUpOrDown };

// A view that shows one image, centred, scaled as its scaling says. A null image shows nothing.
class ImageView : public View
{
public:
    explicit ImageView(const Rect& frame = Rect(), PicturePtr image = nullptr);

    const PicturePtr& image() const { return image_; }
    void setImage(PicturePtr image);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling scaling);

    // Where the image is drawn inside the bounds.
    Rect imageRect() const;

    void drawRect(const Rect& dirtyRect) override;

private:
    PicturePtr image_;
    ImageScaling scaling_ = ImageScaling::ProportionallyDown;
};
