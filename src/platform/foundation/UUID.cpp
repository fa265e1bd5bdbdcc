/*
 * Gets random identifiers from QUuid and matches text against one pattern, which is compiled on
 * first use and then shared.
 */
#include "platform/foundation/UUID.h"

#include <QRegularExpression>
#include <QUuid>

QString UUID::createString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool UUID::isValid(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}
