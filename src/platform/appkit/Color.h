#pragma once

#include "platform/appkit/Picture.h"
#include "platform/graphics/Rect.h"

#include <QColor>

class QBrush;

// A colour: device RGB or grey components (0..1) with alpha, or a pattern that tiles an image.
// Calibrated and device colours are the same here (no colour management on screen).
class Color
{
public:
    Color() = default;
    static Color deviceRGB(double red, double green, double blue, double alpha = 1.0);
    static Color calibratedRGB(double red, double green, double blue, double alpha = 1.0)
    {
        return deviceRGB(red, green, blue, alpha);
    }
    static Color deviceWhite(double white, double alpha = 1.0);
    static Color calibratedWhite(double white, double alpha = 1.0) { return deviceWhite(white, alpha); }
    static Color patternImage(PicturePtr image);
    static Color fromQColor(const QColor& color);

    static Color clearColor() { return deviceWhite(0, 0); }
    static Color blackColor() { return deviceWhite(0); }
    static Color whiteColor() { return deviceWhite(1); }
    static Color darkGrayColor() { return deviceWhite(1.0 / 3.0); }
    static Color grayColor() { return deviceWhite(0.5); }
    static Color lightGrayColor() { return deviceWhite(2.0 / 3.0); }
    static Color redColor() { return deviceRGB(1, 0, 0); }
    static Color greenColor() { return deviceRGB(0, 1, 0); }
    static Color blueColor() { return deviceRGB(0, 0, 1); }
    static Color yellowColor() { return deviceRGB(1, 1, 0); }
    static Color orangeColor() { return deviceRGB(1, 0.5, 0); }

    double redComponent() const { return red_; }
    double greenComponent() const { return green_; }
    double blueComponent() const { return blue_; }
    double alphaComponent() const { return alpha_; }
    // The grey level of a grey colour (the mean of the components otherwise).
    double whiteComponent() const { return (red_ + green_ + blue_) / 3.0; }
    bool isGrey() const { return grey_; }
    bool isPattern() const { return pattern_ != nullptr; }
    const PicturePtr& patternImage() const { return pattern_; }
    Color withAlphaComponent(double alpha) const;

    QColor qColor() const;
    // A solid brush, or for a pattern a tiled brush that comes out upright in y-up user space.
    QBrush qBrush(bool userSpaceFlipped = false) const;

    // Fill and stroke colour of the current GraphicsContext.
    void set() const;
    void setFill() const;
    void setStroke() const;
    // Fills a rectangle of the current context with this colour (source-over).
    void fillRect(const Rect& rect) const;

    friend bool operator==(const Color& a, const Color& b)
    {
        return a.red_ == b.red_ && a.green_ == b.green_ && a.blue_ == b.blue_ && a.alpha_ == b.alpha_
            && a.grey_ == b.grey_ && a.pattern_ == b.pattern_;
    }

private:
    double red_ = 0.0;
    double green_ = 0.0;
    double blue_ = 0.0;
    double alpha_ = 0.0;
    bool grey_ = false;
    PicturePtr pattern_;
};
