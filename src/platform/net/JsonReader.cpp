/*
 * Parses a server's JSON answer under size limits and lets callers read it without checking each
 * step. parse() converts the whole text into a tree of Value before handing out a reader, so those
 * limits are enforced once, up front. Each reader pairs one value with its path, such as
 * reply.items[2].id, and shares a single error state with the readers derived from it. A failed
 * read returns a harmless default and the first error is recorded there, so a caller can read
 * several fields and then look at the error once.
 */
#include "platform/net/JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <cmath>

namespace net {

namespace {

QString kindOf(const Value& value)
{
    switch (value.type()) {
    case Value::Type::Null: return QStringLiteral("null");
    case Value::Type::Bool: return QStringLiteral("a boolean");
    case Value::Type::Integer:
    case Value::Type::Double: return QStringLiteral("a number");
    case Value::Type::String: return QStringLiteral("a string");
    case Value::Type::Array: return QStringLiteral("an array");
    case Value::Type::Dictionary: return QStringLiteral("an object");
    default: return QStringLiteral("another kind of value");
    }
}

// Returns nullopt on success, or a phrase that parse() completes to a sentence beginning "The
// server's answer". `out` is written only on success.
std::optional<QString> convert(const QJsonValue& json, int depth, const JsonLimits& limits, Value& out)
{
    // Plain values count as a level too. The top is level 1, so with maxDepth 2 [1] passes, its
    // element being at level 2, while [[1]] is refused at level 3. The check comes first and so
    // bounds the recursion.
    if (depth > limits.maxDepth)
        return QStringLiteral("is nested more than %1 levels deep").arg(limits.maxDepth);
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined: out = Value(); return std::nullopt;
    case QJsonValue::Bool: out = Value(json.toBool()); return std::nullopt;
    case QJsonValue::Double: {
        // The variant's type shows whether Qt kept the number as a 64-bit integer. Going through
        // double would round large ids: 9007199254740993 would become 9007199254740992.
        const QVariant variant = json.toVariant();
        if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int)
            out = Value(variant.toLongLong());
        else
            out = Value(json.toDouble());
        return std::nullopt;
    }
    case QJsonValue::String: {
        const QString text = json.toString();
        // A negative limit switches this check off, as with the array length below; size() counts
        // UTF-16 units, so an emoji outside the basic plane counts as two.
        if (limits.maxStringLength >= 0 && text.size() > limits.maxStringLength)
            return QStringLiteral("holds a string longer than %1 characters").arg(limits.maxStringLength);
        out = Value(text);
        return std::nullopt;
    }
    case QJsonValue::Array: {
        const QJsonArray array = json.toArray();
        if (limits.maxArrayLength >= 0 && array.size() > limits.maxArrayLength)
            return QStringLiteral("holds an array of more than %1 elements").arg(limits.maxArrayLength);
        Value::Array elements;
        elements.reserve(array.size());
        for (const QJsonValue& element : array) {
            Value converted;
            if (auto error = convert(element, depth + 1, limits, converted))
                return error;
            elements.push_back(std::move(converted));
        }
        out = Value(std::move(elements));
        return std::nullopt;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        // The array limit bounds the members of an object as well.
        if (limits.maxArrayLength >= 0 && object.size() > limits.maxArrayLength)
            return QStringLiteral("holds an object of more than %1 members").arg(limits.maxArrayLength);
        Dictionary::Map members;
        for (auto it = object.begin(); it != object.end(); ++it) {
            Value converted;
            if (auto error = convert(it.value(), depth + 1, limits, converted))
                return error;
            members.emplace(it.key().toStdString(), std::move(converted));
        }
        out = Value(Dictionary(std::move(members)));
        return std::nullopt;
    }
    }
    return QStringLiteral("holds an unknown kind of value");
}

} // namespace

JsonReader::JsonReader(Value value, QString path, std::shared_ptr<State> state)
    : value_(std::move(value)), path_(std::move(path)), state_(std::move(state))
{
}

Result<JsonReader> JsonReader::parse(const QByteArray& text, const JsonLimits& limits)
{
    if (text.size() > limits.maxBytes)
        return Error{ErrorKind::BadReply,
                     QStringLiteral("The server's answer is larger than %1 bytes and was refused.").arg(limits.maxBytes)};
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || document.isNull())
        return Error{ErrorKind::BadReply, QStringLiteral("The server's answer is not valid JSON (%1 at offset %2).")
                                              .arg(parseError.errorString())
                                              .arg(parseError.offset)};
    if (!document.isObject() && !document.isArray())
        return Error{ErrorKind::BadReply, QStringLiteral("The server's answer is not a JSON object or array.")};
    Value root;
    const QJsonValue top = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    if (auto error = convert(top, 1, limits, root))
        return Error{ErrorKind::BadReply, QStringLiteral("The server's answer %1.").arg(*error)};
    auto state = std::make_shared<State>();
    state->limits = limits;
    return JsonReader(std::move(root), QStringLiteral("reply"), std::move(state));
}

JsonReader JsonReader::fail(const QString& what) const
{
    // Only the first error is kept, as later ones are often mere results of it. With the path in
    // front it reads like "reply.user.id is missing".
    if (!state_->error)
        state_->error = path_ + ' ' + what;
    // The failed reader keeps the shared state, so chained calls such as member("a").member("b")
    // run on without a check in between and still end in the first error.
    JsonReader failed(Value(), path_, state_);
    failed.failed_ = true;
    return failed;
}

Error JsonReader::error() const
{
    return {ErrorKind::BadReply,
            state_->error ? QStringLiteral("The server's answer is not as expected: %1.").arg(*state_->error) : QString()};
}

