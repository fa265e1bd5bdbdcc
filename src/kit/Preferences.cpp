/*
 * Wraps the shared UserDefaults store in typed getters and setters, one group per setting. Nothing
 * is cached here, so each getter reads the store afresh and sees the latest value. Getters whose
 * setting has a default fall back to the same constant that registerDefaults hands to the store,
 * so they answer alike before and after registration. Most setters end in writeNow; the window
 * frame setter and the index removals change the store without asking for a write.
 */
#include "kit/Preferences.h"

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>

namespace {

// The defaults of the keys that have one; the others read as absent.
constexpr bool kShowWelcomeScreenOnStartupDefault = true;
constexpr long kBackgroundIndexDefault = 0;
constexpr char kHostServiceNameDefault[] = "org.kelvane.kelvane.PluginHost";
constexpr char kReviewAppStoreURLDefault[] = "macappstore://itunes.apple.com/app/kelvane";

UserDefaults& store()
{
    return UserDefaults::standardUserDefaults();
}

// Asks the store to save now instead of at a time of its own choosing, so a change is not lost if
// the process ends soon after.
void writeNow()
{
    store().synchronize();
}

// The fallback applies only when the store has no string for the key; a stored empty string is
// returned as it is.
QString text(std::string_view key, const char* fallback)
{
    return store().stringForKey(key).value_or(QString::fromUtf8(fallback));
}

} // namespace

// Registered values answer only for keys with nothing stored, so calling this does not overwrite a
// user's choice.
void Preferences::registerDefaults()
{
    Dictionary defaults;
    defaults.set(kShowWelcomeScreenOnStartupKey, kShowWelcomeScreenOnStartupDefault);
    defaults.set(kBackgroundPopoverSelectedCellKey, std::int64_t(kBackgroundIndexDefault));
    defaults.set(kHostServiceNameKey, QString::fromUtf8(kHostServiceNameDefault));
    defaults.set(kReviewAppStoreURLKey, QString::fromUtf8(kReviewAppStoreURLDefault));
    store().registerDefaults(defaults);
}

bool Preferences::showWelcomeScreenOnStartup()
{
    // boolForKey alone reads a missing key as false, while the default here is true, so absence
    // has to be tested first.
    const Value stored = store().objectForKey(kShowWelcomeScreenOnStartupKey);
    return stored.isNull() ? kShowWelcomeScreenOnStartupDefault : store().boolForKey(kShowWelcomeScreenOnStartupKey);
}

void Preferences::setShowWelcomeScreenOnStartup(bool show)
{
    store().setBoolForKey(show, kShowWelcomeScreenOnStartupKey);
    writeNow();
}

// Without a default, a missing key reads as false: the help counts as not yet shown.
bool Preferences::showedHelpAboutErasingModes()
{
    return store().boolForKey(kShowHelpAboutErasingModesKey);
}

void Preferences::setShowedHelpAboutErasingModes(bool shown)
{
    store().setBoolForKey(shown, kShowHelpAboutErasingModesKey);
    writeNow();
}

// Valid tags run from 0 to count - 1. With a count of 3, a stored 2 or the text " 2 " gives 2,
// while 2.5, -1 and 3 give nullopt.
std::optional<std::int64_t> Preferences::eraseQualityTag(std::int64_t count)
{
    const Value stored = store().objectForKey(DrawingToolbarControllerEraseQualityTag);
    std::optional<double> number = stored.number();
    if (!number) {
        // The number may have been stored as text, so a string is parsed too; one that does not
        // parse leaves the number unset and is rejected below.
        if (const std::optional<QString> written = stored.string()) {
            bool ok = false;
            const double parsed = written->trimmed().toDouble(&ok);
            if (ok)
                number = parsed;
        }
    }
    // Anything but a whole number of a precision reads as absent: a foreign or damaged value
    // must not leave every precision button off.
    if (!number || *number != std::floor(*number) || *number < 0 || *number >= double(count))
        return std::nullopt;
    // NaN has failed the floor comparison and infinity the upper bound, so only a whole number
    // below count reaches this cast.
    return std::int64_t(*number);
}

void Preferences::setEraseQualityTag(std::int64_t tag)
{
    store().setIntegerForKey(tag, DrawingToolbarControllerEraseQualityTag);
    writeNow();
}

long Preferences::backgroundIndex()
{
    // A missing key would read as 0, which equals the present default; the explicit test keeps the
    // constant in charge if it changes.
    const Value stored = store().objectForKey(kBackgroundPopoverSelectedCellKey);
    return stored.isNull() ? kBackgroundIndexDefault : long(store().integerForKey(kBackgroundPopoverSelectedCellKey));
}

