#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>


// Persistent preferences. Lookup order: the application's own values (a property-list file,
// "Kelvane/Kelvane.plist" in the user's configuration folder), then the read-only global domain
// of system-wide keys, then the registered defaults. Thread-safe. Changes are written on the main
// thread's next turn, at synchronize() and at exit; only a regular file (or a link to one) is
// ever read or replaced, so a pipe or a device at the path leaves the settings for the run only.
//
// Missing keys and values of the wrong kind answer null, NO, 0, 0.0 or nullopt, never an error.
// Strings "YES"/"true" (any case) and numeric strings read as booleans and numbers; numbers read
// as strings.
class UserDefaults
{
public:
    // Posted (no object) after a value is set or removed, on the thread that changed it.
    static constexpr std::string_view DidChangeNotification = "UserDefaultsDidChangeNotification";

    static UserDefaults& standardUserDefaults();
    // Points the standard defaults at a fresh temporary file, with no registered defaults and the
    // built-in global domain, so tests never touch the user's preferences.
    static void useTemporaryStoreForTesting();

    // A store kept in the property-list file at `path`.
    explicit UserDefaults(const QString& path);
    ~UserDefaults();

    // Adds `defaults` to the registered defaults (not persisted), replacing equal keys.
    void registerDefaults(const Dictionary& defaults);

    Value objectForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    std::optional<QString> stringForKey(std::string_view key) const;
    std::optional<Value::Array> arrayForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;

    // A null value removes the key. Values without a property-list form (objects) are refused
    // with a warning.
    void setObjectForKey(const Value& value, std::string_view key);
    void setBoolForKey(bool value, std::string_view key) { setObjectForKey(value, key); }
    void setIntegerForKey(std::int64_t value, std::string_view key) { setObjectForKey(value, key); }
    void setDoubleForKey(double value, std::string_view key) { setObjectForKey(value, key); }
    void removeObjectForKey(std::string_view key);

    // Writes pending changes and reads changes made by other processes; false when the file
    // cannot be written or read.
    bool synchronize();

    // The system-wide keys ("AppleMiniaturizeOnDoubleClick"): built-in values, overridden by the
    // first "Kelvane/GlobalPreferences.plist" found in the XDG configuration folders.
    Dictionary globalDomain() const;
    void setGlobalDomainForTesting(const Dictionary& domain);

    QString filePath() const;

private:
    struct Store;

    void open(const QString& path);
    Value lookup(std::string_view key) const;
    // Records a set (a value) or a removal (nullopt) and asks for a write.
    void change(std::string_view key, std::optional<Value> value);

    mutable std::mutex mutex_;
    std::shared_ptr<Store> store_;
    Dictionary registered_;
    Dictionary global_;
};
