/*
 * Collects extra images for the erase, one decode at a time. A path goes to a global queue for
 * decoding and scaling, then the result returns to the main queue, where it is appended to the
 * list or reported as an error. The flag decoding_ blocks a second request meanwhile, and
 * generation_ ties a running decode to the list it was started for, so clear can abandon it
 * without waiting.
 */
#include "app/PictavoExtraSources.h"

#include "app/ShellText.h"

#include "app/PictavoOpening.h"
#include "app/PictavoViewController.h"
#include "editor/DrawingToolbarController.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Dispatch.h"

#include <QPointer>

// state_ and own_ refer to the same state, one for reading and one for writing, so an image pushed
// through own_ is counted at once through state_.
PictavoExtraSources::PictavoExtraSources(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

void PictavoExtraSources::setAddButtonEnabled(bool enabled)
{
    if (DrawingToolbarController* panel = state_.drawingToolbar.get())
        if (Button* add = panel->addImageButton())
            add->setEnabled(enabled);
}

void PictavoExtraSources::addImageForErasing()
{
    if (decoding_)
        return;
    OpenPanelRequest request = PictavoOpening::photoOpenPanelRequest();
    request.title = localizedString("Choose a Source Photo for Erasing");
    request.prompt = localizedString("Add");
    QPointer<PictavoViewController> self(&controller_);
    // The answer may arrive after the window has gone, hence the QPointer. Just the first chosen
    // path is used.
    PanelService::shared().beginOpenPanelSheet(request, controller_.window(), [self](FilePanelAnswer answer) {
        if (self && answer.response == ModalResponseOK && !answer.paths.empty())
            self->extraSources().addImageForErasingFromPath(QString::fromStdString(answer.paths.front()));
    });
}

void PictavoExtraSources::addImageForErasingFromPath(const QString& path)
{
    // Checked again because a decode may have started while the panel was open, and because this
    // method can be called directly.
    if (decoding_)
        return;
    decoding_ = true;
    setAddButtonEnabled(false);
    const int generation = generation_;
    QPointer<PictavoViewController> self(&controller_);
    Dispatch::globalQueue(Dispatch::Priority::Default).async([self, generation, path] {
        // Only the pixels are taken: the open photo keeps its own properties and type.
        std::string error;
        auto decoded = PictavoOpening::decode(path, &error);
        std::shared_ptr<AppImage> image = decoded ? decoded->image : nullptr;
        // The limit is tested against the size in the file. If scaling yields null, the image
        // takes the same failure path as one that could not be decoded.
        if (image && PictavoOpening::exceedsLimit(decoded->fileSize.width, decoded->fileSize.height))
            image = PictavoOpening::scaledForLimit(image, decoded->fileSize, decoded->depth);
        Dispatch::mainQueue().async([self, generation, image, path, error] {
            if (!self)
                return;
            PictavoExtraSources& sources = self->extraSources();
            // If a decode starts at generation 3 and clear raises it to 4, the result is dropped
            // here. It leaves decoding_ alone, since that flag may by then belong to a newer
            // decode.
            if (generation != sources.generation_)
                return; // another photo was opened meanwhile
            sources.decoding_ = false;
            if (!image) {
                sources.setAddButtonEnabled(true);
                // The error is shown from a separate delayed call, after this block has finished,
                // so the controller is checked once more.
                Dispatch::performAfterDelay(
                    self, "showErrorOpeningFile",
                    [self, path, error] {
                        if (self)
                            self->showErrorOpeningFile(path, error);
                    },
                    std::chrono::seconds(0));
                return;
            }
            sources.continueAddImageIntoErasingArray(image);
        });
    });
}

void PictavoExtraSources::continueAddImageIntoErasingArray(const std::shared_ptr<AppImage>& image)
{
    if (!image)
        return;
    own_.imagesForErasingArray.push_back(image);
    setAddButtonEnabled(true);
    if (DrawingToolbarController* panel = state_.drawingToolbar.get())
        panel->setCountOfImagesForErase(long(state_.imagesForErasingArray.size()));
}

void PictavoExtraSources::clear()
{
    ++generation_;
    // Resetting the flag lets a new decode start at once, even while the abandoned one is still
    // running.
    decoding_ = false;
    own_.imagesForErasingArray.clear();
    setAddButtonEnabled(true);
    if (DrawingToolbarController* panel = state_.drawingToolbar.get())
        panel->setCountOfImagesForErase(0);
}
