#pragma once

#include <chrono>
#include <functional>

class PictavoViewController;
class ProgressViewController;
struct PictavoState;

// The erase as the window controller sees it: passing the request to the paint canvas, the
// modal progress panel in an in-window dialog with its Cancel, the small busy indicator, and
// stopping the engine when the application goes.
class PictavoEraseRun
{
public:
    PictavoEraseRun(PictavoViewController& controller, PictavoState& state);

    void applyEraseWithMethod(int method);
    bool progressIsActive() const;
    void startProgress();
    void stopProgress();
    void updateProgress(double percent);
    void modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled);
    void startSmallProgress();
    void stopSmallProgress();
    bool isShowedSmallProgress() const;
    // Sets the cancel flag of a running erase and waits, at most `limit`, for the engine; then
    // for the canvas's renders and undo-cache writes. Answers whether everything finished.
    bool finishBackgroundWork(std::chrono::milliseconds limit);

    static constexpr std::chrono::seconds kTerminationWaitLimit{10};

private:
    void hideProgressDialog();

    PictavoViewController& controller_;
    PictavoState& state_;
};
