#pragma once

#include "kit/NGButton.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Rect.h"
#include "platform/net/HttpClient.h"
#include "platform/net/OAuth1Signer.h"
#include "platform/net/SecretStore.h"
#include "platform/net/ServiceKeys.h"
#include "sharing/SharingServiceProtocol.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class Control;
class NGTextView;
class TKAttributedTextField;
class TKSpinner;

// What the four web-service panes share: the network client, the keyring, the services'
// keys and addresses, the upload file, the busy spinner and the percentages sent to the
// window. A pane builds its controls in loadView(); its view is made on first use and is
// deleted with the pane unless the window still holds it. Main thread only.
class TKWebServicePane : public QObject, public SharingServiceProtocol
{
public:
    ~TKWebServicePane() override;

    View* view() override;

    // Where sign-ins are kept: the desktop keyring (tests: a memory store).
    static std::shared_ptr<net::SecretStore> secretStore();
    static void setSecretStoreForTesting(std::shared_ptr<net::SecretStore> store);

    // The percentage of an upload: the whole part of sent / total x 100, plus one when
    // `plusOne`, never above 100; 0 for a total of 0.
    static std::uint64_t uploadPercent(qint64 sent, qint64 total, bool plusOne);

    // A failed exchange in words for an alert: the layer's message, or the HTTP status with
    // the service's own message when it gave one.
    static QString failureText(const net::Error& error);
    static QString failureText(int httpStatus, const QString& serviceMessage);

protected:
    TKWebServicePane();

    // REQUIRED: adds the pane's controls to `view` (laid out in the service's pane frame).
    virtual void loadView(View* view) = 0;
    // The frame of the pane's view.
    virtual Rect paneFrame() const = 0;

    net::HttpClient& client() { return client_; }
    // A service's address: `root` (its setting) followed by `path`.
    static QUrl serviceURL(const QUrl& root, const QString& path);
    static const net::ServiceKeys& keys() { return net::ServiceKeys::current(); }

    // Writes the upload JPEG of `image` with `properties` into the upload folder. Empty, with
    // the reason shown, when it cannot.
    static QString writeUploadFile(const std::shared_ptr<AppImage>& image, const std::optional<Dictionary>& properties);
    // An OAuth token pair as one keyring item (form-encoded key and secret).
    static QString encodeToken(const net::OAuthToken& token);
    static std::optional<net::OAuthToken> decodeToken(const QString& stored);

    // A drop-down alert with a localized key or a text.
    static void alert(const QString& message);
    // The same with the reason on a line of its own under it (nothing when it is empty).
    static void alert(const QString& message, const QString& reason);
    static QString localized(const char* key);

    void setSpinnerVisible(bool visible);
    bool isSpinnerVisible() const;

    // Controls in the panes' look.
    TKAttributedTextField* addLabel(View* parent, const Rect& frame, const std::string& text);
    NGTextView* addTextView(View* parent, const Rect& frame, int style, const std::string& text);
    template <class Pane>
    NGButton* addButton(View* parent, const Rect& frame, const std::string& title, void (Pane::*action)(Control*))
    {
        NGButton* button = makeButton(parent, frame, title, false);
        button->setTargetAction(static_cast<Pane*>(this), action);
        return button;
    }
    template <class Pane>
    NGButton* addDropDown(View* parent, const Rect& frame, void (Pane::*action)(Control*))
    {
        NGButton* button = makeButton(parent, frame, std::string(), true);
        button->setTargetAction(static_cast<Pane*>(this), action);
        return button;
    }

private:
    NGButton* makeButton(View* parent, const Rect& frame, const std::string& title, bool dropDown);

    net::HttpClient client_;
    QPointer<View> view_;
    TKSpinner* spinner_ = nullptr;
};
