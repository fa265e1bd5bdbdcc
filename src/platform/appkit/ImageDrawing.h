#pragma once

#include "platform/appkit/Picture.h"

// Null-tolerant drawing of images and of stretchable images made of parts, into the current
// GraphicsContext. Caps and corners keep their natural size; edges stretch along their edge,
// the fill stretches both ways. Parts are placed by what the user sees: "start" is the left
// (or top) part, "top" is the upper row, whether the context is flipped or not.
namespace ImageDrawing {

void drawImage(const PicturePtr& image, const Rect& rect, const Rect& fromRect = Rect(),
               CompositingOperation operation = CompositingOperation::SourceOver, double fraction = 1.0);

void drawThreePartImage(const Rect& frame, const PicturePtr& startCap, const PicturePtr& centerFill,
                        const PicturePtr& endCap, bool vertical,
                        CompositingOperation operation = CompositingOperation::SourceOver, double alpha = 1.0);

// The horizontal three-part image "<base>_left", "<base>_center", "<base>_right" (with the
// "_on" suffix after each when `pressed`); answers false when a part is missing.
bool drawNamedThreePartImage(const Rect& frame, const std::string& baseName, bool pressed = false,
                             CompositingOperation operation = CompositingOperation::SourceOver, double alpha = 1.0);

void drawNinePartImage(const Rect& frame, const PicturePtr& topLeftCorner, const PicturePtr& topEdgeFill,
                       const PicturePtr& topRightCorner, const PicturePtr& leftEdgeFill, const PicturePtr& centerFill,
                       const PicturePtr& rightEdgeFill, const PicturePtr& bottomLeftCorner,
                       const PicturePtr& bottomEdgeFill, const PicturePtr& bottomRightCorner,
                       CompositingOperation operation = CompositingOperation::SourceOver, double alpha = 1.0);

} // namespace ImageDrawing
