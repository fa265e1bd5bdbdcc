/*
 * Owns the single document's undo manager and window controller, and runs printing. The controller
 * is made on first request and is lent the undo manager by raw pointer, so it has to be detached
 * and destroyed before the manager goes. Printing passes through up to three stages: rendering an
 * edited photo, the print panel, and the page's output on a worker. printRendering_ ties them
 * together and keeps a second print from starting while a worker is busy.
 */
#include "app/MyDocument.h"

#include "app/PictavoViewController.h"
#include "app/ShellText.h"
#include "kit/TKProgress.h"
#include "kit/TKWindow.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/PanelService.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

MyDocument::MyDocument() : undoManager_(std::make_unique<TKUndoManager>())
{
    validateMenu();
}

std::string MyDocument::proTitle(const std::string& title)
{
    // A title already named so stays as it is: the menu may be validated again.
    static const QRegularExpression name(QStringLiteral("Kelvane(?! Pro)"));
    // The lookahead skips a name already followed by " Pro": "About Kelvane" becomes "About
    // Kelvane Pro", and a second pass leaves it alone.
    return QString::fromStdString(title).replace(name, QStringLiteral("Kelvane Pro")).toStdString();
}

void MyDocument::validateMenu()
{
    Menu* main = Menu::mainMenu();
    MenuItem* application = main ? main->itemWithTag(kApplicationMenuTag) : nullptr;
    Menu* items = application ? application->submenu() : nullptr;
    if (!items)
        return;
    for (int i = 0; i < items->numberOfItems(); ++i)
        if (MenuItem* item = items->itemAtIndex(i); !item->isSeparatorItem())
            item->setTitle(proTitle(item->title()));
}

MyDocument::~MyDocument()
{
    // Detached first, so the controller no longer holds the undo manager while it is destroyed;
    // the reset then runs while the other members still exist.
    if (pictavoViewController_)
        pictavoViewController_->setUndoManager(nullptr);
    pictavoViewController_.reset();
}

PictavoViewController* MyDocument::pictavoViewController()
{
    if (!pictavoViewController_) {
        // Stored before awakeFromNib runs, so a call back into this method from there gets the
        // same controller. The undo manager is in place by then too.
        pictavoViewController_ = std::make_unique<PictavoViewController>();
        pictavoViewController_->setUndoManager(undoManager_.get());
        pictavoViewController_->awakeFromNib();
    }
    return pictavoViewController_.get();
}

void MyDocument::showWindows()
{
    pictavoViewController()->showWindow();
}

void MyDocument::shouldCloseWindowController()
{
    // Uses the pointer directly, since pictavoViewController() would create a controller just to
    // close it.
    PictavoViewController* controller = pictavoViewController_.get();
    if (controller && controller->shouldCloseDocument())
        controller->close();
}

bool MyDocument::validateUserInterfaceItem() const
{
    return pictavoViewController_ && pictavoViewController_->state().image != nullptr;
}

void MyDocument::printDocument()
{
    PictavoViewController* controller = pictavoViewController_.get();
    const QString file = controller ? controller->state().currentImageURL : QString();
    const QString title = file.isEmpty() ? localizedText("Untitled") : QFileInfo(file).fileName();
    // One print at a time: Print pressed again while its photo is rendered or its page printed
    // brings no second panel.
    if (printRendering_)
        return;
    const auto printError = [](PictavoViewController* controller) {
        AlertRequest alert;
        alert.style = AlertStyle::Warning;
        alert.messageText = localizedString("Print error");
        alert.buttons = {localizedString("Ok")};
        PanelService::shared().beginAlertSheet(alert, controller ? controller->window() : nullptr, [](AlertAnswer) {});
    };
    // Called only while the controller lives, which this document owns.
    const auto print = [this, title, printError](const std::shared_ptr<AppImage>& image) {
        // Reached after a render or directly; the flag is lowered either way and raised again only
        // if the panel is accepted.
        printRendering_ = false;
        PictavoViewController* controller = pictavoViewController_.get();
        auto request = DocumentPrinting::printOperation(image, printing_.pageLayout(), title);
        if (!request)
            return printError(controller);
        // The page is converted and printed on a worker under the progress sheet.
        QPointer<PictavoViewController> self(controller);
        // The output may end after the controller is gone. self is null then, and as the document
        // owns the controller, the document may be gone too, so none of its members may be touched
        // before that test.
        const auto printed = [this, self, printError](bool ok) {
            if (!self)
                return;
            printRendering_ = false;
            TKProgress::endProgressForWindow(self->window());
            if (!ok)
                printError(self);
        };
        // The panel's answer comes back here, while printed reports the later end of the job and
        // takes down the flag and sheet put up below.
        if (PanelService::shared().runPrintPanel(*request, printed) == ModalResponseOK && controller) {
            printRendering_ = true;
            TKProgress::beginProgressForWindow(controller->window());
        }
    };
    if (!controller || !controller->state().image)
        return print(nullptr);
    // Without edits the loaded image is already the result, so no render is needed.
    if (!controller->isDocumentEdited())
        return print(controller->state().image);
    // The edited photo is rendered at full size on a worker under the progress sheet; the
    // print panel follows.
    printRendering_ = true;
    controller->continueWithResultImage(print);
}

void MyDocument::runPageLayout()
{
    printing_.runPageLayout();
}
