/*
 * Checks panels, alerts, printing, sheets, the pasteboard and file drops. Tests with
 * ScriptedPanels swap in an ImmediatePanelService, which answers from queues filled beforehand and
 * keeps the requests it was given. Tests with QtPanelService open real Qt dialogs instead, find
 * them among the children of the window's widget and press their buttons in code. In both cases
 * the answer arrives through a callback that fills an optional local, so whether that local is set
 * shows whether the panel has been answered.
 */
#include "platform/appkit/DraggingInfo.h"
#include "platform/appkit/PanelService.h"
#include "platform/appkit/Pasteboard.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTreeView>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Installs an immediate service for one test and restores the previous one.
struct ScriptedPanels
{
    // Only observes: ownership passes to the shared service in the next member's initializer. It
    // must be declared before `previous`, since members are initialized in the order of
    // declaration.
    ImmediatePanelService* panels = new ImmediatePanelService;
    std::unique_ptr<PanelService> previous = PanelService::setShared(std::unique_ptr<PanelService>(panels));
    // Putting the previous service back also destroys the immediate one, so `panels` is not valid
    // after this.
    ~ScriptedPanels() { PanelService::setShared(std::move(previous)); }
};

TEST(PanelService, ImmediateServiceAnswersSheetsAtOnce)
{
    ScriptedPanels scripted;
    // Answers are queued before the panel is asked for, because the immediate service takes its
    // answer during the call.
    scripted.panels->alertAnswers.push_back({AlertSecondButtonReturn, true});
    Window window(Rect(0, 0, 200, 100));

    std::optional<AlertAnswer> answered;
    AlertRequest request;
    request.messageText = "Save changes?";
    request.buttons = {"Save", "Don't Save", "Cancel"};
    // The callback has run by the time this returns, which is why it can fill a local by reference
    // and be checked on the next line.
    PanelService::shared().beginAlertSheet(request, &window, [&](AlertAnswer a) { answered = a; });
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->response, AlertSecondButtonReturn);
    EXPECT_TRUE(answered->suppressed);
    ASSERT_EQ(scripted.panels->alerts.size(), 1u);
    EXPECT_EQ(scripted.panels->alerts[0].messageText, "Save changes?");

    // With nothing queued: the first button, and Cancel for file panels.
    EXPECT_EQ(PanelService::shared().runAlert(request).response, AlertFirstButtonReturn);
    EXPECT_EQ(PanelService::shared().runOpenPanel({}).response, ModalResponseCancel);
}

TEST(PanelService, FilePanelsHandBackPathsAndKeepTheAccessory)
{
    ScriptedPanels scripted;
    // Open and save answers wait in separate queues, so the order between the two kinds does not
    // matter.
    scripted.panels->openAnswers.push_back({ModalResponseOK, {"/tmp/a.jpg", "/tmp/b.tiff"}});
    scripted.panels->saveAnswers.push_back({ModalResponseOK, {"/tmp/out.png"}});
    OpenPanelRequest open;
    open.allowsMultipleSelection = true;
    open.allowedFileTypes = {"jpg", "tiff"};
    const FilePanelAnswer opened = PanelService::shared().runOpenPanel(open);
    EXPECT_EQ(opened.paths, (std::vector<std::string>{"/tmp/a.jpg", "/tmp/b.tiff"}));

    View accessory(Rect(0, 0, 300, 60));
    SavePanelRequest save;
    save.nameFieldStringValue = "photo_edit";
    // The request carries a plain pointer, so the view has to outlive the panel. The check at the
    // end expects the same pointer back.
    save.accessoryView = &accessory;
    std::optional<FilePanelAnswer> saved;
    PanelService::shared().beginSavePanelSheet(save, nullptr, [&](FilePanelAnswer a) { saved = a; });
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->paths, std::vector<std::string>{"/tmp/out.png"});
    EXPECT_EQ(scripted.panels->savePanels.at(0).accessoryView, &accessory);
}

