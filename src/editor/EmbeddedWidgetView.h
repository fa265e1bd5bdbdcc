#pragma once

#include "platform/appkit/View.h"

#include <QWidget>

// A Qt widget (a list, a table) placed as a view of a window, filling the view's frame.
class EmbeddedWidgetView : public View
{
public:
    EmbeddedWidgetView(const Rect& frame, QWidget* widget) : View(frame), widget_(widget)
    {
        widget_->setParent(this);
        placeWidget();
    }
    void setFrame(const Rect& frame) override
    {
        View::setFrame(frame);
        placeWidget();
    }

private:
    void placeWidget() { widget_->setGeometry(0, 0, int(frame().size.width), int(frame().size.height)); }
    QWidget* widget_;
};
