#include "platform/coreimage/FilterFactory.h"

#include <QDebug>

#include <map>
#include <mutex>

namespace ci {

namespace {

struct Registration
{
    FilterFactory::Constructor constructor;
    Dictionary classAttributes;
};

struct Registry
{
    std::mutex mutex;
    std::map<std::string, Registration, std::less<>> names;
    std::map<std::string, FilterFactory::Constructor, std::less<>> classes;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void FilterFactory::registerFilterNameConstructorClassAttributes(const std::string& name, Constructor constructor,
                                                                 Dictionary classAttributes)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.names[name] = Registration{std::move(constructor), std::move(classAttributes)};
}

void FilterFactory::registerFilterClass(const std::string& className, Constructor constructor)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes[className] = std::move(constructor);
}

std::shared_ptr<Filter> FilterFactory::filterWithName(std::string_view name)
{
    Constructor constructor;
    Dictionary classAttributes;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        if (auto it = r.names.find(name); it != r.names.end()) {
            constructor = it->second.constructor;
            classAttributes = it->second.classAttributes;
        } else if (auto c = r.classes.find(name); c != r.classes.end()) {
            constructor = c->second;
        }
    }
    // The constructor runs unlocked: it may make other filters by name.
    std::shared_ptr<Filter> filter = constructor ? constructor(std::string(name)) : nullptr;
    if (!filter) {
        qWarning().noquote() << "No filter named" << QString::fromUtf8(name.data(), qsizetype(name.size()));
        return nullptr;
    }
    filter->setName(std::string(name));
    if (!classAttributes.isEmpty())
        filter->setClassAttributes(std::move(classAttributes));
    return filter;
}

std::shared_ptr<Filter> FilterFactory::filterWithNameKeysAndValues(std::string_view name, const Dictionary& inputs)
{
    std::shared_ptr<Filter> filter = filterWithName(name);
    if (filter) {
        for (const auto& [key, value] : inputs)
            filter->setValueForKey(value, key);
    }
    return filter;
}

bool FilterFactory::isRegistered(std::string_view name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.names.find(name) != r.names.end();
}

std::optional<Dictionary> FilterFactory::classAttributesForName(std::string_view name)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.names.find(name); it != r.names.end())
        return it->second.classAttributes;
    return std::nullopt;
}

std::vector<std::string> FilterFactory::filterNames()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> result;
    for (const auto& [name, registration] : r.names)
        result.push_back(name);
    return result;
}

} // namespace ci
