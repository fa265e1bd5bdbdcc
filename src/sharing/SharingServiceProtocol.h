#pragma once

class View;

// What every service pane of the sharing window does for the window. A pane owns its views;
// the window places view() in its own view while the pane is on show and takes it out (and
// secondView(), when there is one) before it releases the pane. Main thread only.
//
// The run of an upload: the window's Upload button disables itself and sends
// performOperation(). A pane that answers true has started work the window waits for: it
// sends its start message when the transfer begins, percentages while it runs, and its
// finish message exactly once when the run ends, whatever the outcome (a refused sign-in
// included); Cancel on the progress panel reaches cancelRequest(). A pane that answers false
// stopped before starting anything (bad input, already told the user why), and the window
// offers Upload again at once.
class SharingServiceProtocol
{
public:
    virtual ~SharingServiceProtocol() = default;

    // REQUIRED: the pane's view, made on first use and kept for the pane's life.
    virtual View* view() = 0;
    // REQUIRED: stops the running upload (the progress panel's Cancel); nothing when none runs.
    virtual void cancelRequest() = 0;
    // REQUIRED: the pane asks its delegate to release it (its "wants release" message).
    virtual void quitController() = 0;
    // REQUIRED: starts the pane's work (sign in if needed, then upload); see above.
    virtual bool performOperation() = 0;
    // REQUIRED: the pane has what it needs to upload (a password, a token).
    virtual bool canUpload() = 0;

    // OPTIONAL: forgets the account. respondsToLogOut() says whether the pane has it.
    virtual bool respondsToLogOut() const { return false; }
    virtual void logOut() {}
    // OPTIONAL: a second view the pane swaps in place of view() by itself; null when none.
    virtual View* secondView() { return nullptr; }
    // OPTIONAL: sent once the view is in the window (a pane may start its sign-in check).
    virtual void run() {}
};
