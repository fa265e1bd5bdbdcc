/*
 * Draws a line of text, or its placeholder, and swaps in a QLineEdit while the user edits. The
 * text lives in Control's string value, with an optional attributed value that takes precedence
 * when drawing. beginEditing builds the editor and copies each user edit back into the field;
 * endEditing and abortEditing both go through finishEditing, which removes the editor and, for the
 * former only, stores the final text, tells the delegate and sends the action.
 */
#include "platform/appkit/TextField.h"

#include "platform/appkit/GraphicsContext.h"

#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>

TextField::TextField(const Rect& frame) : Control(frame)
{
}

TextField* TextField::labelWithString(const std::string& text, const Rect& frame)
{
    auto* label = new TextField(frame);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setStringValue(text);
    return label;
}

void TextField::setStringValue(const std::string& value)
{
    // A leftover attributed value would be drawn instead of the new string.
    attributedValue_.reset();
    Control::setStringValue(value);
    if (editor_)
        editor_->setText(QString::fromStdString(value));
}

AttributedString TextField::attributedStringValue() const
{
    if (attributedValue_)
        return *attributedValue_;
    TextAttributes attributes;
    attributes.font = font();
    attributes.foregroundColor = textColor_;
    ParagraphStyle style;
    style.alignment = alignment();
    style.lineBreakMode = LineBreakMode::Clipping;
    attributes.paragraphStyle = style;
    return AttributedString(stringValue(), attributes);
}

void TextField::setAttributedStringValue(const AttributedString& value)
{
    // The plain characters are stored too, because beginEditing fills the editor from
    // stringValue().
    Control::setStringValue(value.string());
    attributedValue_ = value;
}

void TextField::setPlaceholderString(const std::string& placeholder)
{
    placeholder_ = placeholder;
    setNeedsDisplay(true);
}

void TextField::setTextColor(const Color& color)
{
    textColor_ = color;
    setNeedsDisplay(true);
}

void TextField::setBackgroundColor(std::optional<Color> color)
{
    backgroundColor_ = std::move(color);
    setNeedsDisplay(true);
}

void TextField::setDrawsBackground(bool draws)
{
    drawsBackground_ = draws;
    setNeedsDisplay(true);
}

void TextField::setDrawsEntryBox(bool draws)
{
    drawsEntryBox_ = draws;
    setNeedsDisplay(true);
}

void TextField::setBezeled(bool bezeled)
{
    bezeled_ = bezeled;
    setNeedsDisplay(true);
}

void TextField::setEditable(bool editable)
{
    editable_ = editable;
    // Closing the editor this way keeps the typed text and sends the action, as if the user had
    // left the field.
    if (!editable && editor_)
        endEditing();
}

Rect TextField::textRect() const
{
    // A bezeled field 100 wide gets text from x 3 with width 94. The editor uses the same
    // rectangle, so the text stays in place when editing starts.
    const double inset = bezeled_ ? 3.0 : 2.0;
    const Rect b = bounds();
    return Rect(b.minX() + inset, b.minY(), std::max(0.0, b.width() - 2 * inset), b.height());
}

void TextField::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    if (editable_) {
        beginEditing();
        return;
    }
    Control::mouseDown(event);
}

void TextField::beginEditing()
{
    if (editor_ || !editable_ || !isEnabled())
        return;
    auto* editor = new QLineEdit(this);
    editor->setFrame(false);
    editor->setFont(font().qFont());
    editor->setText(QString::fromStdString(stringValue()));
    editor->setAlignment(alignment() == TextAlignment::Right    ? Qt::AlignRight
                         : alignment() == TextAlignment::Center ? Qt::AlignHCenter
                                                                : Qt::AlignLeft);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, textColor_.qColor());
    palette.setColor(QPalette::Base, drawsBackground_ && backgroundColor_ ? backgroundColor_->qColor() : Qt::transparent);
    editor->setPalette(palette);
    editor->setGeometry(qtGeometry(textRect(), bounds(), isFlipped()));
    editor_ = editor;
    // Connected after the initial setText and fired only by user edits. Control's setter is called
    // directly because the override would write the text back into the editor while the user
    // types. The attributed value is dropped so that the old styled text is not drawn afterwards.
    QObject::connect(editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        Control::setStringValue(text.toStdString());
        attributedValue_.reset();
        if (delegate_)
            delegate_->controlTextDidChange(this);
        if (isContinuous())
            sendAction();
    });
    // Qt emits this on Return and when the editor loses focus.
    QObject::connect(editor, &QLineEdit::editingFinished, this, [this] { endEditing(); });
    editor->show();
    editor->setFocus(Qt::MouseFocusReason);
    editor->selectAll();
    if (delegate_)
        delegate_->controlTextDidBeginEditing(this);
}

void TextField::endEditing()
{
    finishEditing(true);
}

void TextField::abortEditing()
{
    finishEditing(false);
}

void TextField::finishEditing(bool keep)
{
    if (!editor_ || finishing_)
        return;
    // Hiding the editor can take its focus and emit editingFinished, which comes back here through
    // endEditing. The flag and the cleared editor_ turn that nested call away, so the delegate and
    // the action hear of one end only. The local pointer keeps the editor reachable for reading
    // its text and releasing it.
    finishing_ = true;
    QLineEdit* editor = editor_;
    editor_ = nullptr;
    const std::string typed = editor->text().toStdString();
    editor->hide();
    // The editor may be inside its own signal: release it later.
    editor->deleteLater();
    if (keep) {
        Control::setStringValue(typed);
        attributedValue_.reset();
        if (delegate_)
            delegate_->controlTextDidEndEditing(this);
        sendAction();
    }
    finishing_ = false;
    setNeedsDisplay(true);
}

void TextField::drawRect(const Rect&)
{
    if (drawsBackground_ && backgroundColor_)
        backgroundColor_->fillRect(bounds());
    // An entry box of the desktop's style.
    if (drawsEntryBox_) {
        if (GraphicsContext* context = GraphicsContext::current())
            context->drawUpright(bounds(), [this](QPainter& painter, const QRectF& rect) {
                QStyleOptionFrame frame;
                frame.initFrom(this);
                frame.rect = rect.toRect();
                frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
                frame.state |= QStyle::State_Sunken;
                style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
            });
    }
    // The editor shows the text now; drawing it here as well would make it appear twice behind a
    // transparent editor.
    if (editor_)
        return;
    AttributedString text = attributedStringValue();
    if (text.empty() && !placeholder_.empty()) {
        TextAttributes attributes;
        attributes.font = font();
        attributes.foregroundColor = Color::grayColor();
        text = AttributedString(placeholder_, attributes);
    }
    if (text.empty())
        return;
    const Rect r = textRect();
    // Single-line fields centre their line; taller text starts at the top.
    const double height = text.heightForWidth(r.width());
    // In a field 22 high, a line of 15 gets top 3: y is 3 when flipped, and 22 - 3 - 15 = 4 when
    // not. Text too tall for the field gets top 0 and runs past the bottom edge in both cases.
    const double top = height < r.height() ? std::floor((r.height() - height) / 2) : 0.0;
    const double y = isFlipped() ? r.minY() + top : r.maxY() - top - height;
    text.drawInRect(Rect(r.minX(), y, r.width(), height));
}
