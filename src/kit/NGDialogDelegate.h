#pragma once

class NGDialog;

// What an in-window dialog tells its delegate. Neither hides the dialog: the delegate calls
// hideDialog() when it wants it gone. Defaults do nothing.
class NGDialogDelegate
{
public:
    virtual ~NGDialogDelegate() = default;
    // Cancel or the close cross was clicked, or Escape pressed.
    virtual void destructiveButtonClickInDialog(NGDialog*) {}
    // Done or Ok was clicked, or Return pressed.
    virtual void okButtonClickInDialog(NGDialog*) {}
};
