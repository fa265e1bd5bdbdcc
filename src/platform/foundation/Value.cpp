/*
 * Turns C++ and Qt values into one variant and reads them back by kind. Constructors choose the
 * stored alternative, type() derives the kind from the variant's index, and the typed reads,
 * equality and description() branch on that. Numeric reads convert between boolean, integer and
 * double, while other kinds answer nullopt on a mismatch. Arrays sit behind a shared pointer to
 * const data, so copying a value does not copy its elements, and comparison has to look through
 * the pointer.
 */
#include "platform/foundation/Value.h"

#include <QStringList>
#include <cmath>
#include <limits>
#include <ostream>

Value::Value(bool boolean) : data_(boolean) {}
Value::Value(double number) : data_(number) {}
// Widened so that the variant needs a single floating-point alternative.
Value::Value(float number) : data_(static_cast<double>(number)) {}
// A null pointer becomes an empty string, not a null value, so type() still answers String.
Value::Value(const char* utf8) : data_(QString::fromUtf8(utf8 ? utf8 : "")) {}
// The length is passed on, so the view needs no terminating zero.
Value::Value(std::string_view utf8) : data_(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))) {}
Value::Value(const std::string& utf8) : data_(QString::fromStdString(utf8)) {}
Value::Value(const QString& string) : data_(string) {}
Value::Value(const QByteArray& bytes) : data_(bytes) {}
Value::Value(const QDateTime& date) : data_(date) {}
Value::Value(Array array) : data_(std::make_shared<const Array>(std::move(array))) {}
Value::Value(Dictionary dictionary) : data_(std::move(dictionary)) {}

Value Value::fromQObject(QObject* object)
{
    // A null object leaves v as the null value. Otherwise the holder owns a QPointer, not the
    // object, and the raw address is kept beside it so that equality never has to follow the
    // pointer.
    Value v;
    if (object)
        v.data_ = Object{std::make_shared<QPointer<QObject>>(object), object, std::type_index(typeid(QPointer<QObject>))};
    return v;
}

QObject* Value::referencedQObject() const
{
    // The type tag must match before the cast below, because the holder is a void pointer and
    // fromObject() stores other types in it.
    auto* o = std::get_if<Object>(&data_);
    if (!o || o->type != std::type_index(typeid(QPointer<QObject>)))
        return nullptr;
    return static_cast<QPointer<QObject>*>(o->holder.get())->data();
}

Value::Type Value::type() const
{
    // The variant's alternatives are declared in the order of Type.
    return static_cast<Type>(data_.index());
}

bool Value::isNumber() const
{
    const Type t = type();
    return t == Type::Bool || t == Type::Integer || t == Type::Double;
}

std::optional<bool> Value::boolean() const
{
    if (auto* b = std::get_if<bool>(&data_))
        return *b;
    if (auto* i = std::get_if<std::int64_t>(&data_))
        return *i != 0;
    // NaN differs from zero and so reads as true, although integer() reads it as 0.
    if (auto* d = std::get_if<double>(&data_))
        return *d != 0.0;
    return std::nullopt;
}

