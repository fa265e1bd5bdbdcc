/*
 * Checks the typed preference accessors against the key-value store beneath them. Values are
 * written through one side and read through the other, which shows both what a caller gets and
 * what is actually stored. Each test runs on a temporary store that the fixture replaces before
 * and after it, so no value carries over from one test to the next.
 */
#include "kit/Preferences.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

class PreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::useTemporaryStoreForTesting(); }
    void TearDown() override { UserDefaults::useTemporaryStoreForTesting(); }
    // Reaches past the accessors to the raw store, to plant odd values or to see whether a key
    // exists.
    UserDefaults& store() { return UserDefaults::standardUserDefaults(); }
};

// A missing key reads as the key's default, with or without the defaults registered; a stored
// value wins.
TEST_F(PreferencesTest, MissingValuesReadAsTheirDefaults)
{
    for (const bool registered : {false, true}) {
        // Each round needs a new store, because the setters at the end of the first round would
        // otherwise make the second read index 2 instead of the default 0.
        UserDefaults::useTemporaryStoreForTesting();
        if (registered)
            Preferences::registerDefaults();
        EXPECT_TRUE(Preferences::showWelcomeScreenOnStartup()) << registered;
        EXPECT_EQ(Preferences::backgroundIndex(), 0) << registered;
        EXPECT_EQ(Preferences::pluginHostServiceName(), "org.kelvane.kelvane.PluginHost") << registered;
        EXPECT_TRUE(Preferences::reviewAppStoreURL().startsWith("macappstore:")) << registered;
        EXPECT_EQ(Preferences::doubleClickAction(), "") << registered;
        EXPECT_FALSE(Preferences::cropProportionIndex()) << registered;
        // The result is optional, so this means no tag at all, which differs from tag 0.
        EXPECT_FALSE(Preferences::eraseQualityTag(3)) << registered;

        Preferences::setShowWelcomeScreenOnStartup(false);
        Preferences::setBackgroundIndex(2);
        EXPECT_FALSE(Preferences::showWelcomeScreenOnStartup());
        EXPECT_EQ(Preferences::backgroundIndex(), 2);
    }
    // What code reading the store itself sees: the registered defaults.
    UserDefaults::useTemporaryStoreForTesting();
    Preferences::registerDefaults();
    EXPECT_TRUE(store().boolForKey(kShowWelcomeScreenOnStartupKey));
    EXPECT_EQ(store().stringForKey(kHostServiceNameKey).value_or(""), "org.kelvane.kelvane.PluginHost");
}

TEST_F(PreferencesTest, ThePrecisionTagIsAWholeNumberInRangeOrAbsent)
{
    struct Case
    {
        Value stored;
        std::optional<std::int64_t> expected;
    };
    // With three choices the valid tags are 0 to 2, so 3 and -1 read as absent. A string is
    // trimmed and parsed, so " 1 " gives 1, while 1.5 is rejected and not cut down to 1.
    const Case cases[] = {
        {Value(std::int64_t(0)), 0},
        {Value(std::int64_t(2)), 2},
        {Value(QStringLiteral(" 1 ")), 1},
        {Value(std::int64_t(3)), std::nullopt},
        {Value(std::int64_t(-1)), std::nullopt},
        {Value(1.5), std::nullopt},
        {Value(QStringLiteral("high")), std::nullopt},
        {Value(), std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        store().setObjectForKey(cases[i].stored, DrawingToolbarControllerEraseQualityTag);
        EXPECT_EQ(Preferences::eraseQualityTag(3), cases[i].expected) << "case " << i;
    }
}

TEST_F(PreferencesTest, ListsAndAccountsRoundTripAndClear)
{
    Preferences::setRecentDocuments({"/a.png", "/b.tiff"});
    EXPECT_EQ(Preferences::recentDocuments(), QStringList({"/a.png", "/b.tiff"}));
    // An empty list removes the key instead of storing an empty list.
    Preferences::setRecentDocuments({});
    EXPECT_TRUE(store().objectForKey(kRecentDocumentsKey).isNull());

    // The name and the cached-token flag change together: setting a user raises the flag, and
    // clearing the user lowers it.
    Preferences::setTwitterUser(QStringLiteral("someone"));
    EXPECT_EQ(Preferences::twitterUserName().value_or(""), "someone");
    EXPECT_TRUE(store().boolForKey(kHaveCachedTokenKey));
    Preferences::setTwitterUser(std::nullopt);
    EXPECT_FALSE(Preferences::twitterUserName());
    EXPECT_FALSE(store().boolForKey(kHaveCachedTokenKey));

    Preferences::setChoice(k_Double_Click_Action, QStringLiteral("Hide Bottom Menu"));
    EXPECT_EQ(Preferences::doubleClickAction(), "Hide Bottom Menu");
    // An empty choice removes the key too, so the next read falls back to the default.
    Preferences::setChoice(k_Double_Click_Action, {});
    EXPECT_TRUE(store().objectForKey(k_Double_Click_Action).isNull());
}

} // namespace
