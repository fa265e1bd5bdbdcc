/*
 * Runs a text view whose style decides which edits it takes and what it does on losing focus.
 * Edits pass shouldChangeTextInRange(), which tests the text as it would become with
 * isCorrectedString(), and then didChangeText(), which tidies the text and tells the delegate.
 * Gaining focus fetches the slider's limits and registers for outside clicks; losing it checks the
 * number and removes the registration. For a masked field the view shows bullets while
 * originalPassword_ holds the text, at equal length so that edit positions fit either.
 */
#include "kit/NGTextView.h"

#include "kit/ResignFirstResponderMonitor.h"

#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/ImageDrawing.h"
#include "platform/appkit/ImageView.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <limits>

namespace {

constexpr QChar kMaskCharacter(0x25CF); // "●"
constexpr std::string_view kSelectWholeText = "selectWholeText";
constexpr std::string_view kPostNotification = "postNotification";
constexpr std::chrono::milliseconds kClampNoticeDelay(100);

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSignOrDigit(QChar c)
{
    return isDigit(c) || c == QLatin1Char('-') || c == QLatin1Char('+');
}

QString masked(qsizetype length)
{
    return QString(length, kMaskCharacter);
}

} // namespace

NGTextView::NGTextView(const Rect& frame) : TextView(frame)
{
    setFlipped(true);
    // Return and Tab go through the edit filter, which ends editing on them.
    editor()->installEventFilter(this);
    // Tab between fields passes this view by.
    editor()->setFocusPolicy(Qt::ClickFocus);
}

NGTextView::~NGTextView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Reads leading spaces, one optional sign and then digits up to the first other character; the
// rest is ignored. " -12ab" gives -12, text without digits gives 0, and numbers beyond the int
// range stop at its ends.
int NGTextView::intValueOfString(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    std::int64_t value = 0;
    // One more than the largest int, so that -2147483648 can still be reached. Capping at each
    // digit also keeps value * 10 far from overflowing 64 bits.
    constexpr std::int64_t limit = std::int64_t(std::numeric_limits<int>::max()) + 1;
    for (; i < text.size() && isDigit(text.at(i)); ++i)
        value = std::min(limit, value * 10 + (text.at(i).unicode() - '0'));
    if (negative)
        return int(-value);
    return int(std::min<std::int64_t>(value, std::numeric_limits<int>::max()));
}

// --- Style -------------------------------------------------------------------------------

void NGTextView::setStyle(int style)
{
    style_ = style;
    validateInterior();
}

void NGTextView::setTextColor(const Color& color)
{
    color_ = color;
    validateInterior();
}

// Runs on a change of style or colour and sets up the look again. Colour and font get their
// defaults only where none is set yet.
void NGTextView::validateInterior()
{
    setInsertionPointColor(Color::whiteColor());
    if (style_ == SearchBar)
        initializeSearchBar();
    else if (style_ != SliderValue)
        setTextContainerInset({2, 5});

    TextAttributes attributes = typingAttributes();
    if (!color_)
        color_ = Color::calibratedWhite(0.682);
    attributes.foregroundColor = color_;
    if (!font_)
        font_ = Font::fontWithNameSize("Myriad Pro", 13);
    attributes.font = font_;
    Shadow shadow;
    shadow.color = Color::blackColor().withAlphaComponent(0.5);
    shadow.offset = {1, -1};
    attributes.shadow = shadow;
    setTypingAttributes(attributes);
}

void NGTextView::setAlignment(TextAlignment alignment)
{
    Qt::Alignment qtAlignment = Qt::AlignLeft;
    if (alignment == TextAlignment::Right)
        qtAlignment = Qt::AlignRight;
    else if (alignment == TextAlignment::Center)
        qtAlignment = Qt::AlignHCenter;
    else if (alignment == TextAlignment::Justified)
        qtAlignment = Qt::AlignJustify;
    QTextOption option = editor()->document()->defaultTextOption();
    option.setAlignment(qtAlignment);
    editor()->document()->setDefaultTextOption(option);
}

void NGTextView::initializeSearchBar()
{
    // The left inset of 25 clears the search icon, which spans 5 to 24.
    setTextContainerInset({25, 10});
    if (searchIcon_)
        searchIcon_->removeFromSuperviewAndRelease();
    searchIcon_ = new ImageView(Rect(5, 10, 19, 19), Picture::imageNamed("search_btn"));
    addSubview(searchIcon_);

    if (closeButton_)
        closeButton_->removeFromSuperviewAndRelease();
    auto* button = new Button(Rect(frame().width() - 25, 11, 18, 18));
    button->setBordered(false);
    button->setButtonType(ButtonType::MomentaryChange);
    button->setImagePosition(ImagePosition::ImageOnly);
    button->setImage(Picture::imageNamed("close_btn"));
    button->setTargetAction(this, &NGTextView::resetTextButtonClick);
    closeButton_ = button;
    addSubview(button);
    validateCloseButton();
}

