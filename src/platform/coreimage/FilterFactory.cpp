/*
 * Makes filters from constructors kept in one process-wide registry, by filter name or by class
 * name. Registrations can also be queued as plain functions, and lookups run the queue before they
 * search, so queued filters are found on first use. `registering` is held while queued functions
 * run, and `mutex` guards the maps and the queue for short moments. `registering` is taken before
 * `mutex`, and neither registrations nor constructors are called from here with `mutex` held.
 */
#include "platform/coreimage/FilterFactory.h"

#include <QDebug>

#include <atomic>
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
    // The transparent comparison lets find() take a string_view without building a string.
    std::map<std::string, Registration, std::less<>> names;
    std::map<std::string, FilterFactory::Constructor, std::less<>> classes;
    std::vector<void (*)()> pending;
    // Lets lookups skip both locks when nothing is queued. It is written only with mutex held.
    std::atomic<bool> hasPending{false};
    // Held while pending registrations run, so that a concurrent lookup waits for them;
    // recursive because a registration may itself make filters.
    std::recursive_mutex registering;
};

Registry& registry()
{
    // Built on first use, so static initialisers elsewhere can register filters whatever order
    // they run in.
    static Registry instance;
    return instance;
}

void runPendingRegistrations()
{
    Registry& r = registry();
    if (!r.hasPending.load(std::memory_order_acquire))
        return;
    std::lock_guard running(r.registering);
    // Loops because a queued function may queue more. The batch is swapped out and run without
    // mutex, which the registering functions lock themselves; it is not recursive, so holding it
    // here would deadlock.
    for (;;) {
        std::vector<void (*)()> pending;
        {
            std::lock_guard lock(r.mutex);
            // Cleared only once everything has run, so other threads keep waiting till then.
            if (r.pending.empty()) {
                r.hasPending.store(false, std::memory_order_release);
                return;
            }
            pending.swap(r.pending);
        }
        for (auto registration : pending)
            registration();
    }
}

} // namespace

void FilterFactory::registerFilterNameConstructorClassAttributes(const std::string& name, Constructor constructor,
                                                                 Dictionary classAttributes)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Registering a name again replaces both its constructor and its attributes.
    r.names[name] = Registration{std::move(constructor), std::move(classAttributes)};
}

void FilterFactory::registerFilterClass(const std::string& className, Constructor constructor)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes[className] = std::move(constructor);
}

void FilterFactory::addPendingRegistration(void (*registration)())
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.pending.push_back(registration);
    // Set under the same lock as the push, so that runPendingRegistrations() cannot find the queue
    // empty and clear the flag between the two.
    r.hasPending.store(true, std::memory_order_release);
}

std::shared_ptr<Filter> FilterFactory::filterWithName(std::string_view name)
{
    runPendingRegistrations();
    Constructor constructor;
    Dictionary classAttributes;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        // A filter name wins over an equal class name, and a filter found by class name gets no
        // class attributes here. Both parts are copied out for use after the lock is released.
        if (auto it = r.names.find(name); it != r.names.end()) {
            constructor = it->second.constructor;
            classAttributes = it->second.classAttributes;
        } else if (auto c = r.classes.find(name); c != r.classes.end()) {
            constructor = c->second;
        }
    }
    // The constructor runs unlocked: it may make other filters by name.
    std::shared_ptr<Filter> filter = constructor ? constructor(std::string(name)) : nullptr;
    // Reached for an unknown name, an empty constructor and a constructor that returns null.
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
        // A key the filter does not have is logged and skipped by setValueForKey(), and the
        // remaining inputs are still set.
        for (const auto& [key, value] : inputs)
            filter->setValueForKey(value, key);
    }
    return filter;
}

bool FilterFactory::isRegistered(std::string_view name)
{
    runPendingRegistrations();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // Class names do not count, so filterWithName() can succeed for a name that gives false here.
    return r.names.find(name) != r.names.end();
}

std::optional<Dictionary> FilterFactory::classAttributesForName(std::string_view name)
{
    runPendingRegistrations();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (auto it = r.names.find(name); it != r.names.end())
        return it->second.classAttributes;
    return std::nullopt;
}

std::vector<std::string> FilterFactory::filterNames()
{
    runPendingRegistrations();
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> result;
    // The map keeps names sorted, so the result is in ascending order; class names are left out.
    for (const auto& [name, registration] : r.names)
        result.push_back(name);
    return result;
}

} // namespace ci