// A name is kept when it ends in one of the allowed extensions, whatever the case; otherwise the
// first extension is added. So "straight-9.2" gets ".jpg" because "2" is no allowed type,
// "photo.png" becomes "photo.png.jpg", and a trailing dot is not doubled. Only the last path
// component counts, so the dot in "/p.d/photo" is ignored. With no extensions given, the name
// stays as typed.
TEST(PanelService, SavedNamesEndInAnExtensionOfTheChosenType)
{
    const std::vector<std::string> jpeg{"jpg", "jpeg"};
    const struct
    {
        const char* typed;
        std::vector<std::string> extensions;
        const char* saved;
    } cases[] = {
        {"/p/photo", jpeg, "/p/photo.jpg"},
        {"/p/straight-9.2", jpeg, "/p/straight-9.2.jpg"},
        {"/p/photo.jpeg", jpeg, "/p/photo.jpeg"},
        {"/p/photo.JPG", jpeg, "/p/photo.JPG"},
        {"/p/photo.png", jpeg, "/p/photo.png.jpg"},
        {"/p/photo.", jpeg, "/p/photo.jpg"},
        {"/p.d/photo", {"tiff", "tif"}, "/p.d/photo.tiff"},
        {"/p/photo.2", {}, "/p/photo.2"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(pathWithAllowedExtension(test.typed, test.extensions), test.saved) << test.typed;
}

TEST(PanelService, QtSavePanelNamesTheFileItWillWrite)
{
    // A new, empty folder: no chosen name exists yet, so no question about replacing a file can
    // hold up the dialog.
    QTemporaryDir folder;
    Window window(Rect(0, 0, 300, 200));
    window.makeKeyAndOrderFront();
    QtPanelService service;
    View accessory(Rect(0, 0, 300, 60));
    // The type chosen while the panel is up changes its filter: the name follows the new one.
    const struct
    {
        const char* typed;
        QString filter;
        QString saved;
    } cases[] = {
        {"straight-9.2", "", "straight-9.2.jpg"},
        {"photo.JPEG", "", "photo.JPEG"},
        {"straight-9.2", "*.png", "straight-9.2.png"},
        {"scan.tif", "*.tiff *.tif", "scan.tif"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        SavePanelRequest request;
        request.directory = folder.path().toStdString();
        request.allowedFileTypes = {"jpg", "jpeg"};
        request.accessoryView = &accessory;
        std::optional<FilePanelAnswer> answered;
        service.beginSavePanelSheet(request, &window, [&](FilePanelAnswer a) { answered = a; });
        auto* dialog = window.widget()->findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        if (!test.filter.isEmpty())
            dialog->setNameFilters({test.filter});
        // This is the object name Qt's own file dialog gives its name field; a native dialog would
        // have no such child.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setFocus();
        name->setText(test.typed);
        // QFileDialog declares accept() as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept"); // the Save button
        ASSERT_TRUE(answered);
        EXPECT_EQ(answered->response, ModalResponseOK);
        EXPECT_EQ(answered->paths, std::vector<std::string>{QDir(folder.path()).filePath(test.saved).toStdString()});
        // Otherwise findChild() in the next round could return this dialog instead of the new one.
        delete dialog; // closed, its deletion still posted
    }
}

// Nothing is queued for the first call, so it is cancelled: the page is not rendered and `note` is
// not called. The second call is confirmed and has to return before the page is done. The main
// thread then runs its queue while a worker draws.
TEST(PanelService, PrintRendersThePageOnAWorkerOnlyWhenConfirmed)
{
    ScriptedPanels scripted;
    PrintRequest job;
    job.jobTitle = "photo";
    std::atomic<int> rendered = 0;
    std::atomic<bool> onMainThread = false;
    // The page waits for a task the main thread runs meanwhile: printing on the main thread would
    // never see it.
    std::promise<void> mainTurned;
    std::shared_future<void> turned = mainTurned.get_future().share();
    std::atomic<bool> mainAnsweredFirst = false;
    job.renderPage = [&](QPainter& painter, const PrintPage& page) {
        ++rendered;
        onMainThread = Dispatch::isMainThread();
        // The limit turns a held-up main thread into a failed check after 20 seconds instead of a
        // hang.
        mainAnsweredFirst = turned.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        painter.fillRect(page.paperRect, Qt::black);
    };
    std::vector<bool> printed;
    // Appends to a plain vector that the loop below reads without a lock, so it depends on being
    // called on the main thread.
    const auto note = [&](bool ok) { printed.push_back(ok); };
    EXPECT_EQ(PanelService::shared().runPrintPanel(job, note), ModalResponseCancel);
    scripted.panels->printAnswers.push_back(ModalResponseOK);
    EXPECT_EQ(PanelService::shared().runPrintPanel(job, note), ModalResponseOK);
    // Queued only after runPrintPanel() has returned. If that call drew the page itself, the
    // promise could not be kept in time.
    Dispatch::mainQueue().async([&] { mainTurned.set_value(); });
    // Runs main-queue tasks until the result is in. At 1 ms or more a turn, 20000 turns give at
    // least 20 seconds, matching the wait in the page. The page uses locals by reference, so the
    // test must not leave before it is done.
    for (int turn = 0; printed.empty() && turn < 20000; ++turn) {
        Dispatch::drainMainQueue();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rendered, 1);
    EXPECT_FALSE(onMainThread);
    EXPECT_TRUE(mainAnsweredFirst) << "the main thread was held while the page was made";
    EXPECT_EQ(printed, std::vector<bool>{true});
    EXPECT_EQ(QColor(scripted.panels->lastPrintedPage.pixel(10, 10)), QColor(Qt::black));
}

TEST(PanelService, TheEndWaitsForPagesStillPrinting)
{
    // Quit right after OK: the application's end waits for the page, never a main-thread turn.
    ScriptedPanels scripted;
    QTemporaryDir folder;
    // Sends the output to a file, so the test can look at the finished document afterwards.
    scripted.panels->printToFile = folder.filePath("page.pdf").toStdString();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> drawn = false;
    PrintRequest job;
    job.renderPage = [&](QPainter& painter, const PrintPage& page) {
        // Holds the page back until `later` lets it go, so that it is still unfinished when
        // waitForPrinting() starts.
        released.wait();
        painter.fillRect(page.imageableRect, Qt::black);
        drawn = true;
    };
    scripted.panels->printAnswers.push_back(ModalResponseOK);
    ASSERT_EQ(PanelService::shared().runPrintPanel(job, {}), ModalResponseOK);
    // The release needs a thread of its own, because the main thread is blocked in
    // waitForPrinting() meanwhile. Nothing drains the main queue here, so that wait must not
    // depend on it.
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.set_value();
    });
    PanelService::waitForPrinting();
    EXPECT_TRUE(drawn);
    QFile pdf(QString::fromStdString(scripted.panels->printToFile));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF ends with this marker, so finding it shows that the writer was closed and not just
    // that the drawing was over.
    EXPECT_TRUE(pdf.readAll().trimmed().endsWith("%%EOF")) << "the file is complete";
    later.join();
}

TEST(PanelService, QtAlertSheetReturnsWithoutWaiting)
{
    Window window(Rect(0, 0, 300, 200));
    QtPanelService service;
    std::optional<AlertAnswer> answered;
    AlertRequest request;
    request.messageText = "Replace?";
    request.buttons = {"Replace", "Cancel"};
    service.beginAlertSheet(request, &window, [&](AlertAnswer a) { answered = a; });
    EXPECT_FALSE(answered); // the call came back before anyone answered

    auto* box = window.widget()->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    QAbstractButton* cancel = nullptr;
    // Looks the button up by its text, so the test does not depend on the order in which the box
    // lists its buttons.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == "Cancel")
            cancel = button;
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(answered);
    // The answer follows the position in the request: "Cancel" was the second title.
    EXPECT_EQ(answered->response, AlertSecondButtonReturn);
}

TEST(PanelService, QtOpenPanelNamesItsTypesInBothCasesAndOffersAllFiles)
{
    Window window(Rect(0, 0, 300, 200));
    QtPanelService service;
    const QString start = QDir::tempPath();
    OpenPanelRequest request;
    request.directory = start.toStdString();
    request.allowedFileTypes = {"jpg", "webp"};
    request.fileTypesName = "Photos";
    request.allFilesName = "All Files";
    std::optional<FilePanelAnswer> answered;
    service.beginOpenPanelSheet(request, &window, [&](FilePanelAnswer a) { answered = a; });
    auto* dialog = window.widget()->findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Each extension appears in lower and upper case, in the order of the request, and the filter
    // for all files comes last.
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Photos (*.jpg *.JPG *.webp *.WEBP)", "All Files (*)"}));
    // Compared as canonical paths, because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(start).canonicalPath());
    dialog->reject();
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->response, ModalResponseCancel);
}

