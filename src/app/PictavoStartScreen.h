#pragma once

#include "kit/Preferences.h"
#include "platform/graphics/Point.h"

#include <QString>

class PictavoViewController;
struct PictavoState;
struct PictavoStartScreenState;

// The start screen shown while no photo is open: Open, Open Recent with the last photo's
// thumbnail, Import, the version, and a drop area for files and image data; and the first-run
// steps that run once the window is up.
class PictavoStartScreen
{
public:
    PictavoStartScreen(PictavoViewController& controller, PictavoState& state);

    // Builds the start screen into the content view, hidden.
    void build();
    void show();
    void hide();
    bool isShown() const;

    // The first-run plug-in installation, then the start screen when no photo is open.
    void continueLaunchingApplication();

    // Where Open sits when there is no recent photo, in the start screen's panel.
    static constexpr Point kOpenOriginWithoutRecents{175, 43};
    static constexpr double kThumbnailPixels = 160;

private:
    void loadThumbnail(const QString& path);

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoStartScreenState& own_;
    // Grows with every thumbnail asked for: a late one for an older request is dropped.
    int thumbnailRequest_ = 0;
};
