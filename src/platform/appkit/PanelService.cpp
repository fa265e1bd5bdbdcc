#include "platform/appkit/PanelService.h"

#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/View.h"
#include "platform/appkit/Window.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

std::unique_ptr<PanelService>& sharedService()
{
    static std::unique_ptr<PanelService> service;
    return service;
}

template <class T>
T takeOr(std::deque<T>& queue, T fallback)
{
    if (queue.empty())
        return fallback;
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

template <class Answer>
void answerNow(const Answer& answer, const std::function<void(Answer)>& completion)
{
    if (completion)
        completion(answer);
}

// One text of an alert. A label breaks lines only between words, so a path or an address longer
// than the alert is wide runs past its edge; this text breaks such a word anywhere instead, and
// copies as it was given. Selectable with the mouse, as the alert's own labels are.
class AlertText : public QTextEdit
{
public:
    AlertText(const QString& text, QSize maximum, QWidget* parent) : QTextEdit(parent), maximum_(maximum)
    {
        setObjectName(QStringLiteral("alertText"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Return and Escape stay with the alert's buttons.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDocumentMargin(0);
        // Drawn on the alert's own background, as a label is.
        viewport()->setAutoFillBackground(false);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        setPalette(palette);
        // Never read as markup: a file name may contain "<".
        setPlainText(text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }

    // The whole text at that width; a text too long for the screen scrolls.
    int heightForWidth(int width) const override
    {
        const QMargins margins = contentsMargins();
        const int height = int(std::ceil(laidOut(width - margins.left() - margins.right()).height()));
        return std::min(height, maximum_.height()) + margins.top() + margins.bottom();
    }

    // As wide as the text's longest line, up to the widest an alert's text goes.
    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        const int natural = int(std::ceil(laidOut(-1).width())) + 1;
        const int width = std::min(natural, maximum_.width()) + margins.left() + margins.right();
        return {width, heightForWidth(width)};
    }

    QSize minimumSizeHint() const override
    {
        const QMargins margins = contentsMargins();
        return {sizeHint().width(), fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
    }

private:
    QSizeF laidOut(int width) const
    {
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setDefaultFont(font());
        copy->setTextWidth(width);
        return width < 0 ? QSizeF(copy->idealWidth(), copy->size().height()) : copy->size();
    }

    QSize maximum_;
};

// The system's message box with its texts shown by AlertText: its icon, buttons, keys and what
// assistive tools read stay its own.
class AlertBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

    // Puts the texts in place of the labels; called once the box has all its parts.
    void showTextsWrapped()
    {
        const QScreen* on = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        const QRect screen = on ? on->availableGeometry() : QRect(0, 0, 1024, 768);
        // The message box keeps to half the screen up to 500 pixels when its words allow; the
        // icon, its gap and the margins take the rest.
        const int reserved = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this) + 60;
        const QSize maximum(std::max(160, std::min(screen.width() / 2, 500) - reserved),
                            std::max(120, screen.height() / 3));
        const struct
        {
            const char* label;
            QString text;
            int gapAbove;
        } parts[] = {
            {"qt_msgbox_label", text(), 0},
            // The details stand a little apart from the message.
            {"qt_msgbox_informativelabel", informativeText(), text().isEmpty() ? 0 : 6},
        };
        for (const auto& part : parts) {
            auto* label = findChild<QLabel*>(QLatin1String(part.label), Qt::FindDirectChildrenOnly);
            if (!label || part.text.isEmpty())
                continue;
            auto* shown = new AlertText(part.text, maximum, this);
            shown->setContentsMargins(0, part.gapAbove, 0, 0);
            texts_.emplace_back(label, shown);
        }
        placeTexts();
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QMessageBox::changeEvent(event);
        // A new style lays the box out afresh, with its labels.
        placeTexts();
    }

private:
    void placeTexts()
    {
        auto* grid = qobject_cast<QGridLayout*>(layout());
        if (!grid)
            return;
        bool placed = false;
        for (const auto& [label, text] : texts_) {
            const int index = grid->indexOf(label);
            if (!text || index < 0 || grid->indexOf(text) >= 0)
                continue;
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            label->hide();
            grid->addWidget(text, row, column, rows, columns);
            placed = true;
        }
        if (placed && isVisible())
            grid->activate();
    }

    std::vector<std::pair<QPointer<QLabel>, QPointer<AlertText>>> texts_;
};

QMessageBox* makeAlert(const AlertRequest& request, QWidget* parent, std::vector<QAbstractButton*>& buttons)
{
    auto* box = new AlertBox(parent);
    // An alert is answered by its buttons: the window manager gives it a title bar and a close
    // button (closing answers as Escape does), no minimise or maximise.
    box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    box->setIcon(request.style == AlertStyle::Critical        ? QMessageBox::Critical
                     : request.style == AlertStyle::Informational ? QMessageBox::Information
                                                                  : QMessageBox::Warning);
    if (request.icon && request.icon->isValid())
        box->setIconPixmap(QPixmap::fromImage(request.icon->representationForScale(1.0)));
    box->setText(QString::fromStdString(request.messageText));
    box->setInformativeText(QString::fromStdString(request.informativeText));
    std::vector<std::string> titles = request.buttons;
    if (titles.empty())
        titles.push_back("OK");
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const auto role = i == 0 ? QMessageBox::AcceptRole : i == 1 ? QMessageBox::RejectRole : QMessageBox::DestructiveRole;
        buttons.push_back(box->addButton(QString::fromStdString(titles[i]), role));
    }
    box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    if (buttons.size() > 1)
        box->setEscapeButton(buttons[1]);
    if (request.showsSuppressionButton)
        box->setCheckBox(new QCheckBox(QString::fromStdString(request.suppressionButtonTitle), box));
    box->showTextsWrapped();
    return box;
}

AlertAnswer alertAnswer(QMessageBox* box, const std::vector<QAbstractButton*>& buttons)
{
    AlertAnswer answer;
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box->clickedButton() == buttons[i])
            answer.response = AlertFirstButtonReturn + int(i);
    answer.suppressed = box->checkBox() && box->checkBox()->isChecked();
    return answer;
}