void NGTextView::drawRect(const Rect&)
{
    const Rect frameRect(0, 0, bounds().width(), 23);
    if (style_ == SliderValue)
        return;
    if (style_ == SearchBar && isSelected_) {
        ImageDrawing::drawThreePartImage(frameRect, Picture::imageNamed("text_left_hl"),
                                         Picture::imageNamed("text_center_hl"), Picture::imageNamed("text_right_hl"),
                                         false);
        return;
    }
    ImageDrawing::drawNamedThreePartImage(frameRect, "text", false,
                                          isSelectable() ? CompositingOperation::SourceOver
                                                         : CompositingOperation::SourceOut);
}

// --- Text and values -----------------------------------------------------------------------

void NGTextView::setString(const std::string& text)
{
    // Compares what the view holds before and after, not the argument, so setting the same text
    // tells the delegate nothing. resignFirstResponder() turns shouldInform_ on for the length of
    // its own corrections.
    const std::string before = string();
    TextView::setString(text);
    if (before != string() && shouldInform_ && textDelegate_)
        textDelegate_->textDidChangeInTextView(this);
}

std::string NGTextView::stringValue() const
{
    // Gives the committed number, not the text on view, which can differ while the user is typing.
    return std::to_string(startIntValue_);
}

void NGTextView::setMinIntValue(std::int64_t value)
{
    // A minimum that does not stay below the maximum is ignored, so order matters: to go from
    // 0..10 to 20..30, raise the maximum first, since a minimum of 20 would be refused against 10.
    if (value >= maxIntValue_)
        return;
    minIntValue_ = value;
    if (startIntValue_ < value)
        setStartIntValue(value);
}

void NGTextView::setMaxIntValue(std::int64_t value)
{
    if (value <= minIntValue_)
        return;
    maxIntValue_ = value;
    if (startIntValue_ > value)
        setStartIntValue(value);
}

void NGTextView::setStartIntValue(std::int64_t value)
{
    // Out-of-range values are dropped, not clamped.
    if (value < minIntValue_ || value > maxIntValue_)
        return;
    startIntValue_ = value;
    resetVisibleText();
}

void NGTextView::resetVisibleText()
{
    setString(std::to_string(startIntValue_));
}

void NGTextView::resetTextButtonClick(Control*)
{
    setString(std::string());
    didChangeText();
}

void NGTextView::validateCloseButton()
{
    if (closeButton_)
        closeButton_->setHidden(string().empty());
}

// --- Password ------------------------------------------------------------------------------

void NGTextView::setOriginalPassword(const QString& password)
{
    originalPassword_ = password;
    // One bullet for each UTF-16 unit, so a position in the view is the same position in
    // originalPassword_.
    setString(masked(password.size()).toStdString());
}

std::optional<std::string> NGTextView::cryptedPassword() const
{
    if (originalPassword_.isEmpty())
        return std::nullopt;
    // Plain Base64 of the UTF-8 text. A line break follows once a line has at least as many
    // characters as the password: four ASCII letters encode to 8 characters and give two lines of
    // 4, six letters also encode to 8 but give one line.
    const QByteArray encoded = originalPassword_.toUtf8().toBase64();
    const qsizetype length = originalPassword_.size();
    std::string result;
    qsizetype line = 0;
    for (qsizetype i = 0; i < encoded.size(); i += 4) {
        result.append(encoded.constData() + i, std::size_t(std::min<qsizetype>(4, encoded.size() - i)));
        line += 4;
        if (line >= length) {
            result.push_back('\n');
            line = 0;
        }
    }
    return result;
}

