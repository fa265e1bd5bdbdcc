/*
 * Gives image properties a label and, for some, a value in words. nameForKey() looks in a fixed
 * table by group and key and falls back to wordsOfKey(), which splits the key by its capitals,
 * digits and underscores. readableValue() works separately from the table: it handles Booleans
 * first, then a few integer properties chosen by group and key, and returns nullopt for the rest.
 * Nothing is kept between calls.
 */
#include "editor/MetadataNames.h"

#include "editor/DictionaryExif.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <array>

namespace {

// One row of kNames. The array's size is written out, so it must change with the rows: too small a
// number does not compile, and too large a one leaves rows with empty fields and a null name.
struct Name
{
    std::string_view group; // empty: any group
    std::string_view key;
    const char* name;       // a localisation key, in English
};

// The keys a reader of photos meets most; every other key is split into words.
constexpr std::array<Name, 44> kNames{{
    {"General", "PixelWidth", "Width (pixels)"},
    {"General", "PixelHeight", "Height (pixels)"},
    {"General", "DPIWidth", "Horizontal Resolution (dpi)"},
    {"General", "DPIHeight", "Vertical Resolution (dpi)"},
    {"General", "Depth", "Bits per Component"},
    {"General", "ColorModel", "Colour Model"},
    {"General", "ProfileName", "Colour Profile"},
    {"General", "HasAlpha", "Transparency"},
    {"General", "Orientation", "Orientation"},
    {"General", "FileSize", "File Size (bytes)"},
    {"General", "IsFloat", "Floating-Point Values"},
    {"JFIF", "DensityUnit", "Density Unit"},
    {"JFIF", "XDensity", "Horizontal Density"},
    {"JFIF", "YDensity", "Vertical Density"},
    {"JFIF", "JFIFVersion", "JFIF Version"},
    {"JFIF", "IsProgressive", "Progressive"},
    {"Exif", "ExposureTime", "Exposure Time (s)"},
    {"Exif", "FNumber", "F-Number"},
    {"Exif", "ISOSpeedRatings", "ISO Speed"},
    {"Exif", "FocalLength", "Focal Length (mm)"},
    {"Exif", "FocalLenIn35mmFilm", "Focal Length in 35 mm Film"},
    {"Exif", "DateTimeOriginal", "Date Taken"},
    {"Exif", "DateTimeDigitized", "Date Digitised"},
    {"Exif", "PixelXDimension", "Width (pixels)"},
    {"Exif", "PixelYDimension", "Height (pixels)"},
    {"Exif", "ExifVersion", "Exif Version"},
    {"Exif", "FlashPixVersion", "FlashPix Version"},
    {"Exif", "ColorSpace", "Colour Space"},
    {"Exif", "LensModel", "Lens"},
    {"Exif", "LensMake", "Lens Maker"},
    {"Exif", "ExposureBiasValue", "Exposure Compensation (EV)"},
    {"Exif", "ShutterSpeedValue", "Shutter Speed (APEX)"},
    {"Exif", "ApertureValue", "Aperture (APEX)"},
    {"Exif", "MaxApertureValue", "Largest Aperture (APEX)"},
    {"TIFF", "Make", "Camera Maker"},
    {"TIFF", "Model", "Camera Model"},
    {"TIFF", "Software", "Software"},
    {"TIFF", "DateTime", "Date Modified"},
    {"TIFF", "XResolution", "Horizontal Resolution"},
    {"TIFF", "YResolution", "Vertical Resolution"},
    {"TIFF", "ResolutionUnit", "Resolution Unit"},
    {"TIFF", "Compression", "Compression"},
    {"TIFF", "PhotometricInterpretation", "Colour Interpretation"},
    {"GPS", "AltitudeRef", "Altitude Reference"},
}};

// The English text is itself the lookup key, so rewording it here also changes which entry of the
// bundle's strings is found. It is read as UTF-8 because some texts contain a degree sign.
QString localized(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}

} // namespace