std::optional<std::int64_t> Value::integer() const
{
    if (auto* b = std::get_if<bool>(&data_))
        return *b ? 1 : 0;
    if (auto* i = std::get_if<std::int64_t>(&data_))
        return *i;
    if (auto* d = std::get_if<double>(&data_)) {
        if (std::isnan(*d))
            return 0;
        // As a double this literal rounds up to 2^63, one more than the largest int64. The tests
        // therefore use >= and <=, so 2^63 itself saturates instead of reaching the cast, where an
        // out-of-range double is undefined behaviour. In range, 2.9 gives 2 and -2.9 gives -2.
        constexpr double maxValue = 9223372036854775807.0;
        if (*d >= maxValue)
            return std::numeric_limits<std::int64_t>::max();
        if (*d <= -maxValue)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> Value::number() const
{
    if (auto* b = std::get_if<bool>(&data_))
        return *b ? 1.0 : 0.0;
    // Integers beyond 2^53 in magnitude may be rounded to the nearest double.
    if (auto* i = std::get_if<std::int64_t>(&data_))
        return static_cast<double>(*i);
    if (auto* d = std::get_if<double>(&data_))
        return *d;
    return std::nullopt;
}

std::optional<QString> Value::string() const
{
    if (auto* s = std::get_if<QString>(&data_))
        return *s;
    return std::nullopt;
}

std::optional<QByteArray> Value::bytes() const
{
    if (auto* b = std::get_if<QByteArray>(&data_))
        return *b;
    return std::nullopt;
}

std::optional<QDateTime> Value::date() const
{
    if (auto* d = std::get_if<QDateTime>(&data_))
        return *d;
    return std::nullopt;
}

std::optional<Value::Array> Value::array() const
{
    // Copies the whole vector; use arrayPointer() to look at elements in place.
    if (auto* a = arrayPointer())
        return *a;
    return std::nullopt;
}

std::optional<Dictionary> Value::dictionary() const
{
    if (auto* d = std::get_if<Dictionary>(&data_))
        return *d;
    return std::nullopt;
}

const Value::Array* Value::arrayPointer() const
{
    // The pointer stays valid as long as some Value still shares this array.
    auto* a = std::get_if<SharedArray>(&data_);
    return a ? a->get() : nullptr;
}

const Dictionary* Value::dictionaryPointer() const
{
    // Points into this value's own variant, so it must not outlive the value or an assignment to
    // it.
    return std::get_if<Dictionary>(&data_);
}

bool Value::operator==(const Value& other) const
{
    // Integers and doubles compare by value; booleans only with booleans.
    const Type a = type();
    const Type b = other.type();
    // Value(1) equals Value(1.0) through this branch; without it the kind check below would part
    // them.
    if ((a == Type::Integer && b == Type::Double) || (a == Type::Double && b == Type::Integer))
        return *number() == *other.number();
    if (a != b)
        return false;
    // The variant would compare the shared pointers by address, so two arrays built separately
    // from equal elements would differ. Equal addresses skip the element walk.
    if (a == Type::Array) {
        const Array* left = arrayPointer();
        const Array* right = other.arrayPointer();
        return left == right || *left == *right;
    }
    return data_ == other.data_;
}

namespace {

QString quoted(const QString& text)
{
    // Backslashes go first; otherwise those added in front of quotes would be doubled in turn. The
    // text a"b becomes "a\"b" with its outer quotes.
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString Value::description() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("<null>");
    case Type::Bool:
        return std::get<bool>(data_) ? QStringLiteral("YES") : QStringLiteral("NO");
    case Type::Integer:
        return QString::number(std::get<std::int64_t>(data_));
    // 17 significant digits are enough to tell any two doubles apart, at the price of 0.1 printing
    // as 0.10000000000000001.
    case Type::Double:
        return QString::number(std::get<double>(data_), 'g', 17);
    case Type::String:
        return quoted(std::get<QString>(data_));
    case Type::Bytes:
        return QLatin1Char('<') + QString::fromLatin1(std::get<QByteArray>(data_).toHex()) + QLatin1Char('>');
    case Type::Date:
        return std::get<QDateTime>(data_).toUTC().toString(Qt::ISODate);
    case Type::Array: {
        QStringList items;
        for (const Value& item : *arrayPointer())
            items << item.description();
        return QLatin1Char('(') + items.join(QLatin1String(", ")) + QLatin1Char(')');
    }
    // Each entry ends in "; " and trimmed() drops the final space, so one entry gives {"a" = 1;}
    // and an empty dictionary gives {}.
    case Type::Dictionary: {
        QString text = QStringLiteral("{");
        for (const auto& [key, item] : std::get<Dictionary>(data_))
            text += quoted(QString::fromStdString(key)) + QLatin1String(" = ") + item.description() + QLatin1String("; ");
        return text.trimmed() + QLatin1Char('}');
    }
    case Type::Object:
        return QStringLiteral("<object %1>")
            .arg(quintptr(std::get<Object>(data_).identity), 0, 16);
    }
    return {};
}

std::ostream& operator<<(std::ostream& out, const Value& value)
{
    return out << value.description().toStdString();
}

std::ostream& operator<<(std::ostream& out, const Dictionary& dictionary)
{
    // Wrapping the dictionary in a Value reuses description() for the format.
    return out << Value(dictionary);
}
