/*
 * Turns raw image properties into display text. Each reader picks the nested group it needs,
 * fetches one value and passes it through a shared helper: one for text from the file, one for
 * numbers, one for coded values looked up in a word table and one for resolutions. Nothing is kept
 * between calls. Absence travels outward as std::nullopt, except for the resolutions, which fall
 * back to a default.
 */
#include "editor/DictionaryExif.h"

#include "editor/EditorLocalization.h"
#include "editor/TKExifViewController.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// A camera's settings are short; anything longer is cut for display.
constexpr qsizetype kMaxTextLength = 256;

Dictionary group(const Dictionary& properties, std::string_view name)
{
    return properties.dictionary(name);
}

// A value the file supplies, as one plain line.
std::optional<QString> fileText(const Value& value)
{
    if (value.isNull())
        return std::nullopt;
    QString text = TKExifViewController::displayString(value);
    // The ellipsis is added after the cut, so a shortened text has 257 characters.
    if (text.size() > kMaxTextLength)
        text = text.left(kMaxTextLength) + QStringLiteral("\u2026");
    return text;
}

// A double is written with the fewest digits that read back as the same number, so 35.0 gives "35"
// and 4.15 gives "4.15". Other kinds of value go through fileText and its length limit.
std::optional<QString> numberText(const Value& value)
{
    if (value.type() == Value::Type::Double)
        return QString::number(*value.number(), 'g', QLocale::FloatingPointShortest);
    return fileText(value);
}

// Uses the stored integer as a position in `words` and localises the word found there. With the
// three exposure modes, 2 gives "Auto bracket", while 3 or -1 gives none. The order of a table is
// therefore its meaning: inserting or moving a word relabels the values after it.
std::optional<QString> tableEntry(const Dictionary& exif, std::string_view key, std::initializer_list<const char*> words)
{
    const std::optional<std::int64_t> index = exif.integer(key);
    if (!index || *index < 0 || *index >= std::int64_t(words.size()))
        return std::nullopt;
    return localizedText(*(words.begin() + *index));
}

QString dpiString(const Dictionary& properties, std::string_view key)
{
    double dpi = properties.number(key).value_or(0.0);
    // Zero, infinity and NaN would print as a useless resolution, so they take the same 72 as an
    // absent value; 300 prints as "300.0".
    if (dpi == 0.0 || !std::isfinite(dpi))
        dpi = 72.0;
    return QString::asprintf("%.1f", dpi);
}

} // namespace

