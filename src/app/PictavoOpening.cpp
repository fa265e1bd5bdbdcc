/*
 * Decodes photos and replaces the one in the editor, including going back to the photo as opened.
 * A path goes through openWithSavingCurrentImageURL, which waits for running work and has unsaved
 * changes dealt with, then openImageURL, which decodes on a later main-queue turn, and then
 * commitDecodedImage and continueOpenImage, which clear away the old photo and install the new
 * one. Photos above the pixel limit detour through openLargeImage, which scales them on a
 * background queue. The openInProgress flag spans all of this, and endOpening clears it, so each
 * way out of an opening has to reach that method.
 */
#include "app/PictavoOpening.h"

#include "app/NGDocumentController.h"
#include "app/PictavoErase.h"
#include "app/PictavoInfoBar.h"
#include "app/PictavoPluginMode.h"
#include "app/PictavoRouting.h"
#include "app/PictavoSaving.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/TKImageView.h"
#include "editor/DrawingToolbarController.h"
#include "editor/TKExifViewController.h"
#include "kit/ImageAdditional.h"
#include "kit/NGButtonController.h"
#include "kit/NGDialog.h"
#include "kit/Preferences.h"
#include "kit/TKProgress.h"
#include "kit/TKWindow.h"
#include "platform/appkit/PanelService.h"
#include "platform/coreimage/Image.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/ExifOrientation.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>

namespace {

// Software name written into every opened image's "{TIFF}" group.
QString softwareName()
{
    // Name and version are used only when both are present and not empty; a name "App" with
    // version "1.2" gives "App 1.2". Otherwise the fixed name stands in, so the software field is
    // never left blank.
    const Bundle& bundle = Bundle::mainBundle();
    const auto name = bundle.objectForInfoDictionaryKey("CFBundleName").string();
    const auto version = bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").string();
    if (!name || !version || name->isEmpty() || version->isEmpty())
        return QStringLiteral("Kelvane");
    return QStringLiteral("%1 %2").arg(*name, *version);
}

} // namespace

