#pragma once

#include "editor/TKAuxiliaryWindowController.h"

class TextView;

// The acknowledgements window: the libraries the application is built on and their licences,
// read from the bundle's "Acknowledgements.txt". Shown without a modal run; closing it asks the
// owner to release the controller. Main thread only.
class AcknowledgementsWindowController : public TKAuxiliaryWindowController
{
public:
    AcknowledgementsWindowController();

    TextView* textView() const { return textView_; }

    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;

private:
    TextView* textView_ = nullptr;
};
