#include "bridges/plugin/ImageHandOver.h"
#include "bridges/plugin/PluginSettings.h"
#include "bridges/plugin/PrivateFiles.h"
#include "bridges/plugin/ScriptPreset.h"
#include "bridges/plugin/TKFilterController.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(PluginSamplesTest, EightBitValuesComeBackUnchanged)
{
    for (int b = 0; b <= 255; ++b)
        ASSERT_EQ(documentSample8(float(b / 255.0)), b);
}

TEST(PluginSamplesTest, SixteenBitValuesComeBackUnchanged)
{
    EXPECT_EQ(handOverSample16(32768), 65535);
    EXPECT_EQ(handOverSample16(0), 0);
    EXPECT_EQ(documentSample16(1.0f), 32768);
    for (int v = 0; v <= 32768; ++v)
        ASSERT_EQ(documentSample16(float(handOverSample16(uint16_t(v)) / 65535.0)), v) << v;
}

TEST(PluginLaunchTest, ArgumentsFollowTheDialogFlagAndTheName)
{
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
    controller.applicationDidTerminate(12345);
    EXPECT_EQ(controller.processID(), 0);
    EXPECT_EQ(controller.window()->result(), 0);
}

TEST(PluginFilesTest, NewPrivateFileNeverReusesAName)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("hand-over.tiff");
    ASSERT_TRUE(writeNewPrivateFile(path, "abc"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(writeNewPrivateFile(path, "def"));

    const QString target = folder.filePath("target");
    const QString link = folder.filePath("link.tiff");
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(writeNewPrivateFile(link, "x"));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(readRegularFile(path, 100), QByteArray("abc"));
    ASSERT_TRUE(QFile::link(path, folder.filePath("link2")));
    EXPECT_EQ(readRegularFile(folder.filePath("link2"), 100), std::nullopt);
}

TEST(PluginPresetTest, TemporaryPresetPaths)
{
    const QString made = GetTempPresetPath();
    EXPECT_TRUE(isTempPresetPath(made)) << made.toStdString();
    EXPECT_NE(made, GetTempPresetPath());
    const char* refused[] = {
        "", "/tmp/x.vlp", "/etc/passwd", "/tmp/../etc/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.vlp",
        "/tmp/sub/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.vlp", "/tmp/E621E1F8-C36C-495A-93FC-0C247A3E6E5F.vlpx",
    };
    for (const char* path : refused)
        EXPECT_FALSE(isTempPresetPath(path)) << path;
}

TEST(PluginPresetTest, PresetFileIsReplacedWholeAndNeverReadThroughALink)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("p.vlp");
    const QString elsewhere = folder.filePath("elsewhere");
    ASSERT_TRUE(QFile::link(elsewhere, path));
    EXPECT_EQ(readPresetFile(path), std::nullopt);
    ASSERT_TRUE(writePresetFile(path, QByteArray("\0x", 2)));
    EXPECT_FALSE(QFile::exists(elsewhere));
    EXPECT_EQ(readPresetFile(path), QByteArray("\0x", 2));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::System).size(), 1);
    EXPECT_EQ(readPresetFile(folder.filePath("none")), std::nullopt);
    EXPECT_EQ(readPresetFile(folder.path()), std::nullopt);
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
    QTimer::singleShot(0, [&] {
        // The application ends only while this alert is modal over the waiting window.
        QDialog alert;
        QTimer::singleShot(0, &alert, [&] { QFile(go).open(QIODevice::WriteOnly); });
        alert.exec();
        alertEnded = true;
    });
    const auto pixels = std::vector<uint8_t>(2 * 2 * 3, 7);
    const auto image = Bitmap::make(2, 2, {ComponentType::UInt8, AlphaLayout::None}, pixels);
    EXPECT_EQ(CreateFilteredImage(image, {}, "/tmp/p.vlp", true, std::nullopt), nullptr);
    EXPECT_TRUE(alertEnded);

    QFile arguments(folder.filePath("arguments"));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QString handOver = QString::fromUtf8(arguments.readLine()).trimmed();
    EXPECT_TRUE(handOver.startsWith("/tmp/TalvikPlugin-"));
    QFile::remove(handOver);
    const QString prefix = QFileInfo(handOver).fileName().section('-', 0, 1) + '-';
    for (const QString& name : QDir("/tmp").entryList({prefix + "*-original.tiff"}, QDir::Files))
        QFile::remove("/tmp/" + name);
    for (const char* name : {"KELVANE_APPLICATION_DIR", "FAKE_KELVANE_ACTION", "FAKE_KELVANE_WAIT_FOR",
                             "FAKE_KELVANE_RECORD"})
        qunsetenv(name);
}
