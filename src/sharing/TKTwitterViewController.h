#pragma once

#include "kit/NGTextViewTextDelegate.h"
#include "kit/Preferences.h"
#include "sharing/TKTwitterViewControllerDelegate.h"
#include "sharing/TKWebServicePane.h"

#include <string_view>

class NGTextView;

// The Twitter pane of the sharing window: the user's name and password, a picture message and
// a status text. Upload signs in by xAuth, uploads the photo to the picture host with an
// OAuth Echo authorisation (the host checks the user with Twitter), then posts the status
// followed by the picture's address. The user name stays in the settings, the password and
// the token in the keyring, until Log Out. Main thread only.
class TKTwitterViewController : public TKWebServicePane, public NGTextViewTextDelegate
{
public:
    static constexpr const char* kPasswordItem = "k_Twitter_User_Password_Key";
    static constexpr const char* kAccessTokenItem = "Novaglass.OAuth_provider";

    TKTwitterViewController(TKTwitterViewControllerDelegate* delegate, TKTwitterViewControllerDataSource* dataSource);
    ~TKTwitterViewController() override;

    bool canUpload() override;
    bool performOperation() override;
    void cancelRequest() override;
    void quitController() override;

    // Forgets the account: fields emptied, the name, password and token removed.
    void logout();
    void logoutButtonClick(Control* sender);
    void textDidChangeInTextView(NGTextView* view) override;

    NGTextView* usernameTextField() const { return usernameTextField_; }
    NGTextView* passwordTextField() const { return passwordTextField_; }
    NGTextView* customMessageTextField() const { return customMessageTextField_; }
    NGTextView* tweetTextField() const { return tweetTextField_; }

protected:
    void loadView(View* view) override;
    Rect paneFrame() const override;

private:
    void signedIn(const net::OAuthToken& token, const QString& user, const QString& password);
    void uploadToTwitPic();
    void twitPicFinished(const net::Result<net::HttpResponse>& result);
    void postStatus(const QString& pictureURL);
    // Ends the run; says `message` (a key or a text) with `reason` under it, when it is not empty.
    void failed(const QString& message, const QString& reason = {});
    net::OAuth1Signer signer() const;

    TKTwitterViewControllerDelegate* delegate_;
    TKTwitterViewControllerDataSource* dataSource_;
    net::OAuthToken accessToken_;
    bool posting_ = false;
    std::shared_ptr<net::HttpTask> activeRequest_;

    NGTextView* usernameTextField_ = nullptr;
    NGTextView* passwordTextField_ = nullptr;
    NGTextView* customMessageTextField_ = nullptr;
    NGTextView* tweetTextField_ = nullptr;
};