TEST(PanelService, FileDialogColumnsHoldTheirTextsWithinTheScreen)
{
    Window window(Rect(0, 0, 300, 200));
    QtPanelService service;
    OpenPanelRequest open;
    open.allowedFileTypes = {"jpg", "tiff"};
    SavePanelRequest save;
    save.allowedFileTypes = {"png"};
    const QLocale locale = QLocale::system();
    // One sample for each of columns 1 to 3: size, type and date. 1,024,999 bytes stay just below
    // 1 MiB (1,048,576), so the size is shown in KiB with four digits before the decimal point,
    // which makes it a wide one.
    const QString texts[] = {locale.formattedDataSize(1000 * 1024 + 999),
                             QMimeDatabase().mimeTypeForName(QStringLiteral("image/jpeg")).comment(),
                             locale.toString(QDateTime(QDate(2025, 9, 30), QTime(22, 58, 59)), QLocale::ShortFormat)};
    for (bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "save" : "open");
        std::optional<FilePanelAnswer> answered;
        if (saving)
            service.beginSavePanelSheet(save, &window, [&](FilePanelAnswer a) { answered = a; });
        else
            service.beginOpenPanelSheet(open, &window, [&](FilePanelAnswer a) { answered = a; });
        auto* dialog = window.widget()->findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // Column 0 holds the name and is left out, hence the shift by one into `texts`. The width
        // must exceed the bare text, since a cell needs some margin too.
        for (int column = 1; column <= 3; ++column)
            EXPECT_GT(view->header()->sectionSize(column), view->fontMetrics().horizontalAdvance(texts[column - 1]))
                << texts[column - 1].toStdString();
        const QRect screen = window.widget()->screen()->availableGeometry();
        EXPECT_LE(dialog->width(), screen.width());
        EXPECT_LE(dialog->height(), screen.height());
        // Turns null if closing already deletes the dialog, and deleting null does nothing. The
        // delete below is therefore right in both cases.
        const QPointer<QFileDialog> guard(dialog);
        dialog->reject();
        ASSERT_TRUE(answered);
        // Gone before the next round looks for its dialog.
        delete guard.data();
    }
}

