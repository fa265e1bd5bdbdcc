/*
 * Checks the plug-in's helpers one at a time, without a host: sample conversion, launch arguments,
 * private files, preset paths and host text. The file tests work in real folders, because what
 * they check is the behaviour of modes, owners, links and pipes on disk. The last test goes
 * further and runs a whole hand-over to the fake application, steered by environment variables
 * that hold for the whole process and are unset at its end.
 */
#include "bridges/plugin/ImageHandOver.h"
#include "bridges/plugin/PluginSettings.h"
#include "bridges/plugin/PrivateFiles.h"
#include "bridges/plugin/ScriptPreset.h"
#include "bridges/plugin/TKFilterController.h"
#include "bridges/PipeWatchdog.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

TEST(PluginSamplesTest, EightBitValuesComeBackUnchanged)
{
    // Many of these quotients have no exact float, so a conversion that truncated could answer b -
    // 1 for some b; the loop covers all 256 values.
    for (int b = 0; b <= 255; ++b)
        ASSERT_EQ(documentSample8(float(b / 255.0)), b);
}

TEST(PluginSamplesTest, SixteenBitValuesComeBackUnchanged)
{
    // Document samples end at 32768 and file samples at 65535, so one document step spans about
    // two file steps. That leaves room for rounding both ways: 1 becomes about 2 of 65535, which
    // is nearest to 1 again.
    EXPECT_EQ(handOverSample16(32768), 65535);
    EXPECT_EQ(handOverSample16(0), 0);
    EXPECT_EQ(documentSample16(1.0f), 32768);
    for (int v = 0; v <= 32768; ++v)
        ASSERT_EQ(documentSample16(float(handOverSample16(uint16_t(v)) / 65535.0)), v) << v;
}

TEST(PluginLaunchTest, ArgumentsFollowTheDialogFlagAndTheName)
{
    // No name and an empty name differ: std::nullopt leaves the flag out, while "" still sends the
    // flag followed by an empty argument.
    const struct {
        bool showDialog;
        std::optional<QString> name;
        QStringList tail;
    } cases[] = {
        {true, std::nullopt, {}},
        {false, std::nullopt, {"-TKShouldProcessAutomatically"}},
        {false, QString("a b"), {"-TKShouldProcessAutomatically", "-TKPluginOriginalImageName", "a b"}},
        {true, QString(""), {"-TKPluginOriginalImageName", ""}},
    };
    for (const auto& c : cases) {
        const QStringList head{"/tmp/h.tiff", "-TKPhotoshopPluginOwner", "-TKPluginMode", "-TKPresetPath", "/tmp/p.vlp"};
        EXPECT_EQ(TKFilterController::launchArguments("/tmp/h.tiff", "/tmp/p.vlp", c.showDialog, c.name), head + c.tail);
    }
}

TEST(PluginLaunchTest, OnlyTheLaunchedProcessEndsTheWait)
{
    TKFilterController controller;
    controller.window()->setVisible(false);
    // This controller has launched nothing, so its process ID is 0 and the end of process 12345 is
    // a stranger's: neither the ID nor the window's result may change.
    controller.applicationDidTerminate(12345);
    EXPECT_EQ(controller.processID(), 0);
    EXPECT_EQ(controller.window()->result(), 0);
}

TEST(PluginFilesTest, NewPrivateFileNeverReusesAName)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("hand-over.tiff");
    ASSERT_EQ(writeNewPrivateFile(path, "abc"), 0);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(writeNewPrivateFile(path, "def"), EEXIST);

    // The link's target does not exist, so a writer that followed the link would create it there.
    const QString target = folder.filePath("target");
    const QString link = folder.filePath("link.tiff");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_NE(writeNewPrivateFile(link, "x"), 0);
    EXPECT_FALSE(QFile::exists(target));
    // Still the first content: the refused second write must not have truncated the file.
    EXPECT_EQ(readRegularFile(path, 100), QByteArray("abc"));
}

