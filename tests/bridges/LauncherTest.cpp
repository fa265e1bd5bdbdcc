/*
 * Checks the launcher at two levels, with the alert window tested in between. The in-process tests
 * call runLauncher with the services of a Recorder, which answers from plain fields and logs every
 * launch, wait and alert. The program tests run the built launcher through QProcess and judge it
 * by its exit code, its standard error and what happened to the photo or the recorded arguments.
 * Both levels expect the same KELVANE_RUN_ statuses. Each launcher test makes its photos in a
 * temporary folder of its own, which is removed when the test ends.
 */
#include "bridges/launcher/Launcher.h"
#include "bridges/PluginRunStatus.h"
#include "bridges/launcher/TKAlert.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Fake services for runLauncher: the answer fields are set before the call and the vectors are
// read after it. The defaults describe a run that goes well: an application is found, it starts as
// process 42, and the wait gives status 0, a normal exit with code 0.
struct Recorder
{
    QString application = QStringLiteral("/opt/kelvane/kelvane");
    // Zero stands for a launch that failed.
    pid_t launchAnswer = 42;
    // A raw wait status as waitpid() fills it in, not an exit code; see exited() below. No value
    // stands for a wait that brought no status.
    std::optional<int> waitAnswer = 0;
    std::vector<std::pair<QString, QStringList>> launches;
    std::vector<pid_t> waits;
    std::vector<std::pair<QString, QString>> alerts;

    // The callbacks capture this, so the Recorder must stay alive and in place while the returned
    // services are in use. They read the answer fields when they are called, not when they are
    // made.
    LauncherServices services()
    {
        return {[this] { return application; },
                [this](const QString& path, const QStringList& arguments) {
                    launches.emplace_back(path, arguments);
                    return launchAnswer;
                },
                [this](pid_t pid) {
                    waits.push_back(pid);
                    return waitAnswer;
                },
                [this](const QString& title, const QString& message) { alerts.emplace_back(title, message); }};
    }
};

// A photo the launcher may hand over: a file of this user's it can read and write.
QString makePhoto(const QTemporaryDir& folder, const QString& name)
{
    QFile file(folder.filePath(name));
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile in a
    // function that returns one.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // Not a picture at all. The launcher still hands such files over, so a photo that cannot be
    // decoded is for the application to report.
    file.write("photo");
    // Canonical, so that the path still matches what the launcher sends when the temporary folder
    // is itself reached through a link. The file has to exist by now, as canonicalFilePath() is
    // empty for a missing one.
    return QFileInfo(file.fileName()).canonicalFilePath();
}

// Builds the wait status of a process that ended by itself: the exit code goes in bits 8 to 15 and
// the low bits, where a signal number would be, stay zero. exited(7) is 0x0700, or 1792, while a
// bare 11 reads as killed by signal 11.
int exited(int status)
{
    return (status & 0xff) << 8;
}

} // namespace