std::optional<QDateTime> DictionaryExif::creationDate(const Dictionary& properties)
{
    std::optional<QString> text = group(properties, kImagePropertyExifDictionary).string(kImagePropertyExifDateTimeDigitized);
    if (!text)
        text = group(properties, kImagePropertyTIFFDictionary).string(kImagePropertyTIFFDateTime);
    if (!text)
        return std::nullopt;
    // The format is strict once outer blanks are trimmed. A placeholder such as "0000:00:00
    // 00:00:00" gives no date, because there is no month 0.
    const QDateTime date = QDateTime::fromString(text->trimmed(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QString> DictionaryExif::dateString(const Dictionary& properties)
{
    const std::optional<QDateTime> date = creationDate(properties);
    if (!date)
        return std::nullopt;
    return mediumDateTimeString(*date);
}

QString DictionaryExif::mediumDateTimeString(const QDateTime& date)
{
    const QLocale locale;
    // The long date without the weekday and with the month abbreviated; the long time without
    // its time zone.
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // The weekday goes together with its comma and blanks: "dddd, MMMM d, yyyy" becomes "MMMM d,
    // yyyy" here and "MMM d, yyyy" after the next step.
    dateFormat.remove(QRegularExpression(QStringLiteral("dddd[,.]?\\s*")));
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Takes the blanks and brackets around the zone as well, so both "HH:mm:ss t" and "HH:mm:ss
    // (t)" become "HH:mm:ss".
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*\\(?t+\\)?")));
    return locale.toString(date.date(), dateFormat.trimmed()) + QStringLiteral(", ")
        + locale.toString(date.time(), timeFormat.trimmed());
}

std::optional<QString> DictionaryExif::ISO(const Dictionary& properties)
{
    const std::optional<std::vector<Value>> ratings =
        group(properties, kImagePropertyExifDictionary).array(kImagePropertyExifISOSpeedRatings);
    // The ratings are an array; an empty one counts as absent, which also keeps front() from being
    // called on it.
    if (!ratings || ratings->empty())
        return std::nullopt;
    return numberText(ratings->front());
}

std::optional<QString> DictionaryExif::focalLength(const Dictionary& properties)
{
    return numberText(group(properties, kImagePropertyExifDictionary).value(kImagePropertyExifFocalLength));
}

// Cuts, does not round. "4.150000095" becomes "4.1500" and then "4.15"; "35.000001" becomes
// "35.000", then "35." and at last "35". A text of six characters or fewer, or one without a
// point, comes back unchanged, zeros included.
QString DictionaryExif::trimmedNumberText(const QString& text)
{
    if (text.size() <= 6 || !text.contains(QLatin1Char('.')))
        return text;
    QString trimmed = text.left(6);
    // The test for the point protects whole numbers: "100000.25" is cut to "100000", whose zeros
    // must stay.
    while (trimmed.contains(QLatin1Char('.')) && trimmed.endsWith(QLatin1Char('0')))
        trimmed.chop(1);
    if (trimmed.endsWith(QLatin1Char('.')))
        trimmed.chop(1);
    return trimmed;
}

std::optional<QString> DictionaryExif::focalLengthTrimmed(const Dictionary& properties)
{
    const std::optional<QString> text = focalLength(properties);
    if (!text)
        return std::nullopt;
    return trimmedNumberText(*text);
}

std::optional<QString> DictionaryExif::exposureTimeString(const Dictionary& properties)
{
    const std::optional<double> seconds =
        group(properties, kImagePropertyExifDictionary).number(kImagePropertyExifExposureTime);
    // A negative or endless time is a damaged file, not an exposure.
    if (!seconds || *seconds <= 0.0 || !std::isfinite(*seconds))
        return std::nullopt;
    const QString unit = localizedText("sec");
    // Shutter speeds below a second are fractions (1/250); those that are none (0.4, 0.8: a
    // fraction would read 1/3 or 1/1) and long ones (1.3, 2.5) keep their tenth.
    const double reciprocal = 1.0 / *seconds;
    // A time counts as a fraction when its reciprocal lies within 5% of a whole number. 0.004
    // gives 250 and reads "1/250"; 0.0167 gives 59.88 and reads "1/60"; 0.4 gives 2.5, which is
    // 0.5 from 3 with only 0.125 allowed, and falls through to the decimal form. From a tenth of a
    // second down, rounding is never off by more than 5%, so those times all become fractions.
    if (*seconds < 1.0 && std::abs(reciprocal - std::round(reciprocal)) <= 0.05 * reciprocal)
        return QString::asprintf("1/%.0f ", std::round(reciprocal)) + unit;
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Rounding to tenths first decides whether a decimal is shown: 1.3 gives 13 and reads "1.3",
    // while 2.04 gives 20 and reads "2".
    const double tenths = std::round(*seconds * 10);
    return locale.toString(tenths / 10, 'f', std::fmod(tenths, 10) == 0 ? 0 : 1) + QLatin1Char(' ') + unit;
}

std::optional<QString> DictionaryExif::aperture(const Dictionary& properties)
{
    return numberText(group(properties, kImagePropertyExifDictionary).value(kImagePropertyExifApertureValue));
}

std::optional<QString> DictionaryExif::flashFiredString(const Dictionary& properties)
{
    const std::optional<std::int64_t> flash = group(properties, kImagePropertyExifDictionary).integer(kImagePropertyExifFlash);
    if (!flash)
        return std::nullopt;
    // The lowest bit says whether the flash fired; the others give its mode and return light
    // (16: off, did not fire).
    return localizedText(*flash & 1 ? "Yes" : "No");
}

std::optional<QString> DictionaryExif::exposureModeString(const Dictionary& properties)
{
    return tableEntry(group(properties, kImagePropertyExifDictionary), kImagePropertyExifExposureMode,
                      {"Auto exposure", "Manual exposure", "Auto bracket"});
}

std::optional<QString> DictionaryExif::exposureProgramString(const Dictionary& properties)
{
    return tableEntry(group(properties, kImagePropertyExifDictionary), kImagePropertyExifExposureProgram,
                      {"Not defined", "Manual", "Normal program", "Aperture priority", "Shutter priority",
                       "Creative program", "Action program", "Portrait mode", "Landscape mode"});
}

std::optional<QString> DictionaryExif::meteringModeString(const Dictionary& properties)
{
    const Dictionary exif = group(properties, kImagePropertyExifDictionary);
    // tableEntry gives none both for an absent value and for one beyond the table, so absence is
    // tested first. Only a value that is present but not listed, such as 7 or 255, then reads
    // "Other".
    if (!exif.integer(kImagePropertyExifMeteringMode))
        return std::nullopt;
    return tableEntry(exif, kImagePropertyExifMeteringMode,
                      {"Unknown", "Average", "CenterWeightedAverage", "Spot", "MultiSpot", "Pattern", "Partial"})
        .value_or(localizedText("Other"));
}

QString DictionaryExif::dpiWidthString(const Dictionary& properties)
{
    return dpiString(properties, kImagePropertyDPIWidth);
}

QString DictionaryExif::dpiHeightString(const Dictionary& properties)
{
    return dpiString(properties, kImagePropertyDPIHeight);
}

std::optional<QString> DictionaryExif::cameraMaker(const Dictionary& properties)
{
    return fileText(group(properties, kImagePropertyTIFFDictionary).value(kImagePropertyTIFFMake));
}

std::optional<QString> DictionaryExif::cameraModel(const Dictionary& properties)
{
    return fileText(group(properties, kImagePropertyTIFFDictionary).value(kImagePropertyTIFFModel));
}

std::optional<QString> DictionaryExif::colorModel(const Dictionary& properties)
{
    return fileText(properties.value(kImagePropertyColorModel));
}

std::optional<QString> DictionaryExif::profileName(const Dictionary& properties)
{
    return fileText(properties.value(kImagePropertyProfileName));
}
