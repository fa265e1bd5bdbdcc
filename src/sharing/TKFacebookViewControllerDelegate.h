#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/AppImage.h"

#include <cstdint>
#include <memory>
#include <optional>

class SharingServiceProtocol;

// What the Facebook pane tells its owner (the sharing window). Only the release is required;
// the defaults of the others do nothing or answer "not implemented" (nullopt).
class TKFacebookViewControllerDelegate
{
public:
    virtual ~TKFacebookViewControllerDelegate() = default;

    virtual void tkFacebookViewControllerWantsRelease(SharingServiceProtocol* pane) = 0;
    virtual std::optional<Dictionary> sharedImageProperties() { return std::nullopt; }
    virtual void tkStartUpladingFacebookViewController(SharingServiceProtocol*) {}
    virtual void tkFinishUpladingFacebookViewController(SharingServiceProtocol*) {}
    virtual void tkUpladingFacebookViewControllerUploadPercents(SharingServiceProtocol*, std::uint64_t) {}
    virtual void tkFacebookControllerDidChangeAccessToken(SharingServiceProtocol*) {}
    // The pane swapped its views or its sign-in state changed.
    virtual void updateControls() {}
};

// What the Facebook pane asks its owner for; null answers mean "not implemented". The
// post and like values serve operations the sharing window never creates.
class TKFacebookViewControllerDataSource
{
public:
    virtual ~TKFacebookViewControllerDataSource() = default;

    virtual std::shared_ptr<AppImage> imageForFacebookUpload() { return nullptr; }
    virtual Value presetCodePrefixToPostOnFacebook() { return {}; }
    virtual Value presetCodeToPostOnFacebook() { return {}; }
    virtual Value appLinkToPostOnFacebook() { return {}; }
    virtual Value appLinkNameToPostOnFacebook() { return {}; }
    virtual Value likeMessageOnFacebook() { return {}; }
    virtual Value likeAppLinkOnFacebook() { return {}; }
    virtual Value likeAppLinkNameOnFacebook() { return {}; }
    virtual Value likeImageLinkOnFacebook() { return {}; }
    virtual Value likeCustomActionsOnFacebook() { return {}; }
};