TEST(LauncherTest, StartsTheApplicationOnTheFirstPhotoOnly)
{
    QTemporaryDir folder;
    // A space and a semicolon would break the path apart in a shell command; it has to arrive as
    // one argument.
    const QString a = makePhoto(folder, "a b;.tif");
    const QString b = makePhoto(folder, "b.tif");
    // What follows the first photo is dropped, even "-x", which would be refused as an option if
    // it came before the photo. "--" ends the launcher's options and is not passed on.
    const struct {
        QStringList given;
        bool wait;
    } cases[] = {
        {{a}, false},
        {{a, b, "-x"}, false},
        {{"--wait", a}, true},
        {{"--", a}, false},
        {{"--wait", "--", a, b}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        Recorder recorder;
        EXPECT_EQ(runLauncher(c.given, recorder.services()), KELVANE_RUN_APPLIED);
        // ASSERT, because the next lines index launches[0], which must not be done on an empty
        // vector.
        ASSERT_EQ(recorder.launches.size(), 1u);
        EXPECT_EQ(recorder.launches[0].first, recorder.application);
        EXPECT_EQ(recorder.launches[0].second, QStringList({a, "-TKLightroomPluginOwner", "-TKPluginMode"}));
        // Without --wait a successful launch alone counts as KELVANE_RUN_APPLIED, and the wait
        // service is not called.
        EXPECT_EQ(recorder.waits.size(), c.wait ? 1u : 0u);
        EXPECT_TRUE(recorder.alerts.empty());
    }
}

// The application writes over the file itself: it gets the file's own absolute path, never a
// link or a path it could read as a flag.
TEST(LauncherTest, ThePhotoGoesAsTheFilesOwnAbsolutePath)
{
    QTemporaryDir folder;
    const QString photo = makePhoto(folder, "photo.tif");
    // A file named like a flag. Its row needs "--" to get it past the launcher's own options, and
    // the absolute path that is sent begins with a slash, so the application cannot take it for a
    // flag either.
    const QString flagLike = makePhoto(folder, "-TKPhotoshopPluginOwner");
    ASSERT_TRUE(QFile::link(photo, folder.filePath("link.tif")));
    // The working directory belongs to the whole process. The relative rows need it inside the
    // folder, and it is put back at the end, before the folder is removed.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const struct {
        QStringList given;
        QString sent;
    } cases[] = {
        {{"photo.tif"}, photo},
        {{"./sub/../photo.tif"}, photo},
        {{"link.tif"}, photo},
        {{"--", "-TKPhotoshopPluginOwner"}, flagLike},
        {{folder.filePath("photo.tif")}, photo},
    };
    // The system resolves "./sub/../photo.tif" one component at a time, so sub has to exist for
    // the path to lead to the photo.
    QDir().mkdir("sub");
    for (const auto& c : cases) {
        Recorder recorder;
        EXPECT_EQ(runLauncher(c.given, recorder.services()), KELVANE_RUN_APPLIED);
        ASSERT_EQ(recorder.launches.size(), 1u) << c.given.join(' ').toStdString();
        EXPECT_EQ(recorder.launches[0].second.first(), c.sent);
    }
    QDir::setCurrent(saved);
}

// The host's command line may hold anything: what is not a photo the launcher may hand over is
// said, and nothing is started.
TEST(LauncherTest, RefusesWhatIsNotAPhotoItMayEdit)
{
    QTemporaryDir folder;
    const QString photo = makePhoto(folder, "photo.tif");
    QDir(folder.path()).mkdir("folder");
    const QString foreign = makePhoto(folder, "foreign.tif");
    // Giving a file away takes privileges. Where chown() fails the file stays this user's, and the
    // row about a foreign owner is skipped.
    const bool canGiveAway = ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;
    const QString readOnly = makePhoto(folder, "read-only.tif");
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    // Root reads and writes whatever the permissions say.
    const bool permissionsCount = ::geteuid() != 0;
    // A small JPEG whose frame header declares 8000 x 6000 pixels: 48 megapixels.
    const QString large = folder.filePath("large.jpg");
    {
        // Saved by Qt first, so that everything but the declared size is a genuine JPEG.
        QImage(16, 16, QImage::Format_RGB888).save(large, "JPEG");
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Finds the marker of a baseline frame header. Two marker bytes, two length bytes and one
        // precision byte come before the size, so the height is at offsets 5 and 6 and the width
        // at 7 and 8, high byte first: 6000 is 0x1770 and goes in as 0x17, 0x70.
        const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
        ASSERT_GT(frame, 0);
        bytes[frame + 5] = char(6000 >> 8);
        bytes[frame + 6] = char(6000 & 0xff);
        bytes[frame + 7] = char(8000 >> 8);
        bytes[frame + 8] = char(8000 & 0xff);
        // readAll() left the position at the end of the file; without this the patched bytes would
        // be appended and the old header would still count.
        file.seek(0);
        file.write(bytes);
    }
    // A format read but not written: Apply could not save the edit over it.
    const QString gif = folder.filePath("anim.gif");
    const std::vector<std::string> savable = ImageDestination::typeIdentifiers();
    // Asked of ImageDestination rather than assumed: the GIF row holds only where GIF is missing
    // from the types that can be saved.
    const bool gifIsReadOnly = std::find(savable.begin(), savable.end(), kImageTypeGIF) == savable.end();
    {
        // The smallest GIF: one black pixel.
        QFile file(gif);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromHex("47494638396101000100800000000000ffffff2c00000000010001000002024401003b"));
    }
    // A row's problem is looked for inside the alert's message, so it need only hold the part that
    // identifies the refusal. Rows whose applies is false describe a situation this user or build
    // cannot set up.
    const struct {
        QStringList given;
        QString problem;
        bool applies;
    } cases[] = {
        {{}, "No photo to edit was given. Usage: KelvaneLauncher [--wait] PHOTO", true},
        {{"--wait"}, "No photo to edit was given.", true},
        {{"-platform", "bogus"}, "Unknown option -platform. Usage:", true},
        {{"-TKPluginMode", photo}, "Unknown option -TKPluginMode.", true},
        {{folder.filePath("missing.tif")}, "missing.tif does not exist.", true},
        {{folder.filePath("folder")}, "folder is not a file.", true},
        {{"/dev/null"}, "/dev/null is not a file.", true},
        {{foreign}, "foreign.tif belongs to another user", canGiveAway},
        {{readOnly}, "read-only.tif cannot be written", permissionsCount},
        {{large}, "large.jpg has 48.0 megapixels; Kelvane Pro edits photos of up to 40 megapixels in place", true},
        {{gif}, "anim.gif is in a format Kelvane Pro opens but cannot save", gifIsReadOnly},
    };
    for (const auto& c : cases) {
        if (!c.applies)
            continue;
        SCOPED_TRACE(c.given.join(' ').toStdString());
        Recorder recorder;
        EXPECT_EQ(runLauncher(c.given, recorder.services()), KELVANE_RUN_USAGE);
        EXPECT_TRUE(recorder.launches.empty());
        ASSERT_EQ(recorder.alerts.size(), 1u);
        EXPECT_EQ(recorder.alerts[0].first, "Error");
        EXPECT_TRUE(recorder.alerts[0].second.contains(c.problem)) << recorder.alerts[0].second.toStdString();
    }
}

