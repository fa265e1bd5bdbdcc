#pragma once

#include "platform/coreimage/Filter.h"
#include "platform/foundation/Dictionary.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ci {

// Makes filters by name, process-wide.
//
// A registered name maps to a constructor (a filter class's filterWithName) and class
// attributes. A name that is not registered is looked up among the filter classes, by class
// name: a class registers itself under its own name once (registerFilterClass), so that
// "CIFilterRadialBrush" makes the brush although the brush is registered as "RadialBrush".
//
// Thread-safe; registrations last for the life of the process.
class FilterFactory
{
public:
    // Makes a new filter for the name it is asked for; null when it cannot.
    using Constructor = std::function<std::shared_ptr<Filter>(const std::string& name)>;

    // Registers (or replaces) a filter name.
    static void registerFilterNameConstructorClassAttributes(const std::string& name, Constructor constructor,
                                                             Dictionary classAttributes);
    // Makes a filter class known by its class name.
    static void registerFilterClass(const std::string& className, Constructor constructor);
    // Runs the function once, before the next lookup (making a filter, or any query below)
    // answers: a library of filters installs its registrations here, so that callers making
    // filters by name never have to register them first.
    static void addPendingRegistration(void (*registration)());

    // A new filter, with its name and class attributes set and its inputs at their defaults;
    // null (logged) for a name that is neither registered nor a filter class.
    static std::shared_ptr<Filter> filterWithName(std::string_view name);
    // The same, with the given inputs set.
    static std::shared_ptr<Filter> filterWithNameKeysAndValues(std::string_view name, const Dictionary& inputs);

    static bool isRegistered(std::string_view name);
    static std::optional<Dictionary> classAttributesForName(std::string_view name);
    // The registered names, sorted.
    static std::vector<std::string> filterNames();
};

} // namespace ci
