#pragma once

#include "editor/MessagesDB.h"
#include "platform/graphics/Rect.h"

#include <memory>
#include <string>

class Control;
class NGButton;
class NGProgressBar;
class NGView;
class TextField;
class TKAttributedTextField;
class ProgressViewController;

// Told once when the panel ends: by Cancel (isCanceled true) or by processFinish.
class ProgressViewControllerControllerDelegate
{
public:
    virtual ~ProgressViewControllerControllerDelegate() = default;
    virtual void modalViewControllerDidFinish(ProgressViewController* controller, bool isCanceled) = 0;
};

// The determinate progress panel: title, bar, percentage, Cancel and, in the layout with facts,
// a random photography fact that changes on a progress update at most every 12 seconds. It
// does no work itself; its owner feeds it percentages and places view() in a dialog. Main
// thread only.
class ProgressViewController
{
public:
    enum class Layout { Facts, HiddenFacts, Plain };

    // Seconds a fact stays before a progress update may replace it.
    static constexpr double kFactInterval = 12.0;

    // With facts: the visible-facts layout in English, the hidden-facts one otherwise.
    explicit ProgressViewController(bool amazingFacts);
    ~ProgressViewController();

    static Layout layoutFor(bool amazingFacts);
    Layout layout() const { return layout_; }

    NGView* view() const { return view_.get(); }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);

    void updateProgress(double percent);
    // The work ended by itself.
    void processFinish();
    void cancelButtonClick(Control* sender);

    ProgressViewControllerControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(ProgressViewControllerControllerDelegate* delegate) { delegate_ = delegate; }

    // A kit button stands in for the services framework's button until that exists.
    NGButton* cancelButton() const { return cancelButton_; }
    TextField* titleTextField() const { return titleTextField_; }
    TextField* progressTextField() const { return progressTextField_; }
    NGProgressBar* progressIndicator() const { return progressIndicator_; }
    // Null in the plain layout.
    TKAttributedTextField* amazingFacts() const { return amazingFacts_; }
    TKAttributedTextField* factTitle() const { return factTitle_; }
    Rect amazingFactsFrame() const { return amazingFactsFrame_; }

    MessagesDB& factsDB();

private:
    void loadView();
    void viewDidLoad();
    void showFact(const QString& text);

    ProgressViewControllerControllerDelegate* delegate_ = nullptr;
    Layout layout_;
    std::unique_ptr<NGView> view_;
    TextField* titleTextField_ = nullptr;
    TextField* progressTextField_ = nullptr;
    TKAttributedTextField* amazingFacts_ = nullptr;
    NGProgressBar* progressIndicator_ = nullptr;
    NGButton* cancelButton_ = nullptr;
    double showMessageInterval_ = 0.0;
    std::unique_ptr<MessagesDB> factsDB_;
    Rect amazingFactsFrame_;
    TKAttributedTextField* factTitle_ = nullptr;
    std::string title_;
};
