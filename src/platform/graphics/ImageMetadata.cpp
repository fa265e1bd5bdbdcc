/*
 * Carries EXIF, GPS, IPTC and basic TIFF tags between image files held in memory and property
 * dictionaries, using exiv2. Two tables pair property keys with exiv2 keys, and for EXIF with a
 * Kind that selects the conversion: readExifValue() turns a tag into a Value, writeText() turns a
 * Value into text that exiv2 parses back. Reading fills only keys the caller has not set and
 * swallows damage, while writing merges into the metadata already in the encoded bytes and reports
 * failure. Before a PNG is read, its text chunks are scanned for sizes that would cost exiv2 too
 * much memory.
 */
#include "platform/graphics/ImageMetadata.h"

#include "platform/graphics/ImagePropertyKeys.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <mutex>

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// How a tag's value converts in each direction. readExifValue() and writeText() both switch over
// it, so a new kind needs a case in both, or it falls through to the empty result.
enum class Kind {
    String,
    Integer,
    Rational,      // one rational as a double
    IntegerList,   // array of integers
    RationalList,  // array of doubles
    Version,       // four ASCII digits "0230" <-> array [2, 3]
    Coordinate,    // degrees, minutes, seconds <-> decimal degrees
    GPSTime,       // hours, minutes, seconds <-> "HH:mm:ss.SS"
    Comment,       // EXIF user comment
};

// One row of the EXIF table, used by both read() and write(), so a new row takes effect in both
// directions and, for the TIFF group, in hasWritableMetadata() too.
struct Entry
{
    std::string_view group;
    // The key in the property dictionary, which may be spelled differently from the tag:
    // "SubsecTime" goes with SubSecTime, "FocalLenIn35mmFilm" with FocalLengthIn35mmFilm.
    std::string_view key;
    // ExifKey throws on a name that exiv2 cannot resolve, and that exception ends the whole read
    // or write, not just this entry.
    const char* exiv2Key;
    // Must suit the tag's exiv2 type: write() takes the stored type from the key (except for
    // comments) and only the text from the kind.
    Kind kind;
};

