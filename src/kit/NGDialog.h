#pragma once

#include "platform/graphics/Rect.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class Control;
class NGButton;
class NGDialogButton;
class NGDialogDelegate;
class NGView;
class TextField;
class View;

// A modal dialog drawn inside a window: a translucent black cover over a whole view (as a rule
// the window's content view) with a panel in its middle that holds a message, buttons or views
// the owner adds. Styles:
//   0  dialog frame, close cross
//   1  notification frame, no controls
//   2  dialog frame, Cancel, close cross, Done and a message; 500 x 245 unless sized
//   3  notification frame, Cancel, Ok and a message; 350 x 200 unless sized
// Styles 0 and 1 keep the panel's own size (400 x 245) unless sized.
//
// While any dialog is shown the current main window controller's interactions are disabled:
// the first dialog shown disables them, the last one hidden enables them again.
//
// Owners hold the dialog through a shared pointer; a fading hide keeps it alive until it has
// removed itself. The view tree is built on first use and deleted with the dialog. Main thread
// only.
class NGDialog : public std::enable_shared_from_this<NGDialog>
{
public:
    static std::shared_ptr<NGDialog> initWithStyle(int style);
    ~NGDialog();

    NGDialog(const NGDialog&) = delete;
    NGDialog& operator=(const NGDialog&) = delete;

    int style() const { return style_; }
    // The cover; made (with the panel) on first use.
    View* view();
    NGView* dialogCenterView();

    // The panel's size at the next show; the zero size stands for the style's default.
    Size dialogSize() const { return dialogSize_; }
    void setDialogSize(Size size) { dialogSize_ = size; }

    NGDialogDelegate* delegate() const { return delegate_; }
    // Not owned.
    void setDelegate(NGDialogDelegate* delegate) { delegate_ = delegate; }

    const std::string& dialogDoneButtonTitle() const { return dialogDoneButtonTitle_; }
    void setDialogDoneButtonTitle(const std::string& title) { dialogDoneButtonTitle_ = title; }

    // Lays the dialog out over `view`, on top of its subviews, and fades it in. The message
    // counts for styles 2 and 3 only.
    void showInView(View* view, const std::string& message);
    // Adds `view` to the panel; before or after showing.
    void addSubview(View* view);

    // Fades out, removes the dialog after 0.3 s, then runs `handler` (may be empty).
    void hideDialog();
    void hideDialogWithEndHandler(std::function<void()> handler);
    // Removes the dialog at once and gives up its hold on the interactions.
    void hideDialogWithoutAnimation();
    // Takes the dialog out while its window leaves full screen or is miniaturised, leaving
    // the interactions disabled; showInView() brings it back.
    void hideView();

    void setMessageText(const std::string& text);
    // Disables (true) or enables the Cancel, Ok and close buttons made so far.
    void setDisableControls(bool disable);

    void destructiveButtonClick(Control* sender);
    void okButtonClick(Control* sender);

    // Made on first request.
    NGButton* closeButton();
    NGDialogButton* okButton();
    NGDialogButton* destructiveButton();
    TextField* messageTextField();
    // The Cancel button when made, without making it.
    NGDialogButton* destrurctiveButton() const;

    // Dialogs shown and not yet hidden, across the application.
    static int countOfDialogs();

private:
    explicit NGDialog(int style);

    void loadView();
    NGDialogButton* makeDialogButton(void (NGDialog::*action)(Control*), const std::string& keyEquivalent);
    void takeHoldOnInteractions();
    void releaseHoldOnInteractions();

    int style_;
    Size dialogSize_;
    NGDialogDelegate* delegate_ = nullptr;
    std::string dialogDoneButtonTitle_;
    // Counted in the dialogs shown.
    bool counted_ = false;
    QPointer<NGView> view_;
    QPointer<NGView> dialogCenterView_;
    QPointer<NGDialogButton> destructiveButton_;
    QPointer<NGButton> closeButton_;
    QPointer<NGDialogButton> okButton_;
    QPointer<TextField> messageTextField_;
};
