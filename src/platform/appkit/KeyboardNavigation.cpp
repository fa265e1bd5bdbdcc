/*
 * Works out the reading order of a window's focusable controls and uses it to move the focus on
 * Tab. The order is rebuilt from the current geometry at each step, so nothing has to be updated
 * when controls move or vanish. Other handled keys go to the focused control itself, and the
 * boolean result tells the caller whether the key was used.
 */
#include "platform/appkit/KeyboardNavigation.h"

#include "platform/appkit/Control.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace KeyboardNavigation {

std::vector<Control*> tabOrder(QWidget* window)
{
    std::vector<std::pair<QRect, Control*>> found;
    if (!window)
        return {};
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        auto* control = dynamic_cast<Control*>(widget);
        // findChildren also descends into child windows such as dialogs, whose controls must not
        // join this window's order.
        if (!control || control->QWidget::window() != window || !control->isKeyboardFocusable())
            continue;
        // Mapped to window coordinates, because positions inside different parents can't be
        // compared.
        found.emplace_back(QRect(control->mapTo(window, QPoint(0, 0)), control->size()), control);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first.center().y() != b.first.center().y() ? a.first.center().y() < b.first.center().y()
                                                            : a.first.x() < b.first.x();
    });
    // Rows: a control whose middle lies within the first of a row belongs to it.
    std::vector<Control*> order;
    // The row's limit comes from its first control only, so rows don't chain into each other. If
    // the first spans y 10 to 29, a control centred at 25 joins it and is then sorted by x, while
    // one centred at 40 starts a new row.
    for (std::size_t start = 0; start < found.size();) {
        const QRect& first = found[start].first;
        std::size_t end = start + 1;
        while (end < found.size() && found[end].first.center().y() <= first.bottom())
            ++end;
        std::stable_sort(found.begin() + long(start), found.begin() + long(end),
                         [](const auto& a, const auto& b) { return a.first.x() < b.first.x(); });
        for (std::size_t i = start; i < end; ++i)
            order.push_back(found[i].second);
        start = end;
    }
    return order;
}

bool focusNext(QWidget* window, bool forward)
{
    const std::vector<Control*> order = tabOrder(window);
    // A null window gives an empty order too, so window can be dereferenced below.
    if (order.empty())
        return false;
    // The window's own focus, which it keeps while another window is active.
    QWidget* focus = window->focusWidget();
    // The focus may sit on a widget inside a control; that control then counts as the current one.
    auto current = std::find_if(order.begin(), order.end(), [focus](Control* control) {
        return focus && (focus == control || control->isAncestorOf(focus));
    });
    long next = 0;
    if (current == order.end())
        next = forward ? 0 : long(order.size()) - 1;
    else
        next = (long(current - order.begin()) + (forward ? 1 : -1) + long(order.size())) % long(order.size());
    order[std::size_t(next)]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool handleKeyPress(View* receiver, QKeyEvent* event)
{
    // Shift belongs to Shift+Tab and the keypad flag to the keypad's Enter, so neither blocks
    // handling. Ctrl, Alt or Meta leaves the key to others.
    const Qt::KeyboardModifiers others = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (others != Qt::NoModifier)
        return false;
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        // Shift+Tab can arrive as Backtab or as Tab with Shift; both go backwards.
        const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
        return focusNext(receiver->QWidget::window(), forward);
    }
    auto* control = dynamic_cast<Control*>(receiver);
    // Only the control that holds the focus itself may react, not a view that merely receives the
    // event.
    if (!control || control->QWidget::window()->focusWidget() != control || !control->isKeyboardFocusable())
        return false;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter: return control->accessiblePress();
    case Qt::Key_Up:
    case Qt::Key_Right: return control->accessibleStep(true);
    case Qt::Key_Down:
    case Qt::Key_Left: return control->accessibleStep(false);
    default: return false;
    }
}

void mousePressed(QWidget* window)
{
    // Focus held by something other than a Control, or by nothing, is left alone.
    if (window && dynamic_cast<Control*>(window->focusWidget()))
        window->setFocus(Qt::MouseFocusReason);
}

} // namespace KeyboardNavigation
