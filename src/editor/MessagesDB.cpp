/*
 * Splits a text into entries, one for each line, and draws one of them at random. The constructor
 * seeds the generator and loads the bundle text; load_nf() decodes a resource and passes it to
 * appendLines(), which adds to the same vector each time. get_random_message() then picks from
 * that vector, leaving out unsuitable entries.
 */
#include "editor/MessagesDB.h"

#include "platform/foundation/Bundle.h"

#include <QFile>
#include <QStringDecoder>

#include <cstdlib>
#include <ctime>

namespace {

constexpr std::size_t kExpectedEntries = 3100;

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool isDrawable(const MyMessage& message)
{
    // The leading space is part of the match, so a word such as "Sussex" does not exclude an
    // entry.
    return !message.m_msg().contains(QStringLiteral(" sex"), Qt::CaseInsensitive);
}

} // namespace

MessagesDB::MessagesDB()
{
    m_messages.reserve(kExpectedEntries);
    ::srandom(static_cast<unsigned>(std::time(nullptr)));
    load_nf(QStringLiteral("photo_facts"));
}

void MessagesDB::load_nf(const QString& name)
{
    const QString path = Bundle::mainBundle().pathForResource(name, QStringLiteral("txt"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Utf16 takes the byte order from the byte-order mark and falls back to the machine's own
    // order without one.
    QStringDecoder decoder(QStringDecoder::Utf16);
    const QString text = decoder.decode(file.readAll());
    if (decoder.hasError())
        return;
    appendLines(text);
}

void MessagesDB::appendLines(const QString& text)
{
    qsizetype start = 0;
    // Running to i == size() adds the piece after the last break: "a\r\nb" gives "a", "" and "b",
    // and an empty text gives one empty entry.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isNewline(text.at(i))) {
            m_messages.emplace_back(text.mid(start, i - start));
            start = i + 1;
        }
    }
}

std::optional<MyMessage> MessagesDB::get_random_message() const
{
    // The last entry is never drawn; without any other acceptable entry the draw below would
    // never end (or divide by zero), so there is nothing to show.
    const std::int64_t candidates = get_num_messages() - 1;
    bool anyDrawable = false;
    for (std::int64_t i = 0; i < candidates && !anyDrawable; ++i)
        anyDrawable = isDrawable(m_messages[static_cast<std::size_t>(i)]);
    if (!anyDrawable)
        return std::nullopt;
    for (;;) {
        // Drawing again after an unsuitable entry leaves the suitable ones equally likely, which
        // stepping to the next entry would not.
        const std::int64_t index = static_cast<std::int64_t>(::random()) % candidates;
        const MyMessage& message = m_messages[static_cast<std::size_t>(index)];
        if (isDrawable(message))
            return message;
    }
}

int MessagesDB::new_str_idx(const std::vector<QString>& strings, int idx)
{
    // An idx of -1 starts the search at 0, and lower values are clamped there too.
    for (std::size_t i = static_cast<std::size_t>(std::max(idx + 1, 0)); i < strings.size(); ++i)
        if (strings[i].size() > 2)
            return static_cast<int>(i);
    return -1;
}
