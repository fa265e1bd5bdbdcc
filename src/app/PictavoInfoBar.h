#pragma once

#include "platform/graphics/AppImage.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class CIMicroPaintView;
class PictavoViewController;
class TKImageInfoView;
class View;
struct PictavoState;
struct PictavoInfoBarState;

// Feeds the information bar over the canvas: the file's name, size and camera settings when a
// file is opened or saved, the pixel size whenever the image changes, the zoom of whichever
// canvas shows the image.
class PictavoInfoBar
{
public:
    PictavoInfoBar(PictavoViewController& controller, PictavoState& state);

    // Makes the bar (hidden until the first file) in `content`.
    void build(View* content);
    // The strip along the top of the canvas area, left of the tool panel.
    void layout();

    // A file has been opened or saved: name, location, byte size and its unedited properties.
    // A save gives the depth the file got, which may not be the opened photo's.
    void fileChanged(const QString& path, std::optional<std::int64_t> depthOnDisk = std::nullopt);
    // The controller's current image changed.
    void imageChanged(const std::shared_ptr<AppImage>& image);
    // Zoom reports of the paint canvas, relative to the full-size image.
    void observePaintCanvas(CIMicroPaintView* canvas);
    // The paint tool is on show again: its zoom replaces the crop canvas's.
    void paintCanvasShown();
    // The whole percent of a scale, cut towards zero; none for a scale that is no number.
    static std::optional<long> zoomPercent(double scale);
    // Zoom reports of the crop and rotate canvas, while it holds an image.
    void cropCanvasScaleChanged(double scale);

    TKImageInfoView* view() const;

private:
    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoInfoBarState& own_;
};
