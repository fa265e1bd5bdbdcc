/*
 * Turns Qt input events into the application's own Event values, and offers factories for making
 * such values directly. fromQt selects by event type, converts the position to window coordinates
 * and the modifiers to flag bits, then calls the factory for that kind of event, which also stamps
 * the time. Mouse and pen presses advance one process-wide click counter; drags and releases read
 * the count it left, so events have to be translated in the order they arrive. Key events look for
 * a key code by physical position first and by Qt key second.
 */
#include "platform/appkit/Event.h"

#include "platform/appkit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Seconds since the first call, which fixes `start` and so answers about 0. The steady clock does
// not jump when the wall clock is changed, so differences between timestamps stay meaningful.
double nowSeconds()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Qt reports a second press as a double-click event and nothing beyond it; the system counts
// every press that follows the previous one quickly and close by.
struct ClickCounter
{
    Qt::MouseButton button = Qt::NoButton;
    QPointF position;
    // Far enough back that the first press cannot fall within the double-click interval.
    double time = -1e9;
    int count = 0;

    // Counts one press and answers its place in the run. When Qt sends press, double-click, press
    // for a quick triple click, the answers are 1, 2 and 3: the second comes from the
    // qtDoubleClick branch, the third from the time and distance test. Call it once per physical
    // press, since each call moves the state on.
    int press(Qt::MouseButton pressed, QPointF globalPosition, double seconds, bool qtDoubleClick)
    {
        // Qt gives the interval in milliseconds, while press times are in seconds: 400 becomes
        // 0.4.
        const double interval = QApplication::doubleClickInterval() / 1000.0;
        const double distance = QApplication::startDragDistance();
        // The reference is the previous press, not the first of the run. Distance is tested on
        // each axis separately, and a value equal to the limit still counts as close.
        const bool follows = pressed == button && seconds - time <= interval
            && std::abs(globalPosition.x() - position.x()) <= distance
            && std::abs(globalPosition.y() - position.y()) <= distance;
        // Qt has already judged this to be a second press, so `follows` is not consulted. The max
        // makes the answer at least 2 even right after a reset: max(0, 1) + 1.
        if (qtDoubleClick)
            count = std::max(count, 1) + 1;
        else
            count = follows ? count + 1 : 1;
        // Stored only now, because `follows` compares with the values of the previous press.
        button = pressed;
        position = globalPosition;
        time = seconds;
        return count;
    }
};

// The flag bit belonging to a modifier key, with the same Control and Meta roles as in
// modifierFlagsFromQt. 0 means the key is not a modifier; fromQt relies on that to choose between
// FlagsChanged and ordinary key events.
std::uint64_t modifierBitOfKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift: return ShiftKeyMask;
    case Qt::Key_Control: return CommandKeyMask;
    case Qt::Key_Meta: return ControlKeyMask;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return AlternateKeyMask;
    case Qt::Key_CapsLock: return AlphaShiftKeyMask;
    default: return 0;
    }
}

// One counter serves all windows, and mouse and pen alike. Nothing locks it, so translate events
// on one thread.
ClickCounter& clickCounter()
{
    static ClickCounter counter;
    return counter;
}

// Converts a point in `receiver` to window coordinates with y up. `receiver` must not be null, and
// the root must be the receiver itself or one of its ancestors, as mapTo requires. With the
// receiver at (20, 30) in a root 600 high, (5.5, 10) becomes (25.5, 40) and then (25.5, 560).
Point windowLocation(const QWidget* receiver, QPointF position, Window* window)
{
    const QWidget* root = window ? window->widget() : receiver->window();
    // Just the receiver's origin goes through mapTo in whole pixels; `position` is added
    // afterwards, so its fraction survives.
    const QPointF inRoot = receiver == root ? position : QPointF(receiver->mapTo(root, QPoint(0, 0))) + position;
    return {inRoot.x(), root->height() - inRoot.y()};
}

EventType downType(Qt::MouseButton button)
{
    return button == Qt::LeftButton ? EventType::LeftMouseDown
        : button == Qt::RightButton ? EventType::RightMouseDown
                                    : EventType::OtherMouseDown;
}

EventType upType(Qt::MouseButton button)
{
    return button == Qt::LeftButton ? EventType::LeftMouseUp
        : button == Qt::RightButton ? EventType::RightMouseUp
                                    : EventType::OtherMouseUp;
}

