/*
 * Checks the way a shared image reaches the desktop's mail program: the image is written as a JPEG
 * into the mail folder, then a composer program is launched with that file's path as its last
 * argument. The fixture replaces both the program and the launcher, so most tests read recorded
 * launches and start no process; one test puts the real launcher back and runs a script. Program,
 * launcher and folder belong to the whole process, so SetUp replaces or empties them and TearDown
 * undoes that. Some tests call the static send or the composer directly, the last one goes through
 * the window's mail pane.
 */
#include "sharing/MailAttachmentFolder.h"
#include "sharing/MailComposer.h"
#include "sharing/SharingWindowController.h"
#include "sharing/TKMailViewController.h"

#include "SharingTestSupport.h"
#include "kit/NGButton.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/ImageSource.h"
#include "support/EndedProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class MailHandOffTest : public SharingTestBase
{
protected:
    void SetUp() override
    {
        SharingTestBase::SetUp();
        // File names depend on what is already in the folder, so leftovers of an earlier run would
        // change the names the tests expect.
        FileLocations::removeOwnedDirectory(MailAttachmentFolder::path());
        ASSERT_TRUE(bin.isValid());
        composer = writeProgram(QStringLiteral("composer"), QStringLiteral("#!/bin/sh\nexit 0\n"));
        previousProgram = MailComposer::setProgram(composer);
        // Records the launch and answers before it returns, so a test can check results right
        // after a send. The lambda holds `this`, which is why TearDown must replace it before the
        // fixture is destroyed.
        DesktopHandOff::setLauncher([this](const QString& program, const QStringList& arguments,
                                           DesktopHandOff::Completion done) {
            // Whether the attachment exists is sampled here, at the moment of launch, because a
            // failed hand-off deletes the file afterwards.
            launches.push_back({program, arguments, QFileInfo(arguments.last()).isFile()});
            done(launchFailure);
        });
    }

    void TearDown() override
    {
        // Goes first, while the recording launcher and the base's alert service are still in
        // place. A test that stopped at a failed ASSERT may have left it set.
        controller.reset();
        DesktopHandOff::setLauncher({});
        MailComposer::setProgram(previousProgram);
        FileLocations::removeOwnedDirectory(MailAttachmentFolder::path());
        SharingTestBase::TearDown();
    }

    QString writeProgram(const QString& name, const QString& text)
    {
        const QString path = bin.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        // Must come before anyone runs the program: it flushes the text, and Linux refuses to
        // execute a file that is still open for writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    // The full command line in order. The attachment must stay last, since the recording launcher
    // and the tests find it with `arguments.last()`.
    QStringList expectedArguments(const QString& attachment) const
    {
        return {"--utf8",
                "--subject",
                QString::fromStdString(localized("email_subject")),
                "--body",
                QString::fromStdString(localized("email_message")),
                "--attach",
                attachment};
    }

    struct Launch
    {
        QString program;
        QStringList arguments;
        bool attachmentExisted;
    };

    // What the mail folder holds, half-written parts included.
    static QStringList mailFiles()
    {
        // The hidden filter is what shows half-written parts, as their names start with a dot.
        // QDir sorts by name unless told otherwise, so the expected lists are in that order.
        return QDir(MailAttachmentFolder::path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir bin;
    QString composer;
    QString previousProgram;
    std::vector<Launch> launches;
    // What the recording launcher answers: nullopt reports a successful launch, a text reports a
    // failure with that reason.
    std::optional<QString> launchFailure;
    // Held by the fixture and not by the test, so that TearDown can still destroy it after an
    // ASSERT has ended the test early.
    std::unique_ptr<SharingWindowController> controller;
};

TEST_F(MailHandOffTest, ComposerGetsOneJpegThatStaysInThePrivateFolder)
{
    // A camera name serves as a marker: finding it in the written file below shows that the
    // properties were carried into the JPEG.
    const Dictionary properties{{"{TIFF}", Dictionary{{"Make", "Kelvane Test Camera"}}}};
    std::vector<bool> sent;
    SharingWindowController::sendEmailImageImageProperties(imageOfSize(12, 8), properties,
                                                           [&sent](bool ok) { sent.push_back(ok); });
    // Comparing the whole list proves one answer as well as a good one; a second call of the
    // completion would fail here.
    EXPECT_EQ(sent, std::vector<bool>{true});

    ASSERT_EQ(launches.size(), 1u);
    const QString attachment = launches[0].arguments.last();
    EXPECT_EQ(launches[0].program, composer);
    EXPECT_EQ(launches[0].arguments, expectedArguments(attachment));
    EXPECT_TRUE(launches[0].attachmentExisted);
    EXPECT_EQ(mailFiles(), QStringList{"KelvaneExportedImage.jpg"});
    EXPECT_EQ(attachment, MailAttachmentFolder::path() + "/KelvaneExportedImage.jpg");
    EXPECT_TRUE(uploadFiles().isEmpty());
    // Copies of the user's photo: the folder and the file are the user's alone.
    EXPECT_EQ(QFileInfo(MailAttachmentFolder::path()).permissions() & 0x0077, 0);
    // Qt keeps permissions as hex digits: 0x0070 is the group and 0x0007 everyone else. The added
    // 0x0100 is the current user's execute bit, which a folder needs but a photo should not have.
    EXPECT_EQ(QFileInfo(attachment).permissions() & 0x0177, 0);

    // The mail program may read it only when the user sends the message: closing sharing
    // windows, this one's or a later one's, leaves it.
    for (int type : {SharingWindowController::Mail, SharingWindowController::Flickr}) {
        auto window = std::make_unique<SharingWindowController>(type);
        window->setSharingImage(imageOfSize(4, 4));
        window->view();
        // Closing may queue work on the main queue, so the drain that follows is needed for a late
        // deletion to show up in the checks below.
        window.reset();
        Dispatch::drainMainQueue();
    }
    // Decoding the file again, instead of only looking for its name, shows that it is still whole.
    auto source = ImageSource::createWithFile(attachment);
    ASSERT_NE(source, nullptr) << "the file is kept for the mail program";
    EXPECT_EQ(source->type(), "public.jpeg");
    EXPECT_EQ(source->propertiesAtIndex(0).dictionary("{TIFF}").string("Make"), "Kelvane Test Camera");
    EXPECT_TRUE(panels->alerts.empty());
}

// An attachment lives a day; what an ended process left half-written goes at once.
TEST_F(MailHandOffTest, SweepRemovesDayOldAttachmentsAndEndedWrites)
{
    // The helpers below create entries in this folder but not the folder itself, so it has to
    // exist once `path()` has answered.
    const QString folder = MailAttachmentFolder::path();
    ASSERT_FALSE(folder.isEmpty());
    // The same instant dates the files and is passed to the sweep, so the ages stay exact however
    // slowly the test runs.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const pid_t ended = endedProcessId();
    ASSERT_GT(ended, 0);
    const qint64 own = QCoreApplication::applicationPid();
    // Makes the file (or dates the folder) `seconds` old; answers its name.
    const auto age = [&](const QString& name, qint64 seconds) {
        const QByteArray path = QFile::encodeName(folder + '/' + name);
        // Only a missing file is created; for a directory that `writing` has made, the call just
        // changes its date.
        if (!QFileInfo::exists(folder + '/' + name))
            ::close(::open(path.constData(), O_CREAT | O_WRONLY, 0600));
        // The first entry leaves the access time alone, the second sets the modification time.
        // Negative `seconds` give a date ahead: -3 * 24 * 3600 lands three days after `now`.
        const timespec times[2] = {{0, UTIME_OMIT}, {now.toSecsSinceEpoch() - seconds, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0) << name.toStdString();
        return name;
    };
    // Imitates an unfinished write of process `pid`: a hidden folder with the photo inside. The
    // folder is dated last, because creating a file in it would set its modification time back to
    // the present.
    const auto writing = [&](qint64 pid, qint64 seconds) {
        // Keeps the names apart when one process number is used twice, as number 1 is below.
        static int count = 0;
        const QString name = QStringLiteral(".writing-%1-abc%2").arg(pid).arg(++count);
        QDir(folder).mkdir(name);
        age(name + "/KelvaneExportedImage.jpg", 0);
        return age(name, seconds);
    };
    // Building this table creates the files, so it has to stand before the sweep. The day limit is
    // bracketed by 23 hours (kept) and 25 hours (removed). Process 1 is always running, so its two
    // rows differ by age alone: the ten-second-old folder stays, the two-day-old one goes. The
    // ended process loses its folder after ten seconds.
    const struct
    {
        QString name;
        bool kept;
    } cases[] = {
        {age("KelvaneExportedImage.jpg", 60), true},
        {age("KelvaneExportedImage 2.jpg", 23 * 3600), true},
        {age("KelvaneExportedImage 3.jpg", 25 * 3600), false},
        // Dated ahead: the clock was set back.
        {age("KelvaneExportedImage 4.jpg", -3 * 24 * 3600), false},
        {writing(ended, 10), false},
        {writing(own, 10), true},
        // A running process of that number is a later one.
        {writing(1, 2 * 24 * 3600), false},
        {writing(1, 10), true},
    };
    MailAttachmentFolder::sweep(now);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(folder + '/' + c.name), c.kept) << c.name.toStdString();

    // A later write takes the first free name and leaves no part behind.
    const QString next = MailAttachmentFolder::writeAttachment(*imageOfSize(4, 4), {});
    // The unnumbered name and number 2 survived the sweep, while number 3 was removed for its age,
    // so 3 is the first free one.
    EXPECT_EQ(next, folder + "/KelvaneExportedImage 3.jpg");
    EXPECT_FALSE(mailFiles().contains(QStringLiteral(".writing-%1-").arg(own)));
}

TEST_F(MailHandOffTest, TwoSendsMakeTwoMessages)
{
    SharingWindowController::sendEmailImageImageProperties(imageOfSize(4, 4), {});
    SharingWindowController::sendEmailImageImageProperties(imageOfSize(4, 4), {});
    ASSERT_EQ(launches.size(), 2u);
    // The second send must not reuse the first one's file, which the mail program may not have
    // read yet.
    EXPECT_NE(launches[0].arguments.last(), launches[1].arguments.last());
    // The numbered name is listed first because a space sorts before a dot.
    EXPECT_EQ(mailFiles(), (QStringList{"KelvaneExportedImage 2.jpg", "KelvaneExportedImage.jpg"}));
}

// A hand-off that fails says why and keeps no copy of the photo.
TEST_F(MailHandOffTest, FailuresSayWhyAndComposeNothing)
{
    const struct
    {
        const char* name;
        // When false, the program is set to a path in `bin` where nothing was written.
        bool composerInstalled;
        std::optional<QString> failure;
        // The second case builds its image from a size alone, without a bitmap, so the write fails
        // before a composer is involved.
        std::shared_ptr<AppImage> image;
        const char* alert;
        // An empty string is found in every text, so the second case puts no condition on the
        // reason.
        const char* reason; // a part of the alert's second line
        // Tells the failures apart: the first two stop before the launcher is called, the third
        // reaches it once and has to delete the file already written.
        std::size_t launchesTried;
        QStringList files;
    } cases[] = {
        {"no composer",
         false,
         std::nullopt,
         imageOfSize(4, 4),
         "Mail application not found",
         "is not installed",
         0,
         {}},
        {"photo not written",
         true,
         std::nullopt,
         std::make_shared<AppImage>(Size(4, 4)),
         "kStringMailImageNotWritten",
         "",
         0,
         {}},
        {"composer fails",
         true,
         QStringLiteral("No program on this computer is set up to take it."),
         imageOfSize(4, 4),
         "Mail application not found",
         "No program on this computer is set up to take it.",
         1,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so folder, alerts and launches are cleared each time;
        // otherwise the counts would include the previous case.
        FileLocations::removeOwnedDirectory(MailAttachmentFolder::path());
        panels->alerts.clear();
        launches.clear();
        MailComposer::setProgram(c.composerInstalled ? composer : bin.filePath("missing"));
        launchFailure = c.failure;
        std::vector<bool> sent;
        SharingWindowController::sendEmailImageImageProperties(c.image, {}, [&sent](bool ok) { sent.push_back(ok); });
        EXPECT_EQ(sent, std::vector<bool>{false});
        EXPECT_EQ(alertTexts(), std::vector<std::string>{localized(c.alert)});
        // Guards the `alerts[0]` below, which would be out of range if no alert was shown.
        ASSERT_FALSE(panels->alerts.empty());
        EXPECT_NE(panels->alerts[0].informativeText.find(c.reason), std::string::npos)
            << panels->alerts[0].informativeText;
        EXPECT_EQ(launches.size(), c.launchesTried);
        EXPECT_EQ(mailFiles(), c.files);
    }
}

TEST_F(MailHandOffTest, WithoutXdgEmailOnThePathTheAlertNamesIt)
{
    // With no program set, the composer is looked up by name on PATH.
    MailComposer::setProgram(QString());
    const QByteArray path = qgetenv("PATH");
    // The fixture's folder holds just the `composer` script, so the lookup finds nothing even on a
    // machine that has the tool installed.
    qputenv("PATH", QFile::encodeName(bin.path()));
    SharingWindowController::sendEmailImageImageProperties(imageOfSize(4, 4), {});
    // Restored right after the send and before the first check, so that a failing ASSERT cannot
    // leave the process with the narrowed PATH.
    qputenv("PATH", path);
    EXPECT_TRUE(launches.empty());
    EXPECT_EQ(alertTexts(), std::vector<std::string>{localized("Mail application not found")});
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_NE(panels->alerts[0].informativeText.find("“xdg-email” is not installed"), std::string::npos);
}

TEST_F(MailHandOffTest, OnlyAbsolutePathsOfOrdinaryFilesAreAttached)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const auto touch = [&](const QString& name) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return file.fileName();
    };
    // Spaces, quotes and commas are legal in a file name and must not get a photo refused.
    const QString plain = touch("my photo's copy, 2.jpg");
    // Points to the attachable file above, so it is the link itself that gets this path refused.
    const QString linked = files.filePath("link.jpg");
    ASSERT_TRUE(QFile::link(plain, linked));
    // The file exists and is an ordinary one; the line break in its name is the reason for
    // refusal.
    const QString broken = touch("line\nbreak.jpg");
    const struct
    {
        QString path;
        bool attachable;
    } cases[] = {
        {plain, true},
        {"photo.jpg", false},
        {files.filePath("missing.jpg"), false},
        {files.path(), false},
        {linked, false},
        {broken, false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MailComposer::isAttachablePath(c.path), c.attachable) << c.path.toStdString();
        launches.clear();
        // Starts as a failure, so for an attachable path a completion that is never called fails
        // the check below.
        std::optional<QString> failure = QStringLiteral("not answered");
        MailComposer::composeMessage("s", "b", c.path, [&failure](const std::optional<QString>& f) { failure = f; });
        EXPECT_EQ(!failure, c.attachable) << c.path.toStdString();
        // A refused path must stop before the launcher, not merely be reported as failed.
        EXPECT_EQ(launches.size(), c.attachable ? 1u : 0u) << c.path.toStdString();
    }
}

TEST_F(MailHandOffTest, RealComposerGetsEachValueAsOneArgument)
{
    // A stand-in for the desktop's composer: writes each argument on a line, then whether the
    // attachment exists while it runs.
    const QString received = bin.filePath("received");
    // The script writes to a `.tmp` file and renames it at the end, so the loop below cannot see a
    // half-written result. `arg` fills in every `%1` and leaves printf's `%s` alone.
    const QString script = writeProgram(
        "fake-composer", QStringLiteral("#!/bin/sh\n"
                                        "last=''\n"
                                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; last=\"$a\"; done > '%1.tmp'\n"
                                        "if [ -f \"$last\" ]; then echo EXISTS >> '%1.tmp'; fi\n"
                                        "mv '%1.tmp' '%1'\n")
                             .arg(received));
    MailComposer::setProgram(script);
    // Drops the fixture's recorder, which would start nothing, and brings back the real launcher.
    DesktopHandOff::setLauncher({});
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    // A name full of shell syntax: if a shell evaluated it on the way, `touch x` would run and the
    // argument would arrive changed.
    QFile photo(files.filePath("my photo $(touch x); 'y'.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();

    MailComposer::composeMessage("A subject; $HOME", "Two\nlines", photo.fileName(), {});
    QElapsedTimer waited;
    waited.start();
    // No completion is passed, so the renamed file is the sign that the script has finished. The
    // wait gives up after 20 seconds, and the ASSERT below then reports it.
    while (!QFileInfo::exists(received) && waited.elapsed() < 20000)
        QThread::msleep(20);
    QFile result(received);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly)) << "the composer never ran";
    // The body is one argument but takes two lines, because it contains a line break itself.
    EXPECT_EQ(QString::fromUtf8(result.readAll()),
              QStringLiteral("--utf8\n--subject\nA subject; $HOME\n--body\nTwo\nlines\n--attach\n%1\nEXISTS\n")
                  .arg(photo.fileName()));
    // A child that inherits the current directory would have left the file here.
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath("x")));
}

