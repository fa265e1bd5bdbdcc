#pragma once

#include "platform/foundation/Bundle.h"

#include <QString>

// The main bundle's text for `key`; the key itself without a translation.
inline QString localizedText(const char* key)
{
    return Bundle::mainBundle().localizedString(QString::fromUtf8(key));
}
