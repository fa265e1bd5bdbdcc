#pragma once

#include "kit/Preferences.h"
#include "sharing/TKPaneListChooser.h"
#include "sharing/TKTumblrViewControllerDelegate.h"
#include "sharing/TKWebServicePane.h"

#include <string_view>
#include <vector>

class NGTextView;

// The Tumblr pane of the sharing window: signs in with the three legs of OAuth 1.0a (the
// middle one in the user's browser, which comes back through "kelvane://callback"), keeps the
// access token in the keyring, lists the user's blogs and posts the photo with a caption to
// the chosen blog. Made with its delegate and data source, it starts at once: the blog list
// with a stored token, else the sign-in. Main thread only.
class TKTumblrViewController : public TKWebServicePane
{
public:
    // Keyring item of the access token.
    static constexpr const char* kAccessTokenItem = "secure.key";

    struct Blog
    {
        QString blogName;
        QString blogTitle;
    };

    TKTumblrViewController(TKTumblrViewControllerDelegate* delegate, TKTumblrViewControllerDataSource* dataSource);
    ~TKTumblrViewController() override;

    bool canUpload() override { return true; }
    bool performOperation() override;
    void cancelRequest() override;
    void quitController() override;

    // The browser's return from the authorisation page.
    void handleIncomingURL(const QString& url);
    const std::vector<Blog>& availableBlogs() const { return blogs_; }
    bool isWaitingForCallback() const { return waitingForCallback_; }
    bool isSignedIn() const { return !accessToken_.isEmpty(); }

    NGTextView* captionTextField() const { return captionTextField_; }
    NGButton* blogComboBox() const { return blogChooser_.button(); }
    TKAttributedTextField* infoString() const { return infoString_; }
    void buttonBlogClick(Control* sender);
    void updateComboBoxController();

    // A blog name the post address may carry: letters, digits and hyphens.
    static bool isValidBlogName(const QString& name);

protected:
    void loadView(View* view) override;
    Rect paneFrame() const override;

private:
    void getRequestToken();
    void getAccessTokenWithVerifier(const QString& verifier);
    void getUserInfo();
    void parseUserInfoResponse(const net::HttpResponse& response);
    void signInFailed(const QString& why);
    void uploadFinished(const net::Result<net::HttpResponse>& result);
    net::OAuth1Signer signer() const;

    TKTumblrViewControllerDelegate* delegate_;
    TKTumblrViewControllerDataSource* dataSource_;
    net::OAuthToken requestToken_;
    net::OAuthToken accessToken_;
    bool waitingForCallback_ = false;
    std::vector<Blog> blogs_;
    std::shared_ptr<net::HttpTask> activeRequest_;
    bool uploading_ = false;

    NGTextView* captionTextField_ = nullptr;
    TKAttributedTextField* infoString_ = nullptr;
    TKPaneListChooser blogChooser_;
};