// Codec-owned "{TIFF}" keys (compression, photometric) are not listed: they describe the
// pixels as stored and are written by the codec.
constexpr Entry kExifTable[] = {
    {kImagePropertyTIFFDictionary, "ImageDescription", "Exif.Image.ImageDescription", Kind::String},
    {kImagePropertyTIFFDictionary, "Make", "Exif.Image.Make", Kind::String},
    {kImagePropertyTIFFDictionary, "Model", "Exif.Image.Model", Kind::String},
    {kImagePropertyTIFFDictionary, "Orientation", "Exif.Image.Orientation", Kind::Integer},
    {kImagePropertyTIFFDictionary, "XResolution", "Exif.Image.XResolution", Kind::Rational},
    {kImagePropertyTIFFDictionary, "YResolution", "Exif.Image.YResolution", Kind::Rational},
    {kImagePropertyTIFFDictionary, "ResolutionUnit", "Exif.Image.ResolutionUnit", Kind::Integer},
    {kImagePropertyTIFFDictionary, "Software", "Exif.Image.Software", Kind::String},
    {kImagePropertyTIFFDictionary, "DateTime", "Exif.Image.DateTime", Kind::String},
    {kImagePropertyTIFFDictionary, "Artist", "Exif.Image.Artist", Kind::String},
    {kImagePropertyTIFFDictionary, "HostComputer", "Exif.Image.HostComputer", Kind::String},
    {kImagePropertyTIFFDictionary, "Copyright", "Exif.Image.Copyright", Kind::String},
    {kImagePropertyTIFFDictionary, "DocumentName", "Exif.Image.DocumentName", Kind::String},

    {kImagePropertyExifDictionary, "ExposureTime", "Exif.Photo.ExposureTime", Kind::Rational},
    {kImagePropertyExifDictionary, "FNumber", "Exif.Photo.FNumber", Kind::Rational},
    {kImagePropertyExifDictionary, "ExposureProgram", "Exif.Photo.ExposureProgram", Kind::Integer},
    {kImagePropertyExifDictionary, "SpectralSensitivity", "Exif.Photo.SpectralSensitivity", Kind::String},
    {kImagePropertyExifDictionary, "ISOSpeedRatings", "Exif.Photo.ISOSpeedRatings", Kind::IntegerList},
    {kImagePropertyExifDictionary, "SensitivityType", "Exif.Photo.SensitivityType", Kind::Integer},
    {kImagePropertyExifDictionary, "RecommendedExposureIndex", "Exif.Photo.RecommendedExposureIndex", Kind::Integer},
    {kImagePropertyExifDictionary, "ExifVersion", "Exif.Photo.ExifVersion", Kind::Version},
    {kImagePropertyExifDictionary, "DateTimeOriginal", "Exif.Photo.DateTimeOriginal", Kind::String},
    {kImagePropertyExifDictionary, "DateTimeDigitized", "Exif.Photo.DateTimeDigitized", Kind::String},
    {kImagePropertyExifDictionary, "OffsetTime", "Exif.Photo.OffsetTime", Kind::String},
    {kImagePropertyExifDictionary, "OffsetTimeOriginal", "Exif.Photo.OffsetTimeOriginal", Kind::String},
    {kImagePropertyExifDictionary, "OffsetTimeDigitized", "Exif.Photo.OffsetTimeDigitized", Kind::String},
    {kImagePropertyExifDictionary, "CompressedBitsPerPixel", "Exif.Photo.CompressedBitsPerPixel", Kind::Rational},
    {kImagePropertyExifDictionary, "ShutterSpeedValue", "Exif.Photo.ShutterSpeedValue", Kind::Rational},
    {kImagePropertyExifDictionary, "ApertureValue", "Exif.Photo.ApertureValue", Kind::Rational},
    {kImagePropertyExifDictionary, "BrightnessValue", "Exif.Photo.BrightnessValue", Kind::Rational},
    {kImagePropertyExifDictionary, "ExposureBiasValue", "Exif.Photo.ExposureBiasValue", Kind::Rational},
    {kImagePropertyExifDictionary, "MaxApertureValue", "Exif.Photo.MaxApertureValue", Kind::Rational},
    {kImagePropertyExifDictionary, "SubjectDistance", "Exif.Photo.SubjectDistance", Kind::Rational},
    {kImagePropertyExifDictionary, "MeteringMode", "Exif.Photo.MeteringMode", Kind::Integer},
    {kImagePropertyExifDictionary, "LightSource", "Exif.Photo.LightSource", Kind::Integer},
    {kImagePropertyExifDictionary, "Flash", "Exif.Photo.Flash", Kind::Integer},
    {kImagePropertyExifDictionary, "FocalLength", "Exif.Photo.FocalLength", Kind::Rational},
    {kImagePropertyExifDictionary, "SubjectArea", "Exif.Photo.SubjectArea", Kind::IntegerList},
    {kImagePropertyExifDictionary, "UserComment", "Exif.Photo.UserComment", Kind::Comment},
    {kImagePropertyExifDictionary, "SubsecTime", "Exif.Photo.SubSecTime", Kind::String},
    {kImagePropertyExifDictionary, "SubsecTimeOriginal", "Exif.Photo.SubSecTimeOriginal", Kind::String},
    {kImagePropertyExifDictionary, "SubsecTimeDigitized", "Exif.Photo.SubSecTimeDigitized", Kind::String},
    {kImagePropertyExifDictionary, "FlashPixVersion", "Exif.Photo.FlashpixVersion", Kind::Version},
    {kImagePropertyExifDictionary, "ColorSpace", "Exif.Photo.ColorSpace", Kind::Integer},
    {kImagePropertyExifDictionary, "PixelXDimension", "Exif.Photo.PixelXDimension", Kind::Integer},
    {kImagePropertyExifDictionary, "PixelYDimension", "Exif.Photo.PixelYDimension", Kind::Integer},
    {kImagePropertyExifDictionary, "FocalPlaneXResolution", "Exif.Photo.FocalPlaneXResolution", Kind::Rational},
    {kImagePropertyExifDictionary, "FocalPlaneYResolution", "Exif.Photo.FocalPlaneYResolution", Kind::Rational},
    {kImagePropertyExifDictionary, "FocalPlaneResolutionUnit", "Exif.Photo.FocalPlaneResolutionUnit", Kind::Integer},
    {kImagePropertyExifDictionary, "ExposureIndex", "Exif.Photo.ExposureIndex", Kind::Rational},
    {kImagePropertyExifDictionary, "SensingMethod", "Exif.Photo.SensingMethod", Kind::Integer},
    {kImagePropertyExifDictionary, "CustomRendered", "Exif.Photo.CustomRendered", Kind::Integer},
    {kImagePropertyExifDictionary, "ExposureMode", "Exif.Photo.ExposureMode", Kind::Integer},
    {kImagePropertyExifDictionary, "WhiteBalance", "Exif.Photo.WhiteBalance", Kind::Integer},
    {kImagePropertyExifDictionary, "DigitalZoomRatio", "Exif.Photo.DigitalZoomRatio", Kind::Rational},
    {kImagePropertyExifDictionary, "FocalLenIn35mmFilm", "Exif.Photo.FocalLengthIn35mmFilm", Kind::Integer},
    {kImagePropertyExifDictionary, "SceneCaptureType", "Exif.Photo.SceneCaptureType", Kind::Integer},
    {kImagePropertyExifDictionary, "GainControl", "Exif.Photo.GainControl", Kind::Integer},
    {kImagePropertyExifDictionary, "Contrast", "Exif.Photo.Contrast", Kind::Integer},
    {kImagePropertyExifDictionary, "Saturation", "Exif.Photo.Saturation", Kind::Integer},
    {kImagePropertyExifDictionary, "Sharpness", "Exif.Photo.Sharpness", Kind::Integer},
    {kImagePropertyExifDictionary, "SubjectDistRange", "Exif.Photo.SubjectDistanceRange", Kind::Integer},
    {kImagePropertyExifDictionary, "ImageUniqueID", "Exif.Photo.ImageUniqueID", Kind::String},
    {kImagePropertyExifDictionary, "CameraOwnerName", "Exif.Photo.CameraOwnerName", Kind::String},
    {kImagePropertyExifDictionary, "BodySerialNumber", "Exif.Photo.BodySerialNumber", Kind::String},
    {kImagePropertyExifDictionary, "LensSpecification", "Exif.Photo.LensSpecification", Kind::RationalList},
    {kImagePropertyExifDictionary, "LensMake", "Exif.Photo.LensMake", Kind::String},
    {kImagePropertyExifDictionary, "LensModel", "Exif.Photo.LensModel", Kind::String},
    {kImagePropertyExifDictionary, "LensSerialNumber", "Exif.Photo.LensSerialNumber", Kind::String},

    {kImagePropertyGPSDictionary, "GPSVersion", "Exif.GPSInfo.GPSVersionID", Kind::IntegerList},
    {kImagePropertyGPSDictionary, "LatitudeRef", "Exif.GPSInfo.GPSLatitudeRef", Kind::String},
    {kImagePropertyGPSDictionary, "Latitude", "Exif.GPSInfo.GPSLatitude", Kind::Coordinate},
    {kImagePropertyGPSDictionary, "LongitudeRef", "Exif.GPSInfo.GPSLongitudeRef", Kind::String},
    {kImagePropertyGPSDictionary, "Longitude", "Exif.GPSInfo.GPSLongitude", Kind::Coordinate},
    {kImagePropertyGPSDictionary, "AltitudeRef", "Exif.GPSInfo.GPSAltitudeRef", Kind::Integer},
    {kImagePropertyGPSDictionary, "Altitude", "Exif.GPSInfo.GPSAltitude", Kind::Rational},
    {kImagePropertyGPSDictionary, "TimeStamp", "Exif.GPSInfo.GPSTimeStamp", Kind::GPSTime},
    {kImagePropertyGPSDictionary, "Satellites", "Exif.GPSInfo.GPSSatellites", Kind::String},
    {kImagePropertyGPSDictionary, "Status", "Exif.GPSInfo.GPSStatus", Kind::String},
    {kImagePropertyGPSDictionary, "MeasureMode", "Exif.GPSInfo.GPSMeasureMode", Kind::String},
    {kImagePropertyGPSDictionary, "DOP", "Exif.GPSInfo.GPSDOP", Kind::Rational},
    {kImagePropertyGPSDictionary, "SpeedRef", "Exif.GPSInfo.GPSSpeedRef", Kind::String},
    {kImagePropertyGPSDictionary, "Speed", "Exif.GPSInfo.GPSSpeed", Kind::Rational},
    {kImagePropertyGPSDictionary, "TrackRef", "Exif.GPSInfo.GPSTrackRef", Kind::String},
    {kImagePropertyGPSDictionary, "Track", "Exif.GPSInfo.GPSTrack", Kind::Rational},
    {kImagePropertyGPSDictionary, "ImgDirectionRef", "Exif.GPSInfo.GPSImgDirectionRef", Kind::String},
    {kImagePropertyGPSDictionary, "ImgDirection", "Exif.GPSInfo.GPSImgDirection", Kind::Rational},
    {kImagePropertyGPSDictionary, "MapDatum", "Exif.GPSInfo.GPSMapDatum", Kind::String},
    {kImagePropertyGPSDictionary, "DestBearingRef", "Exif.GPSInfo.GPSDestBearingRef", Kind::String},
    {kImagePropertyGPSDictionary, "DestBearing", "Exif.GPSInfo.GPSDestBearing", Kind::Rational},
    {kImagePropertyGPSDictionary, "DateStamp", "Exif.GPSInfo.GPSDateStamp", Kind::String},
    {kImagePropertyGPSDictionary, "HPositioningError", "Exif.GPSInfo.GPSHPositioningError", Kind::Rational},
};

