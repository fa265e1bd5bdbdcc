#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/StringsFile.h"

#include <QString>
#include <QStringList>
#include <map>
#include <mutex>
#include <optional>

// The application's resources: images, kernels, property lists and the per-language string tables
// in "<lang>.lproj" folders. The folder is "resources" next to the executable (build tree) or
// the install's bundle folder ("../share/kelvane" from it); tests point the main bundle at a
// folder of their own.
// Thread-safe; tables and the info dictionary are read once and cached.
class Bundle
{
public:
    static Bundle& mainBundle();

    explicit Bundle(QString resourcePath);

    // Replaces the main bundle's folder and forgets what was cached; `languages` (e.g. {"de"})
    // stands for the user's preferred languages, empty meaning the system's.
    static void setMainBundleForTesting(const QString& resourcePath, const QStringList& languages = {});

    // The resources folder; empty when none was found.
    QString resourcePath() const;

    // Absolute path of "<name>.<type>" (just `name` when `type` is empty) in the resources folder,
    // else in the preferred localizations' folders; empty when missing. Names that leave the
    // folder (absolute, or with "..") are refused.
    QString pathForResource(const QString& name, const QString& type) const;

    // "CFBundleName" "Kelvane", "CFBundleShortVersionString", "CFBundleVersion" and
    // "CFBundleDevelopmentRegion", overridden by an "Info.plist" in the resources folder.
    Dictionary infoDictionary() const;
    Value objectForInfoDictionaryKey(std::string_view key) const;

    // The text for `key` in the first preferred localization's table, else the development
    // localization's; the key itself when neither has it (or the table is malformed, which is
    // logged once).
    QString localizedString(const QString& key, const QString& table = QStringLiteral("Localizable")) const;

    // Languages with a "<lang>.lproj" folder.
    QStringList localizations() const;
    // The localizations matching the user's languages, best first; the development
    // localization ("en") when none matches and the bundle has it.
    QStringList preferredLocalizations() const;
    static QString developmentLocalization() { return QStringLiteral("en"); }

private:
    const StringsFile::Table& table(const QString& localization, const QString& name) const;

    mutable std::mutex mutex_;
    QString root_;
    QStringList languages_; // empty: the system's
    mutable std::optional<Dictionary> info_;
    mutable std::optional<QStringList> preferred_;
    mutable std::map<QString, StringsFile::Table> tables_; // by "<lang>/<table>"
};
