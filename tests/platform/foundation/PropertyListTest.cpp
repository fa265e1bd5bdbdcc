/*
 * Checks the property-list reader and writer and the strings-table parser through their public
 * functions. Values go out through write or writeFile and come back through read or readFile, so
 * each direction tests the other, while fixed XML texts cover forms that come from elsewhere.
 * Malformed input has to give an empty result together with a message that names the cause. The
 * pipe test does its reading in a child process, because a blocked open would otherwise hang the
 * whole run.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/StringsFile.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(PropertyListTest, RoundTripKeepsEveryType)
{
    // Each entry guards a way in which a value could be lost: -9'000'000'000 does not fit in 32
    // bits, 5e-324 is the smallest positive double, the text needs its markup characters escaped,
    // and the byte array starts with a zero, so its length is given explicitly.
    const Value original(Dictionary{
        {"Array", Value::Array{Dictionary{{"helpText", "kHelpErase"}}, Value::Array{}, Dictionary{}}},
        {"flagYes", true},
        {"flagNo", false},
        {"count", std::int64_t(-9'000'000'000)},
        {"ratio", 0.1},
        {"tiny", 5e-324},
        {"text", "<&> \"quoted\" ünïcödé\ttab"},
        {"empty", ""},
        {"when", QDateTime(QDate(2026, 12, 17), QTime(20, 38, 39), Qt::UTC)},
        {"bytes", QByteArray("\x00\x01\xfe\xff", 4)},
    });
    QString error;
    const QByteArray xml = PropertyList::write(original, &error);
    ASSERT_FALSE(xml.isEmpty()) << error.toStdString();
    const auto back = PropertyList::read(xml, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(*back, original) << back->description().toStdString();
    // The type is asked for on its own, so a false that came back as the integer 0 would fail here
    // even if the two compared equal.
    EXPECT_EQ(back->dictionaryPointer()->value("flagNo").type(), Value::Type::Bool);
}

TEST(PropertyListTest, ReadsWhatOtherWritersProduce)
{
    // Covers a DOCTYPE, a comment, blanks around a number, hexadecimal digits (0x1F is 31) and
    // base64 broken over two indented lines, which together give the four bytes 0 to 3.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- a comment -->
<dict>
	<key>RemoveUnwantedObjectTutorial.mov</key>
	<array><string>abc</string><string>def</string></array>
	<key>hex</key><integer> 0x1F </integer>
	<key>real</key><real>-infinity</real>
	<key>data</key><data>
	AAEC
	Aw==
	</data>
</dict>
</plist>
)";
    QString error;
    const auto value = PropertyList::read(xml, &error);
    ASSERT_TRUE(value) << error.toStdString();
    const Dictionary& d = *value->dictionaryPointer();
    EXPECT_EQ(d.array("RemoveUnwantedObjectTutorial.mov")->size(), 2u);
    EXPECT_EQ(d.integer("hex"), 31);
    EXPECT_TRUE(std::isinf(*d.number("real")));
    EXPECT_EQ(d.bytes("data"), QByteArray("\x00\x01\x02\x03", 4));
}

TEST(PropertyListTest, RejectsMalformedDocumentsWithAReason)
{
    struct Case
    {
        const char* xml;
        // Looked for anywhere in the message, so the rest of the wording may change without
        // breaking the test.
        const char* reason;
    };
    // 99999999999999999999 is above the 64-bit maximum of 9223372036854775807 and must be refused,
    // not clipped. The last case is not well-formed XML at all, whereas the <b/> inside a string
    // is well-formed but not allowed there; both must report the line.
    const Case cases[] = {
        {"", "no root element"},
        {"<plist><dict><key>a</key></dict></plist>", "has no value"},
        {"<plist><dict><string>x</string></dict></plist>", "expected <key>"},
        {"<plist><integer>12x</integer></plist>", "bad integer"},
        {"<plist><integer>99999999999999999999</integer></plist>", "bad integer"},
        {"<plist><real>fast</real></plist>", "bad real"},
        {"<plist><date>yesterday</date></plist>", "bad date"},
        {"<plist><data>!!!</data></plist>", "bad base64"},
        {"<plist><true>1</true></plist>", "must be empty"},
        {"<plist><set/></plist>", "unknown element <set>"},
        {"<plist><string>a</string><string>b</string></plist>", "more than one value"},
        {"<plist><string>a<b/></string></plist>", "line 1"},
        {"<plist><array><string>a</array></plist>", "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        QString error;
        EXPECT_FALSE(PropertyList::read(c.xml, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }

    // None of the 300 arrays is closed. The message must speak of nesting, so the reader has to
    // stop at its depth limit before it meets the mismatched </plist>.
    QByteArray deep;
    for (int i = 0; i < 300; ++i)
        deep += "<array>";
    QString error;
    EXPECT_FALSE(PropertyList::read("<plist>" + deep + "</plist>", &error));
    EXPECT_TRUE(error.contains(QLatin1String("nesting"))) << error.toStdString();
}

TEST(PropertyListTest, RefusesToWriteValuesWithoutAPlistForm)
{
    QString error;
    // The null is at index 1 of the array under key "a", which gives the path root.a[1] in the
    // message.
    EXPECT_TRUE(PropertyList::write(Value(Dictionary{{"a", Value::Array{1, Value()}}}), &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("root.a[1]: a null value has no property-list form"));
    QTemporaryDir dir;
    // A wrapped C++ object cannot be written either, and the refusal must not leave an empty or
    // partial file behind.
    EXPECT_FALSE(PropertyList::writeFile(dir.filePath("x.plist"), Value::fromObject(std::make_shared<int>(1)), &error));
    EXPECT_FALSE(QFile::exists(dir.filePath("x.plist")));
    EXPECT_TRUE(PropertyList::writeFile(dir.filePath("x.plist"), Value(Dictionary{{"a", 1}}), &error));
    EXPECT_EQ(PropertyList::readFile(dir.filePath("x.plist"))->dictionaryPointer()->integer("a"), 1);
    EXPECT_EQ(PropertyList::readDictionaryFile(dir.filePath("x.plist"))->integer("a"), 1);
    // An array is a valid root for writeFile; the demand for a dictionary comes from
    // readDictionaryFile alone.
    EXPECT_TRUE(PropertyList::writeFile(dir.filePath("array.plist"), Value(Value::Array{1}), &error));
    EXPECT_FALSE(PropertyList::readDictionaryFile(dir.filePath("array.plist"), &error));
    EXPECT_TRUE(error.endsWith(QLatin1String("array.plist: the root is not a dictionary"))) << error.toStdString();
    EXPECT_FALSE(PropertyList::readFile(dir.filePath("missing.plist"), &error));
    EXPECT_TRUE(error.contains(QLatin1String("missing.plist")));
}

TEST(StringsFileTest, ParsesKeysValuesCommentsAndEscapes)
{
    const QByteArray text = R"(/* Erase button */
