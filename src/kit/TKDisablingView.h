#pragma once

#include "kit/NGView.h"

#include <QPointer>

// A panel that can be greyed out and made deaf to the pointer: while disabled an NGView cover
// lies over it (swallowing clicks, which still post CloseCompareIfNeed) and its alpha is
// disablingAlpha. Main thread only.
class TKDisablingView : public NGView
{
public:
    using NGView::NGView;

    // The alpha while disabled; 1.0 unless set.
    double disablingAlpha() const { return disablingAlpha_; }
    void setDisablingAlpha(double alpha) { disablingAlpha_ = alpha; }

    void setEnableInteractions(bool enable);
    // Replaces any cover by a new one of the current bounds and fades to disablingAlpha.
    void disableInteractions();
    // Removes the cover (none is harmless) and fades back to opaque.
    void enableInteraction();
    // The cover while disabled, else null.
    NGView* coverView() const { return coverView_; }

private:
    void removeCover();

    QPointer<NGView> coverView_;
    double disablingAlpha_ = 1.0;
};
