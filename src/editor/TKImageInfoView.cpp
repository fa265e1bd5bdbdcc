/*
 * Formats a photo's properties into a row of small text fields and places them from left to right.
 * Setters store values; setMetadata then rebuilds every text, while a new pixel size or zoom
 * refreshes only its own field. Widths follow the texts, so a changed text means placing the whole
 * row again. The zoom text also depends on a flag that setMetadata raises, so a zoom set earlier
 * is stored and can appear once a file's properties arrive.
 */
#include "editor/TKImageInfoView.h"

#include <QLineEdit> // TextField.h needs the editor class complete

#include "editor/DictionaryExif.h"
#include "editor/EditorLocalization.h"
#include "kit/TKImageUtils.h"
#include "platform/appkit/Font.h"
#include "platform/appkit/TextField.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace {

constexpr double kFontSize = 11.0;
constexpr double kFieldHeight = 15.0;
constexpr double kLeftMargin = 10.0;
constexpr double kFieldGap = 14.0;

// The file's own dates when its metadata has none: when it was made, else last written.
std::optional<QDateTime> fileDate(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    // birthTime() is invalid where no creation time is available; the last write time stands in
    // then.
    QDateTime date = info.birthTime();
    if (!date.isValid())
        date = info.lastModified();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

} // namespace

TKImageInfoView::TKImageInfoView(const Rect& frame) : NGView(frame)
{
    setBackgroundColor(Color::deviceWhite(0.13));
    nameTextField_ = makeField();
    dateTextField_ = makeField();
    dimensionsTextField_ = makeField();
    sizeTextField_ = makeField();
    // The size reads inside the dimensions text; the field keeps its own text for callers.
    sizeTextField_->setHidden(true);
    photoInfoSeparator_ = new NGView(Rect(0, 0, 1, kFieldHeight - 3));
    static_cast<NGView*>(photoInfoSeparator_)->setBackgroundColor(Color::deviceWhite(0.45));
    addSubview(photoInfoSeparator_);
    photoInfoTextField_ = makeField();
    // Starts hidden; the first opened file shows it.
    setHidden(true);
}

TextField* TKImageInfoView::makeField()
{
    // Fields start with zero width; arrangeFields gives the visible ones a width from their text.
    TextField* field = TextField::labelWithString("", Rect(0, 0, 0, kFieldHeight));
    field->setFont(Font::systemFontOfSize(kFontSize));
    field->setTextColor(Color::deviceWhite(0.78));
    addSubview(field);
    return field;
}

void TKImageInfoView::setMetadata(const std::optional<Dictionary>& metadata)
{
    // Set before updateView, since updateName does nothing while this is false.
    originalFileExists_ = true;
    // Compared before metadata_ is overwritten. Two absent values count as the same file.
    const bool sameFile = metadata_.has_value() == metadata.has_value() && (!metadata || *metadata_ == *metadata);
    metadata_ = metadata;
    // A held size of 0x0 is replaced even when the properties are equal, because no real size is
    // known yet.
    if (!sameFile || (sizeOfImage_.width == 0 && sizeOfImage_.height == 0))
        sizeOfImage_ = TKImageUtils::imageSizeConsideringOrientationFromMetadata(metadata);
    updateView();
    layoutTextFields();
}

void TKImageInfoView::setSizeOfImage(Size size)
{
    sizeOfImage_ = size;
    // Only this text changes, but its width moves the separator and the camera text, so the row is
    // placed again.
    updateDimensions();
    arrangeFields();
}

void TKImageInfoView::setScalePercent(std::optional<long> percent)
{
    if (percent == scalePercent_)
        return;
    scalePercent_ = percent;
    updateName();
    layoutTextFields();
}

void TKImageInfoView::updateView()
{
    updateDate();
    updateDimensions();
    updatePhotoInfo();
    updateName();
    updateImageSize();
    arrangeFields();
}

void TKImageInfoView::updateName()
{
    if (!originalFileExists_)
        return;
    // Before the first zoom value there is no number to show.
    if (imageName_.isEmpty() || !scalePercent_) {
        nameTextField_->setStringValue("");
        return;
    }
    nameTextField_->setStringValue(
        QStringLiteral("%1: %2%").arg(localizedText("Zoom")).arg(*scalePercent_).toStdString());
}

void TKImageInfoView::updateDate()
{
    if (!metadata_) {
        dateTextField_->setStringValue("");
        return;
    }
    // The date in the metadata wins and the file's own date is the fallback. Without metadata the
    // field stays empty and the file is not asked.
    std::optional<QString> date = DictionaryExif::dateString(*metadata_);
    if (!date) {
        if (const std::optional<QDateTime> made = fileDate(imageURL_))
            date = DictionaryExif::mediumDateTimeString(*made);
    }
    dateTextField_->setStringValue(date.value_or(QString()).toStdString());
}

QString TKImageInfoView::fileSizeString() const
{
    return TKImageUtils::stringFromByteCount(imageSize_);
}