TEST_F(MailHandOffTest, MailPaneSendsTheChosenSizeAndLeavesFullScreen)
{
    for (const bool fullScreen : {false, true}) {
        FileLocations::removeOwnedDirectory(MailAttachmentFolder::path());
        launches.clear();
        FakeMainWindowController main;
        main.inFullScreen = fullScreen;
        main.properties = Dictionary{{"{TIFF}", Dictionary{{"Make", "Pane Camera"}}}};
        controller = std::make_unique<SharingWindowController>(SharingWindowController::Mail);
        controller->setDelegate(&main);
        controller->setSharingImage(imageOfSize(2000, 1000));
        // Loads the window's views; the mail pane is fetched and its button pressed only after
        // this.
        controller->view();
        auto* pane = dynamic_cast<TKMailViewController*>(controller->mailViewController());
        ASSERT_TRUE(pane);
        EXPECT_FALSE(pane->canUpload());
        // Set after the view is loaded and before the click, so the send has to read the current
        // choice. Cell 1 turns the 2000 x 1000 image into 1600 x 800: both sides times 0.8.
        UserDefaults::standardUserDefaults().setIntegerForKey(1, kResolutionsPopoverSelectedCellKey);

        pane->sendMailButton()->performClick();
        EXPECT_TRUE(launches.empty()) << "the send waits for the next pass";
        // The click only queued the send; this runs it.
        Dispatch::drainMainQueue();
        ASSERT_EQ(launches.size(), 1u);
        auto source = ImageSource::createWithFile(launches[0].arguments.last());
        ASSERT_NE(source, nullptr);
        const Dictionary written = source->propertiesAtIndex(0);
        EXPECT_EQ(written.integer("PixelWidth"), 1600);
        EXPECT_EQ(written.integer("PixelHeight"), 800);
        // Nothing was passed to the send here, so the camera name must have come from the
        // delegate's `sharedImageProperties`.
        EXPECT_EQ(written.dictionary("{TIFF}").string("Make"), "Pane Camera");
        // From full screen, one request to leave it and one to close the dialog are expected; from
        // a normal window, neither.
        EXPECT_EQ(main.fullScreenRequests, fullScreen ? std::vector<bool>{false} : std::vector<bool>{});
        EXPECT_EQ(main.closeRequests.size(), fullScreen ? 1u : 0u);
        // Destroyed while `main`, its delegate, still exists, as `main` ends with this pass of the
        // loop. The check after it shows that closing the window leaves the attachment.
        controller.reset();
        EXPECT_TRUE(QFileInfo::exists(launches[0].arguments.last())) << "kept for the mail program";
    }
}

} // namespace
