#pragma once

#include <QLineEdit> // TextField hands out its editor inline.

#include "platform/appkit/TextField.h"

// A text field whose assigned text is a key of the application's localised strings: it shows
// the translation, or the key itself when there is none. Text the user types is left as typed.
class TKLocalizedTextField : public TextField
{
public:
    explicit TKLocalizedTextField(const Rect& frame = Rect());

    void setStringValue(const std::string& value) override;
};