PictavoOpening::PictavoOpening(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

// Starts from a fixed list and appends the extensions the image readers report that are not in it
// yet. The check covers only the appended ones; the fixed list repeats a few entries, which
// photoOpenPanelRequest takes out.
QStringList PictavoOpening::readableFileTypes()
{
    QStringList types = QStringLiteral("tiff/tif/jpg/jpeg/png/bmp/nef/crw/cr2/nrw/orf/raw/rw2/ptx/ptx/3fr/erf/raf/raw/"
                                       "rwl/dng/mrw/mos/arw/srf/sr2/pef/jp2/exr/psd/gif")
                            .split('/');
    for (const std::string& extension : ImageSource::fileExtensions())
        if (const QString type = QString::fromStdString(extension); !types.contains(type))
            types.push_back(type);
    return types;
}

// An empty folder asks for the default from photoFolder; a given folder is used as it is, without
// checking that it exists.
OpenPanelRequest PictavoOpening::photoOpenPanelRequest(const QString& folder)
{
    OpenPanelRequest request;
    QStringList types = readableFileTypes();
    types.removeDuplicates();
    for (const QString& type : types)
        request.allowedFileTypes.push_back(type.toStdString());
    request.fileTypesName = localizedString("Photos");
    request.allFilesName = localizedString("All Files");
    request.directory = (folder.isEmpty() ? photoFolder() : folder).toStdString();
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    return request;
}

// Takes the folder of the first recent photo whose folder still exists, so one that was deleted or
// unmounted is passed over. After that come the Pictures folder and, if that is missing too, the
// home folder.
QString PictavoOpening::photoFolder()
{
    for (const QString& recent : Preferences::recentDocuments())
        if (const QFileInfo folder(QFileInfo(recent).absolutePath()); folder.isDir())
            return folder.absoluteFilePath();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

// Gives the long side of an image with the same proportions that stays just under the pixel limit.
// Long side divided by short side, times the limit, is the square of that long side. If the limit
// were 1,000,000, a 4000 by 1000 image would give sqrt(4 * 1,000,000) = 2000, less 1 = 1999, and
// so about 1999 by 500. The short side is taken as at least 1 to avoid dividing by zero.
double PictavoOpening::scaledSideForLimit(double width, double height)
{
    const double longSide = std::max(width, height);
    const double shortSide = std::max(1.0, std::min(width, height));
    return std::floor(std::sqrt(longSide / shortSide * kMaximumImagePixels)) - 1;
}

// An image of exactly the limit is still opened at full size. The sides are doubles, so the
// product of two large sides cannot overflow an integer.
bool PictavoOpening::exceedsLimit(double width, double height)
{
    return width * height > kMaximumImagePixels;
}

// The error pointer may be null. It is written only on failure, with the text of whichever step
// failed, creating the source or decoding it.
std::optional<DecodedImage> PictavoOpening::decode(const QString& path, std::string* error)
{
    std::string problem;
    auto source = ImageSource::createWithFile(path, &problem);
    if (!source) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    return decodeSource(*source, path, error);
}

// Gives no reason on failure, only an empty result. The fixed name passed on serves the message
// printed when decoding fails.
std::optional<DecodedImage> PictavoOpening::decodeData(const QByteArray& data)
{
    std::string error;
    auto source = ImageSource::createWithData(data, &error);
    if (!source)
        return std::nullopt;
    return decodeSource(*source, QStringLiteral("image data"));
}

// Reads the properties first, because they decide how large to decode, then decodes the first
// image and turns it upright. A returned value has an image with a bitmap; callers rely on that
// and do not check again.
std::optional<DecodedImage> PictavoOpening::decodeSource(const ImageSource& source, const QString& name,
                                                         std::string* reason)
{
    std::string error;
    DecodedImage decoded;
    decoded.type = source.type();
    decoded.fileProperties = source.propertiesAtIndex(0);
    // The edits further down go into this variable, while decoded.fileProperties keeps what the
    // file said and later feeds the metadata panel.
    Dictionary properties = decoded.fileProperties;
    // -1 stands for no orientation given. A value in the TIFF group, read below, wins over the one
    // at the top level.
    decoded.orientation = properties.integer(kImagePropertyOrientation).value_or(-1);
    Dictionary tiff = properties.dictionary(kImagePropertyTIFFDictionary);
    if (auto tiffOrientation = tiff.integer(kImagePropertyTIFFOrientation))
        decoded.orientation = *tiffOrientation;
    // An image above the limit is scaled down once open: readers that can decode it smaller (or
    // scale its rows as they read them) do so, and a large file is never decoded whole.
    const std::int64_t width = properties.integer(kImagePropertyPixelWidth).value_or(0);
    // A side of 0 means the properties do not give it. Then no smaller decode is asked for, and
    // fileSize falls back to the decoded image's size at the end.
    const std::int64_t height = properties.integer(kImagePropertyPixelHeight).value_or(0);
    DecodeTarget target;
    if (width > 0 && height > 0 && exceedsLimit(double(width), double(height)))
        target = DecodeTarget::forLongestSide(scaledSideForLimit(double(width), double(height)), width, height);
    // Damage is reported apart from the error: an image can come back together with a damage text,
    // which commitDecodedImage shows once the photo is open.
    auto bitmap = source.createImageAtIndex(0, target, &error, &decoded.damage);
    decoded.depth = int(properties.integer(kImagePropertyDepth).value_or(8));
    std::printf("Image orientation: %d, bpc: %u\n", int(decoded.orientation), unsigned(decoded.depth));
    std::fflush(stdout);
    if (!bitmap) {
        std::fprintf(stderr, "Cannot decode %s: %s\n", qPrintable(name), error.c_str());
        if (reason)
            *reason = error;
        return std::nullopt;
    }
    // The pixels are turned upright, so the orientation goes from the properties.
    properties.remove(kImagePropertyOrientation);
    tiff.remove(kImagePropertyTIFFOrientation);
    properties.remove(kImagePropertyHasAlpha);
    tiff.set(kImagePropertyTIFFSoftware, softwareName());
    properties.set(kImagePropertyTIFFDictionary, tiff);
    decoded.imageProperties = properties;
    // An image stored upright, in a layout the editor works in, is used as decoded: redrawing it
    // would only copy every pixel once more.
    if (!ExifOrientation::isValid(decoded.orientation) || decoded.orientation == 1) {
        // A bit depth without a conversion format leaves decoded.image empty, so the redraw below
        // takes over and converts it.
        if (ImageAdditional::conversionFormat(bitmap->bitsPerComponent()))
            decoded.image = AppImage::withBitmap(bitmap);
    }
    // Covers both a photo that has to be turned and an upright one whose pixel layout could not be
    // used directly.
    if (!decoded.image)
        decoded.image = ImageAdditional::initWithCGImageOrientation(bitmap, decoded.orientation);
    if (!decoded.image || !decoded.image->bitmap())
        return std::nullopt;
    // Makes one unit of the image's size equal one pixel, whatever size it had before.
    decoded.image->setSize(decoded.image->pixelSize());
    const bool turned =
        ExifOrientation::isValid(decoded.orientation) && ExifOrientation::swapsSides(decoded.orientation);
    // This is the full size of the file, even when the decoder returned fewer pixels; openImageURL
    // compares it with the limit. The sides are swapped for quarter turns: a file of 6000 by 4000
    // with orientation 6 gives 4000 by 6000, matching the upright image.
    decoded.fileSize = width > 0 && height > 0 ? Size{double(turned ? height : width), double(turned ? width : height)}
                                               : decoded.image->pixelSize();
    return decoded;
}

// Scales by the smaller of the two ratios, so the result fits inside the given size and keeps its
// proportions. An image of 4000 by 1000 in a box of 1999 by 1999 has ratios 0.49975 and 1.999 and
// becomes about 1999 by 500. Gives null when there is no bitmap, when the image is empty or when
// rendering fails.
std::shared_ptr<AppImage> PictavoOpening::resizeImageToCoverSize(const AppImage& image, Size size,
                                                                 int bitsPerComponent)
{
    const auto bitmap = image.bitmap();
    if (!bitmap)
        return nullptr;
    const ci::Image input = ci::Image::imageWithBitmap(bitmap);
    const Size extent = input.extent().size;
    if (extent.width <= 0 || extent.height <= 0)
        return nullptr;
    const double scale = std::min(size.width / extent.width, size.height / extent.height);
    const ci::Image scaled = input.imageByApplyingTransform(AffineTransform::makeScale(scale, scale));
    // A depth of 0 or less is read as unknown and rendered with 8 bits. Keeping the bitmap's own
    // color space avoids a change of colors along with the size.
    auto result = ImageAdditional::initWithCIImageBitsPerComponentColorSpaceRef(
        scaled, bitsPerComponent > 0 ? bitsPerComponent : 8, bitmap->colorSpace());
    if (!result || !result->bitmap())
        return nullptr;
    result->setSize(result->pixelSize());
    return result;
}

// The target side comes from the file's size, not from the image, which a reader may have reduced
// already. The image must not be null. When nothing needs doing, the same pointer comes back; a
// null result means the scaling failed.
std::shared_ptr<AppImage> PictavoOpening::scaledForLimit(const std::shared_ptr<AppImage>& image, Size fileSize,
                                                         int bitsPerComponent)
{
    const double side = scaledSideForLimit(fileSize.width, fileSize.height);
    const Size size = image->pixelSize();
    // A reader that scaled the rows down already gave the image its final size.
    if (std::max(size.width, size.height) <= side)
        return image;
    return resizeImageToCoverSize(*image, Size{side, side}, bitsPerComponent);
}

// The way in for a path from outside. It settles three things in order: whether other work is
// running, whether plug-in mode already holds its photo, and whether there are unsaved changes.
void PictavoOpening::openWithSavingCurrentImageURL(const QString& path)
{
    // A start screen still waiting to appear would otherwise come up over the photo being opened.
    Dispatch::cancelPreviousPerformRequests(&controller_, "_showSplashView");
    // One open at a time: a request that comes while a photo is being opened or saved waits
    // for that to end (the latest request wins) instead of being lost.
    if (state_.openInProgress || state_.resultRendersRunning > 0) {
        // The retry calls the controller's method of the same name, so all checks run again and a
        // still busy editor schedules another wait of 200 ms. Cancelling the earlier request under
        // the same name is what leaves only the latest path waiting.
        QPointer<PictavoViewController> self(&controller_);
        Dispatch::cancelPreviousPerformRequests(&controller_, "openWhenIdle");
        Dispatch::performAfterDelay(&controller_, "openWhenIdle", [self, path] {
            if (self && !self->state().terminating)
                self->openWithSavingCurrentImageURL(path);
        }, std::chrono::milliseconds(200));
        return;
    }
    // In plug-in mode the first photo stays: a later request is dropped without a message.
    if (state_.pluginMode && state_.image)
        return;
    if (!controller_.isDocumentEdited()) {
        openImageURL(path);
        return;
    }
    // The path is handed over before the question is asked, because the continuation names only
    // the kind of step to resume, not the file.
    controller_.saving().holdOpenRequest(path);
    controller_.saveDocumentIfUserNeededWithContinueSelector(SaveContinuation::OpenImageWithSavedURL);
}

// Expects unsaved changes to have been settled by the caller; it does not ask. A call while an
// open or a result render is running is dropped, not queued.
void PictavoOpening::openImageURL(const QString& path)
{
    if (state_.openInProgress || state_.resultRendersRunning > 0)
        return;
    // Set before the work is queued, so a second call made before that turn runs is already turned
    // away.
    own_.openInProgress = true;
    controller_.hideSplashView();
    TKProgress::beginProgressForWindow(controller_.window());
    QPointer<PictavoViewController> self(&controller_);
    // On a later turn, so that the progress sheet is drawn before the work begins.
    Dispatch::mainQueue().async([self, path] {
        if (!self)
            return;
        PictavoOpening& opening = self->opening();
        PictavoState& state = self->state();
        if (state.progressViewController)
            self->modalViewControllerDidFinish(state.progressViewController.get(), true);
        std::string error;
        auto decoded = decode(path, &error);
        // The busy state ends before the alert is shown, so the progress sheet does not compete
        // with it for the window.
        if (!decoded) {
            opening.endOpening();
            opening.showErrorOpeningFile(path, error);
            return;
        }
        const Size size = decoded->fileSize;
        if (exceedsLimit(size.width, size.height)) {
            // Returns without endOpening on purpose: the opening is still going on, and
            // openLargeImage ends it from its finish step.
            opening.openLargeImage(path, std::move(*decoded));
            return;
        }
        opening.commitDecodedImage(path, std::move(*decoded));
        opening.endOpening();
    });
}

// The counterpart to setting the flag and starting the progress sheet in openImageURL and
// revertImageToOriginal. Leaving it out on some path would keep later open requests waiting or
// dropped.
void PictavoOpening::endOpening()
{
    TKProgress::endProgressForWindow(controller_.window());
    own_.openInProgress = false;
}

void PictavoOpening::openLargeImage(const QString& path, DecodedImage decoded)
{
    // The image opens once both the scaling has finished and the notice has been dismissed.
    struct Join
    {
        std::shared_ptr<AppImage> scaled;
        bool scalingDone = false;
        bool noticeDone = false;
    };
    // Shared by the worker's reply and the alert's answer, which may come in either order. The
    // worker does not write to it directly but posts its result to the main queue.
    auto join = std::make_shared<Join>();
    auto decodedHolder = std::make_shared<DecodedImage>(std::move(decoded));
    QPointer<PictavoViewController> self(&controller_);
    // Called once after the scaling and once after the notice. The first call finds one flag still
    // false and returns; the second does the work. That is why the decoded photo can be moved out
    // below: no later call needs it.
    auto finish = [self, join, decodedHolder, path] {
        if (!self || !join->scalingDone || !join->noticeDone)
            return;
        PictavoOpening& opening = self->opening();
        if (!join->scaled) {
            opening.endOpening();
            opening.showErrorOpeningFile(path, "it could not be scaled down to the size limit");
            return;
        }
        // Only the pixels are exchanged. Type, properties and damage text stay those found when
        // the file was decoded.
        decodedHolder->image = join->scaled;
        opening.commitDecodedImage(path, std::move(*decodedHolder));
        opening.endOpening();
    };

    // The worker gets these copies and so does not have to reach into decodedHolder, which belongs
    // to the finish step.
    auto image = decodedHolder->image;
    const int depth = decodedHolder->depth;
    const Size fileSize = decodedHolder->fileSize;
    Dispatch::globalQueue(Dispatch::Priority::Default).async([image, depth, fileSize, join, finish] {
        auto scaled = scaledForLimit(image, fileSize, depth);
        Dispatch::mainQueue().async([join, scaled, finish] {
            join->scaled = scaled;
            join->scalingDone = true;
            finish();
        });
    });

    // The notice replaces the busy sheet while it is up; the sheet comes back if the scaling
    // is still running when the user dismisses it.
    TKProgress::endProgressForWindow(controller_.window());
    AlertRequest notice;
    notice.style = AlertStyle::Informational;
    // The placeholder is filled with the limit in whole millions of pixels, cut towards zero; a
    // limit of 50,000,000 would read 50.
    notice.messageText = localizedText("kStringWaitingResizeAutomaticallyImagePro")
                             .replace(QStringLiteral("%d"), QString::number(int(kMaximumImagePixels / 1e6)))
                             .toStdString();
    notice.buttons = {localizedString("Ok")};
    // With the scaling already done, finish commits the photo right here. Otherwise it returns
    // early, and the scaling's own call completes the opening.
    PanelService::shared().beginAlertSheet(notice, controller_.window(), [self, join, finish](AlertAnswer) {
        if (!self)
            return;
        join->noticeDone = true;
        if (!join->scalingDone)
            TKProgress::beginProgressForWindow(self->window());
        finish();
    });
}

// The order matters. The metadata controller has to be in place and the new image set before
// addRecentWithURL runs, because the information bar it refreshes reads both; the other way round
// it would show the old photo's values under the new name.
void PictavoOpening::commitDecodedImage(const QString& path, DecodedImage decoded)
{
    own_.imageProperties = std::move(decoded.imageProperties);
    own_.imageUTType = decoded.type;
    // The old panel is hidden before the next line replaces, and so destroys, its controller.
    if (state_.exifViewController)
        state_.exifViewController->hidePanel();
    own_.exifViewController = std::make_unique<TKExifViewController>(decoded.fileProperties);
    continueOpenImage(decoded.image);
    addRecentWithURL(path);
    if (!decoded.damage.empty())
        showDamagedFileNotice(path, decoded.damage);
}

// The file name goes into the headline and the reader's damage text into the details. Nothing
// waits for the answer, since the photo is already open.
void PictavoOpening::showDamagedFileNotice(const QString& path, const std::string& damage)
{
    AlertRequest notice;
    notice.style = AlertStyle::Informational;
    notice.messageText =
        localizedText("kStringDamagedImageAlertText").replace(QStringLiteral("%@"), QFileInfo(path).fileName()).toStdString();
    notice.informativeText = localizedText("kStringDamagedImageAlertInfo")
                                 .replace(QStringLiteral("%@"), QString::fromStdString(damage))
                                 .toStdString();
    notice.buttons = {localizedString("Ok")};
    PanelService::shared().beginAlertSheet(notice, controller_.window(), [](AlertAnswer) {});
}

// Shared by opening a file, taking an image without a file, and reverting. It first takes down
// what hangs on the old photo, then installs the new one with an empty undo history and an
// unedited document. With a null image only the first half and the final panel check take place.
void PictavoOpening::continueOpenImage(const std::shared_ptr<AppImage>& image)
{
    UndoManager* undo = controller_.undoManager();
    // Registration is off while tools and modes are switched, so those changes do not become undo
    // steps. It has to be switched on again below, once for each time it is switched off.
    if (undo)
        undo->disableUndoRegistration();
    // Whoever replaces the photo has asked already (save, revert): a pending retouch goes
    // with the old photo, without a question of its own when the mode changes below.
    if (DrawingToolbarController* toolPanel = state_.drawingToolbar.get())
        toolPanel->setEnabledStateForRetouchApplyButtons(false);
    // A crop under way ends without asking: the new photo starts in the paint tool.
    controller_.cancelCropButtonClick();
    // The Before/After and help views belong to the old photo.
    controller_.closeAdditionalView();
    if (state_.buttonController) {
        state_.buttonController->selectButtonWithTag(0);
        if (state_.painterView)
            controller_.eraseButtonClick(nullptr);
    }
    if (undo)
        undo->enableUndoRegistration();
    // Extra source photos belong to the photo they were added for.
    controller_.clearImagesForErasing();
    // The old canvas's state writes land before its folder is emptied.
    if (CIMicroPaintView* canvas = state_.painterView)
        canvas->waitForBackgroundWork();
    // Has to follow the wait above: a write still running in the background could otherwise put a
    // file into the folder just emptied.
    controller_.clearUndoAdditionalFolder();

    if (state_.originalImage != image)
        own_.originalImage = image;
    controller_.erase().closeDialogWithoutProgress();
    controller_.routing().releasePainter();

    if (image) {
        // Going through null first matters for reverting. If the current image is the original
        // itself, setImageAnimated would see the same pointer and return, and the canvas would not
        // be set up again.
        if (state_.image) {
            controller_.setTool(PictavoTool::None);
            setImage(nullptr);
        }
        // This registers an undo step back to the previous image. Clearing the history right after
        // it removes that step, so undo cannot lead into the old photo's state.
        setImageAnimated(image, false);
        if (undo)
            undo->removeAllActions();
        controller_.setDocumentEdited(false);
        controller_.validateUndoRedoButtonsState();
    }
    controller_.routing().validateMoveOfToolPanel();
}

// Makes the image current and brings canvas, buttons, tool and information bar into line. It
// registers no undo step for the image itself; setImageAnimated does that before calling here.
// Images are compared by pointer, so an equal copy counts as new.
void PictavoOpening::setImage(const std::shared_ptr<AppImage>& image)
{
    if (image == state_.image)
        return;
    own_.image = image;
    if (state_.responderView && state_.tool == PictavoTool::Crop)
        state_.responderView->setImageAnimated(image, true);
    CIMicroPaintView* canvas = state_.painterView;
    // The canvas is given the image only when it does not exist yet, when no tool is active, or
    // when a tool of the crop canvas is. With another tool, such as Paint, it is left as it is.
    if (!canvas || state_.tool == PictavoTool::None || isCropCanvasTool(state_.tool)) {
        UndoManager* undo = controller_.undoManager();
        // During an undo or redo the compare image is left alone, because setCompareImage
        // registered its own step and that step restores it.
        if (!undo || !(undo->isUndoing() || undo->isRedoing()))
            setCompareImage(image);
        controller_.applyNewImage(image);
        if (canvas)
            canvas->initializeAdvancedCompareCIImageWithImage(image);
    }
    UndoManager* undo = controller_.undoManager();
    // An undo or redo that arrives in this tool leaves it first, before the tool for the new image
    // is chosen below.
    if (undo && (undo->isUndoing() || undo->isRedoing()) && state_.tool == PictavoTool::Request4)
        controller_.setTool(PictavoTool::None);
    controller_.validateUndoRedoButtonsState();
    // A null image does not select Paint, so continueOpenImage can clear the photo with the tool
    // set to None.
    if (image && !isCropCanvasTool(state_.tool))
        controller_.setTool(PictavoTool::Paint);
    controller_.infoBar().imageChanged(image);
}

// Takes over an image the paint canvas already shows: it updates the current image and the bar,
// but touches neither the canvas nor the undo history. Outside the paint tool, or for a null or
// unchanged image, it does nothing.
void PictavoOpening::followPaintDocument(const std::shared_ptr<AppImage>& image)
{
    if (!image || image == state_.image || state_.tool != PictavoTool::Paint)
        return;
    own_.image = image;
    controller_.infoBar().imageChanged(image);
}

// The undo step calls the same method with the previous image, so undoing registers the opposite
// step in turn, which serves as the redo. The step holds the previous image by shared pointer and
// keeps its pixels in memory until the history drops it.
void PictavoOpening::setImageAnimated(const std::shared_ptr<AppImage>& image, bool animated)
{
    if (image == state_.image)
        return;
    if (UndoManager* undo = controller_.undoManager()) {
        std::shared_ptr<AppImage> previous = state_.image;
        QPointer<PictavoViewController> self(&controller_);
        undo->registerUndo(&controller_, [self, previous, animated] {
            if (self)
                self->setImageAnimated(previous, animated);
        });
    }
    setImage(image);
}

// Undo works as in setImageAnimated. The compare image has a step of its own because it does not
// change with every change of the current image.
void PictavoOpening::setCompareImage(const std::shared_ptr<AppImage>& image)
{
    if (image == state_.imageForCompare)
        return;
    if (UndoManager* undo = controller_.undoManager()) {
        std::shared_ptr<AppImage> previous = state_.imageForCompare;
        QPointer<PictavoViewController> self(&controller_);
        undo->registerUndo(&controller_, [self, previous] {
            if (self)
                self->setCompareImage(previous);
        });
    }
    own_.imageForCompare = image;
}

// Makes the path the document's location, stored as an absolute path, and refreshes what shows it.
// A depth is passed when the file on disk may differ from the opened photo; without one the bar
// keeps the depth from the metadata.
void PictavoOpening::addRecentWithURL(const QString& path, std::optional<std::int64_t> depthOnDisk)
{
    own_.currentImageURL = QFileInfo(path).absoluteFilePath();
    controller_.infoBar().fileChanged(path, depthOnDisk);
    controller_.validateWindowTitle();
    if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
        documents->noteNewRecentDocumentURL(path);
}

// The counterpart of openWithSavingCurrentImageURL for an image without a file. With unsaved
// changes, the image itself is held until the save question has been answered.
void PictavoOpening::openWithSavingCurrentImageNewImage(const std::shared_ptr<AppImage>& image)
{
    if (controller_.isDocumentEdited()) {
        controller_.saving().holdOpenRequest(image);
        controller_.saveDocumentIfUserNeededWithContinueSelector(SaveContinuation::OpenImageWithSavedImage);
        return;
    }
    openNewImage(image);
}

// There is no file behind this image, so properties, type and location are cleared; left in place,
// they would describe the photo before it. It is not added to the recent photos either.
void PictavoOpening::openNewImage(const std::shared_ptr<AppImage>& image)
{
    own_.imageProperties.reset();
    own_.imageUTType.clear();
    controller_.hideSplashView();
    if (!image)
        return;
    image->setSize(image->pixelSize());
    own_.currentImageURL.clear();
    continueOpenImage(image);
    if (UndoManager* undo = controller_.undoManager())
        undo->removeAllActions();
    controller_.setDocumentEdited(false);
    controller_.validateUndoRedoButtonsState();
}

void PictavoOpening::showErrorOpeningFile(const QString& path, const std::string& reason)
{
    AlertRequest request;
    request.style = AlertStyle::Warning;
    request.messageText = localizedString("kStringCantOpenImageAlertText");
    request.informativeText = localizedString("kStringCantOpenImageAlertInfo");
    // Which file, and what the reader found: a damaged file, a missing one or a folder.
    if (!path.isEmpty())
        request.informativeText += "\n\n“" + QFileInfo(path).fileName().toStdString() + "”";
    // With a file name the reason follows it after a colon, as in “photo.jpg”: reason. Without one
    // it starts a paragraph of its own.
    if (!reason.empty())
        request.informativeText += (path.isEmpty() ? "\n\n" : ": ") + reason;
    request.buttons = {localizedString("Ok")};
    QPointer<PictavoViewController> self(&controller_);
    // What follows depends on the state when the alert is closed, not when the error occurred. If
    // a photo is open, the editor simply stays with it.
    PanelService::shared().beginAlertSheet(request, controller_.window(), [self](AlertAnswer) {
        if (!self || self->state().image)
            return;
        // The host's photo would only fail again: the run ends after the one error.
        if (self->state().pluginMode) {
            self->pluginMode().hostImageCannotBeOpened();
            return;
        }
        // Queued under the name that openWithSavingCurrentImageURL cancels, so an open request
        // arriving in between keeps the start screen away.
        Dispatch::performAfterDelay(self, "_showSplashView", [self] {
            if (self)
                self->showSplashView();
        }, std::chrono::seconds(0));
    });
}

void PictavoOpening::revertToOriginalButtonClick()
{
    if (!state_.originalImage)
        return;
    AlertRequest request;
    request.style = AlertStyle::Warning;
    request.messageText = localizedString("kStringRevertToOriginalMessageAlertText");
    request.informativeText = localizedString("kStringRevertToOriginalAdditionalAlertText");
    request.buttons = {localizedString("Revert"), localizedString("Cancel")};
    QPointer<PictavoViewController> self(&controller_);
    PanelService::shared().beginAlertSheet(request, controller_.window(), [self](AlertAnswer answer) {
        // The first button is Revert only because it stands first in the list above; changing that
        // order would make Cancel revert the photo.
        if (self && answer.response == AlertFirstButtonReturn)
            self->opening().revertImageToOriginal();
    });
}

// Works in three queued turns: the first checks the state and starts the progress sheet, the
// second replaces the photo, and the third ends the busy state. The checks are made inside the
// first turn because an open may have started since the call.
void PictavoOpening::revertImageToOriginal()
{
    QPointer<PictavoViewController> self(&controller_);
    Dispatch::mainQueue().async([self] {
        if (!self)
            return;
        PictavoState& state = self->state();
        // Nothing to go back to, or an open is replacing the photo anyway.
        if (!state.originalImage || state.openInProgress || state.resultRendersRunning > 0)
            return;
        state.openInProgress = true;
        TKProgress::beginProgressForWindow(self->window());
        Dispatch::mainQueue().async([self] {
            if (!self)
                return;
            // The editor starts over from the photo as opened; file, type and properties stay.
            std::shared_ptr<AppImage> original = self->state().originalImage;
            // Goes straight to continueOpenImage, skipping commitDecodedImage, so the file is
            // neither read again nor noted again as recent. Edits and their undo history are gone
            // afterwards.
            self->opening().continueOpenImage(original);
            Dispatch::mainQueue().async([self] {
                if (self)
                    self->opening().endOpening();
            });
        });
    });
}

void PictavoOpening::importFromMediaBrowser()
{
    // There is no media library on this desktop: the user's Pictures folder stands in for it.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The folder is always passed explicitly, so the panel does not start in a recent photo's
    // folder as it would with an empty one.
    const OpenPanelRequest request =
        photoOpenPanelRequest(!pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
    QPointer<PictavoViewController> self(&controller_);
    PanelService::shared().beginOpenPanelSheet(request, controller_.window(), [self](FilePanelAnswer answer) {
        if (!self)
            return;
        // Only the first chosen path is opened. It takes the usual way in, so unsaved changes are
        // still asked about.
        if (answer.response == ModalResponseOK && !answer.paths.empty()) {
            self->openWithSavingCurrentImageURL(QString::fromStdString(answer.paths.front()));
            return;
        }
        // A cancelled panel with no photo open would leave an empty window, so the start screen
        // comes back.
        if (!self->state().image)
            Dispatch::performAfterDelay(self, "_showSplashView", [self] {
                if (self)
                    self->showSplashView();
            }, std::chrono::seconds(0));
    });
}
