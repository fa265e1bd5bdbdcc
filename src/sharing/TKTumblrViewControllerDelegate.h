#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"

#include <cstdint>
#include <memory>
#include <optional>

class SharingServiceProtocol;

// What the Tumblr pane tells its owner (the sharing window). Only the release is required;
// the defaults of the others do nothing or answer "not implemented" (nullopt).
class TKTumblrViewControllerDelegate
{
public:
    virtual ~TKTumblrViewControllerDelegate() = default;

    virtual void tkTumblrViewControllerWantsRelease(SharingServiceProtocol* pane) = 0;
    virtual std::optional<Dictionary> sharedImageProperties() { return std::nullopt; }
    virtual void tkStartUpladingTumblrViewController(SharingServiceProtocol*) {}
    virtual void tkFinishUpladingTumblrViewController(SharingServiceProtocol*) {}
    virtual void tkUpladingTumblrViewControllerUploadPercents(SharingServiceProtocol*, std::uint64_t) {}
    virtual void tkTumblrControllerDidChangePassword(SharingServiceProtocol*) {}
};

// What the Tumblr pane asks its owner for.
class TKTumblrViewControllerDataSource
{
public:
    virtual ~TKTumblrViewControllerDataSource() = default;

    // The image to post, at the size the user chose.
    virtual std::shared_ptr<AppImage> imageForTumblrUpload() = 0;
};