void NGTextView::setCryptedPassword(const std::string& crypted)
{
    QByteArray text = QByteArray::fromStdString(crypted);
    // Takes out the breaks cryptedPassword() puts in, on which the strict decoding below would
    // fail.
    text.replace('\n', QByteArray()).replace('\r', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    QString password;
    // Input that is not Base64 or not UTF-8 leaves the password empty and so clears the field.
    if (decoded) {
        // Stateless makes a sequence cut off at the end count as an error. The decoding happens on
        // the assignment, so hasError() has to be asked after it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        password = utf8(*decoded);
        if (utf8.hasError())
            password.clear();
    }
    setOriginalPassword(password);
}

// --- Editing -------------------------------------------------------------------------------

void NGTextView::postNotification()
{
    NotificationCenter::defaultCenter().post(NGTextViewStartIntValueUserDidChange, Value::fromQObject(this));
}

void NGTextView::selectWholeText()
{
    Dispatch::cancelPreviousPerformRequests(this, kSelectWholeText);
    selectAll();
}

void NGTextView::endEditingInWindow()
{
    if (Window* w = window())
        w->makeFirstResponder(w);
}

std::int64_t NGTextView::sliderLimit(std::string_view key) const
{
    return paramsForSliderString_.integer(key).value_or(0);
}

bool NGTextView::showsNegativeValue() const
{
    return paramsForSliderString_.boolean("kShowNegativeValue").value_or(false);
}

bool NGTextView::shouldChangeTextInRange(TextRange range, const std::string& replacement)
{
    if (!isEditable())
        return false;
    // Only a lone newline or tab ends editing; a longer replacement that contains one goes on to
    // the checks below.
    if (replacement == "\n" || replacement == "\t") {
        endEditingInWindow();
        return false;
    }
    const QString text = QString::fromStdString(replacement);
    QString candidate = QString::fromStdString(string());
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, candidate.size());
    const qsizetype length = std::clamp<qsizetype>(range.length, 0, candidate.size() - location);
    candidate.replace(location, length, text);

    // Not a pure test: for a slider value it can replace the text with a limit and then refuse the
    // edit.
    bool accepted = isCorrectedString(candidate);
    // Signs only lead, and only in a box whose slider shows negative values; the other
    // styles take them as ordinary characters.
    if (accepted && style_ == SliderValue && (text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('+'))))
        accepted = location == 0 && showsNegativeValue();
    // The real text follows only the edits the view shows.
    if (accepted && sequired_)
        originalPassword_.replace(location, length, text);
    return accepted;
}

// Says whether the style allows the text: up to 31 characters for plain and search, 5 digits for
// integers, 75 characters for long text. Empty text passes in these styles.
bool NGTextView::isCorrectedString(const QString& candidate)
{
    switch (style_) {
    case Plain:
    case SearchBar:
        return candidate.size() < 32;
    case Integer:
        return candidate.size() < 6 && std::all_of(candidate.begin(), candidate.end(), isDigit);
    case LongText:
        return candidate.size() < 76;
    case SliderValue:
        break;
    default:
        return true;
    }

    const std::int64_t kMin = sliderLimit("kMinValue");
    const std::int64_t kMax = sliderLimit("kMaxValue");
    std::int64_t value = intValueOfString(candidate);
    // At the maximum already, a larger number is refused without resetting the text or queuing a
    // notice: at a maximum of 100, typing another 0 after "100" does nothing.
    if (intValueOfString(QString::fromStdString(string())) == kMax && value > kMax)
        return false;
    bool clamped = false;
    // Raised only when the minimum is 0 or less. With a minimum of 10, the 5 on the way to 50 has
    // to pass; commitSliderValue() raises what is still too low at the end.
    if (value < kMin && kMin <= 0) {
        setString(std::to_string(kMin));
        value = kMin;
        clamped = true;
    }
    if (value > kMax) {
        setString(std::to_string(kMax));
        clamped = true;
    }
    if (clamped) {
        // The text already holds the limit, so the edit itself is refused; letting it in would
        // change the limit's digits.
        Dispatch::performAfterDelay(this, kPostNotification, [this] { postNotification(); }, kClampNoticeDelay);
        return false;
    }
    // Empty text and a lone sign pass this and the next test, so the box can be cleared and a
    // signed number begun.
    if (!std::all_of(candidate.begin(), candidate.end(), isSignOrDigit))
        return false;
    // "00", "-0", "+0".
    return !(value == 0 && candidate.size() > 1);
}

void NGTextView::didChangeText()
{
    if (sequired_)
        setString(masked(QString::fromStdString(string()).size()).toStdString());
    if (style_ == SliderValue) {
        QString text = QString::fromStdString(string());
        if (text.startsWith(QLatin1Char('0')) && text.size() >= 2)
            setString("+" + std::to_string(intValueOfString(text)));
        const int value = intValueOfString(QString::fromStdString(string()));
        if (value > 0 && showsNegativeValue())
            setString("+" + std::to_string(value));
    }
    validateCloseButton();
    if (textDelegate_)
        textDelegate_->textDidChangeInTextView(this);
}

bool NGTextView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Sent as text so that it meets shouldChangeTextInRange(), which ends editing on it.
            // Returning true keeps the key from the editor itself.
            insertText("\n");
            return true;
        }
        if (key == Qt::Key_Tab) {
            insertText("\t");
            return true;
        }
    }
    return TextView::eventFilter(watched, event);
}