bool JsonReader::isObject() const
{
    return value_.type() == Value::Type::Dictionary;
}

bool JsonReader::isArray() const
{
    return value_.type() == Value::Type::Array;
}

bool JsonReader::has(std::string_view key) const
{
    // A member set to null counts as absent, as in member() and optionalMember(); a value that is
    // no object gives false and records no error.
    const Dictionary* dictionary = value_.dictionaryPointer();
    return dictionary && !dictionary->value(key).isNull();
}

JsonReader JsonReader::object() const
{
    if (failed())
        return fail({});
    if (!isObject())
        return fail(QStringLiteral("is %1, not an object").arg(kindOf(value_)));
    return *this;
}

JsonReader JsonReader::member(std::string_view key) const
{
    const QString childPath = path_ + '.' + QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (failed())
        return JsonReader(Value(), childPath, state_).fail({});
    const Dictionary* dictionary = value_.dictionaryPointer();
    // The mismatch lies with this value, so the error names path_; a missing member below is named
    // by childPath.
    if (!dictionary)
        return fail(QStringLiteral("is %1, not an object").arg(kindOf(value_)));
    const auto found = dictionary->find(key);
    if (!found || found->isNull())
        return JsonReader(Value(), childPath, state_).fail(QStringLiteral("is missing"));
    return JsonReader(*found, childPath, state_);
}

std::optional<JsonReader> JsonReader::optionalMember(std::string_view key) const
{
    if (failed())
        return std::nullopt;
    const Dictionary* dictionary = value_.dictionaryPointer();
    // Absent or null is fine here, but looking for a member in something other than an object is
    // still an error.
    if (!dictionary) {
        fail(QStringLiteral("is %1, not an object").arg(kindOf(value_)));
        return std::nullopt;
    }
    const auto found = dictionary->find(key);
    if (!found || found->isNull())
        return std::nullopt;
    return JsonReader(*found, path_ + '.' + QString::fromUtf8(key.data(), qsizetype(key.size())), state_);
}

std::vector<JsonReader> JsonReader::elements(qsizetype maxCount) const
{
    if (failed())
        return {};
    const Value::Array* array = value_.arrayPointer();
    if (!array) {
        fail(QStringLiteral("is %1, not an array").arg(kindOf(value_)));
        return {};
    }
    // Checked on top of the limits parse() applied, for callers that expect fewer; a negative
    // count means no bound. An empty list may mean an error as well as an empty array.
    if (maxCount >= 0 && qsizetype(array->size()) > maxCount) {
        fail(QStringLiteral("has more than %1 elements").arg(maxCount));
        return {};
    }
    std::vector<JsonReader> result;
    result.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i)
        result.push_back(JsonReader((*array)[i], path_ + QStringLiteral("[%1]").arg(i), state_));
    return result;
}

QString JsonReader::string(qsizetype maxLength) const
{
    if (failed())
        return {};
    const auto text = value_.type() == Value::Type::String ? value_.string() : std::nullopt;
    if (!text) {
        fail(QStringLiteral("is %1, not a string").arg(kindOf(value_)));
        return {};
    }
    if (maxLength >= 0 && text->size() > maxLength) {
        fail(QStringLiteral("is longer than %1 characters").arg(maxLength));
        return {};
    }
    return *text;
}

std::int64_t JsonReader::integer(std::int64_t min, std::int64_t max) const
{
    if (failed())
        return 0;
    std::optional<std::int64_t> result;
    if (value_.type() == Value::Type::Integer) {
        result = value_.integer();
    } else if (value_.type() == Value::Type::Double) {
        const double number = *value_.number();
        // A double is taken only if it is whole and its size is below 9.0e15. That is under 2^53
        // (about 9.007e15), where doubles hold every whole number exactly, so the cast neither
        // overflows nor rounds: 3.5 is refused, -2.0 gives -2.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            result = std::int64_t(number);
    }
    if (!result) {
        fail(QStringLiteral("is %1, not a whole number").arg(kindOf(value_)));
        return 0;
    }
    if (*result < min || *result > max) {
        fail(QStringLiteral("is %1, outside %2 to %3").arg(*result).arg(min).arg(max));
        return 0;
    }
    return *result;
}

double JsonReader::number() const
{
    if (failed())
        return 0;
    // Both kinds are listed because convert() can store a number as either: 3.5 is a Double, a
    // large id an Integer.
    if (value_.type() != Value::Type::Integer && value_.type() != Value::Type::Double) {
        fail(QStringLiteral("is %1, not a number").arg(kindOf(value_)));
        return 0;
    }
    return *value_.number();
}

bool JsonReader::boolean() const
{
    if (failed())
        return false;
    if (value_.type() != Value::Type::Bool) {
        fail(QStringLiteral("is %1, not a boolean").arg(kindOf(value_)));
        return false;
    }
    return *value_.boolean();
}

QString JsonReader::identifier(qsizetype maxLength) const
{
    if (failed())
        return {};
    // An id may arrive as a number or as text; both come back as text, 42 as "42". Numbers must be
    // handled before string(), which would record an error for them, and maxLength does not apply
    // to them.
    if (value_.type() == Value::Type::Integer)
        return QString::number(*value_.integer());
    // integer() records an error for a fraction and returns 0, so the text is then "0"; the error
    // tells it from a real id.
    if (value_.type() == Value::Type::Double)
        return QString::number(integer());
    const QString text = string(maxLength);
    if (!failed() && text.isEmpty()) {
        fail(QStringLiteral("is empty"));
        return {};
    }
    return text;
}

} // namespace net
