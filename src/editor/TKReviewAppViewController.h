#pragma once

#include "kit/Preferences.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class AttributedString;
class Control;
class NGButton;
class NGView;
class TKAttributedTextField;
class TKReviewAppViewController;

// The store address of the application's page (Preferences::reviewAppStoreURL) opens only with
// the store's own scheme.
inline constexpr std::string_view kReviewAppStoreScheme = "macappstore";

// Told once per answer: isCanceled is true only for "no".
class TKReviewAppViewControllerDelegate
{
public:
    virtual ~TKReviewAppViewControllerDelegate() = default;
    virtual void modalViewControllerDidFinish(TKReviewAppViewController* controller, bool isCanceled) = 0;
};

// The in-window prompt asking the user to rate the application: review now, remind me later,
// or no. It fades in over whatever its owner places it on; the owner sizes view() to its content
// view and removes it when the delegate hears the answer. Main thread only.
class TKReviewAppViewController
{
public:
    using UrlOpener = std::function<void(const std::string& url)>;

    TKReviewAppViewController();
    ~TKReviewAppViewController();

    NGView* view() const { return view_.get(); }

    // Opens the store page, then reports the answer as not cancelled.
    void reviewButtonClick(Control* sender);
    void remindMeLaterButtonClick(Control* sender);
    void noButtonClick(Control* sender);

    // Not owned; must outlive the prompt or be reset first.
    TKReviewAppViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TKReviewAppViewControllerDelegate* delegate) { delegate_ = delegate; }
    TKAttributedTextField* reviewTextField() const { return reviewTextField_; }
    void setReviewTextField(TKAttributedTextField* field) { reviewTextField_ = field; }

    NGButton* reviewButton() const { return reviewButton_; }
    NGButton* remindMeLaterButton() const { return remindMeLaterButton_; }
    NGButton* noButton() const { return noButton_; }

    // `text` with the first occurrence of `highlighted` (when non-empty) in the store's green,
    // the rest in `base`'s attributes.
    static AttributedString reviewText(const AttributedString& base, const std::string& highlighted);
    // The address the review button opens: the setting, or empty when it is not a store address.
    static std::string storeURL();
    // Replaces how URLs are opened (tests); an empty opener restores the desktop's. Returns the
    // previous one.
    static UrlOpener setUrlOpener(UrlOpener opener);

private:
    void loadView();
    void viewDidLoad();
    void finish(bool isCanceled);

    TKReviewAppViewControllerDelegate* delegate_ = nullptr;
    std::unique_ptr<NGView> view_;
    TKAttributedTextField* reviewTextField_ = nullptr;
    NGButton* reviewButton_ = nullptr;
    NGButton* remindMeLaterButton_ = nullptr;
    NGButton* noButton_ = nullptr;
};
