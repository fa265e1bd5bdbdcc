/*
 * Passes assigned text through the main bundle's string table before the base class receives it.
 */
#include "platform/services/TKLocalizedTextField.h"

#include "platform/foundation/Bundle.h"

TKLocalizedTextField::TKLocalizedTextField(const Rect& frame)
    : TextField(frame)
{
}

void TKLocalizedTextField::setStringValue(const std::string& value)
{
    // The qualified name matters: a plain setStringValue() would call itself without end.
    TextField::setStringValue(Bundle::mainBundle().localizedString(QString::fromStdString(value)).toStdString());
}