// IPTC values are read and written as plain strings, so a row needs no kind, only whether its data
// set may occur several times.
struct IptcEntry
{
    std::string_view key;
    const char* exiv2Key;
    // True gives an array on reading, even for a single value, and lets write() store each string;
    // false keeps the first one in both directions.
    bool repeatable;
};

constexpr IptcEntry kIptcTable[] = {
    {"ObjectName", "Iptc.Application2.ObjectName", false},
    {"Urgency", "Iptc.Application2.Urgency", false},
    {"Category", "Iptc.Application2.Category", false},
    {"SupplementalCategory", "Iptc.Application2.SuppCategory", true},
    {"Keywords", "Iptc.Application2.Keywords", true},
    {"SpecialInstructions", "Iptc.Application2.SpecialInstructions", false},
    {"DateCreated", "Iptc.Application2.DateCreated", false},
    {"TimeCreated", "Iptc.Application2.TimeCreated", false},
    {"By-line", "Iptc.Application2.Byline", true},
    {"By-lineTitle", "Iptc.Application2.BylineTitle", true},
    {"City", "Iptc.Application2.City", false},
    {"SubLocation", "Iptc.Application2.SubLocation", false},
    {"Province/State", "Iptc.Application2.ProvinceState", false},
    {"Country/PrimaryLocationCode", "Iptc.Application2.CountryCode", false},
    {"Country/PrimaryLocationName", "Iptc.Application2.CountryName", false},
    {"OriginalTransmissionReference", "Iptc.Application2.TransmissionReference", false},
    {"Headline", "Iptc.Application2.Headline", false},
    {"Credit", "Iptc.Application2.Credit", false},
    {"Source", "Iptc.Application2.Source", false},
    {"CopyrightNotice", "Iptc.Application2.Copyright", false},
    {"Contact", "Iptc.Application2.Contact", true},
    {"Caption/Abstract", "Iptc.Application2.Caption", false},
    {"Writer/Editor", "Iptc.Application2.Writer", true},
};

