#pragma once

#include <QString>

#include <optional>
#include <vector>

// One entry of the facts text.
class MyMessage
{
public:
    explicit MyMessage(QString msg) : m_msg_(std::move(msg)) {}
    const QString& m_msg() const { return m_msg_; }

private:
    QString m_msg_;
};

// The photography facts, hints and quotes shown while work runs: the bundle text
// "photo_facts.txt" (UTF-16 with a byte-order mark), one entry per line.
class MessagesDB
{
public:
    // Seeds the process-wide random generator with the time and loads "photo_facts".
    MessagesDB();

    // Appends one entry per line of the bundle text `name`.txt; every piece between line breaks
    // counts, empty ones included. An unreadable resource adds nothing.
    void load_nf(const QString& name);
    // Appends the pieces of `text` as load_nf does.
    void appendLines(const QString& text);

    int get_num_messages() const { return static_cast<int>(m_messages.size()); }
    // A random entry other than the last, never one containing " sex" (any case). None when no
    // entry qualifies.
    std::optional<MyMessage> get_random_message() const;
    // The index of the first entry after `idx` longer than 2 characters, or -1.
    static int new_str_idx(const std::vector<QString>& strings, int idx);

private:
    std::vector<MyMessage> m_messages;
};
