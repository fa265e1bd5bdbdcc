#pragma once

#include "platform/appkit/AttributedString.h"
#include "platform/appkit/Color.h"
#include "platform/appkit/Control.h"
#include "platform/appkit/TextFieldDelegate.h"

#include <QPointer>

#include <optional>
#include <string>

class QLineEdit;

// A label or an editable one-line field. It draws its text itself; while the user edits, a
// QLineEdit covers the text area and the field follows it. The action is sent when editing
// ends with Return or by leaving the field (and on every change when continuous).
class TextField : public Control
{
public:
    explicit TextField(const Rect& frame = Rect());
    // A label: not editable, not selectable, no border, no background.
    static TextField* labelWithString(const std::string& text, const Rect& frame = Rect());

    void setStringValue(const std::string& value) override;
    // The attributed value when one was set, else the string with the field's own font, colour
    // and alignment.
    AttributedString attributedStringValue() const;
    void setAttributedStringValue(const AttributedString& value);
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(const std::string& placeholder);

    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);
    bool isBezeled() const { return bezeled_; }
    // Draws the desktop's entry box around the text (off by default: the application's own
    // panels draw their fields themselves).
    void setDrawsEntryBox(bool draws);
    void setBezeled(bool bezeled);
    bool isEditable() const { return editable_; }
    AccessibleKind accessibleKind() const override
    {
        return editable_ ? AccessibleKind::EditableText : AccessibleKind::Text;
    }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    // Editing
    bool isEditing() const { return editor_ != nullptr; }
    void beginEditing();
    // Takes the typed text, tells the delegate and sends the action.
    void endEditing();
    // Leaves editing without taking the typed text.
    void abortEditing();
    // The editor while editing (tests type into it).
    QLineEdit* currentEditor() const { return editor_; }

    bool acceptsFirstResponder() const override { return editable_ || selectable_; }
    void mouseDown(const Event& event) override;
    void drawRect(const Rect& dirtyRect) override;

    // The rectangle the text is drawn in.
    Rect textRect() const;

private:
    void finishEditing(bool keep);

    std::optional<AttributedString> attributedValue_;
    std::string placeholder_;
    Color textColor_ = Color::blackColor();
    std::optional<Color> backgroundColor_;
    bool drawsBackground_ = false;
    bool bezeled_ = true;
    bool drawsEntryBox_ = false;
    bool editable_ = true;
    bool selectable_ = true;
    TextFieldDelegate* delegate_ = nullptr;
    QPointer<QLineEdit> editor_;
    bool finishing_ = false;
};
