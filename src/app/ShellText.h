#pragma once

#include "platform/foundation/Bundle.h"

#include <QString>
#include <string>

// The localised text of a key of the main bundle's strings (the key itself without one).
inline QString localizedText(const QString& key)
{
    return Bundle::mainBundle().localizedString(key);
}

inline std::string localizedString(const char* key)
{
    return localizedText(QString::fromUtf8(key)).toStdString();
}
