/*
 * Lets a test drive the running application with text commands, when KELVANE_TEST_COMMANDS is "1".
 * Commands come either from KELVANE_TEST_SCRIPT, taken one at a time by a timer whenever the
 * window is idle, or as lines on standard input, run as soon as they are complete. Both ways end
 * in run(), which acts on the current document's controller and returns a text starting with "ok"
 * or "error". Script results go to standard error, while answers to typed commands go to a private
 * copy of the original standard output. Everything happens on the event loop of the thread that
 * made the object.
 */
#include "app/TestHooks.h"

#include "app/CanvasGeometry.h"
#include "app/MyDocument.h"
#include "app/NGDocumentController.h"
#include "app/PictavoCrop.h"
#include "app/PictavoSharing.h"
#include "app/PictavoExtraSources.h"
#include "app/PictavoViewController.h"
#include "canvas/CIMicroPaintView.h"
#include "canvas/model/AdjustmentTable.h"
#include "editor/DrawingToolbarController.h"
#include "editor/TKImageInfoView.h"
#include "kit/ServiceUtils.h"
#include "canvas/TKImageView.h"
#include "kit/NGButton.h"
#include "kit/NGDialog.h"
#include "kit/NGTextView.h"
#include "kit/TKSlider.h"
#include "platform/services/TKAbstractButton.h"
#include "kit/TKWindow.h"
#include "sharing/SharingWindowController.h"
#include "sharing/OAuthCallbackDispatcher.h"
#include "sharing/TKShareController.h"
#include "platform/appkit/Button.h"
#include "platform/appkit/Event.h"
#include "platform/appkit/Menu.h"
#include "platform/appkit/MenuItem.h"
#include "platform/appkit/TextField.h"
#include "platform/foundation/Dispatch.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/UndoManager.h"

#include <QSocketNotifier>
#include <QTimer>

#include <functional>
#include <typeinfo>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

// Does not own the service: PanelService holds it once "panels immediate" has run. Null until
// then, which the commands that queue panel answers check first.
ImmediatePanelService* immediatePanels = nullptr;

PictavoViewController* controller()
{
    return NGDocumentController::currentController();
}

// Crop commands, each as the crop toolbar's control would do it: "crop mode" (the top bar's
// button), "crop rotate-left|rotate-right|flip-h|flip-v|apply|cancel|lock", "crop proportion N"
// (a row of the proportions list), "crop width N" / "crop height N" (a typed size),
// "crop straighten D" (the slider) and "crop state".
QString runCrop(PictavoViewController& c, const QStringList& words)
{
    DrawingToolbarCropPanel& panel = c.crop().panel();
    // The caller has made sure that words[1] exists. The value may be missing; it is then an empty
    // string, which the number conversions below turn into 0.
    const QString what = words[1];
    const QString value = words.value(2);
    if (what == "mode") {
        if (!c.state().cropModeButton)
            return "error no crop button";
        c.state().cropModeButton->performClick();
    } else if (what == "rotate-left") {
        panel.rotateLeftButton()->performClick();
    } else if (what == "rotate-right") {
        panel.rotateRightButton()->performClick();
    } else if (what == "flip-h") {
        panel.flipHorizontallyButton()->performClick();
    } else if (what == "flip-v") {
        panel.flipVerticallyButton()->performClick();
    } else if (what == "apply") {
        // This calls the panel's handler directly and not through performClick, so the enabled
        // state has to be checked here.
        if (!panel.applyCropButton()->isEnabled())
            return "error apply is disabled";
        panel.applyCropClick(panel.applyCropButton());
    } else if (what == "cancel") {
        panel.cancelCropButton()->performClick();
    } else if (what == "lock") {
        panel.lockButton()->performClick();
    } else if (what == "proportion") {
        // The click opens the list. Choosing a row and then asking for its release are the calls
        // the popover makes to its delegate, sent here by hand in that order.
        panel.proportionsComboBox()->performClick();
        TKCustomPopoverView* list = c.crop().proportionsPopover();
        if (!list)
            return "error no list";
        c.crop().tkPopoverViewDidSelectCellAtIndex(list, value.toLong());
        c.crop().tkPopoverViewWantsRelease(list, true);
    } else if (what == "width" || what == "height") {
        NGTextView* field = what == "width" ? panel.cropResolutionX() : panel.cropResolutionY();
        // Two steps, and the order matters: whoever hears the notification must find the new
        // number already in the field.
        field->setStartIntValue(value.toLongLong());
        field->postNotification();
    } else if (what == "straighten") {
        // Setting the value is followed by a direct call of the panel's slider handler, which is
        // given the slider that now holds the new angle.
        panel.cropAngleSlider()->setDoubleValue(value.toDouble());
        panel.angleCropSliderValueDidChange(panel.cropAngleSlider());
    } else if (what != "state") {
        return "error unknown crop command";
    }
    // Reached after each command that did not fail, and directly for "state", so a test can see
    // the effect without asking again. Without an image view the angle and the constraint are
    // given as 0.
    TKImageView* view = c.state().responderView;
    return QStringLiteral("ok tool=%1 angle=%2 size=%3x%4 constrain=%5 apply=%6")
        .arg(int(c.tool()))
        .arg(view ? view->rotationAngle() : 0.0)
        .arg(panel.cropResolutionX()->startIntValue())
        .arg(panel.cropResolutionY()->startIntValue())
        .arg(view ? view->proportionsConstrain() : 0)
        .arg(int(panel.applyCropButton()->isEnabled()));
}