TEST(PanelService, ASheetWaitsForItsWindowAndStaysAboveIt)
{
    // The first start asks before the main window is on screen: the alert comes with it.
    Window window(Rect(0, 0, 300, 200));
    QtPanelService service;
    std::optional<AlertAnswer> answered;
    AlertRequest request;
    request.messageText = "Install?";
    // The window is not shown yet. The box is created at once and can be found, but it stays
    // hidden until its window appears.
    service.beginAlertSheet(request, &window, [&](AlertAnswer a) { answered = a; });
    auto* box = window.widget()->findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
    window.makeKeyAndOrderFront();
    // Showing the sheet and handling its activation go through the event loop, so it has to run
    // before the box can be checked.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(box->isVisible());
    ASSERT_NE(box->windowHandle(), nullptr);
    // The transient parent is what tells the window system to keep the sheet above this window.
    EXPECT_EQ(box->windowHandle()->transientParent(), window.widget()->windowHandle());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The window's own activation coming after the sheet's leaves the keyboard with the sheet.
    window.widget()->activateWindow();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), box->windowHandle());
    // The request names no buttons, so this relies on the box having one by default.
    box->buttons().front()->click();
    EXPECT_TRUE(answered);

    // A modal alert of its own stands above the window in front.
    std::vector<QAbstractButton*> buttons;
    // No parent is passed, so the box takes the one parentForModalPanels() gives, the visible
    // window. It is declared after `window` and so deleted first, before its parent widget could
    // delete it as a child.
    std::unique_ptr<QMessageBox> modal(QtPanelService::makeAlertBox(request, nullptr, buttons));
    EXPECT_EQ(QtPanelService::parentForModalPanels(), window.widget());
    EXPECT_EQ(modal->parentWidget(), window.widget());
    window.orderOut();
    EXPECT_EQ(QtPanelService::parentForModalPanels(), nullptr);
}

// The visible widget of `box` that shows `text`, and whether all of it fits: no word runs past
// its edge and no line is cut off at its foot.
struct ShownText
{
    QWidget* widget = nullptr;
    bool fits = false;
};