// --- First responder -----------------------------------------------------------------------

bool NGTextView::becomeFirstResponder()
{
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, kResignFirstResponderFromNotification);
    center.addObserver(this, kResignFirstResponderFromNotification,
                       [this](const Notification& notification) { resignFirstResponderFromNotification(notification); });
    const bool accepted = TextView::becomeFirstResponder();
    // Fetched on gaining focus because the checks made while typing use these limits; without an
    // answer the earlier ones stay.
    if (textDelegate_)
        if (auto params = textDelegate_->getParamsDictionaryForSlider())
            paramsForSliderString_ = *params;
    // Leading zeros go, "007" becoming "7"; text that is no valid number within the bounds turns
    // into the minimum.
    if (style_ == Integer && accepted) {
        const QString text = QString::fromStdString(string());
        const std::int64_t value = intValueOfString(text);
        if (isCorrectedString(text) && value >= minIntValue_ && value <= maxIntValue_)
            setString(std::to_string(value));
        else
            setString(std::to_string(minIntValue_));
    }
    if (style_ == SearchBar) {
        isSelected_ = accepted;
        setNeedsDisplay(true);
    }
    Dispatch::performAfterDelay(this, kSelectWholeText, [this] { selectWholeText(); }, std::chrono::seconds(0));
    return accepted;
}

void NGTextView::commitSliderValue()
{
    QString text = QString::fromStdString(string());
    text.removeIf([](QChar c) { return !isSignOrDigit(c); });
    setString(text.toStdString());
    // A selection still queued from gaining focus would otherwise select the text after editing
    // has ended.
    Dispatch::cancelPreviousPerformRequests(this, kSelectWholeText);
    setSelectedRange({int(text.size()), 0});

    // The default may be stored as a number or as text; with neither, the empty text reads as 0
    // and is then brought within the limits.
    if (text.isEmpty()) {
        const Value fallback = paramsForSliderString_.value("kDefValue");
        if (auto number = fallback.number())
            text = QString::number(*number);
        else if (auto string = fallback.string())
            text = *string;
    }
    const std::int64_t kMin = sliderLimit("kMinValue");
    const std::int64_t kMax = sliderLimit("kMaxValue");
    std::int64_t value = intValueOfString(text);
    if (value > kMax)
        value = kMax;
    else if (value < kMin)
        value = kMin;
    // With limits of -100 and 100, "250" ends up as "+100" where negative values are shown and as
    // "100" elsewhere.
    const std::string prefix = value > 0 && showsNegativeValue() ? "+" : "";
    setString(prefix + std::to_string(value));
    if (startIntValue_ >= kMin && startIntValue_ <= kMax)
        postNotification();
}

bool NGTextView::resignFirstResponder()
{
    shouldInform_ = true;
    bool resigned = false;
    if (style_ == Integer) {
        const QString text = QString::fromStdString(string());
        const std::int64_t value = intValueOfString(text);
        // With bounds 1 to 100 and a start value of 50, "300" goes back to "50", which equals the
        // start value, so nothing is posted below.
        if (isCorrectedString(text) && value >= minIntValue_ && value <= maxIntValue_) {
            setString(std::to_string(value));
            setSelectedRange({int(string().size()), 0});
        } else {
            resetVisibleText();
        }
        resigned = TextView::resignFirstResponder();
        const std::int64_t committed = intValueOfString(QString::fromStdString(string()));
        // Committed only when focus was really given up and the number changed. startIntValue_ is
        // set before the notice, so an observer that asks stringValue() gets the new number.
        if (resigned && committed != startIntValue_) {
            startIntValue_ = committed;
            postNotification();
        }
    } else if (style_ == SliderValue) {
        commitSliderValue();
        resigned = TextView::resignFirstResponder();
    } else {
        setSelectedRange({selectedRange().location + selectedRange().length, 0});
        resigned = TextView::resignFirstResponder();
    }
    if (style_ == SearchBar) {
        isSelected_ = !resigned;
        setNeedsDisplay(true);
    }
    NotificationCenter::defaultCenter().removeObserver(this);
    shouldInform_ = false;
    return resigned;
}

void NGTextView::resignFirstResponderFromNotification(const Notification& notification)
{
    Window* w = window();
    if (!w || w->firstResponder() != this)
        return;
    const auto event = notification.object.object<Event>();
    if (!event)
        return;
    // Editing ends unless the click hits this very view; a hit on one of its subviews counts as
    // outside.
    View* content = w->contentView();
    if (!content || content->hitTest(event->locationInWindow()) != this)
        w->makeFirstResponder(w);
}