// Two ways to end up without an application, both reported as KELVANE_RUN_NOT_FOUND: an empty
// path, where no launch is tried, and a launch that answers 0, where one is.
TEST(LauncherTest, MissingOrRefusedApplicationIsAFailure)
{
    QTemporaryDir folder;
    const QString photo = makePhoto(folder, "photo.tif");
    Recorder missing;
    missing.application.clear();
    EXPECT_EQ(runLauncher({photo}, missing.services()), KELVANE_RUN_NOT_FOUND);
    EXPECT_TRUE(missing.launches.empty());
    ASSERT_EQ(missing.alerts.size(), 1u);
    EXPECT_EQ(missing.alerts[0].first, "Error");
    EXPECT_EQ(missing.alerts[0].second, "Could not find Kelvane Pro on your computer.");

    Recorder refused;
    refused.launchAnswer = 0;
    // With --wait on the command line the empty waits list below means something: a launch that
    // answered 0 leaves no process to wait for.
    EXPECT_EQ(runLauncher({"--wait", photo}, refused.services()), KELVANE_RUN_NOT_FOUND);
    EXPECT_EQ(refused.launches.size(), 1u);
    EXPECT_TRUE(refused.waits.empty());
}

// With --wait the caller learns how the edit ended, and re-imports only after Apply.
TEST(LauncherTest, WaitingPassesOnHowTheApplicationEnded)
{
    QTemporaryDir folder;
    const QString photo = makePhoto(folder, "photo.tif");
    // The three known exit codes pass through unchanged. Everything else turns into
    // KELVANE_RUN_FAILED: an unknown code such as 7, an end by signal, and a wait without a
    // status.
    const struct {
        std::optional<int> waitStatus;
        int status;
    } cases[] = {
        {exited(KELVANE_RUN_APPLIED), KELVANE_RUN_APPLIED},
        {exited(KELVANE_RUN_CANCELLED), KELVANE_RUN_CANCELLED},
        {exited(KELVANE_RUN_FAILED), KELVANE_RUN_FAILED},
        {exited(7), KELVANE_RUN_FAILED},
        {SIGSEGV, KELVANE_RUN_FAILED},
        {std::nullopt, KELVANE_RUN_FAILED},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        recorder.waitAnswer = c.waitStatus;
        EXPECT_EQ(runLauncher({"--wait", photo}, recorder.services()), c.status) << c.waitStatus.value_or(-1);
        // 42 is the Recorder's launchAnswer: the process waited for is the one just launched, and
        // it is waited for once.
        EXPECT_EQ(recorder.waits, std::vector<pid_t>{42});
    }
    // The same signal status given directly, to check the wording that goes with it.
    QString problem;
    EXPECT_EQ(runStatusFromWaitStatus(SIGSEGV, &problem), KELVANE_RUN_FAILED);
    EXPECT_EQ(problem, "Kelvane Pro ended unexpectedly (signal 11).");
}

