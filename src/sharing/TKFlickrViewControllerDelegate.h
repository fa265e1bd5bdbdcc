#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"

#include <cstdint>
#include <memory>
#include <optional>

class SharingServiceProtocol;

// What the Flickr pane tells its owner (the sharing window). Only the release is required;
// the defaults of the others do nothing or answer "not implemented" (nullopt).
class TKFlickrViewControllerDelegate
{
public:
    virtual ~TKFlickrViewControllerDelegate() = default;

    virtual void tkFlickrViewControllerWantsRelease(SharingServiceProtocol* pane) = 0;
    virtual std::optional<Dictionary> sharedImageProperties() { return std::nullopt; }
    virtual void tkStartUpladingFlickrViewController(SharingServiceProtocol*) {}
    virtual void tkFinishUpladingFlickrViewController(SharingServiceProtocol*) {}
    virtual void tkUpladingFlickrViewControllerUploadPercents(SharingServiceProtocol*, std::uint64_t) {}
    virtual void tkFlickrControllerDidChangeAuthToken(SharingServiceProtocol*) {}
};

// What the Flickr pane asks its owner for.
class TKFlickrViewControllerDataSource
{
public:
    virtual ~TKFlickrViewControllerDataSource() = default;

    // The image to upload, at the size the user chose.
    virtual std::shared_ptr<AppImage> imageForFlickrUpload() = 0;
};
