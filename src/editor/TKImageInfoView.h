#pragma once

#include "kit/NGView.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Size.h"

#include <QString>

#include <cstdint>
#include <optional>

class TextField;

// The thin bar under the photo: zoom, date taken, file size, pixel size and depth, and the
// camera's ISO, focal length and exposure. The main window controller feeds it; the bar only
// formats and shows what it is given. Texts from the file are shown as plain text. Main thread
// only.
//
// Feeding order: on open and on save setImageName, setImageURL, setImageSize, then
// setMetadata (which refreshes everything); setSizeOfImage whenever the current image changes;
// setScalePercent on every zoom change.
class TKImageInfoView : public NGView
{
public:
    explicit TKImageInfoView(const Rect& frame = Rect());

    static constexpr double kHeight = 22.0;

    // The opened file's properties, unedited; std::nullopt means none. Takes the pixel size
    // from them (upright), except when they equal the properties held: a save hands the opened
    // file's properties over again, and the saved image's size must stay.
    void setMetadata(const std::optional<Dictionary>& metadata);
    const std::optional<Dictionary>& metadata() const { return metadata_; }
    void setSizeOfImage(Size size);
    Size sizeOfImage() const { return sizeOfImage_; }
    // Refreshes the zoom only when the value changes.
    void setScalePercent(std::optional<long> percent);
    std::optional<long> scalePercent() const { return scalePercent_; }
    // Kept for the next setMetadata, which refreshes.
    void setImageName(const QString& name) { imageName_ = name; }
    const QString& imageName() const { return imageName_; }
    void setImageURL(const QString& path) { imageURL_ = path; }
    const QString& imageURL() const { return imageURL_; }
    void setImageSize(std::int64_t byteCount) { imageSize_ = byteCount; }
    std::int64_t imageSize() const { return imageSize_; }
    bool originalFileExists() const { return originalFileExists_; }
    void setOriginalFileExists(bool exists) { originalFileExists_ = exists; }

    void updateView();
    void updateName();
    void updateDate();
    void updateDimensions();
    void updateImageSize();
    void updatePhotoInfo();
    void layoutTextFields();

    // Keeps the bar inside its superview's bounds, then lays the fields out.
    void setFrame(const Rect& frame) override;

    TextField* nameTextField() const { return nameTextField_; }
    TextField* dateTextField() const { return dateTextField_; }
    TextField* dimensionsTextField() const { return dimensionsTextField_; }
    TextField* sizeTextField() const { return sizeTextField_; }
    TextField* photoInfoTextField() const { return photoInfoTextField_; }
    View* photoInfoSeparator() const { return photoInfoSeparator_; }

    // "ISO 200, 35mm, 1/125 sec" from the parts present; empty when none is.
    static QString photoInfoString(const Dictionary& metadata);

private:
    TextField* makeField();
    void arrangeFields();
    QString fileSizeString() const;

    TextField* nameTextField_ = nullptr;
    TextField* dateTextField_ = nullptr;
    TextField* dimensionsTextField_ = nullptr;
    TextField* sizeTextField_ = nullptr;
    TextField* photoInfoTextField_ = nullptr;
    View* photoInfoSeparator_ = nullptr;

    std::optional<Dictionary> metadata_;
    QString imageName_;
    QString imageURL_;
    std::int64_t imageSize_ = 0;
    Size sizeOfImage_;
    std::optional<long> scalePercent_;
    bool originalFileExists_ = false;
};
