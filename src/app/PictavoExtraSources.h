#pragma once

#include "platform/graphics/AppImage.h"

#include <memory>

class PictavoViewController;
struct PictavoState;
struct PictavoExtraSourceState;

// Extra photos of the same scene that the erase may take patches from: chosen in an open panel,
// decoded off the main thread without touching the open photo's file, type or properties, and
// scaled to the pixel limit when larger. The list belongs to the photo it was made for.
class PictavoExtraSources
{
public:
    PictavoExtraSources(PictavoViewController& controller, PictavoState& state);

    // The tool panel's add button: asks for a photo.
    void addImageForErasing();
    // Decodes `path` and adds it (what the open panel's OK does).
    void addImageForErasingFromPath(const QString& path);
    void continueAddImageIntoErasingArray(const std::shared_ptr<AppImage>& image);
    // Empties the list; a decode still running for the old photo is dropped when it ends.
    void clear();
    bool isDecoding() const { return decoding_; }

private:
    void setAddButtonEnabled(bool enabled);

    PictavoViewController& controller_;
    const PictavoState& state_;
    // The part of the state this collaborator writes.
    PictavoExtraSourceState& own_;
    int generation_ = 0;
    bool decoding_ = false;
};
