#pragma once

#include "app/DocumentPrinting.h"
#include "platform/foundation/UndoManager.h"

#include <memory>
#include <string>

class PictavoViewController;

// The document's undo manager: the one stack every undoable step of the application lands in.
class TKUndoManager : public UndoManager
{
public:
    using UndoManager::UndoManager;
};

// The one document. It holds no file data: the main window controller reads and writes the
// image itself. It owns the undo manager and the main window controller. Main thread only.
class MyDocument
{
public:
    MyDocument();
    ~MyDocument();
    MyDocument(const MyDocument&) = delete;
    MyDocument& operator=(const MyDocument&) = delete;

    TKUndoManager* undoManager() const { return undoManager_.get(); }
    // Made on first use, with the document's undo manager.
    PictavoViewController* pictavoViewController();
    bool hasPictavoViewController() const { return pictavoViewController_ != nullptr; }
    void makeWindowControllers() { pictavoViewController(); }
    void showWindows();
    // The window's close button: closes when the controller agrees (it prompts first when the
    // image is edited). The window never closes behind the controller's back.
    void shouldCloseWindowController();
    // Whether the controller has an image.
    bool validateUserInterfaceItem() const;

    // The tag of the application menu, whose items are named after the Pro edition.
    static constexpr int kApplicationMenuTag = 9991;
    // In the main menu's item with the application menu's tag, when it has a submenu, every
    // "Kelvane" of every item's title reads "Kelvane Pro". This desktop has no application menu
    // (its commands stand in File, Edit and Help), so without such an item nothing changes.
    static void validateMenu();
    // A title with every "Kelvane" read as "Kelvane Pro".
    static std::string proTitle(const std::string& title);

    // Prints the result on one page through the print panel; without an image says
    // "Print error" instead.
    void printDocument();
    // Page Setup: the paper the next prints use.
    void runPageLayout();
    const DocumentPrinting& printing() const { return printing_; }

private:
    DocumentPrinting printing_;
    bool printRendering_ = false;
    std::unique_ptr<TKUndoManager> undoManager_;
    std::unique_ptr<PictavoViewController> pictavoViewController_;
};