// Looks among the labels first and then the text edits, as an alert may use either. The box must
// already be shown and laid out, since hidden widgets are skipped. With no match the widget is
// null.
ShownText shownText(QMessageBox* box, const QString& text)
{
    for (auto* label : box->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return {label,
                    label->minimumSizeHint().width() <= label->contentsRect().width()
                        && label->heightForWidth(label->contentsRect().width()) <= label->contentsRect().height()};
    for (auto* edit : box->findChildren<QTextEdit*>()) {
        if (!edit->isVisible() || edit->toPlainText() != text)
            continue;
        QTextDocument* document = edit->document();
        const int width = edit->viewport()->width();
        bool fits = document->size().width() <= width;
        // Measures each laid-out line as well, as a single long word may be wider than the
        // viewport.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (int i = 0; i < block.layout()->lineCount(); ++i)
                fits = fits && block.layout()->lineAt(i).naturalTextWidth() <= width;
        // A text too tall for an alert scrolls.
        fits =
            fits && (document->size().height() <= edit->viewport()->height() || edit->verticalScrollBar()->isVisible());
        return {edit, fits};
    }
    return {};
}

// Each case is shown in a real alert, which must stay on the screen, keep to its width limit and
// show its texts unaltered and uncut.
TEST(PanelService, LongWordsWrapInsideTheAlert)
{
    const QString address = "mailto:an.extremely.long.mail.address.of.a.photographer.with.many.dots.and.more"
                            "@subdomain.of.an.example.organisation.example.com";
    // 4 × 51 + 9 = 213 characters without a space, so wrapping at spaces alone would not be
    // enough.
    const QString component = QString("Summer_Holiday_Kvarner_Islands_Cres_Losinj_Rab_Krk_").repeated(4) + "0042.tiff";
    const struct
    {
        const char* name;
        QString message;
        QString informative;
        bool narrow; // short words keep a short alert narrow
    } cases[] = {
        {"mail program's failure", "Mail application not found",
         "“xdg-email” ended with status 4: " + address + "?attach=/home/photographer/.cache/x.jpg", false},
        {"deep path", "The photo could not be opened.", "/home/photographer/Pictures/" + component, false},
        {"path as the message", "/srv/photos/" + component, "", false},
        {"markup is shown as written", "<b>Save</b> changes to <i>a.jpg</i>?", "", true},
        {"short", "Save changes?", "Your changes are lost otherwise.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AlertRequest request;
        request.messageText = c.message.toStdString();
        request.informativeText = c.informative.toStdString();
        std::vector<QAbstractButton*> buttons;
        std::unique_ptr<QMessageBox> box(QtPanelService::makeAlertBox(request, nullptr, buttons));
        box->show();
        QCoreApplication::processEvents();
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(box->frameGeometry())) << box->frameGeometry().width();
        // On a screen 1920 wide the limit is min(960, 500) + 40 = 540; on one 800 wide it is 400 +
        // 40 = 440.
        EXPECT_LE(box->width(), c.narrow ? 400 : std::min(screen.width() / 2, 500) + 40);
        for (const QString& text : {c.message, c.informative}) {
            // An empty text has no widget of its own to look for.
            if (text.isEmpty())
                continue;
            const ShownText shown = shownText(box.get(), text);
            ASSERT_TRUE(shown.widget) << "shown whole, as written: " << text.toStdString();
            EXPECT_TRUE(shown.fits) << text.toStdString();
        }
        // A new style lays the alert out again: the texts stay in it.
        QEvent styleChange(QEvent::StyleChange);
        // Sent directly to the box; the event loop then runs so that any posted layout work is
        // done before the text is measured again.
        QCoreApplication::sendEvent(box.get(), &styleChange);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shownText(box.get(), c.message).fits);
    }

    // Wrapped text copies as it was given.
    AlertRequest request;
    request.informativeText = ("/home/photographer/Pictures/" + component).toStdString();
    std::vector<QAbstractButton*> buttons;
    std::unique_ptr<QMessageBox> box(QtPanelService::makeAlertBox(request, nullptr, buttons));
    box->show();
    QCoreApplication::processEvents();
    // The cast gives null both when the text is not found and when it is shown in a label, so the
    // assertion below covers the two cases.
    auto* shown =
        qobject_cast<QTextEdit*>(shownText(box.get(), QString::fromStdString(request.informativeText)).widget);
    ASSERT_TRUE(shown);
    shown->selectAll();
    shown->copy();
    // Only equal if wrapping added no characters to the text itself, such as line breaks inside
    // the path.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), request.informativeText);
}

