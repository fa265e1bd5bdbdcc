#include "bridges/launcher/Launcher.h"
#include "bridges/launcher/TKAlert.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

struct Recorder
{
    QString application = QStringLiteral("/opt/kelvane/kelvane");
    pid_t launchAnswer = 42;
    std::vector<std::pair<QString, QStringList>> launches;
    std::vector<std::pair<QString, QString>> alerts;

    LauncherServices services()
    {
        return {[this] { return application; },
                [this](const QString& path, const QStringList& arguments) {
                    launches.emplace_back(path, arguments);
                    return launchAnswer;
                },
                [this](const QString& title, const QString& message) { alerts.emplace_back(title, message); }};
    }
};

} // namespace

TEST(LauncherTest, PassesOnlyTheFirstArgumentBeforeTheFlags)
{
    const struct {
        QStringList given;
        QStringList sent;
    } cases[] = {
        {{}, {"-TKLightroomPluginOwner", "-TKPluginMode"}},
        {{"/photos/a b.tif"}, {"/photos/a b.tif", "-TKLightroomPluginOwner", "-TKPluginMode"}},
        {{"/photos/a.tif", "/photos/b.tif", "-x"}, {"/photos/a.tif", "-TKLightroomPluginOwner", "-TKPluginMode"}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        EXPECT_EQ(runLauncher(c.given, recorder.services()), 0);
        ASSERT_EQ(recorder.launches.size(), 1u);
        EXPECT_EQ(recorder.launches[0].first, recorder.application);
        EXPECT_EQ(recorder.launches[0].second, c.sent);
        EXPECT_TRUE(recorder.alerts.empty());
    }
}

// The application reads every argument as a possible flag: the image goes as an absolute path,
// which no flag can be.
TEST(LauncherTest, TheImageGoesAsAnAbsolutePath)
{
    const QString here = QDir::currentPath();
    const struct {
        QString given;
        QString sent;
    } cases[] = {
        {"-TKPhotoshopPluginOwner", here + "/-TKPhotoshopPluginOwner"},
        {"-platform", here + "/-platform"},
        {"photo.tif", here + "/photo.tif"},
        {"./a/../b.tif", here + "/./a/../b.tif"},
        {"/photos/a.tif", "/photos/a.tif"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(launcherApplicationArguments({c.given}).first(), c.sent) << c.given.toStdString();
}

TEST(LauncherTest, MissingApplicationShowsTheErrorAndLaunchesNothing)
{
    Recorder recorder;
    recorder.application.clear();
    EXPECT_EQ(runLauncher({"/photos/a.tif"}, recorder.services()), 0);
    EXPECT_TRUE(recorder.launches.empty());
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(recorder.alerts[0].first, "Error");
    EXPECT_EQ(recorder.alerts[0].second, "Could not find Kelvane Pro on your computer.");
}

TEST(LauncherTest, RefusedLaunchStillEndsNormally)
{
    Recorder recorder;
    recorder.launchAnswer = 0;
    EXPECT_EQ(runLauncher({"/photos/a.tif"}, recorder.services()), 0);
    EXPECT_EQ(recorder.launches.size(), 1u);
    EXPECT_TRUE(recorder.alerts.empty());
}

TEST(TKAlertTest, BundlePathFromTheProcessListing)
{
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
    EXPECT_TRUE(TKAlert::appPathForProcess(::getpid(), QStringLiteral("/nonexistent/ps")).isEmpty());
}

TEST(TKAlertTest, WindowLayout)
{
    TKAlert alert;
    alert.setTitle("Error");
    alert.setMessage("Could not find Kelvane Pro on your computer.");
    std::unique_ptr<QDialog> window(alert.makeWindow());
    EXPECT_EQ(window->size(), QSize(450, 140));

    auto* button = window->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "OK");
    EXPECT_EQ(button->geometry().left(), 350);
    EXPECT_EQ(button->geometry().width(), 80);
    EXPECT_EQ(button->geometry().bottom() + 1, 140 - 20);

    auto* icon = window->findChild<QLabel*>("icon");
    auto* title = window->findChild<QLabel*>("title");
    auto* message = window->findChild<QLabel*>("message");
    ASSERT_TRUE(icon && title && message);
    EXPECT_EQ(icon->geometry(), QRect(20, 20, 50, 50));
    EXPECT_EQ(title->text(), "Error");
    EXPECT_EQ(title->geometry().topLeft(), QPoint(78, 20));
    EXPECT_TRUE(title->font().bold());
    EXPECT_EQ(message->geometry().left(), 78);
    EXPECT_EQ(message->geometry().top(), title->geometry().bottom() + 1 + 8);
}

TEST(TKAlertTest, OnlyTheButtonEndsTheWindow)
{
    TKAlert alert;
    std::unique_ptr<QDialog> window(alert.makeWindow());
    window->show();
    window->reject();
    EXPECT_TRUE(window->isVisible());
    window->findChild<QPushButton*>()->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

namespace {

struct LauncherRun
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray errors;
    // What the stand-in application was started with, one argument a line; empty when it never was.
    QString sent;
};

// Runs the built launcher with `arguments` from `folder`, with the stand-in application to find.
LauncherRun runLauncherProgram(const QStringList& arguments, const QTemporaryDir& folder)
{
    const QString record = folder.filePath("arguments");
    QProcess launcher;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KELVANE_APPLICATION_DIR", FAKE_KELVANE_DIR);
    environment.insert("FAKE_KELVANE_ACTION", "cancel");
    environment.insert("FAKE_KELVANE_RECORD", record);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    launcher.setProcessEnvironment(environment);
    launcher.setWorkingDirectory(folder.path());
    launcher.start(KELVANE_LAUNCHER_PATH, arguments);
    LauncherRun run;
    run.finished = launcher.waitForFinished(30000);
    run.exitStatus = launcher.exitStatus();
    run.exitCode = launcher.exitCode();
    run.errors = launcher.readAllStandardError();
    // The launcher does not wait for the application: wait for its record here.
    for (int i = 0; run.finished && run.exitCode == 0 && i < 4000 && !QFile::exists(record); ++i)
        QThread::msleep(5);
    QFile file(record);
    if (file.open(QIODevice::ReadOnly))
        run.sent = QString::fromUtf8(file.readAll());
    return run;
}

} // namespace

TEST(LauncherProgramTest, StartsTheApplicationWithTheImageAndEnds)
{
    QTemporaryDir folder;
    const LauncherRun run = runLauncherProgram({"/photos/a b;.tif", "/photos/other.tif"}, folder);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains("Lightroom launch"));
    EXPECT_EQ(run.sent, "/photos/a b;.tif\n-TKLightroomPluginOwner\n-TKPluginMode\n");
}

// The command line is the host's: nothing on it is taken for an option of the launcher's own,
// and a file named like a flag reaches the application as a file.
TEST(LauncherProgramTest, HostArgumentsAreNeverOptions)
{
    const struct {
        QStringList given;
        QString image;
    } cases[] = {
        {{"-platform", "no-such-platform"}, "-platform"},
        {{"-TKPhotoshopPluginOwner"}, "-TKPhotoshopPluginOwner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.toStdString());
        QTemporaryDir folder;
        const LauncherRun run = runLauncherProgram(c.given, folder);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QStringList sent = run.sent.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(sent.size(), 3);
        // The launcher names the file from its working folder, however that folder is reached.
        const QString canonical = QFileInfo(folder.path()).canonicalFilePath();
        EXPECT_TRUE(sent[0] == folder.filePath(c.image) || sent[0] == canonical + '/' + c.image)
            << sent[0].toStdString();
        EXPECT_EQ(sent.mid(1), QStringList({"-TKLightroomPluginOwner", "-TKPluginMode"}));
    }
}