// Both read() and write() call this first. The setup of exiv2's XMP parser is not thread-safe, so
// call_once makes concurrent first calls wait until one has finished it.
void initializeExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Otherwise exiv2 prints its warnings about damaged metadata to stderr.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

double rationalToDouble(const Exiv2::Value& value, long n)
{
    const Exiv2::Rational r = value.toRational(n);
    // A tag holding 0/0 would otherwise give NaN, and 1/0 infinity.
    if (r.second == 0)
        return 0.0;
    return double(r.first) / double(r.second);
}

// Converts one tag by its kind. A null Value means that nothing usable was found, and read() then
// leaves the key out.
Value readExifValue(const Exiv2::Exifdatum& datum, Kind kind)
{
    const Exiv2::Value& v = datum.value();
    const long count = v.count();
    if (count <= 0)
        return {};
    switch (kind) {
    case Kind::String: {
        // EXIF text ends in a NUL that is counted in its length, and may be padded with several;
        // they must not end up in the property.
        std::string text = v.toString();
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return Value(text);
    }
    case Kind::Integer:
        return Value(std::int64_t(v.toLong(0)));
    case Kind::Rational:
        return Value(rationalToDouble(v, 0));
    case Kind::IntegerList: {
        Value::Array list;
        // The count comes from the file, so the list stops at 256 elements whatever it declares;
        // later ones are dropped.
        for (long i = 0; i < count && i < 256; ++i)
            list.emplace_back(std::int64_t(v.toLong(i)));
        return Value(list);
    }
    case Kind::RationalList: {
        Value::Array list;
        // Same cap as for integers. An element with a zero denominator stays in the list as 0.0,
        // so the positions of the others do not shift.
        for (long i = 0; i < count && i < 256; ++i)
            list.emplace_back(rationalToDouble(v, i));
        return Value(list);
    }
    case Kind::Version: {
        // Four ASCII digits, e.g. "0230" -> [2, 3] (and [2, 3, 1] for "0231").
        if (count < 4)
            return {};
        int digits[4];
        // The elements are character codes: 48, 50, 51, 48 less '0' (48) become 0, 2, 3, 0.
        for (int i = 0; i < 4; ++i)
            digits[i] = int(v.toLong(i)) - '0';
        // The first two digits form the major number: 0 * 10 + 2 = 2, then comes 3. The last digit
        // is added only when it is not zero, and writeText() puts the zero back.
        Value::Array list{std::int64_t(digits[0] * 10 + digits[1]), std::int64_t(digits[2])};
        if (digits[3] != 0)
            list.emplace_back(std::int64_t(digits[3]));
        return Value(list);
    }
    case Kind::Coordinate: {
        double degrees = 0;
        double scale = 1;
        // Each component counts a sixtieth of the one before: 48, 51 and 29.88 give 48 + 51 / 60 +
        // 29.88 / 3600 = 48.8583. Missing minutes or seconds add nothing. The hemisphere is not
        // applied as a sign; it stays in LatitudeRef or LongitudeRef.
        for (long i = 0; i < count && i < 3; ++i, scale *= 60)
            degrees += rationalToDouble(v, i) / scale;
        return Value(degrees);
    }
    case Kind::GPSTime: {
        // Unlike a coordinate, a time with a part missing is dropped.
        if (count < 3)
            return {};
        char text[32];
        // %05.2f pads the seconds to two digits before the point, so 12, 30 and 5.25 give
        // "12:30:05.25", the form that writeText() splits at the colons.
        std::snprintf(text, sizeof text, "%02d:%02d:%05.2f", int(rationalToDouble(v, 0)),
                      int(rationalToDouble(v, 1)), rationalToDouble(v, 2));
        return Value(std::string(text));
    }
    case Kind::Comment: {
        // A stored user comment starts with a character code; CommentValue::comment() gives the
        // text without it. A tag held as another value type falls back to its plain text.
        const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&v);
        return Value(comment ? comment->comment() : v.toString());
    }
    }
    return {};
}

