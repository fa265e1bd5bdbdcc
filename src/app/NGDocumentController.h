#pragma once

#include "platform/appkit/ApplicationDelegate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string_view>

class MyDocument;
class PictavoViewController;
class QuitEvents;
class TKTipsWindowController;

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
    // The existing document, or a new one with its window and the start screen. The welcome
    // window comes first when the user asked for it at start-up; the document then follows when
    // it closes, and null is answered meanwhile.
    MyDocument* openUntitledDocumentAndDisplay();
    // Shows the welcome window when it is wanted at start-up (writing "wanted" the first time)
    // and answers true; `callback` runs when it closes. False, and no callback, otherwise.
    bool showWelcomeScreenIfNeededWithCallback(std::function<void()> callback);
    TKTipsWindowController* welcomeScreenController() const { return welcomeScreenController_.get(); }

    QStringList recentDocumentURLs() const;
    // Ignored in plug-in mode. The photo also goes to the desktop's recently used files.
    void noteNewRecentDocumentURL(const QString& path);
    void clearRecentDocuments();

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
    // Opens the maker's web site (a setting) in the user's browser.
    void visitTalvik();
    // A request to quit from outside (a signal, the session, the window system): asks once
    // when the photo is edited, then terminates.
    void handleQuitEvent();
    // The start-up steps: quit requests routed to handleQuitEvent, the services started.
    void continueLaunchingApplication();

    // The document and its window go, with the controller's background work finished first.
    void closeDocument();

    // ApplicationDelegate
    void applicationWillFinishLaunching(Application*) override;
    void applicationDidFinishLaunching(Application*) override;
    std::optional<TerminateReply> applicationShouldTerminate(Application*) override;
    std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(Application*) override { return true; }
    std::optional<bool> applicationOpenFile(Application*, const std::string& path) override;

    static constexpr int kMaximumRecentDocuments = 10;

private:
    static void noteInDesktopRecentFiles(const QString& path);
    MyDocument* makeDocument();
    void welcomeScreenDidEnd();

    std::unique_ptr<MyDocument> document_;
    std::unique_ptr<TKTipsWindowController> welcomeScreenController_;
    std::function<void()> welcomeCallback_;
    // The welcome window shows once per run.
    bool welcomeScreenShown_ = false;
    // A photo asked for while the welcome window was up: opened when it closes.
    QString pendingOpenPath_;
    std::unique_ptr<QuitEvents> quitEvents_;
    // The terminate that follows a quit request: the request has already asked or closed.
    bool quitEventTerminate_ = false;
    bool quitRequested_ = false;
    bool noNeedSaveDocument_ = false;
    bool terminating_ = false;
    bool terminationRequested_ = false;
};