// The bundle is what remains of the first line after its last three components are dropped, so
// "/a/b/c" leaves "/". The line counts only if a newline ends it, and a name with no folders gives
// an empty path.
TEST(TKAlertTest, BundlePathFromTheProcessListing)
{
    // The last row states its length of 10, since a plain literal would stop at the null byte
    // inside it. A listing with such a byte gives no path.
    const struct {
        QByteArray output;
        QString path;
    } cases[] = {
        {"/Applications/Host.app/Contents/MacOS/Host\n", "/Applications/Host.app"},
        {"/Applications/Host.app/Contents/MacOS/Host\nsecond line\n", "/Applications/Host.app"},
        {"/Applications/Host.app/Contents/MacOS/Host", ""},
        {"", ""},
        {"\n", ""},
        {"host\n", ""},
        {"/a/b/c\n", "/"},
        {QByteArray("/a/b\0/c/d\n", 10), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TKAlert::appPathFromProcessListing(c.output), c.path) << c.output.toStdString();
}

TEST(TKAlertTest, ProcessListingOfThisProcessGivesNoBundle)
{
    // Here the listing names a program without its folders, so there is no bundle to find.
    EXPECT_TRUE(TKAlert::appPathForProcess(::getpid()).isEmpty());
    // A listing program that cannot be started gives an empty path as well.
    EXPECT_TRUE(TKAlert::appPathForProcess(::getpid(), QStringLiteral("/nonexistent/ps")).isEmpty());
}

// Pins the positions for a message short enough to leave the window at 450 by 140, with a margin
// of 20 all round.
TEST(TKAlertTest, WindowLayout)
{
    TKAlert alert;
    alert.setTitle("Error");
    alert.setMessage("Could not find Kelvane Pro on your computer.");
    // The caller owns the window that makeWindow() returns. It is declared after alert and so is
    // destroyed before it.
    std::unique_ptr<QDialog> window(alert.makeWindow());
    EXPECT_EQ(window->size(), QSize(450, 140));

    auto* button = window->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "OK");
    // 350 and a width of 80 end at 430, which leaves the margin of 20 on the right.
    EXPECT_EQ(button->geometry().left(), 350);
    EXPECT_EQ(button->geometry().width(), 80);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge itself,
    // here 120.
    EXPECT_EQ(button->geometry().bottom() + 1, 140 - 20);

    auto* icon = window->findChild<QLabel*>("icon");
    auto* title = window->findChild<QLabel*>("title");
    auto* message = window->findChild<QLabel*>("message");
    ASSERT_TRUE(icon && title && message);
    EXPECT_EQ(icon->geometry(), QRect(20, 20, 50, 50));
    EXPECT_EQ(title->text(), "Error");
    // 78 is the icon's left edge of 20, its width of 50 and a gap of 8.
    EXPECT_EQ(title->geometry().topLeft(), QPoint(78, 20));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(message->geometry().left(), 78);
    EXPECT_EQ(message->geometry().top(), title->geometry().bottom() + 1 + 8);
}

TEST(TKAlertTest, AnAlertWithATitleAndACloseButtonThatAnswersAsOK)
{
    TKAlert alert;
    std::unique_ptr<QDialog> window(alert.makeWindow());
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // The button, Escape and the window's close button each end it as OK.
    const std::function<void(QDialog&)> answers[] = {
        [](QDialog& w) { w.findChild<QPushButton*>()->click(); },
        [](QDialog& w) {
            // sendEvent() delivers at once and needs no running event loop, so the window has
            // already reacted when the checks follow. It does not take the event over, which may
            // therefore live on the stack.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&w, &escape);
        },
        [](QDialog& w) { w.close(); },
    };
    // QDialog by itself answers Escape and its close button with Rejected, so those two rows check
    // that the alert's window changes this.
    for (const auto& answer : answers) {
        // The same window is shown again for each answer. That works only as long as closing hides
        // it: a window that deleted itself on closing would be deleted a second time by the
        // unique_ptr.
        window->show();
        answer(*window);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(window->result(), QDialog::Accepted);
    }
}

