#include "app/PictavoSaving.h"

#include "app/NGDocumentController.h"
#include "app/PictavoOpening.h"
#include "app/PictavoPluginMode.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "app/UndoCacheFolder.h"
#include "canvas/CIMicroPaintView.h"
#include "editor/TKCameraBrowserWindowController.h"
#include "kit/TKProgress.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "sharing/TKExportOptionsView.h"

#include <QFileInfo>
#include <QPointer>

#include <cstdio>
#include <utility>

PictavoSaving::PictavoSaving(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

QString PictavoSaving::representedFilePath() const
{
    return state_.currentImageURL;
}

std::shared_ptr<AppImage> PictavoSaving::resultImage()
{
    const PaintCanvasModel::ResultRender result = resultRender();
    if (auto image = result.get())
        return image;
    return state_.image;
}

PaintCanvasModel::ResultRender PictavoSaving::resultRender()
{
    PaintCanvasModel::ResultRender result;
    if (CIMicroPaintView* canvas = state_.painterView; canvas && controller_.isDocumentEdited())
        result = canvas->model().resultRender(true);
    if (!result.image && !result.render)
        result.image = state_.image;
    return result;
}

void PictavoSaving::continueWithResultImage(std::function<void(std::shared_ptr<AppImage>)> block)
{
    TKProgress::beginProgressForWindow(controller_.window());
    QPointer<PictavoViewController> self(&controller_);
    std::shared_ptr<AppImage> image = state_.image;
    // The composition is taken here; the render holds only values and runs on a worker.
    const PaintCanvasModel::ResultRender result = resultRender();
    // Until the result is back, no other photo replaces this one.
    ++own_.resultRendersRunning;
    Dispatch::globalQueue(Dispatch::Priority::High).async([self, result, image, block] {
        std::shared_ptr<AppImage> rendered = result.get();
        if (!rendered)
            rendered = image;
        Dispatch::mainQueue().async([self, rendered, block]() mutable {
            if (self) {
                --self->state().resultRendersRunning;
                TKProgress::endProgressForWindow(self->window());
                block(rendered);
            }
            // A full-size result nothing kept is freed on a worker: unmapping a 24 MP photo held
            // the main thread 10 ms and more.
            Dispatch::globalQueue(Dispatch::Priority::Background).async([rendered = std::move(rendered)]() mutable {
                rendered.reset();
            });
        });
    });
}

void PictavoSaving::saveImage()
{
    // In plug-in mode saving is Apply: the result goes back over the host's file.
    if (state_.pluginMode) {
        controller_.pluginMode().onOk();
        return;
    }
    std::optional<Dictionary> metadata = state_.imageProperties;
    // The photo's own depth is offered first: a 16-bit photo stays 16-bit where the format can
    // hold it.
    const auto bitmap = state_.image ? state_.image->bitmap() : nullptr;
    const int depth = bitmap ? bitmap->bitsPerComponent() : 8;
    std::shared_ptr<TKExportOptionsView> options =
        TKExportOptionsView::exportOptionsViewWithMetadata(metadata, state_.imageUTType, depth);
    SavePanelRequest request;
    // A panel lays its accessory out by the accessory's minimum size.
    const Size accessorySize = options->frame().size;
    options->setMinimumSize(int(accessorySize.width), int(accessorySize.height));
    options->addViewToSavePanel(request);
    const QFileInfo represented(representedFilePath());
    if (!representedFilePath().isEmpty()) {
        request.directory = represented.absolutePath().toStdString();
        request.nameFieldStringValue = represented.completeBaseName().toStdString();
    } else {
        // A photo without a file (pasted) is saved where photos were last opened or saved.
        request.directory = PictavoOpening::photoFolder().toStdString();
    }
    QPointer<PictavoViewController> self(&controller_);
    PanelService::shared().beginSavePanelSheet(request, controller_.window(), [self, options](FilePanelAnswer answer) {
        if (!self)
            return;
        if (answer.response != ModalResponseOK || answer.paths.empty()) {
            self->state().additionalSelectorAfterSaving = SaveContinuation::None;
            return;
        }
        const QString path = QString::fromStdString(answer.paths.front());
        Dispatch::mainQueue().async([self, options, path] {
            if (!self)
                return;
            self->continueWithResultImage([self, options, path](std::shared_ptr<AppImage> result) {
                if (self)
                    self->saving().writeResult(result, path, options->type(), options->imageProperties());
            });
        });
    });
}

bool PictavoSaving::writeResult(const std::shared_ptr<AppImage>& result, QString path, const std::string& type,
                                const Dictionary& properties)
{
    const SaveContinuation continuation = state_.additionalSelectorAfterSaving;
    own_.additionalSelectorAfterSaving = SaveContinuation::None;
    path = pathWithAllowedExtension(path, TKExportOptionsView::fileExtensionsForType(type));
    const auto bitmap = result ? result->bitmap() : nullptr;
    bool written = false;
    std::optional<std::int64_t> depthOnDisk;
    std::string error = "there is no image to write";
    if (bitmap) {
        // The destination writes a temporary file beside the target and renames it over the
        // target only once everything is encoded: a failure leaves the old file as it was.
        if (auto destination = ImageDestination::createWithFile(path, type, 1, &error)) {
            destination->addImage(bitmap, properties);
            written = destination->finalize(&error);
            // The format has the last word on the depth (a JPEG is 8 bits whatever was asked).
            if (written)
                if (auto source = ImageSource::createWithData(destination->data()))
                    depthOnDisk = source->propertiesAtIndex(0).integer(kImagePropertyDepth);
        }
    }
    if (!written) {
        std::fprintf(stderr, "Could not save %s: %s\n", qPrintable(path), error.c_str());
        showCanNotBeSaved();
        return false;
    }
    controller_.opening().setImageUTType(type);
    if (UndoManager* undo = controller_.undoManager()) {
        undo->disableUndoRegistration();
        controller_.setImage(result);
        undo->enableUndoRegistration();
    } else {
        controller_.setImage(result);
    }
    controller_.setDocumentEdited(false);
    controller_.addRecentWithURL(path, depthOnDisk);
    if (continuation != SaveContinuation::None) {
        QPointer<PictavoViewController> self(&controller_);
        Dispatch::performAfterDelay(&controller_, "additionalSelectorAfterSaving", [self, continuation] {
            if (self)
                self->saving().performContinuation(continuation);
        }, std::chrono::seconds(0));
    }
    return true;
}

void PictavoSaving::showCanNotBeSaved()
{
    AlertRequest request;
    request.style = AlertStyle::Warning;
    request.messageText = localizedString("PictavoImageCanNotBeSaved");
    request.buttons = {localizedString("Ok")};
    PanelService::shared().beginAlertSheet(request, controller_.window(), [](AlertAnswer) {});
}

void PictavoSaving::saveDocumentIfUserNeededWithContinueSelector(SaveContinuation continuation)
{
    // One prompt at a time: a second request while it is up is answered by the first; a close
    // (a quit) is kept and comes first once the prompt is answered.
    if (promptShown_ || closing_) {
        if (promptShown_ && continuation == SaveContinuation::Close)
            closeAfterPrompt_ = true;
        return;
    }
    // Nor while the save a prompt asked for is under way (its panel or its write): a close asked
    // for meanwhile follows that save, as the answer to the one prompt.
    if (state_.additionalSelectorAfterSaving != SaveContinuation::None) {
        if (continuation == SaveContinuation::Close)
            own_.additionalSelectorAfterSaving = SaveContinuation::Close;
        return;
    }
    promptShown_ = true;
    AlertRequest request;
    request.style = AlertStyle::Warning;
    request.messageText = localizedString("kStringSaveDialogText");
    request.informativeText = localizedString("kStringSaveDialogAdditionalText");
    request.buttons = {localizedString("Save"), localizedString("Don't Save"), localizedString("Cancel")};
    QPointer<PictavoViewController> self(&controller_);
    PanelService::shared().beginAlertSheet(request, controller_.window(), [self, asked = continuation](AlertAnswer answer) {
        if (!self)
            return;
        PictavoSaving& saving = self->saving();
        saving.promptShown_ = false;
        const bool closeAsked = std::exchange(saving.closeAfterPrompt_, false);
        const SaveContinuation continuation = closeAsked ? SaveContinuation::Close : asked;
        switch (answer.response) {
        case AlertFirstButtonReturn:
            self->state().additionalSelectorAfterSaving = continuation;
            Dispatch::performAfterDelay(self, "saveImage", [self] {
                if (self)
                    self->saveImage();
            }, std::chrono::seconds(0));
            break;
        case AlertSecondButtonReturn:
            if (continuation == SaveContinuation::Close)
                if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
                    documents->setNoNeedSaveDocument(true);
            Dispatch::performAfterDelay(self, "continuation", [self, continuation] {
                if (self)
                    self->saving().performContinuation(continuation);
            }, std::chrono::seconds(0));
            break;
        default:
            // Cancel: everything stays as it was; a held open request is forgotten.
            self->saving().takeHeldURL();
            self->saving().takeHeldImage();
            // The answer was to another question: the close asked for meanwhile asks its own.
            if (closeAsked && asked != SaveContinuation::Close)
                Dispatch::performAfterDelay(self, "closeAfterPrompt", [self] {
                    if (self)
                        self->saving().closeDocumentWithSaving();
                }, std::chrono::seconds(0));
            break;
        }
    });
}

void PictavoSaving::performContinuation(SaveContinuation continuation)
{
    switch (continuation) {
    case SaveContinuation::Close: close(); break;
    case SaveContinuation::OpenImageWithSavedURL: controller_.openImageWhithSavedUrl(); break;
    case SaveContinuation::OpenImageWithSavedImage: controller_.openImageWhithSavedImage(); break;
    case SaveContinuation::None: break;
    }
}

bool PictavoSaving::shouldCloseDocument()
{
    if (!controller_.isDocumentEdited())
        return true;
    saveDocumentIfUserNeededWithContinueSelector(SaveContinuation::Close);
    return false;
}

void PictavoSaving::closeDocumentWithSaving()
{
    controller_.closeModalWindows();
    NGDocumentController* documents = NGDocumentController::sharedDocumentController();
    const bool mayDiscard = documents && documents->noNeedSaveDocument();
    if (controller_.isDocumentEdited() && !mayDiscard)
        saveDocumentIfUserNeededWithContinueSelector(SaveContinuation::Close);
    else
        close();
}

void PictavoSaving::close()
{
    if (closing_)
        return;
    closing_ = true;
    own_.terminating = true;
    controller_.finishBackgroundWorkForTermination();
    clearUndoAdditionalFolder();
    // Closing without Apply leaves the host's file alone and tells the host so.
    controller_.pluginMode().closeWithoutApply();
    // This process's camera downloads; another instance's stay.
    TKCameraBrowserWindowController::removeDownloadsFolder();
    NGDocumentController* documents = NGDocumentController::sharedDocumentController();
    if (documents)
        documents->setTerminating(true);
    // Closing the last window asks the application to terminate, which now goes through.
    if (TKWindow* window = controller_.window())
        window->close();
    if (!documents || !documents->terminationRequested())
        Application::shared().terminate();
}

void PictavoSaving::clearUndoAdditionalFolder()
{
    UndoCacheFolder::remove(CIMicroPaintView::undoCacheDirectory());
}
