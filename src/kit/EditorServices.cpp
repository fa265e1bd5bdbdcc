/*
 * Keeps one process-wide services pointer, which a mutex guards for both the reader and the
 * installer.
 */
#include "kit/EditorServices.h"

#include <mutex>

namespace {

std::mutex& servicesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const EditorServices>& installedServices()
{
    static std::shared_ptr<const EditorServices> services;
    return services;
}

} // namespace

EditorServices::~EditorServices() = default;

std::shared_ptr<const EditorServices> EditorServices::shared()
{
    static const auto defaults = std::make_shared<const EditorServices>();
    std::lock_guard lock(servicesMutex());
    // The pointer is copied while the lock is held, so a caller's services stay alive even if
    // others are installed meanwhile.
    return installedServices() ? installedServices() : defaults;
}

void EditorServices::install(std::shared_ptr<const EditorServices> services)
{
    std::lock_guard lock(servicesMutex());
    installedServices() = std::move(services);
}