// The width stays at 450, so a longer text can only make the window taller, and the button has to
// move down with the lower edge.
TEST(TKAlertTest, ALongMessageWrapsAndTheWindowGrowsToShowIt)
{
    TKAlert alert;
    alert.setTitle("Error");
    alert.setMessage("/home/someone/Pictures/2024/Holidays in the mountains/a photo with a very long name.tiff "
                     "belongs to another user; Kelvane saves its edit over the photo, which only the photo's "
                     "owner can have it do.");
    std::unique_ptr<QDialog> window(alert.makeWindow());
    auto* message = window->findChild<QLabel*>("message");
    auto* button = window->findChild<QPushButton*>();
    ASSERT_TRUE(message && button);
    EXPECT_GT(window->height(), 140);
    EXPECT_EQ(window->width(), 450);
    // All of it inside the window, above the button.
    EXPECT_LE(message->geometry().right(), 450 - 20);
    EXPECT_LT(message->geometry().bottom(), button->geometry().top());
    // heightForWidth() is what the wrapped text needs at the label's actual width; a lower label
    // would cut off its last lines.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    EXPECT_EQ(button->geometry().bottom() + 1, window->height() - 20);
}

namespace {

// What one run of the launcher program left behind. The exit status and code mean something only
// when finished is true, so tests check that first.
struct LauncherRun
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray errors;
    // What the stand-in application was started with, one argument a line; empty when it never was.
    QString sent;
};

// Runs `launcher` with `arguments` from `folder` and `environment` added to this process's own
// (a null value removes the variable).
LauncherRun runLauncherProgram(const QString& launcher, const QStringList& arguments, const QTemporaryDir& folder,
                               const std::vector<std::pair<QString, QString>>& environment)
{
    QProcess process;
    QProcessEnvironment values = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        // Null and empty differ here: a null string removes the variable, while an empty one sets
        // it to nothing.
        if (value.isNull())
            values.remove(name);
        else
            values.insert(name, value);
    }
    // Environment and folder have to be set before start(); a process that is already running does
    // not see later changes.
    process.setProcessEnvironment(values);
    process.setWorkingDirectory(folder.path());
    process.start(launcher, arguments);
    LauncherRun run;
    // False after 60 seconds, and also when the program could not be started. A launcher still
    // running then is killed when process is destroyed on return.
    run.finished = process.waitForFinished(60000);
    run.exitStatus = process.exitStatus();
    run.exitCode = process.exitCode();
    run.errors = process.readAllStandardError();
    return run;
}

// The launcher with the stand-in application, which records its arguments and ends at once.
LauncherRun runWithStandIn(const QStringList& arguments, const QTemporaryDir& folder)
{
    // The record shows both that the application ran and what it was given. It is polled for every
    // 5 ms, up to 4000 times or about 20 seconds, and only if the launcher ended with 0.
    const QString record = folder.filePath("arguments");
    LauncherRun run = runLauncherProgram(KELVANE_LAUNCHER_PATH, arguments, folder,
                                         {{"KELVANE_APPLICATION_DIR", FAKE_KELVANE_DIR},
                                          {"FAKE_KELVANE_ACTION", "cancel"},
                                          {"FAKE_KELVANE_RECORD", record},
                                          {"QT_QPA_PLATFORM", "offscreen"}});
    // The launcher does not wait for the application: wait for its record here.
    for (int i = 0; run.finished && run.exitCode == 0 && i < 4000 && !QFile::exists(record); ++i)
        QThread::msleep(5);
    QFile file(record);
    // Without a record sent stays empty, and the caller's comparison reports the missing launch.
    if (file.open(QIODevice::ReadOnly))
        run.sent = QString::fromUtf8(file.readAll());
    return run;
}

} // namespace

// The fake application is told to cancel, yet the launcher ends with 0: without --wait its status
// tells only that the application was started.
TEST(LauncherProgramTest, StartsTheApplicationWithThePhotoAndEnds)
{
    QTemporaryDir folder;
    const QString photo = makePhoto(folder, "a b;.tif");
    const LauncherRun run = runWithStandIn({photo, "/photos/other.tif"}, folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("Lightroom launch"));
    EXPECT_EQ(run.sent, photo + "\n-TKLightroomPluginOwner\n-TKPluginMode\n");
}

