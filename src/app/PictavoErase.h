#pragma once

#include "app/PictavoState.h"
#include "canvas/model/EraseRun.h"

#include <chrono>
#include <functional>

class PictavoViewController;
class ProgressViewController;
struct PictavoState;
struct PictavoProgressState;

// The erase as the window shows it: starts the paint document's erase with the chosen method,
// precision and extra source images, shows the modal progress panel in an in-window dialog with
// its Cancel, or the small busy indicator while the erase waits for a render, and tells the user
// how it ended. The run itself (engine, cancel flag, result) is the document's.
class PictavoErase
{
public:
    PictavoErase(PictavoViewController& controller, PictavoState& state);

    void applyEraseWithMethod(int method);
    bool progressIsActive() const;
    void startProgress();
    void stopProgress();
    void updateProgress(double percent);
    void modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled);
    void startSmallProgress();
    void stopSmallProgress();
    bool isShowedSmallProgress() const;
    // An in-window dialog up without a progress panel goes at once (another photo opens).
    void closeDialogWithoutProgress();
    // The panel, then its dialog, go with the window.
    void closeProgressForGood();
    // Stops a running erase and waits, at most `limit`, for the engine; then for the canvas's
    // renders and undo-cache writes. Answers whether everything finished.
    bool finishBackgroundWork(std::chrono::milliseconds limit);

    static constexpr std::chrono::seconds kTerminationWaitLimit{10};

private:
    // The dialog goes (fading out when animated); the panel's view goes with it.
    void hideProgressDialog(bool animated = true);
    void eraseFinished(const EraseReport& report);
    // The "No objects selected" alert: nothing, or nothing strong enough, is selected.
    void refuseEmptySelection();
    void showHelpAboutErasingModes();

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoProgressState& own_;
};
