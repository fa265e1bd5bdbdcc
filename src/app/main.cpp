// Kelvane: opens the photo named on the command line, or the start screen.
#include "app/DesktopIntegration.h"
#include "app/LaunchArguments.h"
#include "app/NGDocumentController.h"
#include "app/ShellEditorServices.h"
#include "app/SingleInstance.h"
#include "app/TKPluginModeManager.h"
#include "app/UndoCacheFolder.h"
#include "canvas/CIMicroPaintView.h"
#include "kit/Preferences.h"
#include "platform/appkit/Accessibility.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Window.h"
#include "platform/appkit/WindowActivation.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "sharing/MailAttachmentFolder.h"
#include "sharing/OAuthCallbackDispatcher.h"
#include "sharing/WebServicePanes.h"
#ifdef KELVANE_TEST_HOOKS
#include "app/TestHooks.h"
#endif

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    LaunchArguments::capture(argc, argv);
    const LaunchArguments::CommandLine line = LaunchArguments::parse(LaunchArguments::arguments());
    switch (line.action) {
    case LaunchArguments::CommandLine::Action::Help:
        std::fputs(qPrintable(LaunchArguments::helpText()), stdout);
        return 0;
    case LaunchArguments::CommandLine::Action::Version:
        std::fputs(qPrintable(LaunchArguments::versionText()), stdout);
        return 0;
    case LaunchArguments::CommandLine::Action::Refuse:
        std::fprintf(stderr, "kelvane: %s\nkelvane --help tells how to start it.\n", qPrintable(line.error));
        return 2;
    case LaunchArguments::CommandLine::Action::Open: break;
    }
    // Read before the toolkit starts, which takes the startup id out of the environment.
    const WindowActivation::Tokens tokens = WindowActivation::fromEnvironment();

    // The arguments are ours alone: the toolkit gets the program's name only, so that no photo
    // named like one of its options ("-reverse") changes the application or goes missing.
    static char fallbackName[] = "kelvane";
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    int status = 0;
    QApplication application(toolkitArgc, toolkitArgv);
    // The toolkit waits for its host-name lookups when the application object goes. A lookup left
    // behind by a request that got no answer (the download at start cut off by its time-out, a
    // name server that does not answer) would hold the end of the process for the resolver's own
    // time-outs, tens of seconds, and a host waiting for this process with it. Once the
    // application is torn down, such a process writes what its normal exit would and ends with
    // its status. Connected first, so it runs before the toolkit's waits.
    QObject::connect(&application, &QObject::destroyed, [&status] {
        if (!net::HttpClient::mayHaveNameLookupsRunning())
            return;
        UserDefaults::standardUserDefaults().synchronize();
        FileLocations::removeTemporaryDirectory();
        std::fflush(nullptr);
        std::_Exit(status);
    });
    QApplication::setApplicationName(QStringLiteral("Kelvane"));
    // The document controller decides when the application ends, not the last window.
    QApplication::setQuitOnLastWindowClosed(false);
    DesktopIntegration::apply();
    Preferences::registerDefaults();
    Accessibility::install();

    // Read once, with the host server when it started this process in plug-in mode.
    const TKPluginModeManager& plugin = TKPluginModeManager::sharedManager();
    // A web sign-in's return ("kelvane://callback?…") is never a photo to open.
    const QString callback = plugin.isPluginMode() ? QString() : line.callbackURL;
    const QString image = plugin.isPluginMode() ? plugin.imagePath() : line.photo;
    if (!plugin.isPluginMode())
        for (const QString& warning : line.warnings)
            std::fprintf(stderr, "kelvane: %s\n", qPrintable(warning));
    const bool isFile = !image.isEmpty() && QFileInfo(image).isFile();
    if (!image.isEmpty() && !isFile)
        std::fprintf(stderr, "kelvane: %s is not a file.\n", qPrintable(image));

    // A normal start while Kelvane runs hands its photo to the running one, says where it went
    // and ends. Plug-in mode always runs an instance of its own for its host's photo.
    SingleInstance instance;
    const SingleInstance::Request request{isFile ? QFileInfo(image).absoluteFilePath() : QString(), callback, tokens};
    if (!plugin.isPluginMode() && instance.start(request) == SingleInstance::Role::HandedOver) {
        if (!callback.isEmpty())
            std::fprintf(stdout, "kelvane: the sign-in return went to the running Kelvane.\n");
        else if (!request.photo.isEmpty())
            std::fprintf(stdout, "kelvane: %s opened in the running Kelvane.\n", qPrintable(request.photo));
        else
            std::fprintf(stdout, "kelvane: Kelvane is running already; its window comes to the front.\n");
        return 0;
    }

    EditorServices::install(std::make_shared<ShellEditorServices>());
    WebServicePanes::registerAll();

    // This instance's own folder for undo states; another running instance keeps its own.
    const QString undoFolder = UndoCacheFolder::create();
    if (undoFolder.isEmpty())
        std::fprintf(stderr, "kelvane: cannot make a folder for undo states; undo may not work.\n");
    CIMicroPaintView::setUndoCacheDirectory(undoFolder);
    // Photos mailed a day ago or more have been sent or given up.
    MailAttachmentFolder::sweep();

    {
        NGDocumentController documents;
        Application& app = Application::shared();
        app.setDelegate(&documents);
#ifdef KELVANE_TEST_HOOKS
        TestHooks hooks(undoFolder);
#endif
        app.finishLaunching();
        // Plug-in mode opens its host's photo from the start screen, which it never shows.
        if (isFile && !plugin.isPluginMode())
            documents.openDocumentWithContentsOfURL(image);
        else
            documents.openUntitledDocumentAndDisplay();
        if (!callback.isEmpty())
            OAuthCallbackDispatcher::dispatch(callback);
        instance.setRequestHandler([&documents](const SingleInstance::Request& request) {
            if (!request.callbackURL.isEmpty()) {
                OAuthCallbackDispatcher::dispatch(request.callbackURL);
                return;
            }
            if (!request.photo.isEmpty())
                documents.openDocumentWithContentsOfURL(request.photo);
            else
                documents.openUntitledDocumentAndDisplay();
            Application& app = Application::shared();
            if (Window* window = app.mainWindow() ? app.mainWindow() : app.keyWindow())
                WindowActivation::bringToFront(window->widget(), request.tokens);
        });
        status = QApplication::exec();
        // A host waiting for this process learns from its status whether the edit was applied.
        if (status == 0 && plugin.isPluginMode())
            status = TKPluginModeManager::runStatus();
        instance.setRequestHandler({});
        PanelService::waitForPrinting();
        documents.closeDocument();
        app.setDelegate(nullptr);
    }
    Menu::setMainMenu(nullptr);
    CIMicroPaintView::setUndoCacheDirectory({});
    UndoCacheFolder::remove(undoFolder);
    EditorServices::install(nullptr);
    return status;
}