QStringList nameFilters(const std::vector<std::string>& types)
{
    if (types.empty())
        return {};
    QString patterns;
    for (const std::string& type : types)
        patterns += QString(patterns.isEmpty() ? "*.%1" : " *.%1").arg(QString::fromStdString(type));
    return {patterns};
}

// The open panel's type list. Cameras write upper-case names (IMG_0001.JPG) and the desktop's
// own dialogs match patterns case by case, so each type is offered in both cases.
QStringList openNameFilters(const OpenPanelRequest& request)
{
    if (request.allowedFileTypes.empty())
        return {};
    QStringList patterns;
    for (const std::string& type : request.allowedFileTypes) {
        const QString lower = QString::fromStdString(type).toLower();
        for (const QString& pattern : {"*." + lower, "*." + lower.toUpper()})
            if (!patterns.contains(pattern))
                patterns.push_back(pattern);
    }
    const QString list = patterns.join(' ');
    QStringList filters{request.fileTypesName.empty()
                            ? list
                            : QStringLiteral("%1 (%2)").arg(QString::fromStdString(request.fileTypesName), list)};
    if (!request.allFilesName.empty())
        filters.push_back(QStringLiteral("%1 (*)").arg(QString::fromStdString(request.allFilesName)));
    return filters;
}

void attachAccessory(QFileDialog* dialog, View* accessory)
{
    if (!accessory)
        return;
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    // The caller owns the accessory: take it out before the dialog deletes its children.
    QObject::connect(dialog, &QDialog::finished, accessory, [accessory] { accessory->setParent(nullptr); });
}

