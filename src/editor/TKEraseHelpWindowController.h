#pragma once

#include "platform/appkit/WindowController.h"

#include <optional>
#include <string>
#include <string_view>

class Button;
class Control;
class TKEraseHelpWindowController;

// Told when the chooser of erase tutorials closes: whether it ran modally and the tutorial
// chosen (none when it was closed without a choice). The owner releases the chooser then.
class TKEraseHelpWindowControllerDelegate
{
public:
    virtual ~TKEraseHelpWindowControllerDelegate() = default;
    virtual void tkEraseHelpWindowControllerCloseFromModalRepresentationWithYouTubeWideo(
        TKEraseHelpWindowController* controller, bool modal, const std::optional<std::string>& videoName) = 0;
};

// A chooser of the six erase tutorials: each button closes the window and names its video;
// closing the window names none. Nothing in the application opens it yet. Main thread only.
class TKEraseHelpWindowController : public WindowController
{
public:
    TKEraseHelpWindowController();

    TKEraseHelpWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TKEraseHelpWindowControllerDelegate* delegate) { delegate_ = delegate; }

    void removeSingleObjectClick(Control* sender);
    void removeMultipleObjectClick(Control* sender);
    void removeObjectsUsing2AlgorithmsClick(Control* sender);
    void removeSkinClick(Control* sender);
    void removeWatermarksClick(Control* sender);
    void removeWiresClick(Control* sender);
    // Does nothing.
    void showVideoClick(Control* sender);
    // Orders the window out and tells the delegate, modal, with the video (or none).
    void closeWithYouTubeVideo(const std::optional<std::string>& videoName);

    // The button of each tutorial, in the order above.
    Button* tutorialButton(int index) const;

    std::optional<bool> windowShouldClose(Window* window) override { return true; }
    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;

private:
    TKEraseHelpWindowControllerDelegate* delegate_ = nullptr;
    Button* buttons_[6] = {};
    bool closing_ = false;
};
