#pragma once

#include "platform/foundation/Dictionary.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Per-name visibility and weights of post-processing entries, each kept in the user's settings:
// whether an entry is hidden, its weight within its category and its weight overall. The shared
// instance loads each table on first use and writes every table it has loaded whenever a value
// changes. Nothing in the application uses it yet. Main thread only.
class SortHidePostProcessSupportManager
{
public:
    static constexpr std::string_view kVisibleKey = "SortHidePPSupportManagerVisibleDictionary";
    static constexpr std::string_view kCategoriesWeightKey = "SortHidePPSupportManagerCategoriesWeightDictionary";
    static constexpr std::string_view kWeightKey = "SortHidePPSupportManagerWeightDictionary";

    static SortHidePostProcessSupportManager& sharedSortHidePostProcessSupportManager();

    // The tables, loaded from the settings on first use (empty when they hold none).
    Dictionary& ppVisibleDictionary();
    Dictionary& ppCategoriesWeightDictionary();
    Dictionary& ppWeightDictionary();

    // NO, or 0, for a name never set.
    bool isHiddenForPPName(const std::string& name);
    void setHiddenForPPName(bool hidden, const std::string& name);
    std::uint64_t weightInCategoryForPPName(const std::string& name);
    void setWeightInCategoryForPPName(std::uint64_t weight, const std::string& name);
    std::uint64_t weightForPPName(const std::string& name);
    void setWeightForPPName(std::uint64_t weight, const std::string& name);

    // Writes each loaded table to the settings (a table never loaded leaves its key as it is).
    void save();
    // Forgets the tables and removes their keys: every name reads as never set.
    void resetToDefaults();

private:
    Dictionary& loaded(std::optional<Dictionary>& table, std::string_view key);

    std::optional<Dictionary> visible_;
    std::optional<Dictionary> categoriesWeight_;
    std::optional<Dictionary> weight_;
};