// The dialog sizes its detail columns for short samples ("128.88 GB", "mp3Folder"); sizes in
// KiB, type names and dates in the user's locale are longer and were cut off. Each column gets
// room for its longest usual text, and the dialog room for the columns, within the screen.
void fitDetailColumns(QFileDialog* dialog, const std::vector<std::string>& types)
{
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    const QFontMetrics metrics = view->fontMetrics();
    const int padding =
        2 * view->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view) + metrics.averageCharWidth() * 2;
    const QLocale locale = QLocale::system();
    const QMimeDatabase mimes;
    QStringList typeNames{mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment()};
    for (const std::string& type : types)
        typeNames << mimes
                         .mimeTypeForFile(QStringLiteral("x.") + QString::fromStdString(type),
                                          QMimeDatabase::MatchExtension)
                         .comment();
    int typeWidth = 0;
    for (const QString& name : typeNames)
        typeWidth = std::max(typeWidth, metrics.horizontalAdvance(name));
    const int widths[] = {
        metrics.horizontalAdvance(locale.formattedDataSize(1023 * 1024 + 1013)),
        std::min(typeWidth, metrics.averageCharWidth() * 24),
        metrics.horizontalAdvance(
            locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat)),
    };
    QHeaderView* header = view->header();
    int columns = header->sectionSize(0);
    for (int i = 0; i < 3; ++i) {
        header->resizeSection(i + 1, std::max(header->sectionSize(i + 1), widths[i] + padding));
        columns += header->sectionSize(i + 1);
    }
    const QScreen* screen =
        dialog->parentWidget() ? dialog->parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Beside the columns: the places list, the scroll bar and the frame.
    const int wanted = columns + view->verticalScrollBar()->sizeHint().width() + 220;
    dialog->resize(std::max(dialog->width(), std::min(wanted, available.width() * 9 / 10)),
                   std::max(dialog->height(), std::min(560, available.height() * 9 / 10)));
}

QFileDialog* makeOpenDialog(const OpenPanelRequest& request, QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, QString::fromStdString(request.title),
                                   QString::fromStdString(request.directory));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (request.canChooseDirectories && !request.canChooseFiles)
        dialog->setFileMode(QFileDialog::Directory);
    else
        dialog->setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilters(openNameFilters(request));
    // A named list reads better than some forty patterns.
    if (!request.fileTypesName.empty())
        dialog->setOption(QFileDialog::HideNameFilterDetails);
    if (!request.prompt.empty())
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    attachAccessory(dialog, request.accessoryView);
    fitDetailColumns(dialog, request.allowedFileTypes);
    return dialog;
}

// The extensions the dialog's chosen filter names ("*.tiff *.tif").
std::vector<std::string> filterExtensions(const QString& filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;()*]+)"));
    std::vector<std::string> extensions;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(filter))
        extensions.push_back(match.captured(1).toStdString());
    return extensions;
}

// A save dialog whose name always ends in an extension of the chosen type. The dialog adds its
// default suffix only to a name without any dot-part, so "straight-9.2" would be written as it
// is; the extension goes into the name field before the dialog checks for a file to replace.
class SaveDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        const QStringList files = selectedFiles();
        auto* nameField = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (files.size() == 1 && nameField && !nameField->text().isEmpty() && !QFileInfo(files.front()).isDir()) {
            const QString named = pathWithAllowedExtension(files.front(), filterExtensions(selectedNameFilter()));
            if (named.size() > files.front().size())
                nameField->setText(nameField->text() + named.mid(files.front().size()));
        }
        QFileDialog::accept();
    }
};

QFileDialog* makeSaveDialog(const SavePanelRequest& request, QWidget* parent)
{
    auto* dialog = new SaveDialog(parent, QString::fromStdString(request.title),
                                  QString::fromStdString(request.directory));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(nameFilters(request.allowedFileTypes));
    if (!request.allowedFileTypes.empty())
        dialog->setDefaultSuffix(QString::fromStdString(request.allowedFileTypes.front()));
    dialog->selectFile(QString::fromStdString(request.nameFieldStringValue));
    if (!request.prompt.empty())
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    attachAccessory(dialog, request.accessoryView);
    fitDetailColumns(dialog, request.allowedFileTypes);
    return dialog;
}

FilePanelAnswer fileAnswer(QFileDialog* dialog, int result)
{
    FilePanelAnswer answer;
    if (result != QDialog::Accepted)
        return answer;
    answer.response = ModalResponseOK;
    for (const QString& file : dialog->selectedFiles())
        answer.paths.push_back(file.toStdString());
    return answer;
}

QWidget* parentWidget(Window* window)
{
    return window ? window->widget() : QtPanelService::parentForModalPanels();
}

// Shows the dialog now, above its parent window.
void showAboveParent(QDialog* dialog)
{
    if (QWidget* parent = dialog->parentWidget()) {
        // The window manager keeps a dialog above the window it names as its transient parent.
        parent->window()->winId();
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle())
            handle->setTransientParent(parent->window()->windowHandle());
    }
    dialog->open();
    // The offscreen platform (tests) has no stacking and warns about it.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        dialog->raise();
    dialog->activateWindow();
}

