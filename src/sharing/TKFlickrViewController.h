#pragma once

#include "kit/Preferences.h"
#include "sharing/TKFlickrViewControllerDelegate.h"
#include "sharing/TKPaneListChooser.h"
#include "sharing/TKWebServicePane.h"

#include <string_view>
#include <vector>

class NGTextView;

// The Flickr pane of the sharing window: signs in with OAuth (the authorisation in the user's
// browser, which comes back through "kelvane://callback"), keeps the access token in the
// keyring, confirms it with a test call that also gives the user name, and uploads the photo
// with a title, a description, tags and a visibility. Made with its delegate and data
// source, it starts at once: the test call with a stored token, else the sign-in. Main
// thread only.
class TKFlickrViewController : public TKWebServicePane
{
public:
    static constexpr const char* kAuthTokenItem = "flickr.authToken";
    static constexpr const char* kTokenSecretItem = "flickr.tokenSecret";
    // Photos larger than this on either side are scaled down to it before the upload.
    static constexpr double kMaximumSide = 2048;

    TKFlickrViewController(TKFlickrViewControllerDelegate* delegate, TKFlickrViewControllerDataSource* dataSource);
    ~TKFlickrViewController() override;

    // Upload is offered once the test call has confirmed the sign-in.
    bool canUpload() override { return signedIn_; }
    bool performOperation() override;
    void cancelRequest() override;
    void quitController() override;

    void getAuthToken();
    void testAuthToken();
    void handleIncomingURL(const QString& url);
    bool isWaitingForCallback() const { return waitingForCallback_; }

    static const std::vector<std::string>& possibleVisibilityValues();
    void updateVisibilityControls();
    void visibilityComboBoxClick(Control* sender);
    // The image as uploaded: scaled so that neither side exceeds kMaximumSide.
    static std::shared_ptr<AppImage> imageForUpload(const std::shared_ptr<AppImage>& image);

    TKAttributedTextField* infoString() const { return infoString_; }
    NGTextView* titleTextField() const { return titleTextField_; }
    NGTextView* descriptionTextField() const { return descriptionTextField_; }
    NGTextView* tagsTextField() const { return tagsTextField_; }
    NGButton* visibilityComboBox() const { return visibilityChooser_.button(); }

protected:
    void loadView(View* view) override;
    Rect paneFrame() const override;

private:
    void getAccessToken(const QString& verifier);
    void signInFailed(const net::Error& error);
    void uploadFinished(const net::Result<net::HttpResponse>& result);
    net::OAuth1Signer signer() const;

    TKFlickrViewControllerDelegate* delegate_;
    TKFlickrViewControllerDataSource* dataSource_;
    net::OAuthToken requestToken_;
    net::OAuthToken accessToken_;
    bool waitingForCallback_ = false;
    bool signedIn_ = false;
    bool uploading_ = false;
    std::shared_ptr<net::HttpTask> activeRequest_;

    TKAttributedTextField* infoString_ = nullptr;
    NGTextView* titleTextField_ = nullptr;
    NGTextView* descriptionTextField_ = nullptr;
    NGTextView* tagsTextField_ = nullptr;
    TKPaneListChooser visibilityChooser_;
};