// The main menu's item at "Menu/Item[/Subitem]", by the titles shown.
MenuItem* menuItemAtPath(const QString& path)
{
    // Walks down one title at a time. After an item without a submenu `menu` is null, so for
    // "A/B/C" with B a plain item the step to C returns null and not B.
    Menu* menu = Menu::mainMenu();
    MenuItem* item = nullptr;
    for (const QString& title : path.split('/')) {
        if (!menu)
            return nullptr;
        item = menu->itemWithTitle(title.toStdString());
        if (!item)
            return nullptr;
        menu = item->submenu();
    }
    return item;
}

} // namespace

TestHooks::TestHooks(QString undoFolder) : undoFolder_(std::move(undoFolder))
{
    // Without the variable the object stays inert: no timer, no notifier, and standard output is
    // left as it is.
    if (qgetenv("KELVANE_TEST_COMMANDS") != "1")
        return;
    // From the first moment, for runs whose start-up may already ask something.
    if (qgetenv("KELVANE_TEST_PANELS") == "immediate")
        run(QStringLiteral("panels immediate"));
    // Pieces are separated by semicolons, and blank ones are dropped: "state; ;zoom in" gives the
    // two commands "state" and "zoom in". A command in a script therefore cannot contain a
    // semicolon itself.
    for (const QString& line : QString::fromUtf8(qgetenv("KELVANE_TEST_SCRIPT")).split(';', Qt::SkipEmptyParts))
        if (!line.trimmed().isEmpty())
            script_ << line.trimmed();
    if (!script_.isEmpty()) {
        // A scripted run was started by someone else (a host) whose standard input it shares:
        // reading it would take lines meant for others, or block in read() once another
        // reader of the same input has taken what the notifier saw.
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this] { runScript(); });
        timer->start(100);
        scriptWait_.start();
        return;
    }
    // Answers go to a descriptor of their own: the engine and libraries print to standard output
    // from other threads, and an answer appended to their unfinished line would never be read as
    // one. Everything else written to standard output goes to standard error instead.
    std::fflush(stdout);
    answers_ = ::dup(STDOUT_FILENO);
    // The copy must be made before dup2 replaces descriptor 1, or the way back to the original
    // output is lost. If no copy can be made, output is not redirected and the answers share
    // standard output.
    if (answers_ >= 0)
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    else
        answers_ = STDOUT_FILENO;
    notifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readCommands(); });
}

