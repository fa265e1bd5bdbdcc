#pragma once

#include <QPointer>

#include <cstdint>
#include <map>
#include <vector>

class Control;

// Makes a set of buttons one radio group: buttons are registered under integer keys (their
// tags, or the smallest free key when the tag is taken), one is selected at a time, and the
// whole group is enabled or dimmed at once. The group does not own the buttons (their
// superviews do); a destroyed button drops out. Main thread only.
class NGButtonController
{
public:
    void addButtons(const std::vector<Control*>& buttons);
    void addButton(Control* button);
    void addButtonIntoDictionary(Control* button);

    // Turns `button` on and every other button of the group off; a button outside the group
    // turns the whole group off and leaves the selected key; null changes nothing.
    void selectButton(Control* button);
    void selectButtonWithTag(std::int64_t tag);
    Control* selectedButton() const;
    std::int64_t selectedButtonTag() const { return selectedTag_; }

    // Enables or disables every button, fading it to 1.0 or 0.6 through its animator.
    void setEnabled(bool enabled);

    const std::map<std::int64_t, QPointer<Control>>& buttonsDictionary() const { return buttons_; }

private:
    Control* buttonForKey(std::int64_t key) const;

    std::map<std::int64_t, QPointer<Control>> buttons_;
    std::int64_t selectedTag_ = -1;
};
