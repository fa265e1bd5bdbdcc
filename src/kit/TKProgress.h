#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Window;

// The modal busy sheet of a window: a spinner and a one-line label, at most one per window.
// Class methods over two process-wide lists kept in step by index (the window at index i
// carries the sheet at index i); both lists go away when the last sheet ends. Main thread
// only: work on other queues ends the sheet from a block on the main queue.
class TKProgress
{
public:
    TKProgress() = delete;

    static void beginProgressForWindow(Window* window);
    // Shows the sheet on `window` unless it already carries one. A title is a localisation
    // key for the label; without one the label keeps its default text.
    static void beginProgressForWindowTitle(Window* window, const std::optional<std::string>& title);
    // Ends the window's sheet; a window without one changes nothing.
    static void endProgressForWindow(Window* window);
    static bool isProgressActive(Window* window);

    // The windows carrying a sheet and their sheets, in step.
    static std::vector<Window*> windows();
    static std::vector<Window*> sheets();

    // The sheet as the application ships it: a dialog-framed panel holding a TKSpinner and a
    // TKAttributedTextField, made anew for every begin. The caller owns it.
    static std::unique_ptr<Window> loadProgressWindow();
};