// Formats a number as the "n/d" text that exiv2 reads for a rational. Whole numbers get the
// denominator 1, reciprocals of whole numbers become 1/n, and the rest get a power of ten up to
// 1000000.
std::string rationalText(double value, bool isSigned)
{
    // Infinity and NaN have no fraction and are written as zero.
    if (!std::isfinite(value))
        return "0/1";
    // An unsigned rational cannot hold a minus sign, so -0.5 for such a tag is stored as 0/1.
    if (!isSigned && value < 0)
        value = 0;
    // Below 2e9 the numerator fits the 32 bits of an EXIF rational, signed or not.
    if (value == std::floor(value) && std::fabs(value) < 2e9)
        return std::to_string(std::int64_t(value)) + "/1";
    // Enough precision for exposure times such as 1/8000 s and coordinates' seconds.
    std::uint32_t denominator = 1;
    // Grows the denominator until the value times it is whole to within 1e-9, stopping before the
    // numerator would reach 2e9. For 2.8 the first step gives 28/10; 2/3 never becomes whole and
    // ends as 666667/1000000.
    while (denominator < 1000000 && std::fabs(value * denominator - std::round(value * denominator)) > 1e-9
           && std::fabs(value * denominator * 10) < 2e9)
        denominator *= 10;
    // Prefer 1/n for values that are reciprocals of whole numbers (exposure times).
    if (value > 0 && value < 1) {
        // An exposure of 1/8000 s comes in as 0.000125, which the loop above turns into
        // 125/1000000. Its reciprocal 8000 is whole, so 1/8000 is written instead. The tolerance
        // of 1e-6 absorbs the rounding error of the division.
        const double reciprocal = 1.0 / value;
        if (std::fabs(reciprocal - std::round(reciprocal)) < 1e-6 && reciprocal < 2e9)
            return "1/" + std::to_string(std::int64_t(std::round(reciprocal)));
    }
    return std::to_string(std::int64_t(std::round(value * denominator))) + "/" + std::to_string(denominator);
}

// Whole-number text for a value. A Double skips the integer branch and is rounded to the nearest,
// halves away from zero: 2.5 gives 3.
std::string numberText(const Value& value)
{
    if (auto i = value.integer(); i && value.type() != Value::Type::Double)
        return std::to_string(*i);
    if (auto d = value.number())
        return std::to_string(std::int64_t(std::llround(*d)));
    if (auto s = value.string())
        return s->toStdString();
    return {};
}

// The exiv2 text form of a property value for the entry's kind; empty for none.
std::string writeText(const Value& value, Kind kind, bool signedRational)
{
    // The result must be what Exiv2::Value::read() parses for the tag's type: components separated
    // by spaces, rationals as n/d. Empty text makes write() skip the entry, except for strings and
    // comments.
    switch (kind) {
    case Kind::String:
    case Kind::Comment:
        if (auto s = value.string())
            return s->toStdString();
        // A number given for a text tag is written as its rounded digits rather than dropped.
        if (value.isNumber())
            return numberText(value);
        return {};
    case Kind::Integer:
        return value.isNumber() ? numberText(value) : std::string{};
    case Kind::Rational:
        if (auto d = value.number())
            return rationalText(*d, signedRational);
        return {};
    case Kind::IntegerList:
    case Kind::RationalList: {
        std::string text;
        auto append = [&](const Value& element) {
            // Elements that are not numbers are left out, so the written list can be shorter than
            // the given one.
            if (!element.isNumber())
                return;
            if (!text.empty())
                text += ' ';
            text += kind == Kind::IntegerList ? numberText(element)
                                               : rationalText(*element.number(), signedRational);
        };
        if (const auto* list = value.arrayPointer()) {
            for (const Value& element : *list)
                append(element);
        } else {
            // A bare number counts as a list of one, so ISOSpeedRatings may be 400 as well as
            // [400].
            append(value);
        }
        return text;
    }
    case Kind::Version: {
        const auto* list = value.arrayPointer();
        // Major and minor are both required; the patch may be left out and counts as 0.
        if (!list || list->size() < 2)
            return {};
        const int major = int((*list)[0].integer().value_or(0));
        const int minor = int((*list)[1].integer().value_or(0));
        const int patch = list->size() > 2 ? int((*list)[2].integer().value_or(0)) : 0;
        // Back to four digits: [2, 3, 1] gives 0, 2, 3, 1. The modulo keeps one digit for each
        // place, so a minor number of 12 is stored as 2.
        const int digits[4] = {(major / 10) % 10, major % 10, minor % 10, patch % 10};
        std::string text;
        // exiv2 reads the bytes of a version tag as decimal numbers, so each digit goes out as its
        // character code: version [2, 3, 1] becomes "48 50 51 49".
        for (int d : digits)
            text += std::to_string('0' + d) + " ";
        text.pop_back();
        return text;
    }
    case Kind::Coordinate: {
        auto degrees = value.number();
        if (!degrees)
            return {};
        // The tag holds no sign, so only the magnitude is written; the hemisphere has to come
        // through LatitudeRef or LongitudeRef.
        double d = std::fabs(*degrees);
        const double whole = std::floor(d);
        const double minutes = std::floor((d - whole) * 60.0);
        // What is left after whole degrees and minutes, kept to a ten-thousandth of a second:
        // 48.8583 gives 48/1 51/1 298800/10000. The fixed denominator avoids the search in
        // rationalText().
        const double seconds = ((d - whole) * 60.0 - minutes) * 60.0;
        return rationalText(whole, false) + " " + rationalText(minutes, false) + " "
            + std::to_string(std::int64_t(std::llround(seconds * 10000))) + "/10000";
    }
    case Kind::GPSTime: {
        auto s = value.string();
        if (!s)
            return {};
        const QStringList parts = s->split(':');
        // Anything but three parts is refused; "12:30:05.25" becomes 12/1 30/1 525/100.
        if (parts.size() != 3)
            return {};
        return rationalText(parts[0].toDouble(), false) + " " + rationalText(parts[1].toDouble(), false)
            + " " + std::to_string(std::int64_t(std::llround(parts[2].toDouble() * 100))) + "/100";
    }
    }
    return {};
}

