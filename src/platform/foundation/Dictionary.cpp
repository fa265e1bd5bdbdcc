/*
 * Keeps the entries in one std::map behind a shared pointer, which is null until something is
 * stored. Reads go through entries(), which answers a static empty map for the null case, so
 * readers need no check. Changes to single entries go through detach(), which first makes sure
 * that no other dictionary shares the map.
 */
#include "platform/foundation/Dictionary.h"

namespace {

const Dictionary::Map& emptyMap()
{
    static const Dictionary::Map empty;
    return empty;
}

} // namespace

Dictionary::Dictionary() = default;

Dictionary::Dictionary(std::initializer_list<Entry> entries)
    : map_(std::make_shared<Map>(entries))
{
}

Dictionary::Dictionary(Map entries) : map_(std::make_shared<Map>(std::move(entries))) {}

const Dictionary::Map& Dictionary::entries() const
{
    return map_ ? *map_ : emptyMap();
}

// Has to come before any change to the map. A use count of 1 means this object is the sole owner
// and writes in place; at 2 or more it moves to a copy, and the others keep the old map.
Dictionary::Map& Dictionary::detach()
{
    if (!map_)
        map_ = std::make_shared<Map>();
    else if (map_.use_count() > 1)
        map_ = std::make_shared<Map>(*map_);
    return *map_;
}

bool Dictionary::isEmpty() const { return entries().empty(); }
std::size_t Dictionary::size() const { return entries().size(); }

bool Dictionary::contains(std::string_view key) const
{
    return entries().find(key) != entries().end();
}

std::vector<std::string> Dictionary::keys() const
{
    std::vector<std::string> result;
    result.reserve(size());
    for (const auto& entry : entries())
        result.push_back(entry.first);
    return result;
}

Value Dictionary::value(std::string_view key) const
{
    auto it = entries().find(key);
    return it == entries().end() ? Value() : it->second;
}

std::optional<Value> Dictionary::find(std::string_view key) const
{
    auto it = entries().find(key);
    if (it == entries().end())
        return std::nullopt;
    return it->second;
}

// An absent key and a value of the wrong kind look alike in these reads; find() tells them apart.
std::optional<bool> Dictionary::boolean(std::string_view key) const { return value(key).boolean(); }
std::optional<std::int64_t> Dictionary::integer(std::string_view key) const { return value(key).integer(); }
std::optional<double> Dictionary::number(std::string_view key) const { return value(key).number(); }
std::optional<QString> Dictionary::string(std::string_view key) const { return value(key).string(); }
std::optional<QByteArray> Dictionary::bytes(std::string_view key) const { return value(key).bytes(); }
std::optional<QDateTime> Dictionary::date(std::string_view key) const { return value(key).date(); }
std::optional<std::vector<Value>> Dictionary::array(std::string_view key) const { return value(key).array(); }

Dictionary Dictionary::dictionary(std::string_view key) const
{
    return value(key).dictionary().value_or(Dictionary());
}

// The lookup compares the string_view directly, so a std::string is built only for a new key.
void Dictionary::set(std::string_view key, Value value)
{
    Map& map = detach();
    auto it = map.find(key);
    if (it != map.end())
        it->second = std::move(value);
    else
        map.emplace(std::string(key), std::move(value));
}

bool Dictionary::remove(std::string_view key)
{
    // Checked before detach(), so that removing an absent key does not copy a shared map.
    if (!contains(key))
        return false;
    Map& map = detach();
    // Looked up after detach(), because an iterator found earlier could belong to the map that was
    // left behind.
    map.erase(map.find(key));
    return true;
}

void Dictionary::merge(const Dictionary& other)
{
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        // An empty dictionary simply shares the other's map; the next change to either one
        // separates them.
        map_ = other.map_;
        return;
    }
    // Merging {b: 3, c: 4} into {a: 1, b: 2} gives {a: 1, b: 3, c: 4}.
    Map& map = detach();
    for (const auto& [key, value] : other)
        map.insert_or_assign(key, value);
}

// Drops only this object's reference; copies keep their entries.
void Dictionary::clear() { map_.reset(); }

Dictionary::const_iterator Dictionary::begin() const { return entries().begin(); }
Dictionary::const_iterator Dictionary::end() const { return entries().end(); }

bool Dictionary::operator==(const Dictionary& other) const
{
    // Sharing one map settles it without comparing entries. A null map and an allocated empty one
    // are equal through entries().
    return map_ == other.map_ || entries() == other.entries();
}
