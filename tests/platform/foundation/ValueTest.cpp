/*
 * Pins down how Value and Dictionary store, convert, compare and print dynamic data. Typed reads
 * give an optional, so a missing or inconvertible value stays apart from false and 0. Two tests
 * walk a table of cases; the others build a dictionary or object value in place and read it back
 * by key or by type. The tests share no state, so they can run in any order.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueTest, TypedReadsConvertAmongNumbers)
{
    struct Case
    {
        const char* name;
        Value value;
        std::optional<bool> boolean;
        std::optional<std::int64_t> integer;
        std::optional<double> number;
    };
    // The double -2.7 drops its fraction towards zero and gives -2, not -3. 1e300 is clamped to
    // INT64_MAX, because a plain cast of an out-of-range double is undefined in C++. Strings are
    // not parsed, so "12" gives nullopt in all three columns.
    const Case cases[] = {
        {"null", Value(), std::nullopt, std::nullopt, std::nullopt},
        {"yes", Value(true), true, 1, 1.0},
        {"no", Value(false), false, 0, 0.0},
        {"integer", Value(42), true, 42, 42.0},
        {"zero", Value(0), false, 0, 0.0},
        {"negative double truncates", Value(-2.7), true, -2, -2.7},
        {"huge double saturates", Value(1e300), true, INT64_MAX, 1e300},
        {"string is not a number", Value("12"), std::nullopt, std::nullopt, std::nullopt},
        {"array is not a number", Value(Value::Array{1}), std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole optionals are compared, so an empty result cannot pass for false or 0.
        EXPECT_EQ(c.value.boolean(), c.boolean);
        EXPECT_EQ(c.value.integer(), c.integer);
        EXPECT_EQ(c.value.number(), c.number);
    }
}

TEST(ValueTest, YesNoAndAbsentStayDistinct)
{
    const Dictionary info{{"flag", true}, {"off", false}};
    EXPECT_EQ(info.value("flag").type(), Value::Type::Bool);
    EXPECT_EQ(info.boolean("flag"), true);
    EXPECT_EQ(info.boolean("off"), false);
    EXPECT_EQ(info.boolean("missing"), std::nullopt);
    EXPECT_TRUE(info.value("missing").isNull());
    // Value(true) reads as the integer 1, yet equality keeps the two types apart.
    EXPECT_NE(Value(true), Value(1));
    EXPECT_NE(Value(false), Value());
}

TEST(ValueTest, EqualityComparesContents)
{
    struct Case
    {
        Value a;
        Value b;
        bool equal;
    };
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC);
    // Numbers compare by value across integer and double, and dates by instant: the 3600-second
    // offset changes only the local time shown. Array order counts, and the string "1" never
    // equals the number 1.
    const Case cases[] = {
        {Value(1), Value(1.0), true},
        {Value(1), Value(2), false},
        {Value("abc"), Value(QStringLiteral("abc")), true},
        {Value("abc"), Value(std::string("abd")), false},
        {Value(QByteArray("\x01\x02", 2)), Value(QByteArray("\x01\x02", 2)), true},
        {Value(when), Value(when.toOffsetFromUtc(3600)), true},
        {Value(Value::Array{1, "a"}), Value(Value::Array{1, "a"}), true},
        {Value(Value::Array{1, "a"}), Value(Value::Array{"a", 1}), false},
        {Value(Dictionary{{"k", Dictionary{{"n", 1}}}}), Value(Dictionary{{"k", Dictionary{{"n", 1}}}}), true},
        {Value(Dictionary{{"k", 1}}), Value(Dictionary{{"k", 2}}), false},
        {Value(), Value(nullptr), true},
        {Value("1"), Value(1), false},
    };
    for (const Case& c : cases) {
        // These cases have no name, so the trace prints both operands.
        SCOPED_TRACE(c.a.description().toStdString() + " vs " + c.b.description().toStdString());
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

TEST(ValueTest, PropertiesDictionaryBuildsAndReadsNestedGroups)
{
    // Orientation is stored twice, at the top level and inside {TIFF}, so an edit that drops it
    // has to remove both.
    Dictionary props{
        {"PixelWidth", 4000},
        {"Orientation", 6},
        {"{TIFF}", Dictionary{{"Orientation", 6}, {"Software", "Kelvane 1.0"}}},
        {"{Exif}", Dictionary{{"ExposureTime", 0.004}, {"ISOSpeedRatings", Value::Array{200}}}},
    };
    EXPECT_EQ(props.integer("PixelWidth"), 4000);
    EXPECT_EQ(props.dictionary("{TIFF}").string("Software"), QStringLiteral("Kelvane 1.0"));
    EXPECT_EQ(props.dictionary("{Exif}").number("ExposureTime"), 0.004);
    EXPECT_EQ(props.dictionary("{Exif}").array("ISOSpeedRatings")->at(0).integer(), 200);
    // An absent group and a key that holds a number both read as an empty dictionary, which lets
    // nested reads be chained without a check at each level.
    EXPECT_TRUE(props.dictionary("{GPS}").isEmpty());
    EXPECT_EQ(props.dictionary("PixelWidth").size(), 0u);

    // Removing the orientation in a copy leaves the original untouched.
    Dictionary edited = props;
    // The group is edited as a separate object, so the removal reaches edited only once set()
    // stores it back.
    Dictionary tiff = edited.dictionary("{TIFF}");
    tiff.remove("Orientation");
    edited.set("{TIFF}", tiff);
    EXPECT_TRUE(edited.remove("Orientation"));
    // The result of remove() tells whether the key was there, so the second call returns false.
    EXPECT_FALSE(edited.remove("Orientation"));
    EXPECT_EQ(props.integer("Orientation"), 6);
    EXPECT_EQ(props.dictionary("{TIFF}").integer("Orientation"), 6);
    EXPECT_FALSE(edited.dictionary("{TIFF}").contains("Orientation"));
    EXPECT_NE(props, edited);
}

TEST(ValueTest, StoredNullIsPresentButReadsAsNull)
{
    Dictionary d{{"null", Value()}};
    EXPECT_TRUE(d.contains("null"));
    // This has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(d.find("null").has_value());
    EXPECT_TRUE(d.find("null")->isNull());
    EXPECT_FALSE(d.find("absent").has_value());
}

TEST(ValueTest, MergeReplacesSameKeysAndKeepsKeysSorted)
{
    Dictionary base{{"b", 1}, {"a", 1}};
    // Merging {b: 2, c: 3} into {a: 1, b: 1} gives a = 1, b = 2, c = 3: the incoming value wins
    // for b.
    base.merge(Dictionary{{"b", 2}, {"c", 3}});
    EXPECT_EQ(base.keys(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(base.integer("b"), 2);
}

TEST(ValueTest, ObjectsReadBackOnlyAsTheirOwnType)
{
    struct Thing
    {
        int n = 7;
    };
    auto thing = std::make_shared<Thing>();
    const Value v = Value::fromObject(thing);
    EXPECT_EQ(v.type(), Value::Type::Object);
    EXPECT_EQ(v.object<Thing>(), thing);
    // Asking for another type gives a null pointer instead of reinterpreting the stored one.
    EXPECT_EQ(v.object<int>(), nullptr);
    EXPECT_EQ(v, Value::fromObject(thing));
    // Objects compare by identity: both Things hold n = 7, but they are separate instances.
    EXPECT_NE(v, Value::fromObject(std::make_shared<Thing>()));
    // An empty shared_ptr becomes a null Value, not an Object that holds nothing.
    EXPECT_TRUE(Value::fromObject(std::shared_ptr<Thing>()).isNull());
}

TEST(ValueTest, DescriptionIsReadable)
{
    const Value v(Dictionary{{"a", Value::Array{true, "x\"y"}}, {"b", 1.5}});
    EXPECT_EQ(v.description(), QStringLiteral(R"({"a" = (YES, "x\"y"); "b" = 1.5;})"));
}

} // namespace
