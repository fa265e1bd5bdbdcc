#pragma once

// The main window's tool: which canvas shows the photo. The paint canvas serves Paint; the crop
// and rotate canvas serves Rotate and Crop (and shows the photo while the tool is None).
// Requests 3, 4 and 6 (Adjust, from the adjust button) name no canvas of their own: once a photo
// is loaded every value above Crop becomes Paint; before that the value is only kept.
enum class PictavoTool : int {
    None = 0,
    Rotate = 1,
    Crop = 2,
    Request3 = 3,
    Request4 = 4,
    Paint = 5,
    Adjust = 6,
};

// Whether the crop and rotate canvas does the work (Rotate or Crop).
inline bool isCropCanvasTool(PictavoTool tool)
{
    return tool == PictavoTool::Rotate || tool == PictavoTool::Crop;
}
