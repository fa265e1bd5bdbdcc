#pragma once

#include "kit/Preferences.h"
#include "sharing/TKFacebookViewControllerDelegate.h"
#include "sharing/TKPaneListChooser.h"
#include "sharing/TKWebServicePane.h"

#include <string_view>
#include <vector>

class NGTextView;

// The Facebook pane of the sharing window. Its view is the sign-in view: the sign-in dialog
// opens in the user's browser, which comes back through "kelvane://callback" with the access
// token. Once the token is confirmed the pane swaps in its second view, the upload form: the
// account name, a caption, the album list (the default album, the account's albums that take
// uploads, "Create New Album") and the name of a new album. The token stays in the keyring
// until Log Out. run() starts the sign-in or the check of a stored token. Main thread only.
class TKFacebookViewController : public TKWebServicePane
{
public:
    static constexpr const char* kAccessTokenItem = "facebook.accessToken";
    // The default album: an upload to the account's own photos lands there.
    static constexpr const char* kDefaultAlbumName = "Kelvane Photos";
    static constexpr int kOperationUpload = 0;
    static constexpr int kOperationFetchingName = 4;

    TKFacebookViewController(TKFacebookViewControllerDelegate* delegate, TKFacebookViewControllerDataSource* dataSource);
    ~TKFacebookViewController() override;

    void run() override;
    bool canUpload() override { return !accessToken_.isEmpty(); }
    bool performOperation() override;
    void cancelRequest() override;
    void quitController() override;
    bool respondsToLogOut() const override { return true; }
    void logOut() override;
    View* secondView() override;

    // The browser's return from the sign-in dialog.
    void handleIncomingURL(const QString& url);
    bool isWaitingForCallback() const { return !expectedState_.isEmpty(); }
    const QString& accessToken() const { return accessToken_; }
    void setAccessToken(const QString& token);

    // "Kelvane Photos", the albums that take uploads, and "Create New Album" while signed in.
    std::vector<std::string> possibleAlbums() const;
    const std::vector<QString>& albumIDs() const { return albumIDs_; }
    void updateAlbumControls();
    void buttonAlbumClick(Control* sender);
    void signInButtonClick(Control* sender);

    TKAttributedTextField* userNameLabel() const { return userNameLabel_; }
    NGTextView* customMessageTextField() const { return customMessageTextField_; }
    NGTextView* customAlbumNameTextField() const { return customAlbumNameTextField_; }
    NGButton* albumComboBox() const { return albumChooser_.button(); }
    bool isShowingUploadForm() const;

protected:
    void loadView(View* view) override;
    Rect paneFrame() const override;

private:
    void runAuthorization();
    // Trades the sign-in's one-time code, with this sign-in's verifier, for the token.
    void exchangeCode(const QString& code);
    void validateAccessToken();
    void showUploadForm(bool show);
    void reloadAlbums();
    void albumsArrived(const net::HttpResponse& response);
    bool createNewAlbum();
    bool uploadImage();
    void uploadFinished(const net::Result<net::HttpResponse>& result);
    void runFailed(const QString& message);
    QUrl graphURL(const QString& path) const;

    TKFacebookViewControllerDelegate* delegate_;
    TKFacebookViewControllerDataSource* dataSource_;
    QString accessToken_;
    bool tokenLoaded_ = false;
    bool runRequested_ = false;
    int operation_ = kOperationUpload;
    // The random "state" of the sign-in under way; empty when none waits for the browser.
    QString expectedState_;
    // The PKCE verifier of that sign-in, kept in this process only until its code is traded.
    QString codeVerifier_;
    std::vector<QString> possibleAlbums_;
    std::vector<QString> albumIDs_;
    QString createdAlbumID_;
    bool uploading_ = false;
    std::shared_ptr<net::HttpTask> activeRequest_;
    std::shared_ptr<net::HttpTask> validationRequest_;
    std::shared_ptr<net::HttpTask> albumsRequest_;
    std::shared_ptr<net::HttpTask> tokenRequest_;

    QPointer<View> secondView_;
    TKAttributedTextField* signInLabel_ = nullptr;
    TKAttributedTextField* userNameLabel_ = nullptr;
    NGTextView* customMessageTextField_ = nullptr;
    TKAttributedTextField* customAlbumNameLabel_ = nullptr;
    NGTextView* customAlbumNameTextField_ = nullptr;
    TKPaneListChooser albumChooser_;
};