void TKImageInfoView::updateDimensions()
{
    if (!metadata_) {
        dimensionsTextField_->setStringValue("");
        return;
    }
    const long width = long(sizeOfImage_.width);
    const long height = long(sizeOfImage_.height);
    const QString dimensions =
        width == 0 && height == 0 ? QString() : QStringLiteral("%1x%2").arg(width).arg(height);
    const QString depth = QStringLiteral("%1-Bit").arg(TKImageUtils::dephtFromMetadata(metadata_));
    // The three-argument arg() fills all places in one pass, so a percent sign inside one of the
    // texts is not taken for a place marker.
    dimensionsTextField_->setStringValue(
        QStringLiteral("%1, %2, %3").arg(fileSizeString(), dimensions, depth).toStdString());
}

void TKImageInfoView::updateImageSize()
{
    sizeTextField_->setStringValue((fileSizeString() + QLatin1Char(',')).toStdString());
}

QString TKImageInfoView::photoInfoString(const Dictionary& metadata)
{
    // Each later part brings a leading comma only when an earlier part exists, so a missing ISO
    // gives "35mm, 1/125 sec" without a stray comma.
    QString iso;
    if (const std::optional<QString> value = DictionaryExif::ISO(metadata))
        iso = QStringLiteral("ISO ") + *value;
    QString focal;
    if (std::optional<QString> value = DictionaryExif::focalLengthTrimmed(metadata)) {
        // Trimmed on its "."; shown with the user's decimal sign, as the other numbers of the bar.
        value->replace(QLatin1Char('.'), QLocale().decimalPoint());
        focal = (iso.isEmpty() ? QString() : QStringLiteral(", ")) + *value + QStringLiteral("mm");
    }
    QString exposure;
    if (const std::optional<QString> value = DictionaryExif::exposureTimeString(metadata))
        exposure = (iso.isEmpty() && focal.isEmpty() ? QString() : QStringLiteral(", ")) + *value;
    return iso + focal + exposure;
}

void TKImageInfoView::updatePhotoInfo()
{
    if (!metadata_) {
        photoInfoTextField_->setStringValue("");
        return;
    }
    const QString info = photoInfoString(*metadata_);
    photoInfoTextField_->setStringValue(info.toStdString());
    // With no camera text the line would divide nothing, so it is hidden too.
    photoInfoSeparator_->setHidden(info.isEmpty());
}

void TKImageInfoView::layoutTextFields()
{
    // A hidden bar is skipped here, but updateView still places its fields because it calls
    // arrangeFields directly.
    if (isHiddenOrHasHiddenAncestor() || !originalFileExists_)
        return;
    // The zoom has no field of its own here, so the name field shows it.
    updateName();
    arrangeFields();
}

// Left to right, each field as wide as its text: zoom, date, dimensions, separator, camera. In a
// narrow window the fields end at the bar's edge, and a cut field shows its whole text as a tip.
void TKImageInfoView::arrangeFields()
{
    // Centres the row vertically; a bar lower than a field starts it at 0 instead of at a negative
    // y.
    const double y = std::max(0.0, (bounds().size.height - kFieldHeight) / 2);
    const double right = bounds().size.width;
    double x = kLeftMargin;
    const auto place = [&](TextField* field) {
        // An empty text wants no width at all, not even the 6 points of padding.
        const double wanted = field->stringValue().empty() ? 0.0 : field->attributedStringValue().size().width + 6;
        const double left = std::min(x, right);
        // left never passes right, so the room is at least 0. With right 200, x 150 and a wanted
        // width of 80, the field gets 50 and a tip; x then becomes 214, so the next field starts
        // at 200 with width 0.
        const double width = std::clamp(right - left, 0.0, wanted);
        field->setFrame(Rect(left, y, width, kFieldHeight));
        field->setToolTip(width < wanted ? QString::fromStdString(field->stringValue()) : QString());
        return width;
    };
    // A field without width adds no gap, so an absent date leaves no hole in the row.
    for (TextField* field : {nameTextField_, dateTextField_, dimensionsTextField_})
        if (const double width = place(field); width > 0)
            x += width + kFieldGap;
    // x already includes the gap after the last shown field, so stepping back half of it puts the
    // line in the middle of that gap.
    photoInfoSeparator_->setFrame(Rect(x - kFieldGap / 2, y + 1.5, 1, kFieldHeight - 3));
    place(photoInfoTextField_);
}

void TKImageInfoView::setFrame(const Rect& frame)
{
    Rect kept = frame;
    if (View* parent = superview()) {
        const Rect bounds = parent->bounds();
        // Only an overhang on the right is cut: a bar at 0 that is 1000 wide becomes 800 wide in a
        // parent of 800.
        const double excess = kept.maxX() - bounds.maxX();
        if (excess > 0)
            kept.size.width -= excess;
    }
    NGView::setFrame(kept);
    if (superview())
        layoutTextFields();
}
