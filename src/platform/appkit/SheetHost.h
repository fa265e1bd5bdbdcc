#pragma once

#include <functional>
#include <vector>

class Window;

// The sheets attached to one window. A sheet is a window shown at the top of its parent's
// content, centred; while one is attached the parent takes no mouse or key events. No modal
// loop runs: the completion handler is called when the sheet ends.
class SheetHost
{
public:
    using Completion = std::function<void(int returnCode)>;

    explicit SheetHost(Window& parent) : parent_(parent) {}

    // Attaches `sheet` (not owned) and shows it; a second sheet waits until the first ends.
    void beginSheet(Window* sheet, Completion completion = {});
    // Detaches the sheet, hides it and calls its completion handler with `returnCode`.
    void endSheet(Window* sheet, int returnCode = 0);

    Window* attachedSheet() const { return sheets_.empty() ? nullptr : sheets_.front().sheet; }
    bool hasSheet() const { return !sheets_.empty(); }
    // Places the attached sheet again (after the parent moved or resized).
    void positionSheet();

private:
    struct Entry
    {
        Window* sheet = nullptr;
        Completion completion;
    };
    void show(Window* sheet);

    Window& parent_;
    std::vector<Entry> sheets_;
};
