#pragma once

#include "platform/foundation/Dictionary.h"

#include <QByteArray>
#include <string>

// EXIF, GPS and IPTC metadata of encoded JPEG, PNG and TIFF files, read and written through
// exiv2 and presented as the property groups "{TIFF}", "{Exif}", "{GPS}" and "{IPTC}".
// A known key converts both ways (rationals become doubles, GPS coordinates decimal
// degrees, lists arrays); keys outside the table are passed over. Reentrant.
class ImageMetadata
{
public:
    // Merges the groups found in the file into properties, adding to any group already there
    // (the codec's own entries win). Unreadable metadata is skipped: pixels matter more.
    static void read(const QByteArray& file, Dictionary& properties);

    // Rewrites the file's metadata from properties: the groups above, with the top-level
    // "Orientation" taking precedence over the one in "{TIFF}". Keys the codec writes itself
    // (TIFF structure, compression) are left alone. Answers false with a message on failure.
    static bool write(QByteArray& file, const Dictionary& properties, std::string* error);

    // Whether properties hold anything write() would store.
    static bool hasWritableMetadata(const Dictionary& properties);
};
