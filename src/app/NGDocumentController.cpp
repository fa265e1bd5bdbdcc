#include "app/NGDocumentController.h"

#include "app/MyDocument.h"
#include "app/PictavoViewController.h"
#include "kit/ServiceUtils.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

#include <QFileInfo>

namespace {

NGDocumentController* sharedInstance = nullptr;
constexpr std::string_view kRecentDocumentsKey = "KelvaneRecentDocuments";

} // namespace

NGDocumentController::NGDocumentController()
{
    sharedInstance = this;
}

NGDocumentController::~NGDocumentController()
{
    closeDocument();
    if (sharedInstance == this)
        sharedInstance = nullptr;
}

NGDocumentController* NGDocumentController::sharedDocumentController()
{
    return sharedInstance;
}

PictavoViewController* NGDocumentController::currentDocumentController() const
{
    return document_ && document_->hasPictavoViewController() ? document_->pictavoViewController() : nullptr;
}

PictavoViewController* NGDocumentController::currentController()
{
    return sharedInstance ? sharedInstance->currentDocumentController() : nullptr;
}

void NGDocumentController::openDocument()
{
    PictavoViewController* controller = currentDocumentController();
    if (!controller) {
        openUntitledDocumentAndDisplay();
        return;
    }
    OpenPanelRequest request;
    for (const QString& type : PictavoViewController::readableFileTypes())
        request.allowedFileTypes.push_back(type.toStdString());
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    PanelService::shared().beginOpenPanelSheet(request, controller->window(), [](FilePanelAnswer answer) {
        NGDocumentController* self = sharedDocumentController();
        if (!self)
            return;
        if (answer.response == ModalResponseOK && !answer.paths.empty()) {
            self->openDocumentWithContentsOfURL(QString::fromStdString(answer.paths.front()));
            return;
        }
        if (PictavoViewController* current = self->currentDocumentController(); current && !current->state().image)
            current->showSplashView();
    });
}

MyDocument* NGDocumentController::openDocumentWithContentsOfURL(const QString& path)
{
    if (!document_) {
        document_ = std::make_unique<MyDocument>();
        document_->makeWindowControllers();
        document_->showWindows();
    }
    document_->pictavoViewController()->openWithSavingCurrentImageURL(path);
    return document_.get();
}

MyDocument* NGDocumentController::openUntitledDocumentAndDisplay()
{
    if (document_)
        return document_.get();
    document_ = std::make_unique<MyDocument>();
    document_->makeWindowControllers();
    document_->showWindows();
    if (!document_->pictavoViewController()->state().image)
        document_->pictavoViewController()->showSplashView();
    return document_.get();
}

QStringList NGDocumentController::recentDocumentURLs() const
{
    QStringList urls;
    if (auto stored = UserDefaults::standardUserDefaults().arrayForKey(kRecentDocumentsKey))
        for (const Value& value : *stored)
            if (auto path = value.string(); path && !path->isEmpty())
                urls << *path;
    return urls;
}

void NGDocumentController::noteNewRecentDocumentURL(const QString& path)
{
    if (ServiceUtils::isPluginMode() || path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList urls = recentDocumentURLs();
    urls.removeAll(absolute);
    urls.prepend(absolute);
    while (urls.size() > kMaximumRecentDocuments)
        urls.removeLast();
    Value::Array array;
    for (const QString& url : urls)
        array.emplace_back(url);
    auto& defaults = UserDefaults::standardUserDefaults();
    defaults.setObjectForKey(Value(std::move(array)), kRecentDocumentsKey);
    defaults.synchronize();
}

void NGDocumentController::closeApplication()
{
    if (PictavoViewController* controller = currentDocumentController())
        controller->exitApp();
    else
        Application::shared().terminate();
}

void NGDocumentController::closeDocument()
{
    if (!document_)
        return;
    if (PictavoViewController* controller = currentDocumentController())
        controller->finishBackgroundWorkForTermination();
    document_.reset();
}

void NGDocumentController::applicationWillFinishLaunching(Application*)
{
}

std::optional<TerminateReply> NGDocumentController::applicationShouldTerminate(Application*)
{
    NotificationCenter::defaultCenter().post(TKApplicationShouldTerminate);
    // The controller's close has already decided: going back to it would prompt again.
    PictavoViewController* controller = currentDocumentController();
    const bool mayDiscard = controller && (!controller->isDocumentEdited() || noNeedSaveDocument_);
    if (terminating_ || !controller ||
        (mayDiscard && Application::shared().modalWindow() == static_cast<Window*>(controller->window()))) {
        terminationRequested_ = true;
        return TerminateReply::TerminateNow;
    }
    controller->closeDocumentWithSaving();
    return TerminateReply::TerminateCancel;
}

std::optional<bool> NGDocumentController::applicationOpenFile(Application*, const std::string& path)
{
    openDocumentWithContentsOfURL(QString::fromStdString(path));
    return true;
}