// Copies the key character by character and puts a space in front of each one that starts a word.
// "FocalLenIn35mmFilm" breaks before L, I, 3 and F and gives "Focal Len In 35mm Film"; the 5
// follows a digit and the m is small, so "35mm" stays together.
QString MetadataNames::wordsOfKey(std::string_view key)
{
    const QString text = QString::fromUtf8(key.data(), qsizetype(key.size()));
    QString words;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The test on i keeps text[i - 1] in range, and after an underscore the space is already
        // there.
        if (i > 0 && !words.endsWith(QLatin1Char(' '))) {
            const QChar before = text[i - 1];
            const bool nextLower = i + 1 < text.size() && text[i + 1].isLower();
            // A capital after a small letter or a digit, or the last capital of a run before a
            // small letter ("GPSVersion": "GPS Version"), starts a word; so does a run of digits
            // after letters ("Value2").
            if ((c.isUpper() && (before.isLower() || before.isDigit() || (before.isUpper() && nextLower)))
                || (c.isDigit() && before.isLetter()))
                words += QLatin1Char(' ');
        }
        words += c == QLatin1Char('_') ? QLatin1Char(' ') : c;
    }
    // Trims the ends and joins runs of spaces that underscores left: "_A__B" has become " A  B"
    // here and returns as "A B".
    return words.simplified();
}

QString MetadataNames::nameForKey(std::string_view group, std::string_view key)
{
    // The group must match too, since a key may occur in several. "Orientation" under "TIFF" has
    // no row, for instance, and goes to wordsOfKey(), whose result is not localised.
    for (const Name& name : kNames)
        if ((name.group.empty() || name.group == group) && name.key == key)
            return localized(name.name);
    return wordsOfKey(key);
}

std::optional<QString> MetadataNames::readableValue(std::string_view group, std::string_view key, const Value& value)
{
    // Booleans are answered before any group is looked at, so they read the same in every tab.
    if (value.type() == Value::Type::Bool)
        return localized(value.boolean().value_or(false) ? "Yes" : "No");
    const auto number = value.integer();
    // Everything below compares or indexes with an integer, so a value that yields none stops
    // here.
    if (!number)
        return std::nullopt;
    if (group == "JFIF" && key == "DensityUnit") {
        switch (*number) {
        case 0: return localized("none (aspect ratio only)");
        case 1: return localized("pixels per inch");
        case 2: return localized("pixels per centimetre");
        default: return std::nullopt;
        }
    }
    if (group == "TIFF" && key == "ResolutionUnit") {
        switch (*number) {
        case 1: return localized("none");
        case 2: return localized("inches");
        case 3: return localized("centimetres");
        default: return std::nullopt;
        }
    }
    // The DictionaryExif functions take the properties of a whole image, so the single value is
    // wrapped in an Exif dictionary inside an outer one before they are called.
    if (group == "Exif") {
        // The camera's settings in words, after the number the file holds.
        const Dictionary properties{{std::string(kImagePropertyExifDictionary), Dictionary{{std::string(key), value}}}};
        std::optional<QString> words;
        if (key == "ExposureProgram")
            words = DictionaryExif::exposureProgramString(properties);
        else if (key == "ExposureMode")
            words = DictionaryExif::exposureModeString(properties);
        else if (key == "MeteringMode")
            words = DictionaryExif::meteringModeString(properties);
        else if (key == "Flash")
            words = localized(*number & 1 ? "fired" : "did not fire");
        // For Flash only the lowest bit decides the words: 25 gives "25 (fired)" and 16 gives "16
        // (did not fire)". The number is filled in first because it cannot contain a % marker that
        // the second arg() would replace. Without words the code runs on to the nullopt at the
        // end.
        if (words)
            return QStringLiteral("%1 (%2)").arg(*number).arg(*words);
    }
    if ((group == "General" || group == "TIFF") && key == "Orientation") {
        // What a viewer does to show the stored pixels upright.
        static const char* const kOrientations[] = {
            "as stored", "mirror horizontally", "rotate 180°", "mirror vertically",
            "mirror horizontally, rotate 270° clockwise", "rotate 90° clockwise",
            "mirror horizontally, rotate 90° clockwise", "rotate 270° clockwise",
        };
        // The values count from 1 and the array from 0, so 6 reads entry 5 and gives "6 (rotate
        // 90° clockwise)". The range test keeps a number from a damaged file from indexing outside
        // the array.
        if (*number >= 1 && *number <= 8)
            return QStringLiteral("%1 (%2)").arg(*number).arg(localized(kOrientations[*number - 1]));
    }
    return std::nullopt;
}
