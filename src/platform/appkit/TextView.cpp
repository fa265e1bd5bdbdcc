/*
 * Lays a transparent Qt text editor over a view and routes the user's edits through the view's
 * filter. Typed characters, deletions, cuts, pastes and insertText meet in
 * Editor::replaceSelection, which asks shouldChangeTextInRange, alters the document only on a yes
 * and then calls didChangeText. Focus runs both ways: a focused editor makes the view the window's
 * first responder, and becomeFirstResponder focuses the editor, with becoming_ marking the second
 * case. Geometry comes from placeEditor, which has to run again after a change of frame, inset,
 * font or field-editor mode.
 */
#include "platform/appkit/TextView.h"

#include "platform/appkit/Event.h"
#include "platform/appkit/EventMonitor.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/NotificationCenter.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>

// The Qt editor under the text: every change the user makes is offered to the owner first.
class TextView::Editor : public QPlainTextEdit
{
public:
    explicit Editor(TextView& owner) : QPlainTextEdit(&owner), owner_(owner)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both the viewport and the editor must stay unfilled, or they would cover what the view
        // draws beneath the text.
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setAttribute(Qt::WA_TranslucentBackground);
        // Mouse presses land on the viewport, not on the editor itself, so eventFilter has to
        // watch it.
        viewport()->installEventFilter(this);
        // Qt's own document margin would add to the text container inset.
        document()->setDocumentMargin(0);
    }

    // Replaces the selection with `text` when the owner agrees; answers whether it did.
    bool replaceSelection(const QString& text)
    {
        QTextCursor cursor = textCursor();
        // Counted in UTF-16 units, while the replacement goes out as UTF-8: "é" is one unit here
        // but two bytes there.
        const TextRange range{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
        if (!owner_.shouldChangeTextInRange(range, text.toStdString()))
            return false;
        cursor.insertText(text);
        setTextCursor(cursor);
        owner_.didChangeText();
        return true;
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!owner_.editable_) {
            QPlainTextEdit::keyPressEvent(event);
            return;
        }
        // The monitors come before any editing; when they answer false the key is used up.
        if (auto translated = Event::fromQt(event, this, owner_.window()))
            if (!EventMonitor::runLocalMonitors(*translated))
                return;
        const int key = event->key();
        if (fieldEditorKey(key)) {
            // Return ends editing of a one-line field; the key goes to the responder chain.
            if (auto translated = Event::fromQt(event, this, owner_.window()))
                owner_.keyDown(*translated);
            return;
        }
        // Qt's own deletion would skip the filter, so the doomed character is selected first and
        // then replaced by nothing. With the caret at 5, Backspace selects 4 to 5 and the owner is
        // asked about {4, 1}.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            QTextCursor cursor = textCursor();
            if (!cursor.hasSelection()) {
                if (key == Qt::Key_Backspace && cursor.position() == 0)
                    return;
                // characterCount includes the closing paragraph separator: "abc" counts 4, so
                // position 3 is already the end.
                if (key == Qt::Key_Delete && cursor.position() >= document()->characterCount() - 1)
                    return;
                cursor.movePosition(key == Qt::Key_Backspace ? QTextCursor::PreviousCharacter
                                                             : QTextCursor::NextCharacter,
                                    QTextCursor::KeepAnchor);
                setTextCursor(cursor);
            }
            replaceSelection(QString());
            return;
        }
        const QString text = event->text();
        // Control and Meta combinations are left out, so shortcuts do not type their letter.
        const bool printable = !text.isEmpty() && text.at(0).isPrint()
            && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
        if (printable) {
            replaceSelection(text);
            return;
        }
        if (event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Paste)
            || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
            if (event->matches(QKeySequence::Cut)) {
                // Copy first: the replacement removes the selection.
                copy();
                replaceSelection(QString());
            } else if (event->matches(QKeySequence::Paste)) {
                // Comes back through insertFromMimeData, where the owner is asked.
                paste();
            }
            return; // the filter sees every change; Qt's own undo would bypass it
        }
        // Movement, selection and copying change no text.
        QPlainTextEdit::keyPressEvent(event);
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        if (owner_.editable_ && source && source->hasText())
            replaceSelection(source->text());
    }

    bool canInsertFromMimeData(const QMimeData* source) const override { return source && source->hasText(); }

    void focusInEvent(QFocusEvent* event) override
    {
        QPlainTextEdit::focusInEvent(event);
        // becomeFirstResponder caused this focus change, so the window must not be asked to make
        // the view first responder again.
        if (owner_.becoming_)
            return;
        if (Window* window = owner_.window(); window && window->firstResponder() != &owner_)
            window->makeFirstResponder(&owner_);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true keeps a press the monitors consumed from reaching the viewport, so the
        // caret stays where it is.
        if (watched == viewport() && event->type() == QEvent::MouseButtonPress)
            if (auto translated = Event::fromQt(event, viewport(), owner_.window()))
                if (!EventMonitor::runLocalMonitors(*translated))
                    return true;
        return QPlainTextEdit::eventFilter(watched, event);
    }

private:
    bool fieldEditorKey(int key) const
    {
        return owner_.fieldEditor_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab
                                       || key == Qt::Key_Escape);
    }

    TextView& owner_;
};

TextView::TextView(const Rect& frame) : View(frame), editor_(new Editor(*this))
{
    TextAttributes attributes;
    attributes.font = Font::systemFontOfSize(13);
    attributes.foregroundColor = Color::blackColor();
    typingAttributes_ = attributes;
    applyAttributes();
    placeEditor();
    editor_->show();
}

TextView::~TextView() = default;