// Works from the set of held buttons, because a move event has no single button of its own. With
// several held, left wins over right and right over the others; an empty set means a plain move.
EventType draggedType(Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        return EventType::LeftMouseDragged;
    if (buttons & Qt::RightButton)
        return EventType::RightMouseDragged;
    return buttons ? EventType::OtherMouseDragged : EventType::MouseMoved;
}

} // namespace

// The scroll, gesture and tracking factories build on this one and get their timestamp here.
// Fields it does not set keep their defaults, such as pressure 1.0 and key code 0xFFFF.
Event Event::mouseEvent(EventType type, Point locationInWindow, std::uint64_t modifierFlags, int clickCount,
                        Window* window)
{
    Event e;
    e.type_ = type;
    e.location_ = locationInWindow;
    e.modifierFlags_ = modifierFlags;
    e.clickCount_ = clickCount;
    e.window_ = window;
    e.timestamp_ = nowSeconds();
    return e;
}

Event Event::keyEvent(EventType type, std::string characters, std::string charactersIgnoringModifiers,
                      std::uint16_t keyCode, std::uint64_t modifierFlags, bool isARepeat, Window* window)
{
    Event e;
    e.type_ = type;
    e.characters_ = std::move(characters);
    e.charactersIgnoringModifiers_ = std::move(charactersIgnoringModifiers);
    e.keyCode_ = keyCode;
    e.modifierFlags_ = modifierFlags;
    e.isARepeat_ = isARepeat;
    e.window_ = window;
    e.timestamp_ = nowSeconds();
    return e;
}

Event Event::scrollEvent(Point locationInWindow, double deltaX, double deltaY, bool hasPreciseDeltas,
                         std::uint64_t modifierFlags, EventPhase phase, Window* window)
{
    // The click count is passed as 0 explicitly, since the default would be 1.
    Event e = mouseEvent(EventType::ScrollWheel, locationInWindow, modifierFlags, 0, window);
    e.deltaX_ = deltaX;
    e.deltaY_ = deltaY;
    e.precise_ = hasPreciseDeltas;
    e.phase_ = phase;
    return e;
}

Event Event::gestureEvent(EventType type, Point locationInWindow, double amount, std::uint64_t modifierFlags,
                          Window* window)
{
    Event e = mouseEvent(type, locationInWindow, modifierFlags, 0, window);
    e.amount_ = amount;
    return e;
}

Event Event::trackingEvent(EventType type, Point locationInWindow, TrackingArea* area, Window* window)
{
    Event e = mouseEvent(type, locationInWindow, 0, 0, window);
    e.trackingArea_ = area;
    return e;
}

bool Event::isMouseDown() const
{
    return type_ == EventType::LeftMouseDown || type_ == EventType::RightMouseDown
        || type_ == EventType::OtherMouseDown;
}

bool Event::isMouseUp() const
{
    return type_ == EventType::LeftMouseUp || type_ == EventType::RightMouseUp || type_ == EventType::OtherMouseUp;
}

bool Event::isMouseDragged() const
{
    return type_ == EventType::LeftMouseDragged || type_ == EventType::RightMouseDragged
        || type_ == EventType::OtherMouseDragged;
}

// The copy keeps all other fields, the timestamp included, so it still stands for the same moment
// of input. withType and withPressure work the same way.
Event Event::withLocation(Point locationInWindow) const
{
    Event e = *this;
    e.location_ = locationInWindow;
    return e;
}

Event Event::withType(EventType type) const
{
    Event e = *this;
    e.type_ = type;
    return e;
}

// Stores the value as given; fromQt clamps a pen's pressure to 0..1 before calling.
Event Event::withPressure(double pressure) const
{
    Event e = *this;
    e.pressure_ = pressure;
    return e;
}

void Event::resetClickCount()
{
    clickCounter() = ClickCounter{};
}

// Each modifier is tested on its own, so held keys add up: Shift with Control gives 0x20000 |
// 0x100000 = 0x120000.
std::uint64_t Event::modifierFlagsFromQt(int qtModifiers)
{
    std::uint64_t flags = 0;
    if (qtModifiers & Qt::ShiftModifier)
        flags |= ShiftKeyMask;
    if (qtModifiers & Qt::ControlModifier)
        flags |= CommandKeyMask;
    if (qtModifiers & Qt::MetaModifier)
        flags |= ControlKeyMask;
    if (qtModifiers & Qt::AltModifier)
        flags |= AlternateKeyMask;
    if (qtModifiers & Qt::KeypadModifier)
        flags |= NumericPadKeyMask;
    return flags;
}

