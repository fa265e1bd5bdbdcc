#pragma once

#include "kit/NGTextViewTextDelegate.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/TextView.h"
#include "platform/foundation/Dictionary.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class Control;
struct Notification;

// Posted (object: the view) when the user commits a number in an integer field or a slider
// value box, and 0.1 s after a slider box clamped a typed value to one of its limits.
inline constexpr std::string_view NGTextViewStartIntValueUserDidChange = "NGTextViewStartIntValueUserDidChange";

// The single-line text input of the panels, drawn over the application's field images. The
// style picks the kind of field and the rules every edit must pass:
//   0 plain (fewer than 32 characters), 1 integer (up to 5 digits, committed within
//   [minIntValue, maxIntValue]), 2 search bar (magnifier, clear button, highlighted frame while
//   editing), 3 long text (fewer than 76 characters), 4 slider value box (signed integer
//   within the slider parameters its text delegate supplies).
// In password mode ("sequired") the view shows one "●" per character and keeps the real text
// in originalPassword. Editing ends on Return or Tab, on a click elsewhere in the window and
// when another view takes first responder. Main thread only.
class NGTextView : public TextView
{
public:
    enum Style { Plain = 0, Integer = 1, SearchBar = 2, LongText = 3, SliderValue = 4 };

    explicit NGTextView(const Rect& frame = Rect());
    ~NGTextView() override;

    int style() const { return style_; }
    void setStyle(int style);
    // The text colour; calibrated grey 0.682 when never set.
    std::optional<Color> color() const { return color_; }
    void setColor(const Color& color) { color_ = color; }
    void setTextColor(const Color& color);
    // Takes effect at the next validateInterior: set the font before the style.
    std::optional<Font> font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    void validateInterior();
    void setAlignment(TextAlignment alignment);

    // Replaces the text without the filter; tells the text delegate when the text changed
    // while the view resigns first responder.
    void setString(const std::string& text) override;
    void setStringValue(const std::string& text) { setString(text); }
    // The start value in decimal, not the visible text.
    std::string stringValue() const;

    std::int64_t minIntValue() const { return minIntValue_; }
    std::int64_t maxIntValue() const { return maxIntValue_; }
    std::int64_t startIntValue() const { return startIntValue_; }
    // Ignored unless below the maximum; raises a start value below it.
    void setMinIntValue(std::int64_t value);
    // Ignored unless above the minimum; lowers a start value above it.
    void setMaxIntValue(std::int64_t value);
    // Ignored outside [minIntValue, maxIntValue]; otherwise stored and shown.
    void setStartIntValue(std::int64_t value);
    void resetVisibleText();

    const Dictionary& paramsForSliderString() const { return paramsForSliderString_; }
    void setParamsForSliderString(const Dictionary& params) { paramsForSliderString_ = params; }
    NGTextViewTextDelegate* textDelegate() const { return textDelegate_; }
    void setTextDelegate(NGTextViewTextDelegate* delegate) { textDelegate_ = delegate; }
    bool isShouldInformDelegateWhenStringDidChange() const { return shouldInform_; }
    void setShouldInformDelegateWhenStringDidChange(bool inform) { shouldInform_ = inform; }

    // Password mode; the flag alone does not re-mask the text shown.
    bool sequired() const { return sequired_; }
    void setSequired(bool sequired) { sequired_ = sequired; }
    const QString& originalPassword() const { return originalPassword_; }
    void setOriginalPassword(const QString& password);
    // Base64 of the password's UTF-8 bytes in lines of whole groups, each line the smallest
    // multiple of four characters not shorter than the password; nullopt for no password.
    std::optional<std::string> cryptedPassword() const;
    // Decodes the Base64 form (line feeds ignored); text that is not Base64 of UTF-8 gives an
    // empty password.
    void setCryptedPassword(const std::string& crypted);

    // The search bar's clear button (null in other styles) and whether it is highlighted.
    Button* closeButton() const { return closeButton_; }
    bool isSelected() const { return isSelected_; }
    void resetTextButtonClick(Control* sender);
    void validateCloseButton();

    void postNotification();
    void selectWholeText();
    // The key-view loop (Tab between fields) skips the view.
    bool canBecomeKeyView() const { return false; }

    bool shouldChangeTextInRange(TextRange range, const std::string& replacement) override;
    void didChangeText() override;
    bool isCorrectedString(const QString& candidate);
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void resignFirstResponderFromNotification(const Notification& notification);
    void drawRect(const Rect& dirtyRect) override;

    // The leading integer of a text as the system reads numbers: leading blanks, an optional
    // sign, then digits; 0 without any, saturated at the 32-bit limits.
    static int intValueOfString(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initializeSearchBar();
    void endEditingInWindow();
    void commitSliderValue();
    std::int64_t sliderLimit(std::string_view key) const;
    bool showsNegativeValue() const;

    int style_ = Plain;
    NGTextViewTextDelegate* textDelegate_ = nullptr;
    std::int64_t minIntValue_ = 1;
    std::int64_t maxIntValue_ = 50000;
    std::int64_t startIntValue_ = 500;
    bool sequired_ = false;
    bool shouldInform_ = false;
    QString originalPassword_;
    QPointer<Button> closeButton_;
    QPointer<ImageView> searchIcon_;
    bool isSelected_ = false;
    std::optional<Font> font_;
    Dictionary paramsForSliderString_;
    std::optional<Color> color_;
};
