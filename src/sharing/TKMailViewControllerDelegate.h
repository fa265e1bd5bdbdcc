#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/graphics/AppImage.h"

#include <memory>
#include <optional>

class SharingServiceProtocol;

// What the Mail pane tells its owner (the sharing window).
class TKMailViewControllerDelegate
{
public:
    virtual ~TKMailViewControllerDelegate() = default;

    // The open image's image-properties dictionary, written into the attachment.
    virtual std::optional<Dictionary> sharedImageProperties() = 0;
    virtual void tkMailViewControllerWantsRelease(SharingServiceProtocol* pane) = 0;
    // The photo went to the mail program (the owner may close itself then).
    virtual void tkMailViewControllerDidSendMail(SharingServiceProtocol*) {}
};

// What the Mail pane asks its owner for.
class TKMailViewControllerDataSource
{
public:
    virtual ~TKMailViewControllerDataSource() = default;

    // The image to attach, at the size the user chose.
    virtual std::shared_ptr<AppImage> imageForMailUpload() = 0;
};