std::string TextView::string() const
{
    return editor_->toPlainText().toStdString();
}

// Equal text returns early and so keeps the caret and selection. Otherwise setPlainText leaves the
// caret at the start, and it is moved to the end.
void TextView::setString(const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (editor_->toPlainText() == value)
        return;
    editor_->setPlainText(value);
    QTextCursor cursor = editor_->textCursor();
    cursor.movePosition(QTextCursor::End);
    editor_->setTextCursor(cursor);
}

void TextView::setTypingAttributes(const TextAttributes& attributes)
{
    typingAttributes_ = attributes;
    applyAttributes();
}

void TextView::applyAttributes()
{
    const Font font = typingAttributes_.font.value_or(Font::systemFontOfSize(13));
    editor_->setFont(font.qFont());
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, typingAttributes_.foregroundColor.value_or(Color::blackColor()).qColor());
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    editor_->setPalette(palette);
    // A field editor's height follows the font, so a new font needs a new placement.
    placeEditor();
}

void TextView::setTextContainerInset(Size inset)
{
    inset_ = inset;
    placeEditor();
}

void TextView::setInsertionPointColor(const Color& color)
{
    // Qt draws the cursor in the text colour; a distinct colour needs its own palette role.
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Highlight, color.qColor().darker(150));
    editor_->setPalette(palette);
}

void TextView::setEditable(bool editable)
{
    editable_ = editable;
    editor_->setReadOnly(!editable);
    // Set after setReadOnly, which picks interaction flags of its own. Editable wins over
    // selectable: text that is editable but not selectable still gets the full editor interaction.
    editor_->setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                     : selectable_ ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                   : Qt::NoTextInteraction);
}

void TextView::setSelectable(bool selectable)
{
    selectable_ = selectable;
    // The interaction flags depend on both settings, so they are worked out again in one place.
    setEditable(editable_);
}

void TextView::setFieldEditor(bool fieldEditor)
{
    fieldEditor_ = fieldEditor;
    editor_->setLineWrapMode(fieldEditor ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    placeEditor();
}

// The location is the lower end whichever way the user dragged; which end holds the caret is lost.
TextRange TextView::selectedRange() const
{
    const QTextCursor cursor = editor_->textCursor();
    return {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Both ends are clamped to the text. For "hello" the end is 5, so {3, 10} selects 3 to 5, with the
// anchor at 3 and the caret at 5.
void TextView::setSelectedRange(TextRange range)
{
    const int end = editor_->document()->characterCount() - 1;
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(std::clamp(range.location, 0, end));
    cursor.setPosition(std::clamp(range.location + range.length, 0, end), QTextCursor::KeepAnchor);
    editor_->setTextCursor(cursor);
}

void TextView::selectAll()
{
    editor_->selectAll();
}

// Text that is not editable refuses without asking the delegate, which also stops insertText. A
// delegate answering nullopt counts as a yes.
bool TextView::shouldChangeTextInRange(TextRange range, const std::string& replacement)
{
    if (!editable_)
        return false;
    if (delegate_)
        if (auto answer = delegate_->textViewShouldChangeTextInRange(this, range, replacement))
            return *answer;
    return true;
}

void TextView::didChangeText()
{
    if (delegate_)
        delegate_->textDidChange(this);
    NotificationCenter::defaultCenter().post(TextDidChangeNotification, Value::fromQObject(this));
}

void TextView::insertText(const std::string& text)
{
    editor_->replaceSelection(QString::fromStdString(text));
}

QPlainTextEdit* TextView::editor() const
{
    return editor_;
}

bool TextView::becomeFirstResponder()
{
    // setFocus can deliver focusInEvent before it returns, so the flag must be up around the call.
    becoming_ = true;
    if (!editor_->hasFocus())
        editor_->setFocus(Qt::OtherFocusReason);
    becoming_ = false;
    if (delegate_)
        delegate_->textDidBeginEditing(this);
    return true;
}

bool TextView::resignFirstResponder()
{
    if (editor_->hasFocus())
        editor_->clearFocus();
    if (delegate_)
        delegate_->textDidEndEditing(this);
    return true;
}

void TextView::setFrame(const Rect& frame)
{
    // The base class goes first because placeEditor reads the new bounds. The editor is a plain Qt
    // child rather than a subview, so View does not move it.
    View::setFrame(frame);
    placeEditor();
}

void TextView::placeEditor()
{
    if (!editor_)
        return;
    const Rect b = bounds();
    // With bounds 200 by 30 and an inset of 5 by 4 the area is 190 by 22 at (5, 4). Insets larger
    // than the view give a size of zero, not a negative one.
    Rect area(b.minX() + inset_.width, b.minY() + inset_.height, std::max(0.0, b.width() - 2 * inset_.width),
              std::max(0.0, b.height() - 2 * inset_.height));
    // Continuing with a line of 18 in that area of 22, the offset is floor(4 / 2) = 2, so the
    // editor sits at y 6 with height 18. A line that does not fit leaves the area as it is.
    if (fieldEditor_) {
        // One line, centred in the area.
        const double line = typingAttributes_.font.value_or(Font::systemFontOfSize(13)).defaultLineHeight() + 2;
        if (line < area.height())
            area = Rect(area.minX(), area.minY() + std::floor((area.height() - line) / 2), area.width(), line);
    }
    editor_->setGeometry(qtGeometry(area, b, isFlipped()));
}

void TextView::setAccessibilityLabel(const QString& label)
{
    // The editor is a widget of its own and takes the keyboard focus, so it needs the name as well
    // as the view.
    setAccessibleName(label);
    if (QPlainTextEdit* text = editor())
        text->setAccessibleName(label);
}
