#include "app/PictavoPluginMode.h"

#include "app/NGDocumentController.h"
#include "app/PictavoMenus.h"
#include "app/PictavoSaving.h"
#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "app/TKPluginModeManager.h"
#include "bridges/PluginRunStatus.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Dispatch.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ImageDestination.h"

#include <QFile>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

PictavoPluginMode::PictavoPluginMode(PictavoViewController& controller, PictavoState& state)
    : controller_(controller), state_(state), own_(state)
{
}

void PictavoPluginMode::setUp()
{
    const TKPluginModeManager& manager = TKPluginModeManager::sharedManager();
    own_.pluginMode = manager.isPluginMode();
    own_.isPhotoshopPlugin = manager.pluginOwner() == TKPluginModeManager::kPhotoshopOwner;
    // The host owns the document: no opening, saving or sharing of others, only Apply and Cancel.
    if (state_.pluginMode)
        if (MenuItem* file = Menu::mainMenu() ? Menu::mainMenu()->itemWithTag(PictavoMenus::kFileMenuTag) : nullptr)
            file->setHidden(true);
}

void PictavoPluginMode::openHostImage()
{
    // Once per run: a second request (the start screen asked again) would repeat an error.
    if (hostImageRequested_ || state_.image || ended_)
        return;
    hostImageRequested_ = true;
    const QString path = TKPluginModeManager::sharedManager().imagePath();
    if (path.isEmpty()) {
        std::fprintf(stderr, "kelvane: plug-in mode without a photo to edit.\n");
        // On a later turn: the run may end from the error, which needs the event loop running.
        QPointer<PictavoViewController> self(&controller_);
        Dispatch::mainQueue().async([self] {
            if (self)
                self->showErrorOpeningFile({}, "The program that sent the photo named no file.");
        });
        return;
    }
    if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
        documents->openDocumentWithContentsOfURL(path);
    else
        controller_.openWithSavingCurrentImageURL(path);
}

void PictavoPluginMode::hostImageCannotBeOpened()
{
    // Opening again would only fail again: the run ends and the host keeps its file.
    TKPluginModeManager::setRunStatus(KELVANE_RUN_FAILED);
    onCancel();
}

void PictavoPluginMode::onOk()
{
    if (!state_.pluginMode || applying_ || ended_ || !state_.image)
        return;
    applying_ = true;
    QPointer<PictavoViewController> self(&controller_);
    controller_.continueWithResultImage([self](std::shared_ptr<AppImage> result) {
        if (self)
            self->pluginMode().finishApply(result);
    });
}

void PictavoPluginMode::finishApply(const std::shared_ptr<AppImage>& result)
{
    applying_ = false;
    // A continuation of the save prompt (closing) runs only after an Apply that worked.
    controller_.saving().dropContinuation();
    std::string error;
    const Dictionary properties = state_.imageProperties.value_or(Dictionary());
    // Written for a host that has quit, the edit would go nowhere, and Apply would say it went.
    const bool hostEnded = TKPluginModeManager::sharedManager().hostHasEnded();
    if (hostEnded)
        error = "The program that sent the photo has ended; nothing takes the edit back.";
    if (hostEnded || !writeBack(result, state_.currentImageURL, state_.imageUTType, properties, &error)) {
        std::fprintf(stderr, "kelvane: Apply could not write %s: %s\n", qPrintable(state_.currentImageURL),
                     error.c_str());
        AlertRequest request;
        request.style = AlertStyle::Warning;
        request.messageText = localizedString("kStringPluginApplyFailed");
        request.informativeText = error;
        request.buttons = {localizedString("Ok")};
        PanelService::shared().beginAlertSheet(request, controller_.window(), [](AlertAnswer) {});
        return;
    }
    ended_ = true;
    TKPluginModeManager::setRunStatus(KELVANE_RUN_APPLIED);
    controller_.clearUndoAdditionalFolder();
    TKPluginModeManager::sharedManager().applyPluginMode();
    TKPluginModeManager::postTerminationNotification(TKPluginModeManager::kTerminationOk);
    // The edit is in the host's file: nothing is left to ask about.
    controller_.setDocumentEdited(false);
    if (NGDocumentController* documents = NGDocumentController::sharedDocumentController())
        documents->setNoNeedSaveDocument(true);
    controller_.close();
}

void PictavoPluginMode::onCancel()
{
    if (!state_.pluginMode)
        return;
    controller_.close();
}

void PictavoPluginMode::closeWithoutApply()
{
    if (!state_.pluginMode || ended_)
        return;
    ended_ = true;
    TKPluginModeManager::sharedManager().cancelPluginMode();
    TKPluginModeManager::postTerminationNotification(TKPluginModeManager::kTerminationCancel);
    TKPluginModeManager::postTerminationNotification(TKPluginModeManager::kTerminationOk);
}

bool PictavoPluginMode::writeBack(const std::shared_ptr<AppImage>& result, const QString& path,
                                  const std::string& type, const Dictionary& properties, std::string* error)
{
    const auto bitmap = result ? result->bitmap() : nullptr;
    if (!bitmap) {
        *error = "there is no image to write";
        return false;
    }
    if (path.isEmpty() || type.empty()) {
        *error = "the photo has no file of the host to go back to";
        return false;
    }
    // Only the host's own file is written over: never what a link points to, never another
    // user's file.
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        *error = path.toStdString() + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        *error = path.toStdString() + " is a link";
        return false;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        *error = path.toStdString() + " is not a file of this user";
        return false;
    }
    // The edit replaces the file whole, which its folder allows even when the file is read-only:
    // a photo made read-only is left as it is.
    if ((info.st_mode & S_IWUSR) == 0) {
        *error = path.toStdString() + " is read-only";
        return false;
    }
    auto destination = ImageDestination::createWithFile(path, type, 1, error);
    if (!destination)
        return false;
    destination->addImage(bitmap, properties);
    return destination->finalize(error);
}