// Called by the timer every 100 ms and runs at most one command per call. Since the check below
// wants an open photo, even "open" waits for one: the first photo has to come from the launch and
// not from the script.
void TestHooks::runScript()
{
    PictavoViewController* c = controller();
    // The next command waits for an open photo and an idle window (no open, erase or sheet).
    if (script_.isEmpty())
        return;
    if (!c || !c->state().image || c->state().openInProgress || c->progressIsActive() ||
        c->state().isDisabledInteraction) {
        // Says once what a script that has stopped is waiting for, for the run's log.
        if (!waitReported_ && scriptWait_.elapsed() > 20000) {
            waitReported_ = true;
            std::fprintf(stderr,
                         "script: still waiting to run \"%s\": controller=%d image=%d opening=%d progress=%d "
                         "disabled=%d dialogs=%d\n",
                         qPrintable(script_.first()), int(c != nullptr), int(c && c->state().image),
                         int(c && c->state().openInProgress), int(c && c->progressIsActive()),
                         int(c && c->state().isDisabledInteraction), NGDialog::countOfDialogs());
        }
        return;
    }
    // Taken off the list before it runs: should the command start an event loop of its own, the
    // timer can call this method again, and the same line must not run twice.
    const QString line = script_.takeFirst();
    std::fprintf(stderr, "script: %s: %s\n", qPrintable(line), qPrintable(run(line)));
    // Restarted after the command has finished, so its own running time does not count towards the
    // 20 s of the next one.
    scriptWait_.start();
    waitReported_ = false;
}

TestHooks::~TestHooks()
{
    // Closes only the private copy. When dup failed, answers_ is standard output itself, which
    // must stay open.
    if (answers_ > STDERR_FILENO)
        ::close(answers_);
}