// A sheet keeps the keyboard while it is up: when its window becomes active again (its own
// activation still pending when the sheet came, a click on it), the sheet is activated, so
// that Escape and Return reach the sheet rather than a window that takes no input.
class KeepKeyboardOnSheet : public QObject
{
public:
    KeepKeyboardOnSheet(QWidget* parent, QDialog* sheet) : QObject(sheet), sheet_(sheet)
    {
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && sheet_->isVisible())
            QTimer::singleShot(0, sheet_, [sheet = sheet_] {
                if (sheet->isVisible() && !sheet->isActiveWindow())
                    sheet->activateWindow();
            });
        return false;
    }

private:
    QDialog* sheet_;
};

// Waits for the parent window to come on screen before the dialog does: a dialog that appears
// before its parent is stacked below it once the parent appears, and the window looks frozen.
class ShowWhenParentShown : public QObject
{
public:
    ShowWhenParentShown(QWidget* parent, QDialog* dialog) : QObject(dialog), dialog_(dialog)
    {
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            watched->removeEventFilter(this);
            // Once the parent's own showing is through.
            QTimer::singleShot(0, dialog_, [dialog = dialog_] { showAboveParent(dialog); });
            deleteLater();
        }
        return false;
    }

private:
    QDialog* dialog_;
};

template <class Answer>
void openAsSheet(QDialog* dialog, std::function<void(Answer)> completion, std::function<Answer(int)> read)
{
    dialog->setWindowModality(dialog->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [completion, read](int result) {
        if (completion)
            completion(read(result));
    });
    QWidget* parent = dialog->parentWidget();
    if (parent)
        new KeepKeyboardOnSheet(parent->window(), dialog);
    if (parent && !parent->window()->isVisible())
        new ShowWhenParentShown(parent->window(), dialog);
    else
        showAboveParent(dialog);
}

// A modal dialog of its own (no sheet): above the window in front, when one is on screen.
template <class Dialog>
int execAboveFront(Dialog& dialog)
{
    dialog.setWindowModality(Qt::ApplicationModal);
    if (QWidget* parent = dialog.parentWidget()) {
        parent->window()->winId();
        dialog.winId();
        if (QWindow* handle = dialog.windowHandle())
            handle->setTransientParent(parent->window()->windowHandle());
    }
    return dialog.exec();
}

} // namespace

QString pathWithAllowedExtension(const QString& path, const std::vector<std::string>& extensions)
{
    if (extensions.empty() || extensions.front().empty())
        return path;
    const QString suffix = QFileInfo(path).suffix();
    for (const std::string& extension : extensions)
        if (!suffix.isEmpty() && suffix.compare(QString::fromStdString(extension), Qt::CaseInsensitive) == 0)
            return path;
    // "photo." gets the extension after its dot, not a second one.
    const QString dot = path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return path + dot + QString::fromStdString(extensions.front());
}

PanelService& PanelService::shared()
{
    auto& service = sharedService();
    if (!service)
        service = std::make_unique<QtPanelService>();
    return *service;
}

std::unique_ptr<PanelService> PanelService::setShared(std::unique_ptr<PanelService> service)
{
    std::unique_ptr<PanelService> previous = std::move(sharedService());
    sharedService() = std::move(service);
    return previous;
}

QWidget* QtPanelService::parentForModalPanels()
{
    for (Window* window : {Window::keyWindow(), Window::mainWindow()})
        if (window && window->isVisible())
            return window->widget();
    return nullptr;
}

QMessageBox* QtPanelService::makeAlertBox(const AlertRequest& request, Window* window,
                                          std::vector<QAbstractButton*>& buttons)
{
    return makeAlert(request, parentWidget(window), buttons);
}

AlertAnswer QtPanelService::runAlert(const AlertRequest& request)
{
    std::vector<QAbstractButton*> buttons;
    std::unique_ptr<QMessageBox> box(makeAlert(request, parentForModalPanels(), buttons));
    execAboveFront(*box);
    return alertAnswer(box.get(), buttons);
}

