#pragma once

#include <QString>

class StringMD5
{
public:
    // The MD5 digest of the string's UTF-8 bytes up to the first NUL, as 32 lower-case
    // hexadecimal digits.
    static QString MD5(const QString& string);
};
