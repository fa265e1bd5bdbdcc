#pragma once

#include "app/PictavoState.h"
#include "app/PictavoTool.h"
#include "platform/coreimage/Image.h"
#include "platform/graphics/AppImage.h"

#include <memory>

class Button;
class Control;
class PictavoViewController;
struct PictavoState;
struct PictavoToolState;

// Which canvas shows the image (the tool), which mode the paint canvas is in (the three mode
// buttons), making the paint canvas with its scrollers and tool panel, and passing the tool
// panel's requests on to the canvas.
class PictavoRouting
{
public:
    PictavoRouting(PictavoViewController& controller, PictavoState& state);

    void setTool(PictavoTool tool);
    void enterToPainter();
    void exitFromPainter();
    // A mode button: one undo step that restores button, tag and tab together.
    void modeButtonClick(Button* button);
    void restoreMode(int tag);
    void selectModeWithTag(int tag);
    int selectedMode() const;
    void moveImageButtonClick(Control* sender);

    void beginEnterPainter();
    void finalizeEnterPainter();
    // The paint canvas and the tool panel go (another image is opened); the scrollers stay.
    void releasePainter();
    // A rotation or flip on the crop canvas is not yet the window's photo.
    void setNeedApplyRotateChanges(bool need) { own_.needApplyRotateChanges = need; }
    // Before the first tool switch: the tool as set up.
    void resetTool() { own_.tool = PictavoTool::Adjust; }
    void validateMoveOfToolPanel();
    void applyMask(const ci::Image& mask);
    void applyNewImage(const std::shared_ptr<AppImage>& image);
    // Places the scrollers, the corner square and the tool panel for the content's size.
    void layoutPainterControls();

private:
    void leaveTool(PictavoTool tool);
    void registerModeUndo(int tag);
    static unsigned long toolPanelTabForModeTag(int tag);
    // Button group, tag and histogram for `tag`; registers nothing.
    void showMode(int tag);
    void makeScrollers();

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoToolState& own_;
};
