#pragma once

#include "platform/foundation/Value.h"
#include "platform/net/NetResult.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace net {

// Bounds on what a JSON reply may make us hold.
struct JsonLimits
{
    qint64 maxBytes = 4 * 1024 * 1024;
    int maxDepth = 32;
    qsizetype maxStringLength = 64 * 1024;
    qsizetype maxArrayLength = 10'000;
};

// Reads an untrusted JSON reply with shape checks. Every read names what it expects; the
// first mismatch (missing key, wrong type, value too long or out of range) is kept as the
// reader's error, with the path to the value ("reply.response.blogs[2].name"), and later reads
// answer empty values. So a caller reads everything it needs, then checks ok() once:
//
//   auto reply = JsonReader::parse(body);
//   if (!reply) return fail(reply.error());
//   const QString url = reply->member("url").string(2048);
//   if (!reply->ok()) return fail(reply->error());
class JsonReader
{
public:
    static Result<JsonReader> parse(const QByteArray& text, const JsonLimits& limits = {});

    // The value here, converted (objects to Dictionary, arrays to Value::Array).
    const Value& value() const { return value_; }
    QString path() const { return path_; }

    bool isObject() const;
    bool isArray() const;
    bool isNull() const { return value_.isNull(); }
    // Whether an object holds `key` with a non-null value. Not an error when absent.
    bool has(std::string_view key) const;

    // Required reads: a mismatch sets the error.
    JsonReader member(std::string_view key) const;
    JsonReader object() const;
    std::vector<JsonReader> elements(qsizetype maxCount = -1) const; // an array's elements
    QString string(qsizetype maxLength = -1) const;
    std::int64_t integer(std::int64_t min = INT64_MIN, std::int64_t max = INT64_MAX) const;
    double number() const;
    bool boolean() const;
    // A string, or an integer written in decimal (services send ids either way).
    QString identifier(qsizetype maxLength = 256) const;

    // Optional reads: absent or null gives nullopt; a present value of the wrong kind still
    // sets the error.
    std::optional<JsonReader> optionalMember(std::string_view key) const;

    bool ok() const { return !state_->error; }
    // The first error, in words.
    Error error() const;

private:
    struct State
    {
        JsonLimits limits;
        std::optional<QString> error;
    };
    JsonReader(Value value, QString path, std::shared_ptr<State> state);
    JsonReader fail(const QString& what) const;
    bool failed() const { return failed_ || state_->error.has_value(); }

    Value value_;
    QString path_;
    std::shared_ptr<State> state_;
    bool failed_ = false;
};

} // namespace net
