#pragma once

#include <vector>

class Control;
class QKeyEvent;
class QWidget;
class View;

// The keyboard's way round a window's controls: Tab and Shift+Tab move the focus between the
// controls that can take it (buttons, check boxes, sliders, pop-ups) in reading order, rows from
// the top and each row from the left; Space and Return press the focused control, the arrow keys
// step a focused slider. A mouse press gives the focus back to the window, so the keys go on
// reaching the window's own commands. Main thread only.
namespace KeyboardNavigation {

// The controls of `window` Tab reaches, in order.
std::vector<Control*> tabOrder(QWidget* window);
// Moves the focus to the next (or previous) control, round from the last to the first; false
// when the window has none.
bool focusNext(QWidget* window, bool forward);
// True when the key was one of the above and used.
bool handleKeyPress(View* receiver, QKeyEvent* event);
// Before a mouse press in `window` is delivered.
void mousePressed(QWidget* window);

} // namespace KeyboardNavigation