std::uint32_t readBE32(const QByteArray& bytes, qsizetype at)
{
    // Goes through uint8_t because char may be signed: a byte of 0x89 would otherwise be widened
    // with ones that overwrite the higher bytes. The caller must make sure that four bytes are
    // there from `at` on.
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16
        | std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// Inflates a zlib stream, keeping at most `keep` bytes of the start; answers the inflated
// size, or -1 when the stream is damaged or inflates past `limit`.
qint64 inflateBounded(const char* data, qsizetype size, qsizetype keep, qint64 limit, QByteArray* start)
{
    // The zeroed fields make zlib use its default allocator and start with no input.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return -1;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = uInt(size);
    // Output lands in this fixed buffer and is overwritten by the next round, so a stream can be
    // measured without memory for its whole inflated size.
    char chunk[16384];
    qint64 total = 0;
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof chunk) - qsizetype(stream.avail_out);
        // Copies only what is still wanted; once `keep` bytes are there, later chunks are just
        // counted.
        if (start && start->size() < keep)
            start->append(chunk, qMin(produced, keep - start->size()));
        total += produced;
        // Tested after each chunk, so at most one chunk beyond the limit is inflated. Z_BUF_ERROR
        // with no output means that zlib can make no more progress, as when the input has run out.
        if (total > limit || (result == Z_BUF_ERROR && produced == 0))
            break;
    }
    // Reached on each way out of the loop, so zlib's state is freed before the result is judged.
    inflateEnd(&stream);
    if (total > limit)
        return -1;
    return total;
}

// exiv2 inflates every compressed PNG text chunk (up to 128 KiB per compressed byte) and
// allocates the length that a "Raw profile type" text declares before checking it against
// the data. Files beyond these bounds are hostile and keep their metadata unread.
constexpr qint64 kMaxInflatedTextBytes = 32 << 20;
// Also bounds the parsing of the declared length, which stops once the number is past this.
constexpr std::uint64_t kMaxRawProfileBytes = 16u << 20;

