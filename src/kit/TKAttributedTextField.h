#pragma once

// TextField hands out its editor inline, so QLineEdit must be complete first.
#include <QLineEdit>

#include "platform/appkit/TextField.h"

class TKAttributedTextFieldDelegate;

// The label of the control kit. Its text and placeholder are localisation keys of the main
// bundle (a key without a translation shows as itself); the text gets a soft drop shadow (or
// none), optionally an underline in its own colour, and a centred title can be framed by two
// thin side lines. A double click goes to the delegate when it takes it. Main thread only.
class TKAttributedTextField : public TextField
{
public:
    using TextField::TextField;

    // What a nib does after setting the text and flags: layer backing, the styled text, the
    // localised placeholder and the side lines. The lines are made once and do not follow
    // later text changes.
    void awakeFromNib();
    // Builds the styled, localised text once; nothing when already built or when empty.
    void customInitialization();
    // Replaces a non-empty placeholder by its localisation.
    void localizePlaceholder();

    // Localises `value`, sets it and builds the styled text again.
    void setStringValue(const std::string& value) override;
    // Keeps the built text and its attributes, only the colour of the text changes.
    void setTextColor(const Color& color);
    // The styled text measured for the field's width.
    Size textSize() const;
    static Color horisontalLineColor();

    void mouseUp(const Event& event) override;

    // Not owned; must outlive the field or be reset first.
    TKAttributedTextFieldDelegate* textFieldDelegate() const { return textFieldDelegate_; }
    void setTextFieldDelegate(TKAttributedTextFieldDelegate* delegate) { textFieldDelegate_ = delegate; }
    bool drawHorizontalLine() const { return drawHorizontalLine_; }
    void setDrawHorizontalLine(bool draw) { drawHorizontalLine_ = draw; }
    bool noNeedShadow() const { return noNeedShadow_; }
    void setNoNeedShadow(bool noShadow) { noNeedShadow_ = noShadow; }
    bool underlineText() const { return underlineText_; }
    void setUnderlineText(bool underline) { underlineText_ = underline; }

private:
    void addSideLines();

    TKAttributedTextFieldDelegate* textFieldDelegate_ = nullptr;
    bool initialized_ = false;
    bool drawHorizontalLine_ = false;
    bool noNeedShadow_ = false;
    bool underlineText_ = false;
};
