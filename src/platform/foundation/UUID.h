#pragma once

#include <QString>

// Random (version 4) universally unique identifiers. Thread-safe.
class UUID
{
public:
    // A new identifier in the canonical upper-case form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    static QString createString();
    // Whether `text` is an identifier in the canonical 8-4-4-4-12 hexadecimal form (either case).
    static bool isValid(const QString& text);
};
