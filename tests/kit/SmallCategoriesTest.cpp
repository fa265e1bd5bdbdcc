/*
 * Checks four small, independent helpers for key events, shuffling, digests and text truncation,
 * mostly by tables. The tests share no state, so their order does not matter. The truncation
 * helpers take the measuring function as an argument; the tests hand in one with a fixed width per
 * character, so the expected cuts follow from plain arithmetic and not from an installed font.
 */
#include "kit/ArrayShuffle.h"
#include "kit/EventKeyEquivalent.h"
#include "kit/StringMD5.h"
#include "kit/StringTKAdditions.h"
#include "platform/appkit/Event.h"

#include <QKeyEvent>
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

TEST(EventKeyEquivalentTest, KeysGiveTheirUSCharacterByPosition)
{
    struct Case
    {
        // The two codes in a row number the same physical key in different schemes, so both
        // lookups must give the same answer. The z key, for example, is 6 in one and 52 in the
        // other.
        std::uint16_t keyCode;
        std::uint32_t xkbKeycode;
        std::optional<QString> expected;
    };
    // Keys without a printable character can still have an equivalent, such as the control
    // character 0x1c. Shift and unknown codes have none, and the answer is then nullopt, not an
    // empty string.
    const Case cases[] = {
        {6, 52, "z"},   {0, 38, "a"},  {16, 29, "y"},     {12, 24, "q"},  {29, 19, "0"},
        {42, 51, "\\"}, {49, 65, " "}, {36, 36, "\r"},    {123, 113, QString(QChar(0x1c))},
        {0x38, 50, std::nullopt}, // shift
        {0xFFFF, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EventKeyEquivalent::keyEquivalentForKeyCode(c.keyCode), c.expected) << c.keyCode;
        EXPECT_EQ(EventKeyEquivalent::keyEquivalentForScanCode(c.xkbKeycode), c.expected) << c.xkbKeycode;
    }
}

TEST(EventKeyEquivalentTest, LayoutAndModifiersDoNotChangeTheCharacter)
{
    // The key that types z on a US layout, pressed with Shift under a Cyrillic layout.
    const QKeyEvent cyrillic(QEvent::KeyPress, Qt::Key(0x042f), Qt::ShiftModifier, 52, 0x6d1, 0x1,
                             QStringLiteral("\u042f"));
    EXPECT_EQ(EventKeyEquivalent::keyEquivalent(cyrillic), "z");

    const Event shifted = Event::keyEvent(EventType::KeyDown, "Z", "Z", 6, ShiftKeyMask);
    EXPECT_EQ(EventKeyEquivalent::keyEquivalent(shifted), "z");

    // This constructor takes no native codes, so the scan code is 0. As the lookup goes by
    // position, there is no answer, although the event carries the text "z".
    const QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    EXPECT_EQ(EventKeyEquivalent::keyEquivalent(synthetic), std::nullopt);
}

TEST(ArrayShuffleTest, ShuffleKeepsTheElements)
{
    std::vector<int> empty;
    ArrayShuffle::shuffle(empty);
    EXPECT_TRUE(empty.empty());

    QList<QString> single{"only"};
    ArrayShuffle::shuffle(single);
    EXPECT_EQ(single, QList<QString>{"only"});

    // Fifty different values, so sorting the result and comparing reveals a lost or doubled
    // element. The new order itself is not checked, since a random shuffle may return the old one.
    std::vector<int> values(50);
    std::iota(values.begin(), values.end(), 0);
    std::vector<int> shuffled = values;
    ArrayShuffle::shuffle(shuffled);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, values);
}

TEST(StringMD5Test, DigestIsLowerCaseHexOfTheUtf8BytesBeforeAnyNul)
{
    // The third row has the digest of "abc" because hashing stops at the NUL. The accented letter
    // is hashed as its two UTF-8 bytes, not as one Latin-1 byte.
    const std::pair<QString, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {QString("abc") + QChar(0) + "def", "900150983cd24fb0d6963f7d28e17f72"},
        {QStringLiteral("\u00e9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    };
    for (const auto& [text, digest] : cases)
        EXPECT_EQ(StringMD5::MD5(text), QString::fromLatin1(digest)) << text.toStdString();
}

// Every character 10 points wide.
double monospaced(const QString& text)
{
    return 10.0 * double(text.size());
}

TEST(StringTKAdditionsTest, EndTruncationKeepsTheLongestFittingPrefix)
{
    struct Case
    {
        QString text;
        double width;
        QString expected;
    };
    // The result has to fit the width less 5, and an exact fit counts: at 45 the limit is 40, just
    // what "a..." measures. The empty text at width 0 would have to fit -5, so it turns into dots
    // as well.
    const Case cases[] = {
        {"abcdef", 65, "abcdef"},   // 60 fits 65 - 5
        {"abcdef", 64, "ab..."},    // 60 no longer does, nor does "abc..."
        {"abcdef", 45, "a..."},
        {"abcdef", 35, "..."},
        {"abcdef", 10, "..."},      // nothing fits, not even the dots
        {"", 0, "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringTKAdditions::constrainedStringToWidthAttributes(c.text, c.width, monospaced), c.expected)
            << c.text.toStdString() << " in " << c.width;
}

TEST(StringTKAdditionsTest, CentreTruncationCutsAlternatelyAroundTheMiddle)
{
    struct Case
    {
        QString text;
        double width;
        QString expected;
    };
    // The same margin of 5 applies. At 84 the limit is 79: "abc...gh" measures 80 and fails,
    // "ab...gh" measures 70 and is taken. Cuts start on the right half and then alternate. At 20
    // the limit is 15, less than the dots need, and they are returned all the same.
    const Case cases[] = {
        {"abcdefgh", 85, "abcdefgh"},
        // "abcd...efgh", "abcd...fgh", "abc...fgh", "abc...gh", "ab...gh", "ab...h", "a...h", "a...", "..."
        {"abcdefgh", 84, "ab...gh"},
        {"abcdefgh", 74, "ab...h"},
        {"abcdefgh", 55, "a...h"},
        {"abcdefgh", 45, "a..."},
        {"abcdefgh", 35, "..."},
        {"abcdefgh", 20, "..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StringTKAdditions::constrainedStringInCenterToWidthAttributes(c.text, c.width, monospaced),
                  c.expected)
            << c.text.toStdString() << " in " << c.width;
}

TEST(StringTKAdditionsTest, WillBeTruncatedHasNoMargin)
{
    // Three characters measure 30 and fit 30 exactly. The truncating functions would already
    // shorten this text at that width, as they allow just 25.
    EXPECT_FALSE(StringTKAdditions::willBeTruncatedForWidthAttributes("abc", 30, monospaced));
    EXPECT_TRUE(StringTKAdditions::willBeTruncatedForWidthAttributes("abc", 29.9, monospaced));
}

} // namespace
