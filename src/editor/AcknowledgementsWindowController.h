#pragma once

#include "platform/appkit/WindowController.h"

class TKWindowControllerDelegate;
class TextView;

// The acknowledgements window: the libraries the application is built on and their licences,
// read from the bundle's "Acknowledgements.txt". Shown without a modal run; closing it asks the
// owner to release the controller. Main thread only.
class AcknowledgementsWindowController : public WindowController
{
public:
    AcknowledgementsWindowController();

    TKWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TKWindowControllerDelegate* delegate) { delegate_ = delegate; }

    TextView* textView() const { return textView_; }

    std::optional<bool> windowShouldClose(Window*) override { return true; }
    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;

private:
    TKWindowControllerDelegate* delegate_ = nullptr;
    TextView* textView_ = nullptr;
};
