#pragma once

#include "platform/appkit/AttributedString.h"
#include "platform/appkit/TextRange.h"
#include "platform/appkit/TextViewDelegate.h"
#include "platform/appkit/View.h"

#include <QPointer>

#include <optional>
#include <string>
#include <string_view>

class QPlainTextEdit;

inline constexpr std::string_view TextDidChangeNotification = "TextDidChangeNotification";

// Editable text in a view: the view draws whatever its subclass draws (frames, backgrounds)
// and the text lies over it, inset by the text container inset, in the typing attributes'
// font and colour. Every user edit passes shouldChangeTextInRange (which asks the delegate)
// and is followed by didChangeText; pastes take plain text only. Clicks on the text pass the
// application's event monitors first, as clicks on any view do.
class TextView : public View
{
public:
    explicit TextView(const Rect& frame = Rect());
    ~TextView() override;

    std::string string() const;
    // Replaces the text without asking the filter; didChangeText is not called.
    virtual void setString(const std::string& text);

    const TextAttributes& typingAttributes() const { return typingAttributes_; }
    void setTypingAttributes(const TextAttributes& attributes);
    Size textContainerInset() const { return inset_; }
    void setTextContainerInset(Size inset);
    void setInsertionPointColor(const Color& color);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable);
    // Centre the line vertically in single-line use.
    void setFieldEditor(bool fieldEditor);

    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);
    void selectAll();

    TextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TextViewDelegate* delegate) { delegate_ = delegate; }

    // The user's edit filter: answers the delegate's answer, true when it has none.
    virtual bool shouldChangeTextInRange(TextRange range, const std::string& replacement);
    // After each user edit: tells the delegate and posts TextDidChangeNotification.
    virtual void didChangeText();
    // Inserts as if typed: through the filter, then didChangeText.
    void insertText(const std::string& text);

    bool acceptsFirstResponder() const override { return editable_ || selectable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setFrame(const Rect& frame) override;

    // The editor widget (tests type into it).
    QPlainTextEdit* editor() const;
    // The name assistive technologies give the text (a value field is named after what it
    // sets: "Width", the slider's title).
    void setAccessibilityLabel(const QString& label);

private:
    class Editor;
    friend class Editor;

    void placeEditor();
    void applyAttributes();

    Editor* editor_ = nullptr;
    TextAttributes typingAttributes_;
    Size inset_;
    bool editable_ = true;
    bool selectable_ = true;
    bool fieldEditor_ = false;
    bool becoming_ = false; // inside becomeFirstResponder: the focus change is ours
    TextViewDelegate* delegate_ = nullptr;
};
