/*
 * Digests text with QCryptographicHash.
 */
#include "kit/StringMD5.h"

#include <QCryptographicHash>

QString StringMD5::MD5(const QString& string)
{
    QByteArray bytes = string.toUtf8();
    // Without a NUL the index is -1 and everything is hashed.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        bytes.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}