TEST(PanelService, SheetsAndModalWindowsNameTheirParent)
{
    Window parent(Rect(0, 0, 400, 300));
    parent.makeKeyAndOrderFront();
    // Declared after `parent`, so the sheet, like the child below, is destroyed while its parent
    // still exists.
    Window sheet(Rect(0, 0, 200, 100), WindowStyleBorderless);
    parent.beginSheet(&sheet);
    EXPECT_EQ(sheet.transientParentWindow(), &parent);
    EXPECT_EQ(sheet.widget()->windowModality(), Qt::WindowModal);
    parent.endSheet(&sheet);
    // Ending the sheet has to undo the modality, or the window would block its parent if it were
    // shown again.
    EXPECT_EQ(sheet.widget()->windowModality(), Qt::NonModal);
    Window child(Rect(0, 0, 50, 50), WindowStyleBorderless);
    parent.addChildWindowOrdered(&child, WindowOrderingMode::Above);
    EXPECT_EQ(child.transientParentWindow(), &parent);
    parent.removeChildWindow(&child);
}

TEST(Pasteboard, GeneralPasteboardCarriesStringsFilesAndTiff)
{
    Pasteboard& board = Pasteboard::generalPasteboard();
    // The general pasteboard is shared by the whole program, so only the difference in the count
    // can be checked.
    const int before = board.changeCount();
    board.clearContents();
    EXPECT_EQ(board.changeCount(), before + 1);
    board.setString("hello");
    // Adding file names keeps the string set before: both are read back below.
    board.setFileNames({"/tmp/one.jpg", "/tmp/two.png"});
    EXPECT_EQ(board.stringForType(), "hello");
    EXPECT_EQ(board.fileNames(), (std::vector<std::string>{"/tmp/one.jpg", "/tmp/two.png"}));
    // The list is in order of preference. TIFF comes first but is not on the pasteboard, so the
    // next type is returned.
    EXPECT_EQ(board.availableTypeFromArray({std::string(PasteboardTypeTIFF), std::string(PasteboardTypeFileNames)}),
              std::string(PasteboardTypeFileNames));

    board.clearContents();
    EXPECT_FALSE(board.stringForType());
    // Width and height differ, so swapped dimensions would show up in the size check.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 200, 30));
    ASSERT_TRUE(board.writeImage(image));
    ASSERT_TRUE(board.dataForType(PasteboardTypeTIFF));
    EXPECT_TRUE(board.canReadImage());
    const QImage back = board.readImage();
    ASSERT_EQ(back.size(), QSize(3, 2));
    EXPECT_EQ(QColor(back.pixel(1, 1)), QColor(10, 200, 30));

    // A type the pasteboard does not know is stored as plain bytes under the name given.
    board.setData("opaque", "com.example.private");
    const auto types = board.types();
    EXPECT_NE(std::find(types.begin(), types.end(), "com.example.private"), types.end());
    EXPECT_EQ(board.dataForType("com.example.private"), QByteArray("opaque"));
}

class DropTarget : public View
{
public:
    using View::View;
    std::vector<std::string> received;
    Point lastLocation;
    int entered = 0;

    // Returning an operation here is what makes the enter event accepted. The counter shows later
    // whether the view was asked at all.
    unsigned draggingEntered(const DraggingInfo& info) override
    {
        ++entered;
        lastLocation = info.draggingLocation();
        return DragOperationCopy;
    }
    // The paths are copied out during the call, because the pasteboard belongs to the drag in
    // progress.
    bool performDragOperation(const DraggingInfo& info) override
    {
        received = info.draggingPasteboard().fileNames();
        return true;
    }
};

TEST(DragAndDrop, RegisteredTypesReachTheDestination)
{
    Window window(Rect(0, 0, 200, 100));
    auto* target = new DropTarget(Rect(20, 10, 100, 50));
    window.contentView()->addSubview(target);
    // Has to come before the drag: types that are not registered are refused.
    target->registerForDraggedTypes({std::string(PasteboardTypeFileNames)});

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/photo.jpg")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The view's top edge is at 10 + 50 = 60 with y up, so 5 below it is 55; x is 20 + 5 = 25.
    EXPECT_EQ(target->lastLocation, (Point{25, 55}));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(target->received, std::vector<std::string>{"/tmp/photo.jpg"});

    // Text alone is not a registered type: refused before the view is asked.
    QMimeData text;
    text.setText("words");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &refused);
    EXPECT_FALSE(refused.isAccepted());
    // Still 1 from the file drag, so the text drag was turned away without a call to
    // draggingEntered().
    EXPECT_EQ(target->entered, 1);
}

} // namespace
