#pragma once

#include "platform/foundation/Value.h"

#include <QString>

#include <optional>
#include <string_view>

// Readable names and values for the properties of an image file, as the metadata panel shows
// them: "DPIHeight" reads "Vertical Resolution", a Boolean "Yes" or "No", a JFIF density unit
// "pixels per inch". Keys without a name of their own are split into words at their capitals
// ("FocalLenIn35mmFilm" reads "Focal Len In 35mm Film"). Localised words come from the main
// bundle's strings. Reentrant.
class MetadataNames
{
public:
    // `group` is the tab's name ("General", "Exif", "TIFF", ...).
    static QString nameForKey(std::string_view group, std::string_view key);
    // A value that has a readable form of its own; nullopt for the others.
    static std::optional<QString> readableValue(std::string_view group, std::string_view key, const Value& value);
    // A key written in capitals and digits, split into words.
    static QString wordsOfKey(std::string_view key);
};