// F12 gives 0xF704 + 11 = 0xF70F, which takes three bytes in the UTF-8 result. Numbers outside 1
// to 35 give an empty string.
std::string functionKeyCharacters(int n)
{
    if (n < 1 || n > kFunctionKeyCount)
        return {};
    return QString(QChar(char16_t(kF1FunctionKey + n - 1))).toStdString();
}

int functionKeyNumber(const std::string& characters)
{
    // Decoded first, so that the length test counts characters and not the three UTF-8 bytes of a
    // function key.
    const QString text = QString::fromStdString(characters);
    if (text.size() != 1)
        return 0;
    // Signed arithmetic: a character below the range, such as 'a', gives a negative number and
    // fails the range test instead of wrapping. 0xF70F gives 12.
    const int n = int(text.at(0).unicode()) - int(kF1FunctionKey) + 1;
    return n >= 1 && n <= kFunctionKeyCount ? n : 0;
}

// Key_A has code 0, so 0 cannot mean "not found" and 0xFFFF does. Key_Equal and Key_Plus share
// code 24, so a code does not always lead back to one Qt key.
std::uint16_t Event::keyCodeFromQt(int qtKey)
{
    // The system's virtual key codes follow the physical layout of its keyboards.
    static const std::pair<int, std::uint16_t> table[] = {
        {Qt::Key_A, 0},          {Qt::Key_S, 1},         {Qt::Key_D, 2},          {Qt::Key_F, 3},
        {Qt::Key_H, 4},          {Qt::Key_G, 5},         {Qt::Key_Z, 6},          {Qt::Key_X, 7},
        {Qt::Key_C, 8},          {Qt::Key_V, 9},         {Qt::Key_B, 11},         {Qt::Key_Q, 12},
        {Qt::Key_W, 13},         {Qt::Key_E, 14},        {Qt::Key_R, 15},         {Qt::Key_Y, 16},
        {Qt::Key_T, 17},         {Qt::Key_1, 18},        {Qt::Key_2, 19},         {Qt::Key_3, 20},
        {Qt::Key_4, 21},         {Qt::Key_6, 22},        {Qt::Key_5, 23},         {Qt::Key_Equal, 24},
        {Qt::Key_9, 25},         {Qt::Key_7, 26},        {Qt::Key_Minus, 27},     {Qt::Key_8, 28},
        {Qt::Key_0, 29},         {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31},     {Qt::Key_U, 32},
        {Qt::Key_BracketLeft, 33}, {Qt::Key_I, 34},      {Qt::Key_P, 35},         {Qt::Key_Return, 36},
        {Qt::Key_L, 37},         {Qt::Key_J, 38},        {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40},
        {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43},    {Qt::Key_Slash, 44},
        {Qt::Key_N, 45},         {Qt::Key_M, 46},        {Qt::Key_Period, 47},    {Qt::Key_Tab, 48},
        {Qt::Key_Space, 49},     {Qt::Key_QuoteLeft, 50}, {Qt::Key_Backspace, 51}, {Qt::Key_Enter, 76},
        {Qt::Key_Escape, 53},    {Qt::Key_Delete, 117},  {Qt::Key_Home, 115},     {Qt::Key_End, 119},
        {Qt::Key_PageUp, 116},   {Qt::Key_PageDown, 121}, {Qt::Key_Left, 123},    {Qt::Key_Right, 124},
        {Qt::Key_Down, 125},     {Qt::Key_Up, 126},      {Qt::Key_Plus, 24},      {Qt::Key_Shift, 56},
        {Qt::Key_CapsLock, 57},  {Qt::Key_Alt, 58},      {Qt::Key_Meta, 59},      {Qt::Key_Control, 55},
        {Qt::Key_F1, 122},       {Qt::Key_F2, 120},      {Qt::Key_F3, 99},        {Qt::Key_F4, 118},
        {Qt::Key_F5, 96},        {Qt::Key_F6, 97},       {Qt::Key_F7, 98},        {Qt::Key_F8, 100},
        {Qt::Key_F9, 101},       {Qt::Key_F10, 109},     {Qt::Key_F11, 103},      {Qt::Key_F12, 111},
    };
    for (const auto& [key, code] : table)
        if (key == qtKey)
            return code;
    return 0xFFFF;
}