// Walks the chunks up to IEND and answers false at the first text chunk that breaks a bound;
// read() then leaves exiv2 out altogether.
bool pngTextChunksAreBounded(const QByteArray& file)
{
    // The PNG signature takes the first 8 bytes; read() calls this only after isPng() has matched
    // them.
    qsizetype at = 8;
    // A chunk takes 12 bytes besides its data: length and type before it, a CRC after it. The
    // condition also keeps the subtraction below from going negative.
    while (at + 12 <= file.size()) {
        const std::uint32_t length = readBE32(file, at);
        if (length > std::uint32_t(file.size() - at - 12))
            return true; // damaged: exiv2 stops at the same place
        const QByteArray type = file.mid(at + 4, 4);
        const char* data = file.constData() + at + 8;
        // Moves on to the next chunk already here, so each `continue` below skips just this one;
        // `data` and `length` still describe the current chunk.
        at += 12 + qsizetype(length);
        if (type == "IEND")
            break;
        if (type != "tEXt" && type != "zTXt" && type != "iTXt")
            continue;
        // The keyword ends at a zero byte inside the chunk. Requiring it also keeps the strncmp
        // below within the data.
        const char* keywordEnd = static_cast<const char*>(std::memchr(data, 0, length));
        if (!keywordEnd)
            continue;
        qsizetype offset = keywordEnd - data + 1;
        bool compressed = type == "zTXt";
        if (type == "zTXt") {
            offset += 1; // compression method
        } else if (type == "iTXt") {
            if (offset + 2 > qsizetype(length))
                continue;
            // In iTXt the keyword is followed by a compression flag and a method byte, then by a
            // language tag and a translated keyword, each ended by a zero byte, and only then by
            // the text.
            compressed = data[offset] != 0;
            offset += 2;
            for (int field = 0; field < 2 && offset < qsizetype(length); ++field) {
                const char* end = static_cast<const char*>(std::memchr(data + offset, 0, length - size_t(offset)));
                // Without the terminator the start of the text is unknown, so the whole file is
                // turned down.
                if (!end)
                    return false;
                offset = end - data + 1;
            }
        }
        if (offset > qsizetype(length))
            continue;
        QByteArray text;
        if (compressed) {
            // The whole text is inflated to learn its size, but only the first 256 bytes are kept,
            // where the profile's declared length is looked for.
            if (inflateBounded(data + offset, qsizetype(length) - offset, 256, kMaxInflatedTextBytes, &text) < 0)
                return false;
        } else {
            text = QByteArray(data + offset, qMin<qsizetype>(256, qsizetype(length) - offset));
        }
        if (std::strncmp(data, "Raw profile type", 16) != 0)
            continue;
        // "\n<profile name>\n<spaces><decimal length>\n<hex ...>"
        qsizetype i = 0;
        // These loops step over leading newlines, the name line, and the newlines and spaces
        // before the number. Each stops at the end of the text, so a text that breaks off early
        // leaves `declared` at 0 and passes.
        while (i < text.size() && text[i] == '\n')
            ++i;
        while (i < text.size() && text[i] != '\n')
            ++i;
        while (i < text.size() && (text[i] == '\n' || text[i] == ' '))
            ++i;
        std::uint64_t declared = 0;
        // The bound is tested before each digit, so the number reaches at most ten times the limit
        // plus nine, far inside 64 bits, however many digits follow.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && declared <= kMaxRawProfileBytes)
            declared = declared * 10 + std::uint64_t(text[i++] - '0');
        if (declared > kMaxRawProfileBytes)
            return false;
    }
    return true;
}

bool isPng(const QByteArray& file)
{
    // The eight signature bytes contain no zero, so the literal is compared whole.
    return file.startsWith("\x89PNG\r\n\x1a\n");
}

} // namespace

// Adds what exiv2 finds to `properties`; a key already present in its group keeps the value it
// has, so what a codec set itself wins.
void ImageMetadata::read(const QByteArray& file, Dictionary& properties)
{
    initializeExiv2();
    // Must come before exiv2 sees the file, since readMetadata() is where it would inflate the
    // chunks.
    if (isPng(file) && !pngTextChunksAreBounded(file))
        return;
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(file.constData()),
                                               long(file.size()));
        if (!image.get())
            return;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        for (const Entry& entry : kExifTable) {
            auto it = exif.findKey(Exiv2::ExifKey(entry.exiv2Key));
            if (it == exif.end())
                continue;
            Value value = readExifValue(*it, entry.kind);
            if (value.isNull())
                continue;
            // The group is a local copy that is changed and set back, so an empty group is never
            // created for a file without such tags.
            Dictionary group = properties.dictionary(entry.group);
            if (!group.contains(entry.key)) {
                group.set(entry.key, value);
                properties.set(entry.group, group);
            }
        }
        const Exiv2::IptcData& iptc = image->iptcData();
        if (!iptc.empty()) {
            Dictionary group = properties.dictionary(kImagePropertyIPTCDictionary);
            for (const IptcEntry& entry : kIptcTable) {
                Value::Array values;
                // Goes through the whole list for each key, because a repeatable data set such as
                // Keywords occurs once per value; their order in the file is kept.
                for (const auto& datum : iptc) {
                    if (datum.key() == entry.exiv2Key)
                        values.emplace_back(datum.toString());
                }
                if (values.empty() || group.contains(entry.key))
                    continue;
                group.set(entry.key, entry.repeatable ? Value(values) : values.front());
            }
            if (!group.isEmpty())
                properties.set(kImagePropertyIPTCDictionary, group);
        }
    } catch (const std::exception&) {
        // Damaged metadata leaves the groups as the codec made them.
    }
}

// Tells ImageDestination whether the encoded bytes need a second pass through write().
bool ImageMetadata::hasWritableMetadata(const Dictionary& properties)
{
    if (properties.contains(kImagePropertyOrientation))
        return true;
    for (std::string_view group : {kImagePropertyExifDictionary, kImagePropertyGPSDictionary,
                                   kImagePropertyIPTCDictionary}) {
        if (!properties.dictionary(group).isEmpty())
            return true;
    }
    const Dictionary tiff = properties.dictionary(kImagePropertyTIFFDictionary);
    // The TIFF group counts only with a key from the table. One that holds nothing but a
    // compression concerns the codec alone and needs no exiv2 pass.
    for (const Entry& entry : kExifTable) {
        if (entry.group == kImagePropertyTIFFDictionary && tiff.contains(entry.key))
            return true;
    }
    return false;
}

