#pragma once

#include "Style.h"

// Icon shapes in a 16 x 16 box, drawn from paths so no font can change the pixels.
namespace artwork::glyphs {

style::Glyph chevronDown();
style::Glyph magnifier();
style::Glyph clearCircle();

} // namespace artwork::glyphs
