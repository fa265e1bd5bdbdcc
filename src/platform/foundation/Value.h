#pragma once

#include "platform/foundation/Dictionary.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

// One dynamic value: null, boolean, integer, double, string, bytes, date, array, dictionary
// or an opaque object (shared, or a weak reference to a QObject). The values the system passes
// around (notification objects and user info, defaults, property lists, image properties) are
// made of these.
//
// A value is immutable and cheap to copy (strings, bytes and dates are implicitly shared,
// arrays are shared, dictionaries copy on write). A boolean stays a boolean: Value(true) is
// not equal to Value(1), and a null value is what a missing entry reads as, so "YES", "NO"
// and "absent" remain three different answers.
class Value
{
public:
    using Array = std::vector<Value>;

    enum class Type { Null, Bool, Integer, Double, String, Bytes, Date, Array, Dictionary, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool boolean);
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T integer) : data_(static_cast<std::int64_t>(integer))
    {
    }
    Value(double number);
    Value(float number);
    Value(const char* utf8);
    Value(std::string_view utf8);
    Value(const std::string& utf8);
    Value(const QString& string);
    Value(const QByteArray& bytes);
    Value(const QDateTime& date);
    Value(Array array);
    Value(Dictionary dictionary);
    // Pointers other than strings would otherwise silently become booleans.
    template <class T>
    Value(T*) = delete;

    // An opaque object, compared by identity; read back with object<T>().
    template <class T>
    static Value fromObject(std::shared_ptr<T> object)
    {
        Value v;
        if (object) {
            auto holder = std::static_pointer_cast<void>(std::const_pointer_cast<std::remove_const_t<T>>(object));
            v.data_ = Object{holder, holder.get(), std::type_index(typeid(std::remove_const_t<T>))};
        }
        return v;
    }
    // A non-owning reference to a QObject (a sender, a view), compared by identity; read back
    // with qobject<T>(), which answers nullptr once the object is destroyed.
    static Value fromQObject(QObject* object);

    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    // Bool, Integer or Double.
    bool isNumber() const;

    // Typed reads: nullopt when the value is of another kind. Numbers convert among boolean
    // (non-zero is true), integer (doubles truncate toward zero, saturating) and double.
    std::optional<bool> boolean() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> number() const;
    std::optional<QString> string() const;
    std::optional<QByteArray> bytes() const;
    std::optional<QDateTime> date() const;
    std::optional<Array> array() const;
    std::optional<Dictionary> dictionary() const;
    // Element access without copying; nullptr when the value is not an array / dictionary.
    const Array* arrayPointer() const;
    const Dictionary* dictionaryPointer() const;

    template <class T>
    std::shared_ptr<T> object() const
    {
        auto* o = std::get_if<Object>(&data_);
        if (!o || o->type != std::type_index(typeid(std::remove_const_t<T>)))
            return nullptr;
        return std::static_pointer_cast<T>(o->holder);
    }
    template <class T = QObject>
    T* qobject() const
    {
        return qobject_cast<T*>(referencedQObject());
    }

    // Short readable form for logs and test failures, e.g. {"a" = 1; "b" = ("x", YES);}.
    QString description() const;

    bool operator==(const Value& other) const;

private:
    struct Object
    {
        std::shared_ptr<void> holder; // the object, or a QPointer guarding a QObject
        const void* identity;         // what equality compares
        std::type_index type;
        bool operator==(const Object& other) const { return identity == other.identity; }
    };
    QObject* referencedQObject() const;
    using SharedArray = std::shared_ptr<const Array>;

    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, QDateTime, SharedArray,
                 Dictionary, Object>
        data_;
};

std::ostream& operator<<(std::ostream& out, const Value& value);
std::ostream& operator<<(std::ostream& out, const Dictionary& dictionary);
