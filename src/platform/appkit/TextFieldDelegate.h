#pragma once

class TextField;

// What a text field tells its delegate while the user edits it. Defaults do nothing.
class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;
    virtual void controlTextDidBeginEditing(TextField*) {}
    virtual void controlTextDidChange(TextField*) {}
    virtual void controlTextDidEndEditing(TextField*) {}
};
