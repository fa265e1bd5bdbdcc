/*
 * Shows one button per entry of kTutorials and reports to the delegate which video was picked. A
 * button's action passes its video name to closeWithYouTubeVideo, while closing the window comes
 * in through windowWillClose with no name. Both paths meet there, and closing_ lets just the first
 * report through. The flag is not reset, so one controller serves one showing.
 */
#include "editor/TKEraseHelpWindowController.h"

#include "editor/EditorLocalization.h"
#include "editor/TKTutorialVideoNames.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/TextField.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include <array>

namespace {

constexpr double kWidth = 420;
constexpr double kButtonHeight = 30;

// One button of the chooser. The action is a member function, called on the controller that built
// the window.
struct Tutorial
{
    const char* title; // a localisation key
    void (TKEraseHelpWindowController::*action)(Control*);
};

// The order sets both the buttons from top to bottom and the index taken by tutorialButton.
// buttons_ has room for six, so another entry needs a larger array in the header as well.
const std::array<Tutorial, 6> kTutorials = {{
    {"Removing an Unwanted Object", &TKEraseHelpWindowController::removeSingleObjectClick},
    {"Removing Multiple Objects", &TKEraseHelpWindowController::removeMultipleObjectClick},
    {"Removing Objects with Two Methods", &TKEraseHelpWindowController::removeObjectsUsing2AlgorithmsClick},
    {"Removing Skin Imperfections", &TKEraseHelpWindowController::removeSkinClick},
    {"Removing Watermarks", &TKEraseHelpWindowController::removeWatermarksClick},
    {"Removing Wires", &TKEraseHelpWindowController::removeWiresClick},
}};

} // namespace

TKEraseHelpWindowController::TKEraseHelpWindowController() = default;

std::unique_ptr<Window> TKEraseHelpWindowController::makeWindow()
{
    // Six buttons give 70 + 6 * 38 + 10 = 308: the heading, 38 for each button with its gap, and
    // the bottom margin.
    const double height = 70 + kTutorials.size() * (kButtonHeight + 8) + 10;
    auto window = std::make_unique<Window>(Rect(0, 0, kWidth, height), WindowStyleTitled | WindowStyleClosable);
    window->setClosesOnEscape(true);
    window->setTitle(localizedText("Erasing Objects").toStdString());
    View* content = window->contentView();
    auto* heading = TextField::labelWithString(localizedText("Which tutorial would you like to watch?").toStdString(),
                                               Rect(20, height - 46, kWidth - 40, 24));
    heading->setFont(Font::boldSystemFontOfSize(14));
    content->addSubview(heading);
    for (std::size_t i = 0; i < kTutorials.size(); ++i) {
        // y falls as i grows: button 0 sits at 308 - 70 - 38 = 200 and button 5 at 308 - 70 - 228
        // = 10.
        auto* button = new Button(Rect(20, height - 70 - (i + 1) * (kButtonHeight + 8), kWidth - 40, kButtonHeight));
        button->setTitle(localizedText(kTutorials[i].title).toStdString());
        button->setBordered(true);
        button->setTargetAction(this, kTutorials[i].action);
        content->addSubview(button);
        buttons_[i] = button;
    }
    return window;
}

Button* TKEraseHelpWindowController::tutorialButton(int index) const
{
    // Null for an index outside the table, and also for a valid one until makeWindow has created
    // the buttons.
    return index >= 0 && index < int(kTutorials.size()) ? buttons_[index] : nullptr;
}

void TKEraseHelpWindowController::removeSingleObjectClick(Control*)
{
    closeWithYouTubeVideo(std::string(TKRemoveUnwantedObjectTutorialHelpVideo));
}

void TKEraseHelpWindowController::removeMultipleObjectClick(Control*)
{
    closeWithYouTubeVideo(std::string(TKRemoveMultipleObjectsHelpVideo));
}

void TKEraseHelpWindowController::removeObjectsUsing2AlgorithmsClick(Control*)
{
    closeWithYouTubeVideo(std::string(TKRemoveObjectsusing2algorithmsHelpVideo));
}

void TKEraseHelpWindowController::removeSkinClick(Control*)
{
    closeWithYouTubeVideo(std::string(TKRemoveskinimperfecttionsHelpVideo));
}

void TKEraseHelpWindowController::removeWatermarksClick(Control*)
{
    closeWithYouTubeVideo(std::string(TKWatermarksRemovalVideoTutorialHelpVideo));
}

void TKEraseHelpWindowController::removeWiresClick(Control*)
{
    closeWithYouTubeVideo(std::string(TKWiresRetouchTutorialHelpVideo));
}

void TKEraseHelpWindowController::showVideoClick(Control*)
{}

void TKEraseHelpWindowController::closeWithYouTubeVideo(const std::optional<std::string>& videoName)
{
    // Ordering the window out comes back here through windowWillClose: one report only.
    if (closing_)
        return;
    // Set before the window goes: otherwise the nested call would reach the delegate first, with
    // no video, ahead of the one chosen.
    closing_ = true;
    window()->orderOut();
    // Stays the last step, because the owner may release this controller during the call and no
    // member may be used after that.
    if (delegate_)
        delegate_->tkEraseHelpWindowControllerCloseFromModalRepresentationWithYouTubeWideo(this, true, videoName);
}

void TKEraseHelpWindowController::windowWillClose(Window*)
{
    closeWithYouTubeVideo(std::nullopt);
}
