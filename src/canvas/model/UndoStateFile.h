#pragma once

#include "platform/graphics/Bitmap.h"

#include <QString>
#include <memory>
#include <string>

// The file of one undo state: a plain, uncompressed TIFF of the state's pixels (no metadata),
// written and read straight through libtiff, strip by strip, because undo waits on the read.
// Pixels keep their depth (8, 16 or 32-bit float) and alpha; colour comes first in the file
// (RGB or RGBA), so layouts with alpha or padding first are turned round on writing. Reading
// takes files of exactly that shape; anything else answers none, and the caller reads the
// file through the general image reader. Any thread.
class UndoStateFile
{
public:
    // Writes the bitmap to path; false with the reason when the disk or the file refuses.
    static bool write(const Bitmap& bitmap, const QString& path, std::string* error = nullptr);
    // The state's pixels, or none for a file not in the shape write() makes (or unreadable).
    static std::shared_ptr<const Bitmap> read(const QString& path, std::string* error = nullptr);
};