// Merges the properties into an encoded file. `file` is assigned only at the very end, so on a
// false result it still holds the bytes as the codec made them.
bool ImageMetadata::write(QByteArray& file, const Dictionary& properties, std::string* error)
{
    initializeExiv2();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(file.constData()),
                                               long(file.size()));
        if (!image.get()) {
            if (error)
                *error = "Cannot add metadata to this file type";
            return false;
        }
        // Loads what the codec wrote, so that the tags set below replace their old values and the
        // others are kept.
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        for (const Entry& entry : kExifTable) {
            const Dictionary group = properties.dictionary(entry.group);
            Value value = group.value(entry.key);
            // The top-level orientation wins over the one in the TIFF group, so the two cannot
            // disagree in the file.
            if (entry.group == kImagePropertyTIFFDictionary && entry.key == kImagePropertyTIFFOrientation
                && properties.contains(kImagePropertyOrientation))
                value = properties.value(kImagePropertyOrientation);
            if (value.isNull())
                continue;
            Exiv2::ExifKey key(entry.exiv2Key);
            // The type comes from exiv2's definition of the tag, not from the Value. It also
            // decides whether a negative number, such as an exposure bias of -0.3, keeps its sign
            // (-3/10) or becomes 0.
            const Exiv2::TypeId type = key.defaultTypeId();
            const std::string text = writeText(value, entry.kind, type == Exiv2::signedRational);
            // Empty text for the other kinds means that the value did not suit the tag, which then
            // keeps what it had. An empty string is written as given.
            if (text.empty() && entry.kind != Kind::String && entry.kind != Kind::Comment)
                continue;
            // A user comment needs exiv2's comment type, which puts in front of the text the
            // character code that reading strips again.
            Exiv2::Value::AutoPtr exivValue = Exiv2::Value::create(entry.kind == Kind::Comment ? Exiv2::comment : type);
            // Text that does not parse for the type drops this tag, not the whole write.
            if (exivValue->read(text) != 0)
                continue;
            exif[entry.exiv2Key] = *exivValue;
        }
        // A top-level orientation alone (no "{TIFF}" group) still lands in the file.
        if (auto orientation = properties.integer(kImagePropertyOrientation))
            exif["Exif.Image.Orientation"] = std::uint16_t(*orientation);
        // `exif` is a copy, so none of the changes reach the image before this call.
        image->setExifData(exif);

        const Dictionary iptcGroup = properties.dictionary(kImagePropertyIPTCDictionary);
        if (!iptcGroup.isEmpty()) {
            Exiv2::IptcData iptc = image->iptcData();
            for (const IptcEntry& entry : kIptcTable) {
                const Value value = iptcGroup.value(entry.key);
                if (value.isNull())
                    continue;
                Exiv2::IptcKey key(entry.exiv2Key);
                auto existing = iptc.findKey(key);
                // Removes each old value first, so the given ones replace the list instead of
                // adding to it. Erasing invalidates the iterator, hence the new search each time.
                // A value without strings, such as an empty list, leaves the key removed.
                while (existing != iptc.end()) {
                    iptc.erase(existing);
                    existing = iptc.findKey(key);
                }
                std::vector<std::string> texts;
                if (const auto* list = value.arrayPointer()) {
                    for (const Value& element : *list)
                        if (auto s = element.string())
                            texts.push_back(s->toStdString());
                } else if (auto s = value.string()) {
                    texts.push_back(s->toStdString());
                }
                // A repeatable key gets one data set per string: ["sea", "sun"] under Keywords
                // makes two. For other keys the first string is taken and the rest are ignored.
                for (const std::string& text : texts) {
                    Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(
                        key.tag(), key.record()));
                    if (v->read(text) == 0)
                        iptc.add(key, v.get());
                    if (!entry.repeatable)
                        break;
                }
            }
            image->setIptcData(iptc);
        }
        // This rewrites exiv2's own in-memory file, not `file`, so the new bytes have to be read
        // back through its io object.
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0) {
            if (error)
                *error = "Cannot read back the file with its metadata";
            return false;
        }
        // The buffer need not be cleared because the read fills it; a short read is caught by
        // comparing `got` with the size before `file` is touched.
        QByteArray result(qsizetype(io.size()), Qt::Uninitialized);
        const long got = io.read(reinterpret_cast<Exiv2::byte*>(result.data()), long(result.size()));
        io.close();
        if (got != long(result.size())) {
            if (error)
                *error = "Cannot read back the file with its metadata";
            return false;
        }
        file = std::move(result);
        return true;
    } catch (const std::exception& e) {
        // exiv2 reports unsupported types and damaged data by throwing. Unlike in read(), the
        // caller is told, so ImageDestination fails instead of writing a file that lacks its
        // metadata.
        if (error)
            *error = std::string("Cannot write the metadata: ") + e.what();
        return false;
    }
}