void QtPanelService::beginAlertSheet(const AlertRequest& request, Window* window,
                                     std::function<void(AlertAnswer)> completion)
{
    auto buttons = std::make_shared<std::vector<QAbstractButton*>>();
    QMessageBox* box = makeAlert(request, parentWidget(window), *buttons);
    openAsSheet<AlertAnswer>(box, std::move(completion), [box, buttons](int) { return alertAnswer(box, *buttons); });
}

FilePanelAnswer QtPanelService::runOpenPanel(const OpenPanelRequest& request)
{
    std::unique_ptr<QFileDialog> dialog(makeOpenDialog(request, parentForModalPanels()));
    const int result = execAboveFront(*dialog);
    return fileAnswer(dialog.get(), result);
}

void QtPanelService::beginOpenPanelSheet(const OpenPanelRequest& request, Window* window,
                                         std::function<void(FilePanelAnswer)> completion)
{
    QFileDialog* dialog = makeOpenDialog(request, parentWidget(window));
    openAsSheet<FilePanelAnswer>(dialog, std::move(completion),
                                 [dialog](int result) { return fileAnswer(dialog, result); });
}

FilePanelAnswer QtPanelService::runSavePanel(const SavePanelRequest& request)
{
    std::unique_ptr<QFileDialog> dialog(makeSaveDialog(request, parentForModalPanels()));
    const int result = execAboveFront(*dialog);
    return fileAnswer(dialog.get(), result);
}

void QtPanelService::beginSavePanelSheet(const SavePanelRequest& request, Window* window,
                                         std::function<void(FilePanelAnswer)> completion)
{
    QFileDialog* dialog = makeSaveDialog(request, parentWidget(window));
    openAsSheet<FilePanelAnswer>(dialog, std::move(completion),
                                 [dialog](int result) { return fileAnswer(dialog, result); });
}

namespace {

// Pages being printed on workers.
struct PagesInFlight
{
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;

