#pragma once

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QByteArray;
class QDateTime;
class Value;

// String-keyed dictionary of dynamic values (properties dictionaries, user info, defaults,
// property-list contents). Keys are kept sorted, so iteration and written files are
// deterministic.
//
// Copies share storage until one of them is changed (copy-on-write), so passing and
// returning dictionaries by value is cheap. A dictionary is not synchronised: share copies
// across threads, never one object.
//
//   Dictionary props{{"PixelWidth", 4000}, {"{TIFF}", Dictionary{{"Orientation", 1}}}};
//   auto width = props.integer("PixelWidth");                        // std::optional
//   auto orientation = props.dictionary("{TIFF}").integer("Orientation").value_or(1);
class Dictionary
{
public:
    using Map = std::map<std::string, Value, std::less<>>;
    using Entry = std::pair<const std::string, Value>;
    using const_iterator = Map::const_iterator;

    Dictionary();
    Dictionary(std::initializer_list<Entry> entries);
    explicit Dictionary(Map entries);

    bool isEmpty() const;
    std::size_t size() const;
    bool contains(std::string_view key) const;
    std::vector<std::string> keys() const;

    // The stored value, or a null value when the key is absent.
    Value value(std::string_view key) const;
    // The stored value, or nullopt when the key is absent (a stored null counts as present).
    std::optional<Value> find(std::string_view key) const;

    // Typed reads: nullopt when the key is absent or holds another kind of value. Numbers
    // convert among boolean, integer and double (see Value).
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> number(std::string_view key) const;
    std::optional<QString> string(std::string_view key) const;
    std::optional<QByteArray> bytes(std::string_view key) const;
    std::optional<QDateTime> date(std::string_view key) const;
    std::optional<std::vector<Value>> array(std::string_view key) const;
    // A nested dictionary, or an empty one when absent or not a dictionary.
    Dictionary dictionary(std::string_view key) const;

    void set(std::string_view key, Value value);
    // Removes the key; returns whether it was present.
    bool remove(std::string_view key);
    // Copies every entry of `other` in, replacing entries with the same key.
    void merge(const Dictionary& other);
    void clear();

    const_iterator begin() const;
    const_iterator end() const;
    const Map& entries() const;

    bool operator==(const Dictionary& other) const;

private:
    Map& detach();

    std::shared_ptr<Map> map_;
};

#include "platform/foundation/Value.h"
