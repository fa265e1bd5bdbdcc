#pragma once

#include "Style.h"

// Icon shapes in a 16 x 16 box, drawn from paths so no font can change the pixels.
namespace artwork::glyphs {

using style::Glyph;

// Marks
Glyph chevronDown();
Glyph cross();
Glyph minus();
Glyph plus();
Glyph check();
Glyph expand();
Glyph clearCircle();
Glyph dot();
Glyph question();

// Tools and commands
Glyph magnifier();
Glyph zoomIn();
Glyph zoomOut();
Glyph actualSize();
Glyph fitToScreen();
Glyph undo();
Glyph redo();
Glyph sliders();
Glyph brush();
Glyph eraser();
Glyph crop();
Glyph compare();
Glyph share();
Glyph lasso();
Glyph polygonLasso();
Glyph stamp();
Glyph hand();
Glyph eye();
Glyph addImage();
Glyph rotateLeft();
Glyph rotateRight();
Glyph flipHorizontal();
Glyph flipVertical();
Glyph reset();
Glyph padlockOpen();
Glyph padlockClosed();
Glyph wormhole();
Glyph shapeshift();
Glyph twister();

// Things
Glyph photo();
Glyph camera();
Glyph clock();
Glyph envelope();
Glyph speech();
Glyph speechPair();
Glyph person();
Glyph twoDots();
Glyph page();
Glyph smile();
Glyph aperture();
Glyph lens();
Glyph droplet();
Glyph prism();
Glyph squares();
Glyph sun();
Glyph waves();
Glyph exportArrow();
Glyph appMark();

// Pointers
Glyph crosshair();
Glyph diagonalArrows(bool rising);
Glyph straightArrows(bool vertical);
Glyph cornerTurn(int corner); // 0 top left, 1 top right, 2 bottom left, 3 bottom right

} // namespace artwork::glyphs
