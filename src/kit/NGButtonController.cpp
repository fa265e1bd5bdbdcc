/*
 * Keeps buttons in a map from integer key to guarded pointer and moves the selection among them.
 * Adding a button makes its tag the selected one without touching any button's state;
 * selectButton() is what switches states and records the key. Single lookups go through
 * buttonForKey(), which gives null for an unknown key as well as for a destroyed button.
 */
#include "kit/NGButtonController.h"

#include "kit/NGButton.h"
#include "platform/appkit/Animator.h"

void NGButtonController::addButtons(const std::vector<Control*>& buttons)
{
    for (Control* button : buttons)
        addButton(button);
}

void NGButtonController::addButton(Control* button)
{
    if (!button)
        return;
    const std::int64_t tag = button->tag();
    // A destroyed button's key reads as free, so a new button with that tag takes over its entry.
    if (!buttonForKey(tag)) {
        addButtonIntoDictionary(button);
        return;
    }
    // With keys 0, 1 and 5 taken, a second button tagged 5 goes in under 2.
    std::int64_t key = 0;
    while (buttonForKey(key))
        ++key;
    buttons_[key] = button;
    // As when stored under its own tag: the button's tag, not the key, becomes the selection.
    selectedTag_ = tag;
}

void NGButtonController::addButtonIntoDictionary(Control* button)
{
    if (!button)
        return;
    buttons_[button->tag()] = button;
    selectedTag_ = button->tag();
}

void NGButtonController::selectButton(Control* button)
{
    if (!button)
        return;
    const bool selectedAnswersPushed = dynamic_cast<NGButton*>(button) != nullptr;
    for (const auto& [key, control] : buttons_) {
        if (!control)
            continue;
        const bool isSelected = control == button;
        control->setState(isSelected ? OnState : OffState);
        if (selectedAnswersPushed) {
            // Only buttons that answer to it are pushed or released.
            if (auto* ngButton = dynamic_cast<NGButton*>(control.data()))
                ngButton->setPushed(isSelected);
        }
        if (isSelected)
            selectedTag_ = key;
    }
}

void NGButtonController::selectButtonWithTag(std::int64_t tag)
{
    // An unknown tag gives null here, which selectButton() ignores, so the selection stays.
    selectButton(buttonForKey(tag));
}

Control* NGButtonController::selectedButton() const
{
    return buttonForKey(selectedTag_);
}

void NGButtonController::setEnabled(bool enabled)
{
    for (const auto& [key, control] : buttons_) {
        if (!control)
            continue;
        control->setEnabled(enabled);
        control->animator().setAlphaValue(enabled ? 1.0 : double(0.6f));
    }
}

Control* NGButtonController::buttonForKey(std::int64_t key) const
{
    const auto found = buttons_.find(key);
    return found == buttons_.end() ? nullptr : found->second.data();
}
