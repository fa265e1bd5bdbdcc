#pragma once

#include "editor/TKAuxiliaryWindowController.h"

#include <QString>

#include <string>

class TextField;
class View;

// Plays a tutorial movie of the bundle. The window keeps the movie's 16 : 9.25 proportion when
// resized. Playing inside the window would need a media framework this application does not
// use: the movie goes to the desktop's video player, and the window names it meanwhile. A movie
// the bundle lacks leaves the movie view empty. Nothing in the application opens the window
// yet. Main thread only.
class TKVideoHelpWindowController : public TKAuxiliaryWindowController
{
public:
    static constexpr double kAspectRatio = 16.0 / 9.25;

    TKVideoHelpWindowController();

    const std::string& videoName() const { return videoName_; }
    // A movie file name with its extension ("CropImageVideoTutorial.mov").
    void setVideoName(std::string name);
    // The movie's file in the bundle, empty when it has none.
    QString movieFile() const;
    // Hands the movie to the desktop's player; answers whether there was one to hand over.
    bool playVideo();
    bool isPlaying() const { return playing_; }

    View* movieView() const { return movieView_; }
    TextField* movieTitleField() const { return movieTitleField_; }

    // Pauses the movie; the window may close.
    std::optional<bool> windowShouldClose(Window* window) override;
    // Orders the window out and asks the owner to release the controller, not modal.
    void windowWillClose(Window* window) override;
    // Keeps the proportion: the height follows the width.
    void windowDidResize(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;

private:
    std::string videoName_;
    View* movieView_ = nullptr;
    TextField* movieTitleField_ = nullptr;
    bool playing_ = false;
    bool resizing_ = false;
};