void Preferences::setBackgroundIndex(long index)
{
    store().setIntegerForKey(index, kBackgroundPopoverSelectedCellKey);
    writeNow();
}

// nullopt means that no proportion is stored, which callers must keep apart from index 0, the
// first one.
std::optional<long> Preferences::cropProportionIndex()
{
    const std::optional<std::int64_t> index = listIndex(kCropProportionsPopoverSelectedCellKey);
    return index ? std::optional<long>(long(*index)) : std::nullopt;
}

void Preferences::setCropProportionIndex(long index)
{
    setListIndex(kCropProportionsPopoverSelectedCellKey, index);
}

void Preferences::removeCropProportionIndex()
{
    removeListIndex(kCropProportionsPopoverSelectedCellKey);
}

QString Preferences::doubleClickAction()
{
    return text(k_Double_Click_Action, "");
}

bool Preferences::miniaturizeOnDoubleClick()
{
    // A system-wide key: the store answers it from the global domain.
    return store().boolForKey(kAppleMiniaturizeOnDoubleClickKey);
}

QString Preferences::pluginHostServiceName()
{
    return text(kHostServiceNameKey, kHostServiceNameDefault);
}

bool Preferences::pluginInstallationOffered()
{
    return store().boolForKey(kShowPluginInstallationPaneOnceKey);
}

void Preferences::setPluginInstallationOffered(bool offered)
{
    store().setBoolForKey(offered, kShowPluginInstallationPaneOnceKey);
    writeNow();
}

std::optional<QString> Preferences::windowFrame()
{
    return store().stringForKey(kFrameDefaultsKey);
}

void Preferences::setWindowFrame(const QString& frame)
{
    store().setObjectForKey(Value(frame), kFrameDefaultsKey);
}

// Keeps the stored order and drops entries that are empty or hold no string: "/a", "", "/b" gives
// "/a", "/b". A missing key gives an empty list.
QStringList Preferences::recentDocuments()
{
    QStringList paths;
    if (auto stored = store().arrayForKey(kRecentDocumentsKey))
        for (const Value& value : *stored)
            if (auto path = value.string(); path && !path->isEmpty())
                paths << *path;
    return paths;
}

void Preferences::setRecentDocuments(const QStringList& paths)
{
    // An empty list is stored as no key at all, which recentDocuments reads back as an empty list.
    if (paths.isEmpty()) {
        store().removeObjectForKey(kRecentDocumentsKey);
    } else {
        Value::Array array;
        for (const QString& path : paths)
            array.emplace_back(path);
        store().setObjectForKey(Value(std::move(array)), kRecentDocumentsKey);
    }
    writeNow();
}

QString Preferences::reviewAppStoreURL()
{
    return text(kReviewAppStoreURLKey, kReviewAppStoreURLDefault);
}

// Returned as stored, without a check of its kind; the caller must handle a null value and
// unexpected contents.
Value Preferences::loadedVideoLinks()
{
    return store().objectForKey(TKYouTubeVideoLoadedVideosLinks);
}

void Preferences::setLoadedVideoLinks(const Value& list)
{
    store().setObjectForKey(list, TKYouTubeVideoLoadedVideosLinks);
    writeNow();
}

// integerForKey cannot tell a missing key from a stored 0, so presence is tested before the read.
// The index is not checked against the length of a list.
std::optional<std::int64_t> Preferences::listIndex(std::string_view key)
{
    if (store().objectForKey(key).isNull())
        return std::nullopt;
    return store().integerForKey(key);
}

void Preferences::setListIndex(std::string_view key, std::int64_t index)
{
    store().setIntegerForKey(index, key);
    writeNow();
}

void Preferences::removeListIndex(std::string_view key)
{
    store().removeObjectForKey(key);
}

QString Preferences::choice(std::string_view key)
{
    return store().stringForKey(key).value_or(QString());
}

void Preferences::setChoice(std::string_view key, const QString& value)
{
    // Empty and absent mean the same here: an empty value removes the key, and choice then reads
    // it as an empty string.
    if (value.isEmpty())
        store().removeObjectForKey(key);
    else
        store().setObjectForKey(Value(value), key);
    writeNow();
}

std::optional<QString> Preferences::twitterUserName()
{
    return store().stringForKey(k_Twitter_User_Name_Key);
}

// The name and the token flag change together, followed by a single write, so the flag is true
// exactly when a name was given. An empty name that is present still counts as a user; only
// nullopt clears both.
void Preferences::setTwitterUser(const std::optional<QString>& user)
{
    if (user)
        store().setObjectForKey(Value(*user), k_Twitter_User_Name_Key);
    else
        store().removeObjectForKey(k_Twitter_User_Name_Key);
    store().setBoolForKey(user.has_value(), kHaveCachedTokenKey);
    writeNow();
}
