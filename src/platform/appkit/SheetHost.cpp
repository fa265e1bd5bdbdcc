/*
 * Keeps a window's sheets in a queue whose front entry is the one on screen. beginSheet appends
 * and shows the sheet only if it is alone; endSheet removes it, reports the result and then shows
 * the next in line, or gives the key status back to a visible parent.
 */
#include "platform/appkit/SheetHost.h"

#include "platform/appkit/Window.h"
#include "platform/appkit/WindowDelegate.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

void SheetHost::beginSheet(Window* sheet, Completion completion)
{
    if (!sheet || sheet == &parent_)
        return;
    for (const Entry& entry : sheets_)
        if (entry.sheet == sheet)
            return;
    sheets_.push_back({sheet, std::move(completion)});
    sheet->sheetParent_ = &parent_;
    if (sheets_.size() == 1)
        show(sheet);
}

void SheetHost::show(Window* sheet)
{
    // Above its parent under any window manager, and modal to it.
    sheet->setTransientParentWindow(&parent_);
    sheet->widget()->setWindowModality(Qt::WindowModal);
    positionSheet();
    sheet->makeKeyAndOrderFront();
}

void SheetHost::positionSheet()
{
    Window* sheet = attachedSheet();
    if (!sheet)
        return;
    const Rect parentFrame = parent_.frame();
    Rect anchor(0, parentFrame.size.height, parentFrame.size.width, 0);
    if (WindowDelegate* delegate = parent_.delegate())
        if (auto placed = delegate->windowWillPositionSheetUsingRect(&parent_, sheet, anchor))
            anchor = *placed;
    const Size size = sheet->frame().size;
    // The anchor is relative to the parent's frame, with y growing upwards. A parent at (100, 200)
    // sized 800 by 600 puts a 400 by 300 sheet at x 300 with its top at 800, so its origin is y
    // 500.
    const double x = parentFrame.origin.x + std::round(anchor.midX() - size.width / 2);
    const double top = parentFrame.origin.y + anchor.origin.y;
    sheet->setFrame(Rect(x, top - size.height, size.width, size.height));
}

void SheetHost::endSheet(Window* sheet, int returnCode)
{
    auto it = std::find_if(sheets_.begin(), sheets_.end(), [sheet](const Entry& e) { return e.sheet == sheet; });
    if (it == sheets_.end())
        return;
    const bool wasShown = it == sheets_.begin();
    // Moved out first because erase destroys the entry. The handler runs once the sheet is off the
    // queue, so it may begin another. A sheet still waiting only loses its place and gets its
    // handler called.
    Completion completion = std::move(it->completion);
    sheets_.erase(it);
    sheet->sheetParent_ = nullptr;
    if (wasShown) {
        sheet->orderOut();
        sheet->widget()->setWindowModality(Qt::NonModal);
        parent_.post(WindowDidEndSheetNotification);
        if (WindowDelegate* delegate = parent_.delegate())
            delegate->windowDidEndSheet(&parent_);
    }
    if (completion)
        completion(returnCode);
    if (wasShown) {
        if (Window* next = attachedSheet())
            show(next);
        else if (parent_.isVisible())
            parent_.makeKeyWindow();
    }
}
