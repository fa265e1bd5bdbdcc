#pragma once

#include "platform/appkit/ApplicationDelegate.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>

class MyDocument;
class PictavoViewController;

// Posted when the application is asked to terminate; nothing observes it.
inline constexpr std::string_view TKApplicationShouldTerminate = "TKApplicationShouldTerminate";

// The document controller and application delegate: keeps at most one document, turns every
// open request into a request to the one main window controller, and decides when the
// application may quit. Main thread only.
class NGDocumentController : public ApplicationDelegate
{
public:
    NGDocumentController();
    ~NGDocumentController() override;
    NGDocumentController(const NGDocumentController&) = delete;
    NGDocumentController& operator=(const NGDocumentController&) = delete;

    // The one instance, made by main (null before and after).
    static NGDocumentController* sharedDocumentController();

    // documents[0], or null.
    MyDocument* document() const { return document_.get(); }
    // The main window controller of documents[0], or null.
    PictavoViewController* currentDocumentController() const;
    static PictavoViewController* currentController();

    // With a document: the open panel; without one: the untitled document (the start screen).
    void openDocument();
    // Reuses documents[0] or makes the document, then asks its controller to open the file.
    MyDocument* openDocumentWithContentsOfURL(const QString& path);
    // The existing document, or a new one with its window.
    MyDocument* openUntitledDocumentAndDisplay();

    QStringList recentDocumentURLs() const;
    // Ignored in plug-in mode.
    void noteNewRecentDocumentURL(const QString& path);

    bool noNeedSaveDocument() const { return noNeedSaveDocument_; }
    void setNoNeedSaveDocument(bool value) { noNeedSaveDocument_ = value; }
    // Set by the controller's close: the termination that follows goes through without
    // finding the document again.
    bool isTerminating() const { return terminating_; }
    void setTerminating(bool terminating) { terminating_ = terminating; }
    // The application has been told to terminate now.
    bool terminationRequested() const { return terminationRequested_; }

    // The Quit command: the controller's exitApp, or termination without a controller.
    void closeApplication();

    // The document and its window go, with the controller's background work finished first.
    void closeDocument();

    // ApplicationDelegate
    void applicationWillFinishLaunching(Application*) override;
    std::optional<TerminateReply> applicationShouldTerminate(Application*) override;
    std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(Application*) override { return true; }
    std::optional<bool> applicationOpenFile(Application*, const std::string& path) override;

    static constexpr int kMaximumRecentDocuments = 10;

private:
    std::unique_ptr<MyDocument> document_;
    bool noNeedSaveDocument_ = false;
    bool terminating_ = false;
    bool terminationRequested_ = false;
};
