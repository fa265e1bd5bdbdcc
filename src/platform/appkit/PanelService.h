#pragma once

#include "platform/appkit/Picture.h"
#include "platform/graphics/ColorSpace.h"

#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QPrinter;
class View;
class Window;

// Answers of modal panels, with the system's values.
enum ModalResponse : int {
    ModalResponseCancel = 0,
    ModalResponseOK = 1,
    AlertFirstButtonReturn = 1000,
    AlertSecondButtonReturn = 1001,
    AlertThirdButtonReturn = 1002,
};

enum class AlertStyle { Warning, Informational, Critical };

struct AlertRequest
{
    AlertStyle style = AlertStyle::Warning;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons; // the first is the default; none means one "OK"
    PicturePtr icon;
    bool showsSuppressionButton = false;
    std::string suppressionButtonTitle;
};

struct AlertAnswer
{
    int response = AlertFirstButtonReturn;
    bool suppressed = false;
};

struct OpenPanelRequest
{
    std::string title;
    std::string message;
    std::string prompt;
    std::string directory;
    std::vector<std::string> allowedFileTypes; // extensions without the dot; empty allows all
    std::string fileTypesName; // names the allowed types in the type list
    std::string allFilesName; // when set, a second choice shows every file
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    bool canCreateDirectories = false;
    View* accessoryView = nullptr; // not owned; shown below the file list
};

struct SavePanelRequest
{
    std::string title;
    std::string message;
    std::string prompt;
    std::string directory;
    std::string nameFieldStringValue;
    std::vector<std::string> allowedFileTypes;
    bool canCreateDirectories = true;
    View* accessoryView = nullptr; // not owned
};

struct FilePanelAnswer
{
    int response = ModalResponseCancel;
    std::vector<std::string> paths;
};

// `path` as a save panel limited to `extensions` (without the dot, the one written first) writes
// it: kept when its last dot-part is one of them in any case, otherwise with the first appended.
// "straight-9.2" saved as JPEG is "straight-9.2.jpg"; "photo.JPG" stays as it is.
QString pathWithAllowedExtension(const QString& path, const std::vector<std::string>& extensions);

// One sheet as the chosen printer gives it, in points (1/72 inch), y down from the sheet's
// top-left corner.
struct PrintPage
{
    QRectF paperRect;     // the whole sheet, at (0, 0)
    QRectF imageableRect; // the part the printer can mark
    // The printer's colour space: its profile where the print system offers one, else sRGB.
    ColorSpace colorSpace = ColorSpace::sRGB();
};

struct PrintRequest
{
    std::string jobTitle;
    bool landscape = false;
    // Paper and orientation to start from; the printer's own without one.
    std::optional<QPageLayout> pageLayout;
    // Draws the one page; the painter works in points with its origin at the sheet's top-left.
    // Called on a worker thread: it touches nothing but what it holds.
    std::function<void(QPainter&, const PrintPage& page)> renderPage;
};

// Alerts, open, save and print panels behind one replaceable service, so that tests never wait
// in a modal loop. The run… calls are modal; the begin…Sheet calls return at once and call the
// completion handler when the user answers, attached to `window` (not owned).
class PanelService
{
public:
    virtual ~PanelService() = default;

    static PanelService& shared();
    // Installs `service` and answers the one it replaces.
    static std::unique_ptr<PanelService> setShared(std::unique_ptr<PanelService> service);
    // Returns once every page handed to a printer on a worker is printed: the application waits
    // for them before it ends, so that a quit right after OK loses no print.
    static void waitForPrinting();

    virtual AlertAnswer runAlert(const AlertRequest& request) = 0;
    virtual void beginAlertSheet(const AlertRequest& request, Window* window,
                                 std::function<void(AlertAnswer)> completion) = 0;
    virtual FilePanelAnswer runOpenPanel(const OpenPanelRequest& request) = 0;
    virtual void beginOpenPanelSheet(const OpenPanelRequest& request, Window* window,
                                     std::function<void(FilePanelAnswer)> completion) = 0;
    virtual FilePanelAnswer runSavePanel(const SavePanelRequest& request) = 0;
    virtual void beginSavePanelSheet(const SavePanelRequest& request, Window* window,
                                     std::function<void(FilePanelAnswer)> completion) = 0;
    // Shows the print panel and answers how it was closed. On OK the page is printed on a worker
    // thread, so that converting and encoding a large photo never holds the window; `printed`
    // (may be empty) is then called on the main thread with whether the printer took the page.
    virtual int runPrintPanel(const PrintRequest& request, std::function<void(bool printed)> printed) = 0;
    // Shows the page setup panel for `layout`; on OK the layout holds the user's choice.
    virtual int runPageLayout(QPageLayout& layout) = 0;
};

