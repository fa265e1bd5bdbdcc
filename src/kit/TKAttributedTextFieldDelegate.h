#pragma once

class TKAttributedTextField;

// Told when the user double-clicks a label. Optional: the default answers false (not
// implemented) and the label handles the click as a text field does.
class TKAttributedTextFieldDelegate
{
public:
    virtual ~TKAttributedTextFieldDelegate() = default;

    // True when handled.
    virtual bool doubleClickFromTextField(TKAttributedTextField*) { return false; }
};