void TestHooks::answer(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    qsizetype written = 0;
    // write() may take only part of the line, so the loop goes on from where it stopped: if 4 of
    // 10 bytes went out, the next call offers the remaining 6. An interrupted call is simply
    // repeated.
    while (written < line.size()) {
        const ssize_t n = ::write(answers_, line.constData() + written, std::size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the reader has gone
        written += n;
    }
}

// Reads once for each signal of the notifier, which fires again while more input waits. Bytes are
// gathered in pending_ until a newline arrives: after "sta" and then "te\nund", "state" runs and
// "und" stays for the next read.
void TestHooks::readCommands()
{
    char buffer[4096];
    ssize_t n;
    do {
        n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return; // someone else took what the notifier saw; wait for more
    if (n <= 0) {
        // The end of the input, or an error that will not go away.
        notifier_->setEnabled(false);
        return;
    }
    pending_.append(buffer, int(n));
    int end;
    while ((end = pending_.indexOf('\n')) >= 0) {
        // Decoded only as a whole line, so a UTF-8 character split between two reads is put
        // together again first.
        const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
        // Removed before the command runs, so that a command that lets the event loop call
        // readCommands() again does not find its own line still waiting.
        pending_.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        answer(run(line));
    }
}

// Tries the commands in turn, each returning its answer. Those above the check for a controller
// work without a document; those below may use `c` freely. A command whose condition on the number
// of words fails is not reported as such but falls through to the last line as unknown.
QString TestHooks::run(const QString& line)
{
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    const QString command = words.value(0);
    // Keeps the spaces inside the argument, unlike `words`: for "open /tmp/my photo.jpg" it is
    // "/tmp/my photo.jpg" while words has three entries. Commands that take a path or a title use
    // this one.
    const QString rest = line.section(' ', 1).trimmed();
    NGDocumentController* documents = NGDocumentController::sharedDocumentController();
    PictavoViewController* c = controller();

    if (command == "undo-folder")
        return "ok " + undoFolder_;
    if (command == "panels" && rest == "immediate") {
        auto service = std::make_unique<ImmediatePanelService>();
        // The plain pointer has to be taken before the move, which leaves `service` empty.
        immediatePanels = service.get();
        PanelService::setShared(std::move(service));
        return "ok";
    }
    if (command == "answer-alert" && immediatePanels) {
        immediatePanels->alertAnswers.push_back({words.value(1).toInt(), false});
        return "ok";
    }
    if (command == "answer-save" && immediatePanels) {
        immediatePanels->saveAnswers.push_back({ModalResponseOK, {rest.toStdString()}});
        return "ok";
    }
    if (command == "open" && documents) {
        // "ok" says only that the opening was asked for. Its progress shows in the "opening" and
        // "file" values of "state".
        documents->openDocumentWithContentsOfURL(rest);
        return "ok";
    }
    if (command == "quit" && documents) {
        documents->closeApplication();
        return "ok";
    }
    if (!c)
        return "error no document";
    PictavoState& s = c->state();
    if (command == "state") {
        const Size size = s.image ? s.image->pixelSize() : Size{};
        UndoManager* undo = c->undoManager();
        // The file comes last in its chain, and the remaining values are a string of their own,
        // because arg() looks for markers in text already filled in: a path with "%20" in it would
        // otherwise take a later value. "alerts" is -1 until "panels immediate" has run, which
        // tells it apart from no alerts so far.
        return QStringLiteral("ok edited=%1 tool=%2 image=%3x%4 type=%5 progress=%6 undo=%7 redo=%8 opening=%9 "
                              "alerts=%10 file=%11")
                   .arg(int(c->isDocumentEdited()))
                   .arg(int(s.tool))
                   .arg(int(size.width))
                   .arg(int(size.height))
                   .arg(QString::fromStdString(s.imageUTType.empty() ? "-" : s.imageUTType))
                   .arg(int(c->progressIsActive()))
                   .arg(int(undo && undo->canUndo()))
                   .arg(int(undo && undo->canRedo()))
                   .arg(int(s.openInProgress))
                   .arg(immediatePanels ? int(immediatePanels->alerts.size()) : -1)
                   .arg(s.currentImageURL.isEmpty() ? "-" : s.currentImageURL)
            + QStringLiteral(" sources=%1 splash=%2")
                  .arg(s.imagesForErasingArray.size())
                  .arg(int(c->isSplashViewShown()));
    }
    if (command == "stroke" && words.size() == 5) {
        CIMicroPaintView* canvas = c->painterView();
        if (!canvas)
            return "error no canvas";
        // The four numbers are image pixels, turned into window points once, before the mouse goes
        // down. The whole stroke uses these two points, even if the view should move meanwhile.
        const Point from = windowPointForImagePixel(*canvas, words[1].toDouble(), words[2].toDouble());
        const Point to = windowPointForImagePixel(*canvas, words[3].toDouble(), words[4].toDouble());
        Window* window = c->window();
        window->sendEvent(Event::mouseEvent(EventType::LeftMouseDown, from, 0, 1));
        // Twelve evenly spaced drags, the last one exactly on the end point. From (0,0) to
        // (120,60) in window points, step 3 has t = 0.25 and lands on (30,15).
        const int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            window->sendEvent(Event::mouseEvent(
                EventType::LeftMouseDragged, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, 0, 1));
        }
        window->sendEvent(Event::mouseEvent(EventType::LeftMouseUp, to, 0, 1));
        return "ok";
    }
    if (command == "erase" && words.size() == 3) {
        // The quality has to be set before the erase starts. Without a canvas it is passed over
        // and the erase is still asked for.
        if (CIMicroPaintView* canvas = c->painterView())
            canvas->setEraseQuality(words[2].toDouble());
        c->applyEraseWithMethod(words[1].toInt());
        return "ok";
    }
    if (command == "cancel") {
        // Presses the button of the progress view; with no such view there is nothing to stop and
        // the answer is still "ok". Leaving plug-in mode without applying is "plugin-cancel".
        if (ProgressViewController* progress = c->progressViewController())
            progress->cancelButtonClick(nullptr);
        return "ok";
    }
    if (command == "undo") {
        c->buttonUndoClick(nullptr);
        return "ok";
    }
    if (command == "redo") {
        c->buttonRedoClick(nullptr);
        return "ok";
    }
    if (command == "save") {
        c->saveImage();
        return "ok";
    }
    if (command == "apply") {
        c->onOk(nullptr);
        return "ok";
    }
    if (command == "plugin-cancel") {
        c->onCancel(nullptr);
        return "ok";
    }
    if (command == "revert") {
        c->revertToOriginalButtonClick();
        return "ok";
    }
    if (command == "copy") {
        c->copy();
        return "ok";
    }
    if (command == "paste") {
        c->paste();
        return "ok";
    }
    if (command == "add-source") {
        c->extraSources().addImageForErasingFromPath(rest);
        return "ok";
    }
    if (command == "print" && immediatePanels && documents->document()) {
        // The target file and the panel's answer must be in place before printDocument(), which
        // may ask for them at once.
        immediatePanels->printToFile = rest.toStdString();
        immediatePanels->printAnswers.push_back(ModalResponseOK);
        documents->document()->printDocument();
        return "ok";
    }
    if (command == "zoom") {
        if (rest == "in")
            c->zoomInClick();
        else if (rest == "out")
            c->zoomOutClick();
        else if (rest == "fit")
            c->zoomToFitClick();
        else if (rest == "actual")
            c->zoomToActualSizeClick();
        return "ok";
    }
    if (command == "info") {
        TKImageInfoView* bar = c ? c->state().infoView.data() : nullptr;
        if (!bar)
            return "error no information bar";
        // The four texts go in with a single arg() call, which replaces its markers in one pass,
        // so a "%3" inside an image name is left as it is.
        return QStringLiteral("ok shown=%1 name=%2 | zoom=%3 | %4 | %5")
            .arg(int(!bar->isHidden()))
            .arg(bar->imageName(), QString::fromStdString(bar->nameTextField()->stringValue()),
                 QString::fromStdString(bar->dimensionsTextField()->stringValue()),
                 QString::fromStdString(bar->photoInfoTextField()->stringValue()));
    }
    if (command == "menu") {
        // Chosen on the next turn, as a click would: a modal window then runs its own loop.
        MenuItem* item = menuItemAtPath(rest);
        if (!item)
            return "error no menu item " + rest;
        if (!item->validate())
            return "error disabled " + rest;
        // Only the path is captured and the item is looked up again, since the menu may have
        // changed by the time this runs. The checks above are made now, so the caller hears of a
        // missing or disabled item; "ok" means that the action is queued, not done.
        Dispatch::mainQueue().async([rest] {
            if (MenuItem* chosen = menuItemAtPath(rest))
                chosen->sendAction();
        });
        return "ok";
    }
    if (command == "windows") {
        QStringList titles;
        for (Window* window : Window::allWindows())
            if (window->isVisible())
                titles << QString::fromStdString(window->title());
        return "ok " + titles.join('|');
    }
    if (command == "close-window") {
        for (Window* window : Window::allWindows())
            if (window->isVisible() && QString::fromStdString(window->title()) == rest) {
                // Takes the first visible window with this title and returns straight away, so the
                // loop does not go on over windows that the closing may have changed.
                window->performClose();
                return "ok";
            }
        return "error no window " + rest;
    }
    if (command == "views") {
        QString out = "ok";
        // A std::function, because the lambda has to call itself by name for the subviews. Each
        // view gets a line of its own, indented by two spaces per level, so this answer spans
        // several lines and a reader must not stop at the first. The class names are as typeid
        // gives them, which with GCC and Clang is the mangled form.
        std::function<void(View*, int)> dump = [&](View* view, int depth) {
            const Rect f = view->frame();
            out += QStringLiteral("\n%1%2 (%3,%4 %5x%6)%7").arg(QString(depth * 2, ' '))
                       .arg(typeid(*view).name()).arg(f.origin.x).arg(f.origin.y).arg(f.size.width)
                       .arg(f.size.height).arg(view->isHidden() ? " hidden" : "");
            for (View* sub : view->subviews())
                dump(sub, depth + 1);
        };
        dump(c->window()->frameView(), 0);
        return out;
    }
    if (command == "tool" && words.size() == 2) {
        // The mode buttons of the top bar, pressed as a click would.
        const std::pair<const char*, QPointer<Button>> buttons[] = {{"erase", s.eraseButton},
                                                                   {"retouch", s.retouchButton},
                                                                   {"adjust", s.adjustButton},
                                                                   {"crop", s.cropModeButton}};
        for (const auto& [name, button] : buttons) {
            if (words[1] != name)
                continue;
            if (!button)
                return "error no button " + words[1];
            if (!button->isEnabled())
                return "error disabled " + words[1];
            button->performClick();
            CIMicroPaintView* canvas = c->painterView();
            // The tool is read back from the controller after the click, so the answer shows what
            // really became active. The mode is -1 when there is no canvas.
            return QStringLiteral("ok tool=%1 mode=%2").arg(int(c->tool())).arg(canvas ? canvas->mode() : -1);
        }
        return "error unknown tool " + words[1];
    }
    if (command == "slider" && words.size() == 3) {
        // A slider of the tool panel moved to a position, its action sent as a drag sends it.
        DrawingToolbarController* panel = c->toolPanel();
        bool number = false;
        const double position = words[2].toDouble(&number);
        if (!panel || !number)
            return "error usage: slider NAME POSITION";
        for (const AdjustmentSpec& spec : adjustmentTable()) {
            const QString field = QString::fromLatin1(spec.fieldName.data(), qsizetype(spec.fieldName.size()));
            // The field's name is accepted with or without its first character: a field "_abc"
            // answers to both "_abc" and "abc".
            if (words[1] != field && words[1] != field.mid(1))
                continue;
            TKSlider* slider = panel->adjustmentSlider(spec.id);
            // A slider that is hidden, lies in a hidden view or is disabled is refused, as a user
            // could not move it either.
            if (!slider || slider->isHiddenOrHasHiddenAncestor() || !slider->isEnabled())
                return "error slider not shown " + words[1];
            slider->setDoubleValue(position);
            slider->sendAction();
            // Read back from the slider, so the answer is the position it holds after its action
            // and not necessarily the one asked for.
            return QStringLiteral("ok position=%1").arg(slider->doubleValue());
        }
        return "error no slider " + words[1];
    }
    if (command == "crop" && words.size() >= 2)
        return runCrop(*c, words);
    if (command == "shot") {
        // The format is fixed, so the file is a PNG whatever its name ends in.
        const bool saved = c->window()->widget()->grab().save(rest, "PNG");
        return saved ? "ok" : "error cannot write " + rest;
    }
    if (command == "online" && words.size() == 2) {
        const bool online = words[1] == "1";
        // `online` is captured by value because the test is called after this method has returned.
        // Any word other than "1" means offline.
        ServiceUtils::setReachabilityTestForTesting([online] { return online; });
        return "ok";
    }
    if (command == "share-popover") {
        c->buttonShareClick(nullptr);
        return TKShareController::shownController() ? "ok" : "error no popover";
    }
    if (command == "share" && !rest.isEmpty()) {
        // The popover's answer, as a press of its button would give it; one that is fading
        // out has answered already and ignores it ("popover" tells when it has gone).
        if (!TKShareController::shownController())
            c->buttonShareClick(nullptr);
        // Asked for again, because the click above may just have opened the popover.
        TKShareController* popover = TKShareController::shownController();
        if (!popover || !popover->shareSelectionCallback())
            return "error no popover";
        popover->shareSelectionCallback()(rest.toStdString());
        return "ok";
    }
    if (command == "popover")
        return QStringLiteral("ok shown=%1").arg(int(TKShareController::shownController() != nullptr));
    if (command == "share-command" && words.size() == 2) {
        c->sharing().performShareCommand(words[1].toInt());
        return "ok";
    }
    if (command == "sharing-window") {
        SharingWindowController* window = c->sharing().sharingController();
        if (!window)
            return "ok none";
        // "close", "sizes" and "upload" press the matching control; with no word, or any other,
        // the answer is the sharing type. All of them answer "ok none" when no sharing window is
        // there.
        if (rest == "close") {
            c->sharing().destructiveButtonClickInDialog(nullptr);
            return "ok";
        }
        if (rest == "sizes") {
            window->buttonResolutionClick(nullptr);
            return "ok";
        }
        if (rest == "upload") {
            window->buttonUploadClick(nullptr);
            return "ok";
        }
        return QStringLiteral("ok type=%1").arg(window->sharingType());
    }
    if (command == "sign-in-return" && words.size() == 2) {
        // What a second start with the browser's return address hands over.
        return OAuthCallbackDispatcher::dispatch(words[1]) ? "ok" : "ok nobody waits";
    }
    // Also reached by a known command with the wrong number of words, or by one that needs the
    // immediate panels before they were switched on.
    return "error unknown command: " + line;
}
