#pragma once

#include "bridges/plugin/HostInterface.h"

#include <QByteArray>
#include <QString>

#include <optional>

inline constexpr FourCharCode kPresetKey = hostFourCharCode("tkpr");

// The preset bytes of the host's scripting descriptor (none when it holds none) and whether the
// host wants the dialog. The descriptor is consumed.
HostError ReadScriptPreset(HostFilterRecord& record, std::optional<QByteArray>& presetData, bool& showDialog);
// Stores the bytes as the step's new descriptor; the dialog becomes optional on replay.
HostError WriteScriptPreset(HostFilterRecord& record, const QByteArray& presetData);

// The filter's own parameters in the scripting descriptor. Reading sets `showDialog` (the result
// cell) first to askForParameters, at the end to whether the host wants the dialog.
struct ParameterRecord;
HostError ReadScriptParameters(HostFilterRecord& record, ParameterRecord& params, bool askForParameters,
                               bool* showDialog);
HostError WriteScriptParameters(HostFilterRecord& record, const ParameterRecord& params);
// The disposition's scripting enumeration and back.
int16_t ScriptToDialog(FourCharCode value);
FourCharCode DialogToScript(int16_t disposition);

// The preset kept persistently in the host's descriptor registry under one fixed identifier.
inline constexpr const char* kRegistryPresetIdentifier = "6F1C3A52-9D4E-4B7A-8E21-5C0D7B93A4E6";
HostError ReadRegistryPreset(void* basicSuite, QByteArray& presetData);
HostError WriteRegistryPreset(void* basicSuite, const QByteArray& presetData);

// A new preset file path in /tmp, "<UUID>.vlp".
QString GetTempPresetPath();
// Whether `path` has the form GetTempPresetPath makes.
bool isTempPresetPath(const QString& path);

// Makes this run's preset file at a new GetTempPresetPath name: created new, readable by the user
// only, holding `presetData` whole or, when that cannot be written, nothing. Its path is sent to
// the application, so nobody else may get to put a file or a pipe there first. Answers the path,
// empty when no file could be made.
QString CreateTempPresetFile(const QByteArray& presetData);
// Reads a preset file this user owns; none for anything else (missing, a link, a pipe, not a file).
std::optional<QByteArray> readPresetFile(const QString& path);

// The host's action-playing flag and the document's name.
bool hostIsPlayingAction(const HostFilterRecord& record);
std::optional<QString> hostDocumentName(const HostFilterRecord& record);

// Host text in its classic Macintosh encoding.
QString decodeMacRoman(const QByteArray& bytes);