    static PagesInFlight& shared()
    {
        static PagesInFlight pages;
        return pages;
    }
    void begin()
    {
        std::lock_guard lock(mutex);
        ++count;
    }
    void end()
    {
        {
            std::lock_guard lock(mutex);
            --count;
        }
        done.notify_all();
    }
};

// The sheet `printer` (already set up) gives, in points.
PrintPage pageOf(QPrinter& printer)
{
    // The painter starts at the sheet's corner and counts in points whatever the resolution.
    printer.setFullPage(true);
    QPageLayout layout = printer.pageLayout();
    layout.setUnits(QPageLayout::Point);
    PrintPage page;
    page.paperRect = QRectF(QPointF(0, 0), layout.fullRectPoints().size());
    page.imageableRect = page.paperRect.marginsRemoved(layout.minimumMargins());
    if (printer.outputFormat() == QPrinter::NativeFormat)
        page.colorSpace = DisplayProfile::printerProfile(printer.printerName());
    return page;
}

// Prints `request`'s `page` on `printer` on a worker, then tells `printed` on the main thread:
// the one place where pages reach a printer, so scripted runs that print to a file go the same
// way as the print panel. Painting on a printer is allowed off the main thread; the printer and
// the page's photo are the worker's alone until the page is done, and freed there.
void printInBackground(const PrintRequest& request, std::unique_ptr<QPrinter> printer, const PrintPage& page,
                       std::function<void(bool)> printed)
{
    PagesInFlight::shared().begin();
    Dispatch::globalQueue(Dispatch::Priority::High)
        .async([render = request.renderPage, printer = std::shared_ptr<QPrinter>(std::move(printer)), page,
                printed = std::move(printed)]() mutable {
            bool ok = false;
            QPainter painter;
            if (painter.begin(printer.get())) {
                const double pointsToDevice = printer->resolution() / 72.0;
                painter.scale(pointsToDevice, pointsToDevice);
                if (render)
                    render(painter, page);
                ok = painter.end();
            }
            render = nullptr;
            printer.reset();
            PagesInFlight::shared().end();
            if (printed)
                Dispatch::mainQueue().async([printed = std::move(printed), ok] { printed(ok); });
        });
}

void setUpPrinter(QPrinter& printer, const PrintRequest& request)
{
    printer.setDocName(QString::fromStdString(request.jobTitle));
    if (request.pageLayout && request.pageLayout->isValid())
        printer.setPageLayout(*request.pageLayout);
    else
        printer.setPageOrientation(request.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

} // namespace

void PanelService::waitForPrinting()
{
    PagesInFlight& pages = PagesInFlight::shared();
    std::unique_lock lock(pages.mutex);
    pages.done.wait(lock, [&] { return pages.count == 0; });
}

int QtPanelService::runPrintPanel(const PrintRequest& request, std::function<void(bool)> printed)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setUpPrinter(*printer, request);
    {
        QPrintDialog dialog(printer.get(), parentForModalPanels());
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (execAboveFront(dialog) != QDialog::Accepted)
            return ModalResponseCancel;
    }
    const PrintPage page = pageOf(*printer);
    printInBackground(request, std::move(printer), page, std::move(printed));
    return ModalResponseOK;
}

int QtPanelService::runPageLayout(QPageLayout& layout)
{
    QPrinter printer(QPrinter::HighResolution);
    if (layout.isValid())
        printer.setPageLayout(layout);
    QPageSetupDialog dialog(&printer, parentForModalPanels());
    if (execAboveFront(dialog) != QDialog::Accepted)
        return ModalResponseCancel;
    layout = printer.pageLayout();
    return ModalResponseOK;
}

AlertAnswer ImmediatePanelService::runAlert(const AlertRequest& request)
{
    alerts.push_back(request);
    return takeOr(alertAnswers, AlertAnswer{});
}

void ImmediatePanelService::beginAlertSheet(const AlertRequest& request, Window*,
                                            std::function<void(AlertAnswer)> completion)
{
    answerNow(runAlert(request), completion);
}

FilePanelAnswer ImmediatePanelService::runOpenPanel(const OpenPanelRequest& request)
{
    openPanels.push_back(request);
    return takeOr(openAnswers, FilePanelAnswer{});
}

void ImmediatePanelService::beginOpenPanelSheet(const OpenPanelRequest& request, Window*,
                                                std::function<void(FilePanelAnswer)> completion)
{
    answerNow(runOpenPanel(request), completion);
}

FilePanelAnswer ImmediatePanelService::runSavePanel(const SavePanelRequest& request)
{
    savePanels.push_back(request);
    return takeOr(saveAnswers, FilePanelAnswer{});
}

void ImmediatePanelService::beginSavePanelSheet(const SavePanelRequest& request, Window*,
                                                std::function<void(FilePanelAnswer)> completion)
{
    answerNow(runSavePanel(request), completion);
}

int ImmediatePanelService::runPrintPanel(const PrintRequest& request, std::function<void(bool)> printed)
{
    printJobs.push_back(request);
    const int answer = takeOr(printAnswers, int(ModalResponseCancel));
    if (answer != ModalResponseOK)
        return answer;
    if (!printToFile.empty()) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        setUpPrinter(*printer, request);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(printToFile));
        PrintPage page = pageOf(*printer);
        page.colorSpace = printColorSpace;
        printInBackground(request, std::move(printer), page, std::move(printed));
        return answer;
    }
    PrintPage page;
    page.paperRect = QRectF(QPointF(0, 0), QSizeF(printPageSize));
    page.imageableRect = page.paperRect.marginsRemoved(printUnmarkableMargins);
    page.colorSpace = printColorSpace;
    PagesInFlight::shared().begin();
    Dispatch::globalQueue(Dispatch::Priority::High)
        .async([alive = std::weak_ptr<bool>(alive_), this, render = request.renderPage, page,
                printed = std::move(printed)]() mutable {
            auto sheet = std::make_shared<QImage>(page.paperRect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
            sheet->fill(Qt::white);
            if (render) {
                QPainter painter(sheet.get());
                render(painter, page);
            }
            render = nullptr;
            PagesInFlight::shared().end();
            Dispatch::mainQueue().async([alive, this, sheet, printed = std::move(printed)] {
                if (alive.expired())
                    return;
                lastPrintedPage = *sheet;
                if (printed)
                    printed(true);
            });
        });
    return answer;
}

int ImmediatePanelService::runPageLayout(QPageLayout& layout)
{
    pageLayouts.push_back(layout);
    const std::optional<QPageLayout> answer = takeOr(pageLayoutAnswers, std::optional<QPageLayout>());
    if (!answer)
        return ModalResponseCancel;
    layout = *answer;
    return ModalResponseOK;
}
