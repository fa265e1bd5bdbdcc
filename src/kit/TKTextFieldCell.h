#pragma once

// TextField hands out its editor inline, so QLineEdit must be complete first.
#include <QLineEdit>

#include "platform/appkit/TextField.h"

// A text field whose text sits centred vertically, and turns white while highlighted on a
// dark background (a selected table row). Main thread only.
class TKTextFieldCell : public TextField
{
public:
    enum class BackgroundStyle { Light, Dark };

    using TextField::TextField;

    BackgroundStyle backgroundStyle() const { return backgroundStyle_; }
    void setBackgroundStyle(BackgroundStyle style);

    // The text rectangle for `bounds`, made as tall as the text and centred vertically when the
    // text is lower than it.
    Rect titleRectForBounds(const Rect& bounds) const;
    // Draws the text into titleRectForBounds(frame), the last visible line truncated.
    void drawInteriorWithFrameInView(const Rect& frame);

    void drawRect(const Rect& dirtyRect) override;

private:
    AttributedString displayedText() const;

    BackgroundStyle backgroundStyle_ = BackgroundStyle::Light;
};