// Key code 38 becomes input code 30 and answers 0, the code keyCodeFromQt gives for Key_A.
// Positions the table does not list, such as input code 59, answer 0xFFFF, and fromQt then asks
// keyCodeFromQt.
std::uint16_t Event::keyCodeFromScanCode(std::uint32_t xkbKeycode)
{
    // Linux input codes by position: KEY_ESC 1, KEY_1 2 ... KEY_KPENTER 96, arrows 103-108.
    static const std::pair<std::uint32_t, std::uint16_t> table[] = {
        {1, 53},   {2, 18},   {3, 19},   {4, 20},   {5, 21},   {6, 23},   {7, 22},   {8, 26},   {9, 28},
        {10, 25},  {11, 29},  {12, 27},  {13, 24},  {14, 51},  {15, 48},  {16, 12},  {17, 13},  {18, 14},
        {19, 15},  {20, 17},  {21, 16},  {22, 32},  {23, 34},  {24, 31},  {25, 35},  {26, 33},  {27, 30},
        {28, 36},  {30, 0},   {31, 1},   {32, 2},   {33, 3},   {34, 5},   {35, 4},   {36, 38},  {37, 40},
        {38, 37},  {39, 41},  {40, 39},  {41, 50},  {43, 42},  {44, 6},   {45, 7},   {46, 8},   {47, 9},
        {48, 11},  {49, 45},  {50, 46},  {51, 43},  {52, 47},  {53, 44},  {57, 49},  {96, 76},  {102, 115},
        {103, 126}, {104, 116}, {105, 123}, {106, 124}, {107, 119}, {108, 125}, {109, 121}, {111, 117},
    };
    // Below 8 the unsigned subtraction would wrap round to a huge number.
    if (xkbKeycode < 8)
        return 0xFFFF;
    const std::uint32_t code = xkbKeycode - 8;
    for (const auto& [input, keyCode] : table)
        if (input == code)
            return keyCode;
    return 0xFFFF;
}

