/*
 * Builds a window that owns its monitor.
 */
#include "kit/NGWindow.h"

#include "kit/ResignFirstResponderMonitor.h"

NGWindow::NGWindow(const Rect& contentRect, unsigned styleMask)
    : Window(contentRect, styleMask), monitor_(std::make_unique<ResignFirstResponderMonitor>(this)),
      contentBorderThickness_(20.0)
{
}

NGWindow::~NGWindow() = default;
