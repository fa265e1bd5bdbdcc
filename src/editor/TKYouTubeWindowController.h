#pragma once

#include "editor/TKAuxiliaryWindowController.h"

#include <QString>
#include <QUrl>

class NGView;
class TextField;

// The tutorial-video window. The video service's player runs in the user's web browser (no web
// engine here): the window stands for it while the video plays there, and each new identifier
// opens the player page once. Closing the window asks the owner to release the controller.
// Main thread only.
class TKYouTubeWindowController : public TKAuxiliaryWindowController
{
public:
    TKYouTubeWindowController();
    ~TKYouTubeWindowController() override;

    const QString& youTubeVideoName() const { return youTubeVideoName_; }
    // A new identifier reloads the player; the same one again does nothing.
    void setYouTubeVideoName(const QString& identifier);
    void reloadVideo();

    // The player page of a video: https on the player host, "/v/<identifier>" and the player's
    // options; empty for an identifier that is not well formed or a host that is not https.
    static QUrl playerURL(const QString& identifier);

    NGView* backgroundView() const { return backgroundView_; }
    TextField* messageLabel() const { return messageLabel_; }

    void windowWillClose(Window* window) override;

protected:
    std::unique_ptr<Window> makeWindow() override;
    void windowDidLoad() override;

private:
    QString youTubeVideoName_;
    NGView* backgroundView_ = nullptr;
    TextField* messageLabel_ = nullptr;
};
