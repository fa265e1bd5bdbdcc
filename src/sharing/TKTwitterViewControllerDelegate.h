#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/AppImage.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class SharingServiceProtocol;

// What the Twitter pane tells its owner (the sharing window). Only the release is required;
// the defaults of the others do nothing or answer "not implemented" (nullopt).
class TKTwitterViewControllerDelegate
{
public:
    virtual ~TKTwitterViewControllerDelegate() = default;

    virtual void tkTwitterViewControllerWantsRelease(SharingServiceProtocol* pane) = 0;
    // The open image's image-properties dictionary, written into the upload file.
    virtual std::optional<Dictionary> sharedImageProperties() { return std::nullopt; }
    virtual void tkStartUpladingTwitterViewController(SharingServiceProtocol*) {}
    virtual void tkFinishUpladingTwitterViewController(SharingServiceProtocol*) {}
    // `percent` from 0 to 100.
    virtual void tkUpladingTwitterViewControllerUploadPercents(SharingServiceProtocol*, std::uint64_t) {}
    // The credentials changed: the owner re-evaluates its Upload button.
    virtual void tkTwitterControllerDidChangePassword(SharingServiceProtocol*) {}
};

// What the Twitter pane asks its owner for; null answers mean "not implemented".
class TKTwitterViewControllerDataSource
{
public:
    virtual ~TKTwitterViewControllerDataSource() = default;

    // The image to upload, at the size the user chose.
    virtual std::shared_ptr<AppImage> imageForTwitPicUpload() { return nullptr; }
    // The status text posted in front of the picture's address.
    virtual std::optional<std::string> textToTwit() { return std::nullopt; }
    virtual Value presetCodePrefixToPostOnTwitter() { return {}; }
    virtual Value presetCodeToPostOnTwitter() { return {}; }
};