"Erase" = "Entfernen";
// a line comment with "quotes" = "inside";
"Quote \"x\"" = "Line\nbreak\tand \\ backslash \u00e9";
Version = "Version";
"Same";
"Facts, Hints & Quotes" /* between */ = /* tokens */ "Fakten";
"Erase" = "Radieren";
)";
    QString error;
    const auto table = StringsFile::parse(text, &error);
    ASSERT_TRUE(table) << error.toStdString();
    EXPECT_EQ(table->value("Erase"), QStringLiteral("Radieren"));
    EXPECT_EQ(table->value("Quote \"x\""), QStringLiteral("Line\nbreak\tand \\ backslash \u00e9"));
    EXPECT_EQ(table->value("Version"), QStringLiteral("Version"));
    EXPECT_EQ(table->value("Same"), QStringLiteral("Same"));
    EXPECT_EQ(table->value("Facts, Hints & Quotes"), QStringLiteral("Fakten"));
    // Seven entries but five keys... the second "Erase" replaces the first instead of adding to
    // the table.
    EXPECT_EQ(table->size(), 5);
}

TEST(StringsFileTest, ReadsUtf16WithByteOrderMark)
{
    // The byte order mark is the parser's only hint of the encoding, since parse takes no encoding
    // argument.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray data = encoder.encode(QStringLiteral("\"Ok\" = \"Gut \u2713\";\n"));
    const auto table = StringsFile::parse(data);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->value("Ok"), QStringLiteral("Gut \u2713"));
}

TEST(StringsFileTest, RejectsMalformedTextWithTheLine)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"\"a\" = \"b\"", "line 1: expected ';' after the value of \"a\""},
        {"\"a\" \"b\";", "line 1: expected '=' after key \"a\""},
        {"\n\n\"a\" = ;", "line 3: expected a value for key \"a\""},
        {"\"a\" = \"b;\n", "line 1: unterminated string"},
        {"/* open", "line 1: unterminated comment"},
        {"\"a\" = \"\\u12\";", "bad \\u escape"},
        {"= \"b\";", "line 1: expected a key"},
        {"\"a\" = \"\xc3\x28\";", "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(StringsFile::parse(c.text, &error));
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
    }
}

} // namespace

TEST(PropertyListDeathTest, AFileThatIsAPipeIsRefusedAtOnce)
{
    // Opening a pipe to read waits for a writer for ever (the global preferences and the
    // settings are read at start); the alarm ends a child that waits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child runs this test again from its start, so it works on a
    // folder and pipe of its own.
    QTemporaryDir dir;
    const QString pipe = dir.filePath("GlobalPreferences.plist");
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // Exit code 0 means refused with a message about the pipe, 3 any other answer. A child ended
    // by the alarm dies from a signal, which ExitedWithCode does not accept either.
    EXPECT_EXIT(
        {
            alarm(20);
            QString error;
            const bool refused = !PropertyList::readDictionaryFile(pipe, &error) && error.contains("pipe");
            std::_Exit(refused ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}