// Only a regular file of this user's is read, and nothing at the path can make the reader wait.
TEST(PluginFilesTest, ReadsOnlyARegularFileOfItsOwn)
{
    QTemporaryDir folder;
    const QString own = folder.filePath("own");
    ASSERT_EQ(writeNewPrivateFile(own, "abc"), 0);
    const QString pipe = folder.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    const QString link = folder.filePath("link");
    ASSERT_TRUE(QFile::link(own, link));
    const QString foreign = folder.filePath("foreign");
    ASSERT_EQ(writeNewPrivateFile(foreign, "xyz"), 0);
    // Giving a file away needs privileges. Where it fails, the file stays this user's and the
    // expectations below turn round: it is read, and later removed.
    const bool canGiveAway = ::chown(QFile::encodeName(foreign).constData(), 65534, 65534) == 0;

    // Opening a pipe to read normally blocks until a writer comes; the watchdog tells whether a
    // reader had to be released from that.
    PipeWatchdog watchdog([&] { return pipe; });
    const struct {
        QString path;
        // The limit is inclusive, and a longer file is refused rather than cut: 3 bytes pass a
        // limit of 3, but a limit of 2 gives nothing.
        qint64 maxBytes;
        std::optional<QByteArray> read;
    } cases[] = {
        {own, 3, QByteArray("abc")}, {own, 2, std::nullopt},   {pipe, 100, std::nullopt},
        {link, 100, std::nullopt},   {folder.path(), 100, std::nullopt}, {folder.filePath("none"), 100, std::nullopt},
        {foreign, 100, canGiveAway ? std::nullopt : std::optional<QByteArray>("xyz")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readRegularFile(c.path, c.maxBytes), c.read) << c.path.toStdString();
    EXPECT_FALSE(watchdog.released());

    // Removing leaves what is not this user's regular file.
    for (const QString& path : {pipe, link, foreign, own})
        removeOwnFile(path);
    EXPECT_FALSE(QFileInfo::exists(own));
    // The link was handed over while its target still existed, so a check that followed it would
    // have deleted the link. Its target is gone by now, hence isSymLink() instead of exists().
    EXPECT_TRUE(QFileInfo(pipe).exists() && QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo::exists(foreign), canGiveAway);
}

TEST(PluginPresetTest, TemporaryPresetPaths)
{
    const QString made = GetTempPresetPath();
    EXPECT_TRUE(isTempPresetPath(made)) << made.toStdString();
    EXPECT_NE(made, GetTempPresetPath());
    // Being under /tmp with the right ending is not enough: the name's form counts, and so do a
    // parent step, a subfolder and trailing characters.
    const char* refused[] = {
        "", "/tmp/x.vlp", "/etc/passwd", "/tmp/../etc/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.vlp",
        "/tmp/sub/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.vlp", "/tmp/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.vlpx",
    };
    for (const char* path : refused)
        EXPECT_FALSE(isTempPresetPath(path)) << path;
}

TEST(PluginPresetTest, PresetFileIsMadeNewAndPrivate)
{
    // The explicit length keeps the leading zero byte, at which a C string would end. An empty
    // preset still gets a file and reads back as empty, not as a failure.
    for (const QByteArray& preset : {QByteArray("\0x", 2), QByteArray()}) {
        const QString path = CreateTempPresetFile(preset);
        ASSERT_TRUE(isTempPresetPath(path)) << path.toStdString();
        struct stat info {};
        // lstat looks at the path itself, so a symbolic link could not pass as a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(readPresetFile(path), preset);
        removeOwnFile(path);
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

TEST(PluginPresetTest, HostTextIsMacRoman)
{
    EXPECT_EQ(decodeMacRoman("Caf\x8e \xa5 ok"), QString::fromUtf8("Caf\u00e9 \u2022 ok"));
    EXPECT_EQ(decodeMacRoman(QByteArray()), QString());
}

TEST(PluginLaunchTest, EndOfTheApplicationAlsoEndsAnAlertOnTop)
{
    QTemporaryDir folder;
    const QString go = folder.filePath("go");
    qputenv("KELVANE_APPLICATION_DIR", FAKE_KELVANE_DIR);
    qputenv("FAKE_KELVANE_ACTION", "cancel");
    qputenv("FAKE_KELVANE_WAIT_FOR", QFile::encodeName(go));
    qputenv("FAKE_KELVANE_RECORD", QFile::encodeName(folder.filePath("arguments")));
    PluginSettings::shared().launchDelay = std::chrono::milliseconds(0);

    bool alertEnded = false;
    // Fires once an event loop runs, which happens inside CreateFilteredImage while it waits for
    // the application.
    QTimer::singleShot(0, [&] {
        // The application ends only while this alert is modal over the waiting window.
        QDialog alert;
        // Runs inside alert.exec() and creates the file the application waits for. Nothing here
        // closes the alert, so exec() returns only if the application's end closes it too.
        QTimer::singleShot(0, &alert, [&] { QFile(go).open(QIODevice::WriteOnly); });
        alert.exec();
        alertEnded = true;
    });
    const auto pixels = std::vector<uint8_t>(2 * 2 * 3, 7);
    const auto image = Bitmap::make(2, 2, {ComponentType::UInt8, AlphaLayout::None}, pixels);
    const FilteredImage filtered = CreateFilteredImage(image, {}, "/tmp/p.vlp", true, std::nullopt);
    EXPECT_EQ(filtered.image, nullptr);
    EXPECT_EQ(filtered.error, kHostUserCanceled);
    EXPECT_TRUE(filtered.problem.isEmpty());
    EXPECT_TRUE(alertEnded);

    // Neither hand-over file outlives the run.
    QFile arguments(folder.filePath("arguments"));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QString handOver = QString::fromUtf8(arguments.readLine()).trimmed();
    EXPECT_TRUE(handOver.startsWith("/tmp/TalvikPlugin-"));
    EXPECT_FALSE(QFileInfo::exists(handOver));
    // Keeps the name up to its second dash. The unchanged copy shares that part but carries its
    // own clock reading, so it can only be found by pattern.
    const QString prefix = QFileInfo(handOver).fileName().section('-', 0, 1) + '-';
    EXPECT_TRUE(QDir("/tmp").entryList({prefix + "*-original.tiff"}, QDir::Files | QDir::System).isEmpty());
    for (const char* name : {"KELVANE_APPLICATION_DIR", "FAKE_KELVANE_ACTION", "FAKE_KELVANE_WAIT_FOR",
                             "FAKE_KELVANE_RECORD"})
        qunsetenv(name);
}
