#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    void SetUp() override { UserDefaults::useTemporaryStoreForTesting(); }
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
};

TEST_F(UserDefaultsTest, MissingKeysAnswerNothingNoOrZero)
{
    EXPECT_TRUE(defaults.objectForKey("kShowWelcomeScreenOnStartupKey").isNull());
    EXPECT_FALSE(defaults.boolForKey("kShowWelcomeScreenOnStartupKey"));
    EXPECT_EQ(defaults.integerForKey("DrawingToolbarControllerEraseQualityTag"), 0);
    EXPECT_EQ(defaults.doubleForKey("x"), 0.0);
    EXPECT_EQ(defaults.stringForKey("k_Double_Click_Action"), std::nullopt);
    EXPECT_EQ(defaults.arrayForKey("x"), std::nullopt);
    EXPECT_EQ(defaults.dictionaryForKey("TKYouTubeVideoLoadedVideosLinks"), std::nullopt);
}

TEST_F(UserDefaultsTest, TypedReadsConvertStringsAndNumbers)
{
    struct Case
    {
        const char* name;
        Value stored;
        bool asBool;
        std::int64_t asInteger;
        double asDouble;
        std::optional<QString> asString;
    };
    const Case cases[] = {
        {"yes", true, true, 1, 1.0, QStringLiteral("1")},
        {"integer", 2, true, 2, 2.0, QStringLiteral("2")},
        {"double", 2.5, true, 2, 2.5, QStringLiteral("2.5")},
        {"string YES", "YES", true, 0, 0.0, QStringLiteral("YES")},
        {"string true", "true", true, 0, 0.0, QStringLiteral("true")},
        {"numeric string", " 12px", true, 12, 0.0, QStringLiteral(" 12px")},
        {"decimal string", "0.25", false, 0, 0.25, QStringLiteral("0.25")},
        {"other string", "hide bottom menu", false, 0, 0.0, QStringLiteral("hide bottom menu")},
        {"array", Value::Array{1}, false, 0, 0.0, std::nullopt},
        {"dictionary", Dictionary{{"a", 1}}, false, 0, 0.0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defaults.setObjectForKey(c.stored, "key");
        EXPECT_EQ(defaults.objectForKey("key"), c.stored);
        EXPECT_EQ(defaults.boolForKey("key"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("key"), c.asInteger);
        EXPECT_EQ(defaults.doubleForKey("key"), c.asDouble);
        EXPECT_EQ(defaults.stringForKey("key"), c.asString);
    }
    EXPECT_EQ(defaults.arrayForKey("key"), std::nullopt);
    EXPECT_EQ(defaults.dictionaryForKey("key")->integer("a"), 1);
}

TEST_F(UserDefaultsTest, StoredValuesWinOverGlobalThenRegistered)
{
    defaults.registerDefaults(Dictionary{{"DrawingToolbarControllerEraseQualityTag", 1},
                                         {"AppleMiniaturizeOnDoubleClick", false}});
    EXPECT_EQ(defaults.integerForKey("DrawingToolbarControllerEraseQualityTag"), 1);
    EXPECT_TRUE(defaults.boolForKey("AppleMiniaturizeOnDoubleClick")); // global before registered

    defaults.setIntegerForKey(2, "DrawingToolbarControllerEraseQualityTag");
    EXPECT_EQ(defaults.integerForKey("DrawingToolbarControllerEraseQualityTag"), 2);
    defaults.setGlobalDomainForTesting(Dictionary{{"AppleMiniaturizeOnDoubleClick", false}});
    EXPECT_FALSE(defaults.boolForKey("AppleMiniaturizeOnDoubleClick"));
    defaults.setBoolForKey(true, "AppleMiniaturizeOnDoubleClick"); // stored in the app's own values
    EXPECT_TRUE(defaults.boolForKey("AppleMiniaturizeOnDoubleClick"));
    EXPECT_EQ(defaults.globalDomain().boolean("AppleMiniaturizeOnDoubleClick"), false);

    defaults.removeObjectForKey("DrawingToolbarControllerEraseQualityTag");
    EXPECT_EQ(defaults.integerForKey("DrawingToolbarControllerEraseQualityTag"), 1);
    defaults.setObjectForKey(Value(), "AppleMiniaturizeOnDoubleClick"); // null removes
    EXPECT_FALSE(defaults.boolForKey("AppleMiniaturizeOnDoubleClick"));
}

TEST_F(UserDefaultsTest, ValuesSurviveSynchronizeAndReopen)
{
    const Dictionary videos{{"RemoveUnwantedObjectTutorial.mov", Value::Array{"abc", "def"}}};
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    defaults.setObjectForKey(videos, "TKYouTubeVideoLoadedVideosLinks");
    defaults.setBoolForKey(false, "ShowHelpAboutErasingModesOneTime");
    defaults.setDoubleForKey(0.5, "ratio");
    defaults.setObjectForKey(when, "when");
    defaults.setObjectForKey(QByteArray("\x01\x02", 2), "bytes");
    ASSERT_TRUE(defaults.synchronize());

    // The file on disk holds the values with their types.
    const auto onDisk = PropertyList::readFile(defaults.filePath());
    ASSERT_TRUE(onDisk && onDisk->dictionaryPointer());
    EXPECT_EQ(onDisk->dictionaryPointer()->value("ShowHelpAboutErasingModesOneTime"), Value(false));
    EXPECT_EQ(onDisk->dictionaryPointer()->dictionary("TKYouTubeVideoLoadedVideosLinks"), videos);

    UserDefaults reopened(defaults.filePath());
    EXPECT_EQ(reopened.dictionaryForKey("TKYouTubeVideoLoadedVideosLinks"), videos);
    EXPECT_EQ(reopened.objectForKey("ShowHelpAboutErasingModesOneTime"), Value(false));
    EXPECT_EQ(reopened.doubleForKey("ratio"), 0.5);
    EXPECT_EQ(reopened.objectForKey("when"), Value(when));
    EXPECT_EQ(reopened.objectForKey("bytes"), Value(QByteArray("\x01\x02", 2)));
}

TEST_F(UserDefaultsTest, RefusesValuesWithoutAPlistFormAndSurvivesACorruptFile)
{
    defaults.setObjectForKey(Value::fromObject(std::make_shared<int>(3)), "object");
    EXPECT_TRUE(defaults.objectForKey("object").isNull());

    QTemporaryDir dir;
    const QString path = dir.filePath("corrupt.plist");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<plist><dict><key>a</key></dict>");
    file.close();
    UserDefaults corrupt(path);
    EXPECT_TRUE(corrupt.objectForKey("a").isNull());
    EXPECT_FALSE(corrupt.synchronize());
}

TEST_F(UserDefaultsTest, ChangesPostANotification)
{
    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(UserDefaults::DidChangeNotification, Value(),
                                                                  [&](const Notification&) { ++changes; });
    defaults.setBoolForKey(true, "kShowWelcomeScreenOnStartupKey");
    defaults.removeObjectForKey("kShowWelcomeScreenOnStartupKey");
    EXPECT_EQ(changes, 2);
}

} // namespace
