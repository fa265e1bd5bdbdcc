#pragma once

#include "platform/foundation/Dictionary.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Readable values from an image-properties dictionary (the properties a file was opened with):
// the camera settings the information bar shows and a few more for any caller. Texts the file
// supplies come back as one plain line of bounded length; a value that is absent or of the
// wrong kind gives std::nullopt. Localised words come from the main bundle's strings.
// Reentrant.
class DictionaryExif
{
public:
    // The "{Exif}" digitised date, else the "{TIFF}" date, read as "yyyy:MM:dd HH:mm:ss". A
    // digitised date that does not read gives none without trying the TIFF date.
    static std::optional<QDateTime> creationDate(const Dictionary& properties);
    // creationDate in the user's locale, medium date and time.
    static std::optional<QString> dateString(const Dictionary& properties);
    // The first ISO speed rating.
    static std::optional<QString> ISO(const Dictionary& properties);
    static std::optional<QString> focalLength(const Dictionary& properties);
    // focalLength cut to six characters without trailing zeros: 35.000001 reads 35, 4.150000095
    // reads 4.15.
    static std::optional<QString> focalLengthTrimmed(const Dictionary& properties);
    // "1/250 sec" for a fraction of a second, "0.4 sec" for a time that is no fraction, "2 sec"
    // and "1.3 sec" from one second up; none for 0 or no positive finite time.
    static std::optional<QString> exposureTimeString(const Dictionary& properties);
    static std::optional<QString> aperture(const Dictionary& properties);
    // "Yes" when the flash fired (the value's lowest bit), else "No".
    static std::optional<QString> flashFiredString(const Dictionary& properties);
    static std::optional<QString> exposureModeString(const Dictionary& properties);
    static std::optional<QString> exposureProgramString(const Dictionary& properties);
    static std::optional<QString> meteringModeString(const Dictionary& properties);
    // "%.1f" of the resolution; "72.0" when absent or 0.
    static QString dpiWidthString(const Dictionary& properties);
    static QString dpiHeightString(const Dictionary& properties);
    static std::optional<QString> cameraMaker(const Dictionary& properties);
    static std::optional<QString> cameraModel(const Dictionary& properties);
    static std::optional<QString> colorModel(const Dictionary& properties);
    static std::optional<QString> profileName(const Dictionary& properties);

    // Shortens a number's text as focalLengthTrimmed does.
    static QString trimmedNumberText(const QString& text);
    // Medium date and medium time in the user's locale.
    static QString mediumDateTimeString(const QDateTime& date);
};
