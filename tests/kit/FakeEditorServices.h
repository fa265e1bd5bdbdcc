/*
 * Stands in for the editor during tests. The getters return plain fields that a test writes
 * through the holder's arrow operator, and the two void calls append their argument to a vector
 * the test reads afterwards. The holder installs a fresh fake when built and installs null when it
 * goes, so it has to outlive the calls that ask the services.
 */
#pragma once

#include "kit/EditorServices.h"
#include "platform/appkit/Event.h"

#include <vector>

// Editor answers a test sets directly; installed for the test's lifetime.
class FakeEditorServices : public EditorServices
{
public:
    Window* currentMainWindow() const override { return window; }
    unsigned long selectedDrawingToolbarTabIndex() const override { return selectedTab; }
    std::optional<QStringList> pluginModeArguments() const override { return arguments; }
    void setDisabledInteractions(bool disabled) const override { disabledInteractionsCalls.push_back(disabled); }
    void mainWindowControllerKeyDown(const Event& event) const override { controllerKeyDowns.push_back(event); }

    Window* window = nullptr;
    unsigned long selectedTab = 0;
    std::optional<QStringList> arguments;
    // Mutable because the overridden interface calls are const and still have to record.
    mutable std::vector<bool> disabledInteractionsCalls;
    mutable std::vector<Event> controllerKeyDowns;
};

class ScopedEditorServices
{
public:
    ScopedEditorServices() : services_(std::make_shared<FakeEditorServices>()) { EditorServices::install(services_); }
    // Installs null rather than the services found at construction, so two holders must not be
    // nested.
    ~ScopedEditorServices() { EditorServices::install(nullptr); }
    FakeEditorServices* operator->() const { return services_.get(); }

private:
    std::shared_ptr<FakeEditorServices> services_;
};
