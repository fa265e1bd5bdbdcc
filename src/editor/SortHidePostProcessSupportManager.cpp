/*
 * Keeps three tables keyed by name, one of hidden flags and two of weights, as in-memory copies of
 * dictionaries in the user defaults. A table is read on first access through loaded and then
 * served from memory, so later outside changes to the defaults go unseen until resetToDefaults.
 * The setters change the copy and save at once, but an edit made directly on a returned table is
 * stored only by the next save.
 */
#include "editor/SortHidePostProcessSupportManager.h"

#include "platform/foundation/UserDefaults.h"

#include <algorithm>

namespace {

// Settings are files anyone may edit: a negative or non-numeric weight reads as 0.
std::uint64_t weightIn(const Dictionary& table, const std::string& name)
{
    // The clamp happens while the number is still signed: -5 becomes 0, where a direct cast would
    // give a huge weight.
    return std::uint64_t(std::max<std::int64_t>(0, table.integer(name).value_or(0)));
}

} // namespace

SortHidePostProcessSupportManager& SortHidePostProcessSupportManager::sharedSortHidePostProcessSupportManager()
{
    static SortHidePostProcessSupportManager shared;
    return shared;
}

Dictionary& SortHidePostProcessSupportManager::loaded(std::optional<Dictionary>& table, std::string_view key)
{
    // The empty optional means "not read yet", which differs from a table that was read and holds
    // nothing, so missing defaults are looked up only once.
    if (!table)
        table = UserDefaults::standardUserDefaults().dictionaryForKey(key).value_or(Dictionary());
    return *table;
}

Dictionary& SortHidePostProcessSupportManager::ppVisibleDictionary()
{
    return loaded(visible_, kVisibleKey);
}

Dictionary& SortHidePostProcessSupportManager::ppCategoriesWeightDictionary()
{
    return loaded(categoriesWeight_, kCategoriesWeightKey);
}

Dictionary& SortHidePostProcessSupportManager::ppWeightDictionary()
{
    return loaded(weight_, kWeightKey);
}

bool SortHidePostProcessSupportManager::isHiddenForPPName(const std::string& name)
{
    // Despite the table's name, true in it means hidden. A name without an entry counts as shown.
    return ppVisibleDictionary().boolean(name).value_or(false);
}

void SortHidePostProcessSupportManager::setHiddenForPPName(bool hidden, const std::string& name)
{
    ppVisibleDictionary().set(name, hidden);
    save();
}

std::uint64_t SortHidePostProcessSupportManager::weightInCategoryForPPName(const std::string& name)
{
    return weightIn(ppCategoriesWeightDictionary(), name);
}

void SortHidePostProcessSupportManager::setWeightInCategoryForPPName(std::uint64_t weight, const std::string& name)
{
    // The table holds signed numbers. Without the limit a weight of 2^63 would turn negative and
    // be read back as 0; with it, it is stored as INT64_MAX.
    ppCategoriesWeightDictionary().set(name, std::int64_t(std::min<std::uint64_t>(weight, INT64_MAX)));
    save();
}

std::uint64_t SortHidePostProcessSupportManager::weightForPPName(const std::string& name)
{
    return weightIn(ppWeightDictionary(), name);
}

void SortHidePostProcessSupportManager::setWeightForPPName(std::uint64_t weight, const std::string& name)
{
    // Same limit as for the category weight, but in a separate table: one name can have both
    // weights, and neither setter touches the other.
    ppWeightDictionary().set(name, std::int64_t(std::min<std::uint64_t>(weight, INT64_MAX)));
    save();
}

void SortHidePostProcessSupportManager::save()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A table that was never loaded has no changes to write, and its empty optional must not be
    // dereferenced.
    if (visible_)
        defaults.setObjectForKey(*visible_, kVisibleKey);
    if (categoriesWeight_)
        defaults.setObjectForKey(*categoriesWeight_, kCategoriesWeightKey);
    if (weight_)
        defaults.setObjectForKey(*weight_, kWeightKey);
    defaults.synchronize();
}

void SortHidePostProcessSupportManager::resetToDefaults()
{
    // The copies must go along with the stored values, or the next save would write the old tables
    // back. References handed out earlier by the table getters are invalid from here on.
    visible_.reset();
    categoriesWeight_.reset();
    weight_.reset();
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    for (std::string_view key : {kVisibleKey, kCategoriesWeightKey, kWeightKey})
        defaults.removeObjectForKey(key);
    // One synchronize after the loop covers all the removals.
    defaults.synchronize();
}
