#pragma once

#include "platform/appkit/Picture.h"
#include "platform/appkit/View.h"
#include "platform/coreimage/Image.h"
#include "platform/graphics/ColorSpace.h"

#include <optional>

// A plain view with the programming interface of SampleCIView: it shows one pipeline image,
// draws only the visible part (rendered at every draw, on the main thread, through a pipeline
// context on the current graphics context), draws the smaller image instead while
// `needFastDraw` is on, and keeps the clone-target marker's rectangle (which it does not draw).
// Nothing in the application makes one; it is the simple surface, for small images. Main thread.
class TKCIDrawingImageView : public View
{
public:
    explicit TKCIDrawingImageView(const Rect& frame = Rect());
    ~TKCIDrawingImageView() override;

    const ci::Image& image() const { return image_; }
    void setImageDirtyRect(const ci::Image& image, const Rect& dirtyRect);
    void setImage(const ci::Image& image);
    static ci::Image scaledImageFromImage(const ci::Image& image, double scale);

    void showCloneCursorAtPoint(Point point);
    void hideCloneCursor();
    bool isCloneCursorShown() const { return cloneCursor_ != nullptr; }
    Rect cloneCursorRect() const { return cloneCursorRect_; }

    virtual Rect realFrame() const { return frame(); }
    // Always none: the view draws in the pipeline's default space.
    std::optional<ColorSpace> colorSpace() const;
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    const ci::Image& additionalSmallImage() const { return additionalSmallImage_; }
    void setAdditionalSmallImage(const ci::Image& image) { additionalSmallImage_ = image; }
    bool needFastDraw() const { return needFastDraw_; }
    void setNeedFastDraw(bool fast) { needFastDraw_ = fast; }

    void drawRect(const Rect& dirtyRect) override;

private:
    ci::Image image_;
    ci::Image additionalSmallImage_;
    double scale_ = 0;
    bool needFastDraw_ = false;
    PicturePtr cloneCursor_;
    Rect cloneCursorRect_;
};
