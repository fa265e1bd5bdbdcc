/*
 * Looks keys up in one fixed table, by scan code or by virtual key code, and answers the character
 * stored beside the match. The event overloads only extract a code and pass it on; the modifiers
 * and text of the event are never consulted, which is what makes the answer independent of them.
 */
#include "kit/EventKeyEquivalent.h"

#include "platform/appkit/Event.h"

#include <QKeyEvent>

namespace {

// Both codes are unique in the table, so the first match is the only one. Characters are not: key
// codes 18 and 83 both give "1", so a character cannot be traced back to one key.
struct Key
{
    std::uint16_t inputCode; // Linux input event code (KEY_*)
    std::uint16_t keyCode;   // the system's virtual key code
    char16_t character;      // what the key types on the US layout, without modifiers
};

// Keys that type a character, control keys included with the codes the layout gives them.
constexpr Key kKeys[] = {
    {30, 0, u'a'},   {31, 1, u's'},   {32, 2, u'd'},   {33, 3, u'f'},   {35, 4, u'h'},   {34, 5, u'g'},
    {44, 6, u'z'},   {45, 7, u'x'},   {46, 8, u'c'},   {47, 9, u'v'},   {48, 11, u'b'},  {16, 12, u'q'},
    {17, 13, u'w'},  {18, 14, u'e'},  {19, 15, u'r'},  {21, 16, u'y'},  {20, 17, u't'},  {2, 18, u'1'},
    {3, 19, u'2'},   {4, 20, u'3'},   {5, 21, u'4'},   {7, 22, u'6'},   {6, 23, u'5'},   {13, 24, u'='},
    {10, 25, u'9'},  {8, 26, u'7'},   {12, 27, u'-'},  {9, 28, u'8'},   {11, 29, u'0'},  {27, 30, u']'},
    {24, 31, u'o'},  {22, 32, u'u'},  {26, 33, u'['},  {23, 34, u'i'},  {25, 35, u'p'},  {28, 36, u'\r'},
    {38, 37, u'l'},  {36, 38, u'j'},  {40, 39, u'\''}, {37, 40, u'k'},  {39, 41, u';'},  {43, 42, u'\\'},
    {51, 43, u','},  {53, 44, u'/'},  {49, 45, u'n'},  {50, 46, u'm'},  {52, 47, u'.'},  {15, 48, u'\t'},
    {57, 49, u' '},  {41, 50, u'`'},  {14, 51, 0x08},  {1, 53, 0x1b},   {83, 65, u'.'},  {55, 67, u'*'},
    {78, 69, u'+'},  {98, 75, u'/'},  {96, 76, 0x03},  {74, 78, u'-'},  {117, 81, u'='}, {82, 82, u'0'},
    {79, 83, u'1'},  {80, 84, u'2'},  {81, 85, u'3'},  {75, 86, u'4'},  {76, 87, u'5'},  {77, 88, u'6'},
    {71, 89, u'7'},  {72, 91, u'8'},  {73, 92, u'9'},  {102, 115, 0x01}, {104, 116, 0x0b}, {111, 117, 0x7f},
    {107, 119, 0x04}, {109, 121, 0x0c}, {105, 123, 0x1c}, {106, 124, 0x1d}, {108, 125, 0x1f}, {103, 126, 0x1e},
};

// XKB numbers keys from 8 up: the input event code plus 8.
constexpr std::uint32_t kXkbKeycodeOffset = 8;

std::optional<QString> characterOf(const Key& key)
{
    // Control keys answer a one-character string too: key code 36 gives a carriage return, not
    // nullopt.
    return QString(QChar(key.character));
}

} // namespace

std::optional<QString> EventKeyEquivalent::keyEquivalent(const Event& event)
{
    return keyEquivalentForKeyCode(event.keyCode());
}

std::optional<QString> EventKeyEquivalent::keyEquivalent(const QKeyEvent& event)
{
    // Zero stands for an event that carries no scan code.
    if (event.nativeScanCode() == 0)
        return std::nullopt;
    return keyEquivalentForScanCode(event.nativeScanCode());
}

std::optional<QString> EventKeyEquivalent::keyEquivalentForScanCode(std::uint32_t xkbKeycode)
{
    // The codes are unsigned, so subtracting the offset from a smaller one would wrap round. With
    // the offset removed, XKB code 38 becomes 30 and finds "a".
    if (xkbKeycode < kXkbKeycodeOffset)
        return std::nullopt;
    for (const Key& key : kKeys)
        if (key.inputCode == xkbKeycode - kXkbKeycodeOffset)
            return characterOf(key);
    return std::nullopt;
}

std::optional<QString> EventKeyEquivalent::keyEquivalentForKeyCode(std::uint16_t keyCode)
{
    // Zero is a real key code here, the one for "a", so it must not be treated as missing.
    for (const Key& key : kKeys)
        if (key.keyCode == keyCode)
            return characterOf(key);
    return std::nullopt;
}