class QAbstractButton;
class QMessageBox;
class QWidget;

// The real panels on Qt's dialogs. Every panel stays above a window of the application: a sheet
// above the window it is given (shown only once that window is on screen), a modal panel above
// the window in front. The window manager is told through the dialog's transient parent.
class QtPanelService : public PanelService
{
public:
    // The window modal panels stand above: the key or main window when it is on screen.
    static QWidget* parentForModalPanels();
    // The alert a sheet on `window` (or a modal alert, without one) shows, unshown; the caller
    // owns it. `buttons` receives its buttons in the request's order.
    static QMessageBox* makeAlertBox(const AlertRequest& request, Window* window,
                                     std::vector<QAbstractButton*>& buttons);

    AlertAnswer runAlert(const AlertRequest& request) override;
    void beginAlertSheet(const AlertRequest& request, Window* window,
                         std::function<void(AlertAnswer)> completion) override;
    FilePanelAnswer runOpenPanel(const OpenPanelRequest& request) override;
    void beginOpenPanelSheet(const OpenPanelRequest& request, Window* window,
                             std::function<void(FilePanelAnswer)> completion) override;
    FilePanelAnswer runSavePanel(const SavePanelRequest& request) override;
    void beginSavePanelSheet(const SavePanelRequest& request, Window* window,
                             std::function<void(FilePanelAnswer)> completion) override;
    int runPrintPanel(const PrintRequest& request, std::function<void(bool printed)> printed) override;
    int runPageLayout(QPageLayout& layout) override;
};

// Answers at once with queued answers (or the defaults: the first alert button, Cancel for file
// panels, Cancel for printing and page setup) and records every request. For tests and scripted
// runs.
class ImmediatePanelService : public PanelService
{
public:
    std::deque<AlertAnswer> alertAnswers;
    std::deque<FilePanelAnswer> openAnswers;
    std::deque<FilePanelAnswer> saveAnswers;
    std::deque<int> printAnswers;
    // A page layout answers OK with that layout; none answers Cancel.
    std::deque<std::optional<QPageLayout>> pageLayoutAnswers;

    std::vector<AlertRequest> alerts;
    std::vector<OpenPanelRequest> openPanels;
    std::vector<SavePanelRequest> savePanels;
    std::vector<PrintRequest> printJobs;
    std::vector<QPageLayout> pageLayouts;
    // A page printed with OK goes through Qt's printing into this PDF file when it is set;
    // otherwise it is rendered into `lastPrintedPage`, one pixel a point, with the sheet
    // `printPageSize` and the printer's unmarkable edges `printUnmarkableMargins`. Either way
    // on a worker, as the real panel does; `printColorSpace` is the printer's space.
    std::string printToFile;
    QImage lastPrintedPage;
    QSize printPageSize{612, 792};
    ColorSpace printColorSpace = ColorSpace::sRGB(); // the printer's space handed to the page
    QMarginsF printUnmarkableMargins{18, 18, 18, 18};

    AlertAnswer runAlert(const AlertRequest& request) override;
    void beginAlertSheet(const AlertRequest& request, Window* window,
                         std::function<void(AlertAnswer)> completion) override;
    FilePanelAnswer runOpenPanel(const OpenPanelRequest& request) override;
    void beginOpenPanelSheet(const OpenPanelRequest& request, Window* window,
                             std::function<void(FilePanelAnswer)> completion) override;
    FilePanelAnswer runSavePanel(const SavePanelRequest& request) override;
    void beginSavePanelSheet(const SavePanelRequest& request, Window* window,
                             std::function<void(FilePanelAnswer)> completion) override;
    int runPrintPanel(const PrintRequest& request, std::function<void(bool printed)> printed) override;
    int runPageLayout(QPageLayout& layout) override;

private:
    // A page rendered on a worker lands only in a service that still exists.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
