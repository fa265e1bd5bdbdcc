/*
 * Feeds literal JSON to JsonReader and checks the values read and the exact wording of refusals.
 * Parsing enforces the size, depth and length limits for the whole reply and can fail at once.
 * Reads that come after it don't stop at a mismatch: the error is recorded in the parsed reply,
 * where ok() and error() find it once the chain of calls is over. The path in a message, such as
 * reply.response.user.blogs[0].name, is built from the members and indexes walked.
 */
#include "platform/net/JsonReader.h"

#include <gtest/gtest.h>

using namespace net;

namespace {

// Reads the shape a blog-list reply has: response.user.blogs[] with name and title.
QString readBlogs(const QByteArray& json, JsonLimits limits = {})
{
    auto reply = JsonReader::parse(json, limits);
    // Text that can't be parsed leaves no reader to ask, so this error comes from the result
    // itself. Shape errors appear only later, through reply->ok().
    if (!reply)
        return reply.error().message;
    QStringList names;
    for (const JsonReader& blog : reply->member("response").member("user").member("blogs").elements(100))
        names << blog.member("name").string(128) + '/' + blog.member("title").string(512);
    // Checked once, after the loop: a mismatch in the chain or in an element doesn't interrupt
    // reading, so names may hold unusable entries until this test has passed.
    if (!reply->ok())
        return reply->error().message;
    return names.join(',');
}

} // namespace

TEST(JsonReader, ReadsTheExpectedShapeAndNamesTheFirstMismatch)
{
    // A null member counts as missing, while one of another type is named with both types. With
    // response as an array, the later member() calls fail too, but the message still names
    // reply.response, the first mismatch.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"response":{"user":{"blogs":[{"name":"a","title":"A"},{"name":"b","title":"B"}]}}})", "a/A,b/B"},
        {R"({"response":{"user":{"blogs":[]}}})", ""},
        {R"({"response":{"user":{}}})", "reply.response.user.blogs is missing"},
        {R"({"response":{"user":{"blogs":null}}})", "reply.response.user.blogs is missing"},
        {R"({"response":{"user":{"blogs":{"name":"a"}}}})", "reply.response.user.blogs is an object, not an array"},
        {R"({"response":{"user":{"blogs":[{"name":7,"title":"A"}]}}})", "reply.response.user.blogs[0].name is a number, not a string"},
        {R"({"response":{"user":{"blogs":[{"name":"a","title":"A"},{"name":"b"}]}}})", "reply.response.user.blogs[1].title is missing"},
        {R"({"response":[]})", "reply.response is an array, not an object"},
        {R"([1,2])", "reply is an array, not an object"},
        {R"({"response":)", "not valid JSON"},
        {"", "not valid JSON"},
        {"\"text\"", "not valid JSON"},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_TRUE(readBlogs(json).contains(QString::fromUtf8(expected))) << json << " -> " << readBlogs(json).toStdString();
}

TEST(JsonReader, RefusesOversizedRepliesAndValues)
{
    JsonLimits limits;
    limits.maxBytes = 1000;
    limits.maxStringLength = 50;
    limits.maxDepth = 8;
    limits.maxArrayLength = 20;
    // Each input breaks one limit and stays within those before it: this one is far below 1000
    // bytes and 8 levels, but its name has 60 characters against 50.
    const QByteArray longName = R"({"response":{"user":{"blogs":[{"name":")" + QByteArray(60, 'x') + R"(","title":"t"}]}}})";
    const QByteArray deep = QByteArray(20, '[') + QByteArray(20, ']');
    QByteArray wide = "[";
    for (int i = 0; i < 30; ++i)
        wide += (i ? ",1" : "1");
    wide += "]";
    const std::pair<QByteArray, const char*> cases[] = {
        {QByteArray(2000, ' ') + "{}", "larger than 1000 bytes"},
        {longName, "longer than 50 characters"},
        {deep, "nested more than 8 levels"},
        {wide, "more than 20 elements"},
    };
    for (const auto& [json, expected] : cases) {
        const auto reply = JsonReader::parse(json, limits);
        ASSERT_FALSE(reply.ok()) << expected;
        EXPECT_EQ(reply.error().kind, ErrorKind::BadReply);
        EXPECT_TRUE(reply.error().message.contains(QLatin1String(expected))) << reply.error().message.toStdString();
    }
    // A per-read limit below the parse limit.
    auto reply = JsonReader::parse(R"({"url":"https://example.com/a-rather-long-address"})");
    // The address has 41 characters, which the default parse limits accept, so only the limit of
    // 10 given to this read can refuse it.
    reply->member("url").string(10);
    EXPECT_TRUE(reply->error().message.contains("reply.url is longer than 10 characters"));
}

TEST(JsonReader, NumbersBooleansIdentifiersAndOptionalMembers)
{
    auto reply = JsonReader::parse(R"({"id":"123","nid":4567,"big":1e300,"can_upload":true,"n":2.5,"e":null,
                                       "errors":[{"message":"Bad key"}]})");
    ASSERT_TRUE(reply.ok());
    // identifier() takes a string or a whole number and gives text for both, so 4567 becomes
    // "4567".
    EXPECT_EQ(reply->member("id").identifier(), QStringLiteral("123"));
    EXPECT_EQ(reply->member("nid").identifier(), QStringLiteral("4567"));
    EXPECT_EQ(reply->member("nid").integer(0, 10000), 4567);
    EXPECT_TRUE(reply->member("can_upload").boolean());
    EXPECT_DOUBLE_EQ(reply->member("n").number(), 2.5);
    EXPECT_FALSE(reply->optionalMember("e"));
    EXPECT_FALSE(reply->optionalMember("absent"));
    EXPECT_FALSE(reply->has("e"));
    EXPECT_TRUE(reply->has("errors"));
    const auto errors = reply->member("errors").elements(10);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].member("message").string(), QStringLiteral("Bad key"));
    // The optional lookups above found a null and an absent member, and neither may leave an error
    // behind.
    EXPECT_TRUE(reply->ok());

    const std::pair<const char*, const char*> failures[] = {
        {"big", "reply.big is a number, not a whole number"},
        {"n", "reply.n is a number, not a whole number"},
        {"can_upload", "reply.can_upload is a boolean, not a whole number"},
    };
    for (const auto& [key, expected] : failures) {
        // Parsed anew for each key, because a reader keeps its first error and would report "big"
        // for the later keys as well.
        auto fresh = JsonReader::parse(R"({"big":1e300,"n":2.5,"can_upload":true})");
        fresh->member(key).integer();
        EXPECT_TRUE(fresh->error().message.contains(QLatin1String(expected))) << fresh->error().message.toStdString();
    }
    // -1 is a whole number, so it passes the type check and fails on the range, which the message
    // quotes.
    auto range = JsonReader::parse(R"({"index":-1})");
    range->member("index").integer(0, 10);
    EXPECT_TRUE(range->error().message.contains("reply.index is -1, outside 0 to 10"));
    auto emptyId = JsonReader::parse(R"({"id":""})");
    emptyId->member("id").identifier();
    EXPECT_FALSE(emptyId->ok());
}