// Without a display and with the host's options on its command line, the launcher says what is
// wrong and ends with a status; it never aborts and never starts the application on an option.
TEST(LauncherProgramTest, SaysWhatIsWrongWithoutADisplay)
{
    QTemporaryDir folder;
    // Alone in its folder, the launcher finds no application beside it.
    const QString alone = folder.filePath("KelvaneLauncher");
    // QFile::copy() carries the permissions over, so the copy can be run.
    ASSERT_TRUE(QFile::copy(KELVANE_LAUNCHER_PATH, alone));
    const QString photo = makePhoto(folder, "photo.tif");
    // The null strings take the display variables out of the inherited environment, so a platform
    // chosen for the test run does not help the launcher. The folder named for the application
    // does not exist.
    const std::vector<std::pair<QString, QString>> noDisplay = {
        {"DISPLAY", QString()}, {"WAYLAND_DISPLAY", QString()}, {"QT_QPA_PLATFORM", QString()},
        {"KELVANE_APPLICATION_DIR", folder.filePath("nothing-here")}};
    const struct {
        QStringList given;
        int status;
        const char* message;
    } cases[] = {
        {{"-platform", "bogus"}, KELVANE_RUN_USAGE, "Unknown option -platform"},
        {{}, KELVANE_RUN_USAGE, "No photo to edit was given"},
        {{folder.filePath("missing.tif")}, KELVANE_RUN_USAGE, "missing.tif does not exist"},
        {{"--wait", photo}, KELVANE_RUN_NOT_FOUND, "Could not find Kelvane Pro on your computer."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.join(' ').toStdString());
        const LauncherRun run = runLauncherProgram(alone, c.given, folder, noDisplay);
        ASSERT_TRUE(run.finished);
        // A program that aborts for want of a display shows up as CrashExit, and its exit code
        // would then mean nothing.
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, c.status) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(c.message)) << run.errors.toStdString();
    }
}

// The real application, waited for: the status says whether the photo was applied, left alone or
// could not be edited, and only Apply changes the file.
TEST(LauncherProgramTest, WaitsForTheRealApplicationAndPassesOnItsEnd)
{
#ifndef KELVANE_APPLICATION_HAS_TEST_COMMANDS
    // Returns from the test here; what follows is still compiled.
    GTEST_SKIP() << "kelvane is built without its test commands (configure with -DKELVANE_TEST_HOOKS=ON)";
#endif
    QTemporaryDir folder;
    // The XDG variables below point to these folders, which keeps the run away from the user's own
    // settings, cache and data.
    for (const char* name : {"config", "cache", "data"})
        QDir(folder.path()).mkdir(name);
    QImage picture(60, 40, QImage::Format_RGB888);
    picture.fill(QColor(180, 190, 200));
    // The script takes the place of a user. The first two rows draw the same stroke and differ in
    // how they end, so a changed file can only come from apply; the third gives the application
    // text under a .png name.
    const struct {
        const char* name;
        const char* script;
        bool validPicture;
        int status;
        bool changed;
    } cases[] = {
        {"applied", "stroke 20 20 40 20; erase 0 0; apply", true, KELVANE_RUN_APPLIED, true},
        {"cancelled", "stroke 20 20 40 20; plugin-cancel", true, KELVANE_RUN_CANCELLED, false},
        {"not a picture", "", false, KELVANE_RUN_FAILED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString photo = folder.filePath(QStringLiteral("%1.png").arg(c.name));
        if (c.validPicture) {
            ASSERT_TRUE(picture.save(photo));
        } else {
            QFile file(photo);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // Closed so that it can be opened again after the run. Opening by name then also finds a
        // file that was replaced rather than rewritten.
        file.close();
        const LauncherRun run = runLauncherProgram(
            KELVANE_LAUNCHER_PATH, {"--wait", photo}, folder,
            {{"KELVANE_APPLICATION_DIR", KELVANE_REAL_APPLICATION_DIR},
             {"QT_QPA_PLATFORM", "offscreen"},
             {"KELVANE_TEST_COMMANDS", "1"},
             {"KELVANE_TEST_PANELS", "immediate"},
             {"KELVANE_TEST_SCRIPT", c.script},
             {"XDG_CONFIG_HOME", folder.filePath("config")},
             {"XDG_CACHE_HOME", folder.filePath("cache")},
             {"XDG_DATA_HOME", folder.filePath("data")}});
        ASSERT_TRUE(run.finished) << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, c.status) << run.errors.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Compares bytes, not pixels: saving the same picture again with other bytes would count
        // as a change.
        EXPECT_EQ(file.readAll() != before, c.changed);
    }
}
