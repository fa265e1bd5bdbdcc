#pragma once

#include "app/PictavoState.h"

#include <QString>

#include <memory>
#include <string>

class AppImage;
class Control;
class PictavoViewController;

// The window's side of plug-in mode: the host's photo opened at once, Apply writing the result
// back over the host's file in the type it was opened with, Cancel leaving it alone, and the
// host told how the run ended.
class PictavoPluginMode
{
public:
    PictavoPluginMode(PictavoViewController& controller, PictavoState& state);

    // Before the window is built: takes the mode and the owner from the plug-in manager and
    // hides the File menu in plug-in mode.
    void setUp();
    // Opens the host's photo instead of showing the start screen. Without one, the error is
    // shown once and the run ends as a Cancel.
    void openHostImage();
    // After the first open failed: the run ends as a Cancel, once.
    void hostImageCannotBeOpened();

    // Apply: renders the result, writes it over the host's file, tells the host and ends. A
    // write that fails is said in an alert; nothing is sent and the window stays open.
    void onOk();
    // Cancel: the window closes and the host's file stays as it was.
    void onCancel();
    // Part of closing the window in plug-in mode: without an Apply, the host hears the cancel.
    void closeWithoutApply();

    // Writes `result` over `path` (a regular file of this user, not a link) as `type` with
    // `properties`; false with the reason otherwise, the file untouched.
    static bool writeBack(const std::shared_ptr<AppImage>& result, const QString& path, const std::string& type,
                          const Dictionary& properties, std::string* error);

private:
    void finishApply(const std::shared_ptr<AppImage>& result);

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoPluginState& own_;
    bool applying_ = false;
    bool ended_ = false;
    bool hostImageRequested_ = false;
};