std::optional<Event> Event::fromQt(const QEvent* event, const QWidget* receiver, Window* window)
{
    // The type is what makes the static_cast in each case valid, so types may share a case only
    // when Qt sends them with the same event class.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<const QMouseEvent*>(event);
        const Point location = windowLocation(receiver, mouse->position(), window);
        const std::uint64_t flags = modifierFlagsFromQt(mouse->modifiers());
        auto& counter = clickCounter();
        // A drag carries the count of the press that began it; a move with no button held carries
        // 0.
        if (event->type() == QEvent::MouseMove)
            return mouseEvent(draggedType(mouse->buttons()), location, flags,
                              mouse->buttons() ? counter.count : 0, window);
        // Reads the count without advancing it, so the release of a double click reports 2 like
        // its press.
        if (event->type() == QEvent::MouseButtonRelease)
            return mouseEvent(upType(mouse->button()), location, flags, counter.count, window);
        const int clicks = counter.press(mouse->button(), mouse->globalPosition(), nowSeconds(),
                                         event->type() == QEvent::MouseButtonDblClick);
        return mouseEvent(downType(mouse->button()), location, flags, clicks, window);
    }
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease: {
        const auto* tablet = static_cast<const QTabletEvent*>(event);
        const Point location = windowLocation(receiver, tablet->position(), window);
        const std::uint64_t flags = modifierFlagsFromQt(tablet->modifiers());
        // Pressure goes into presses and drags. Hover moves and releases keep the default of 1.0.
        const double pressure = std::clamp(double(tablet->pressure()), 0.0, 1.0);
        auto& counter = clickCounter();
        if (event->type() == QEvent::TabletMove) {
            if (!tablet->buttons())
                return mouseEvent(EventType::MouseMoved, location, flags, 0, window);
            return mouseEvent(draggedType(tablet->buttons()), location, flags, counter.count, window)
                .withPressure(pressure);
        }
        if (event->type() == QEvent::TabletRelease)
            return mouseEvent(upType(tablet->button()), location, flags, counter.count, window);
        // Pen presses have no double-click type in Qt, so the flag is false and time and distance
        // alone decide whether the count goes on.
        const int clicks = counter.press(tablet->button(), tablet->globalPosition(), nowSeconds(), false);
        return mouseEvent(downType(tablet->button()), location, flags, clicks, window).withPressure(pressure);
    }
    case QEvent::Wheel: {
        const auto* wheel = static_cast<const QWheelEvent*>(event);
        const Point location = windowLocation(receiver, wheel->position(), window);
        // Pixel deltas, when present, are used unchanged. Otherwise the angle is turned into
        // lines: 240 gives 2, and a finer wheel step of 60 gives 0.5.
        const bool precise = !wheel->pixelDelta().isNull();
        // Qt's angle is in eighths of a degree, 120 to one notch (one line).
        const double dx = precise ? wheel->pixelDelta().x() : wheel->angleDelta().x() / 120.0;
        const double dy = precise ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0;
        EventPhase phase = EventPhase::None;
        // Momentum after the fingers lift counts as a further change; a wheel that reports no
        // phase leaves None.
        switch (wheel->phase()) {
        case Qt::ScrollBegin: phase = EventPhase::Began; break;
        case Qt::ScrollUpdate:
        case Qt::ScrollMomentum: phase = EventPhase::Changed; break;
        case Qt::ScrollEnd: phase = EventPhase::Ended; break;
        default: break;
        }
        return scrollEvent(location, dx, dy, precise, modifierFlagsFromQt(wheel->modifiers()), phase, window);
    }
    case QEvent::NativeGesture: {
        const auto* gesture = static_cast<const QNativeGestureEvent*>(event);
        const Point location = windowLocation(receiver, gesture->position(), window);
        const std::uint64_t flags = modifierFlagsFromQt(gesture->modifiers());
        // Begin and end carry no amount, so they pass 0; zoom and rotation pass on Qt's value.
        // Other gestures give no event.
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture: return gestureEvent(EventType::BeginGesture, location, 0, flags, window);
        case Qt::EndNativeGesture: return gestureEvent(EventType::EndGesture, location, 0, flags, window);
        case Qt::ZoomNativeGesture: return gestureEvent(EventType::Magnify, location, gesture->value(), flags, window);
        case Qt::RotateNativeGesture:
            return gestureEvent(EventType::Rotate, location, gesture->value(), flags, window);
        default: return std::nullopt;
        }
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool pressed = event->type() == QEvent::KeyPress;
        if (const std::uint64_t own = modifierBitOfKey(key->key())) {
            // A modifier key alone changes the flags; the flags say how they are after it.
            std::uint64_t flags = modifierFlagsFromQt(key->modifiers());
            // Sets or clears the key's own bit whatever Qt reported, so the result does not depend
            // on whether its modifiers already include this key. Releasing Shift while Control is
            // held gives 0x120000 & ~0x20000 = 0x100000.
            flags = pressed ? flags | own : flags & ~own;
            return keyEvent(EventType::FlagsChanged, {}, {}, keyCodeFromQt(key->key()), flags, false, window);
        }
        std::string characters = key->text().toStdString();
        std::string plain = characters;
        // In this range Qt's key values equal ASCII, with letters in upper case. Shift+A thus has
        // characters "A" and plain text "a"; keys outside the range keep the event's text for
        // both.
        if (key->key() >= 0x20 && key->key() < 0x7f)
            plain = QString(QChar(key->key())).toLower().toStdString();
        // Qt numbers its function keys consecutively, so the offset from Key_F1 gives n: F5 is
        // offset 4, n 5, character 0xF708. Both strings get it, replacing whatever text Qt
        // supplied.
        if (key->key() >= Qt::Key_F1 && key->key() < Qt::Key_F1 + kFunctionKeyCount)
            characters = plain = functionKeyCharacters(key->key() - Qt::Key_F1 + 1);
        // Position comes first, so the code stays the same under any layout: on a French keyboard
        // the key right of Tab types A but still gives 12, the code listed for Key_Q. A scan code
        // of 0 means none was reported.
        std::uint16_t keyCode = key->nativeScanCode() ? keyCodeFromScanCode(key->nativeScanCode()) : 0xFFFF;
        if (keyCode == 0xFFFF)
            keyCode = keyCodeFromQt(key->key());
        return keyEvent(pressed ? EventType::KeyDown : EventType::KeyUp, characters, plain,
                        keyCode, modifierFlagsFromQt(key->modifiers()), key->isAutoRepeat(), window);
    }
    default:
        return std::nullopt;
    }
}
