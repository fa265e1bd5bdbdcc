#include "FakeHost.h"

#include "bridges/PipeWatchdog.h"
#include "bridges/plugin/ImageHandOver.h"
#include "bridges/plugin/PluginRecords.h"
#include "bridges/plugin/PluginSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <thread>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::pair<QString, QString>> alerts;

void recordAlert(const char* title, const char* message)
{
    alerts.emplace_back(QString::fromUtf8(title), QString::fromUtf8(message));
}

uint16_t pattern8(int plane, int x, int y)
{
    return uint16_t((plane * 70 + x * 13 + y * 29) % 256);
}

uint16_t pattern16(int plane, int x, int y)
{
    return uint16_t((plane * 9000 + x * 1300 + y * 2900 + 1) % 32769);
}

// Runs the filter as a host does, with the fake application found through the environment.
class PluginHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto hooks = reinterpret_cast<void (*)(int, KelvanePluginAlertHook)>(
            dlsym(FakeHost::library(), "KelvanePluginSetTestHooks"));
        ASSERT_NE(hooks, nullptr);
        hooks(0, recordAlert);
        alerts.clear();
        qputenv("KELVANE_APPLICATION_DIR", FAKE_KELVANE_DIR);
        qputenv("FAKE_KELVANE_RECORD", QFile::encodeName(folder.filePath("arguments")));
        qputenv("FAKE_KELVANE_ACTION", "invert");
        qputenv("FAKE_KELVANE_RECORD_PRESET", QFile::encodeName(folder.filePath("preset")));
    }

    void TearDown() override
    {
        removeRunFiles();
        qunsetenv("FAKE_KELVANE_RECORD");
        qunsetenv("FAKE_KELVANE_ACTION");
        qunsetenv("FAKE_KELVANE_RECORD_PRESET");
        qunsetenv("KELVANE_APPLICATION_DIR");
    }

    // The unchanged copy of the last run; its name has its own clock reading.
    QString originalCopy() const
    {
        const QStringList sent = arguments();
        if (sent.isEmpty())
            return {};
        const QString prefix = QFileInfo(sent[0]).fileName().section('-', 0, 1) + '-';
        const QStringList found =
            QDir("/tmp").entryList({prefix + "*-original.tiff"}, QDir::Files | QDir::System, QDir::Time);
        return found.isEmpty() ? QString() : "/tmp/" + found.first();
    }

    // What a failed run keeps, or a test left at the run's paths, goes here.
    void removeRunFiles()
    {
        QFile::remove(originalCopy());
        for (const QString& argument : arguments())
            if (argument.startsWith("/tmp/"))
                QFile::remove(argument);
        QFile::remove(folder.filePath("arguments"));
        QFile::remove(folder.filePath("preset"));
    }

    // What the application found at the preset path: "<kind> <permissions> <owner>", then the bytes.
    QByteArray presetSeen() const
    {
        QFile file(folder.filePath("preset"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray ownPresetFile(const QByteArray& bytes)
    {
        return "regular 600 " + QByteArray::number(::geteuid()) + '\n' + bytes;
    }

    // Neither hand-over file nor the preset file is left once the run is over.
    void expectNoRunFiles(const QStringList& sent)
    {
        ASSERT_GE(sent.size(), 5);
        EXPECT_FALSE(QFileInfo::exists(sent[0]));
        EXPECT_TRUE(originalCopy().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(sent[4]));
    }

    // Whether this process may give a file to another user (root, with that user mapped here).
    bool canGiveFilesAway() const
    {
        const QString probe = folder.filePath("probe");
        QFile file(probe);
        const bool given = file.open(QIODevice::WriteOnly)
            && ::chown(QFile::encodeName(probe).constData(), 65534, 65534) == 0;
        QFile::remove(probe);
        return given;
    }

    QStringList arguments() const
    {
        QFile file(folder.filePath("arguments"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        lines.removeLast();
        return lines;
    }

    int16_t run(FakeHost& host)
    {
        host.setUp();
        EXPECT_EQ(host.call(kFilterSelectorParameters), 0);
        EXPECT_EQ(host.call(kFilterSelectorPrepare), 0);
        const int16_t start = host.call(kFilterSelectorStart);
        EXPECT_EQ(host.call(kFilterSelectorFinish), 0);
        return start;
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(PluginHostTest, UnknownSelectorOnlyUnlocks)
{
    FakeHost host;
    host.fill(pattern8);
    host.setUp();
    EXPECT_EQ(host.call(kFilterSelectorParameters), 0);
    const int handles = host.liveHandles();
    EXPECT_EQ(host.call(6), 0);
    EXPECT_EQ(host.call(100), 0);
    EXPECT_EQ(host.liveHandles(), handles);
}

TEST_F(PluginHostTest, PrepareLowersTheMaximumSpaceToTheBudget)
{
    const struct {
        bool mask;
        int32_t maxSpace;
        int32_t expected;
    } cases[] = {
        {false, 1 << 30, 256 * 256 * 3 * 2},
        {true, 1 << 30, 256 * 256 * 4 * 2},
        {false, 1000, 1000},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.width = host.height = 1000;
        host.filter = {0, 0, 1000, 1000};
        if (c.mask)
            host.selection.assign(1000 * 1000, 255);
        host.setUp();
        host.record.maxSpace = c.maxSpace;
        host.record.bufferSpace = 77;
        EXPECT_EQ(host.call(kFilterSelectorPrepare), 0);
        EXPECT_EQ(host.record.maxSpace, c.expected);
        EXPECT_EQ(host.record.bufferSpace, 0);
    }
}

TEST_F(PluginHostTest, ContinueAsksForNothingMore)
{
    FakeHost host;
    host.setUp();
    host.bigDocument.inRect32 = host.bigDocument.outRect32 = host.bigDocument.maskRect32 = {1, 2, 3, 4};
    host.call(kFilterSelectorPrepare);
    EXPECT_EQ(host.call(kFilterSelectorContinue), 0);
    for (const HostRect32& rect : {host.bigDocument.inRect32, host.bigDocument.outRect32, host.bigDocument.maskRect32})
        EXPECT_TRUE(rect.top == 0 && rect.left == 0 && rect.bottom == 0 && rect.right == 0);
}

TEST_F(PluginHostTest, AboutShowsAnAlertAndNeverTouchesHandles)
{
    FakeHost host;
    HostAboutRecord about{};
    int16_t result = 0;
    intptr_t slot = 0;
    FakeHost::pluginMain()(kFilterSelectorAbout, &about, &slot, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(host.liveHandles(), 0);
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(PluginHostTest, EditedImageIsWrittenBackAndArgumentsAreSent)
{
    FakeHost host;
    host.width = 10;
    host.height = 10;
    host.filter = {0, 0, 10, 10};
    host.fill(pattern8);
    host.title = QByteArray("Caf\x8e photo");
    const auto before = host.samples;
    EXPECT_EQ(run(host), 0);

    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(host.samples[p][i], 255 - before[p][i]) << p << " " << i;
    // 3 x 3 tiles of at most 4 x 4 pixels, then one report per plane on the way back.
    EXPECT_EQ(host.progressReports, 9 + 3);

    const QStringList sent = arguments();
    ASSERT_EQ(sent.size(), 7);
    EXPECT_TRUE(sent[0].startsWith("/tmp/TalvikPlugin-0x"));
    EXPECT_TRUE(sent[0].endsWith(".tiff"));
    EXPECT_EQ(sent.mid(1, 3), QStringList({"-TKPhotoshopPluginOwner", "-TKPluginMode", "-TKPresetPath"}));
    EXPECT_TRUE(sent[4].startsWith("/tmp/") && sent[4].endsWith(".vlp"));
    EXPECT_EQ(sent[5], "-TKPluginOriginalImageName");
    EXPECT_EQ(sent[6], QString::fromUtf8("Caf\u00e9 photo"));
    // The preset path sent is this user's own file while the application runs, empty without a
    // preset, and nothing is stored from it.
    EXPECT_EQ(presetSeen(), ownPresetFile({}));
    EXPECT_TRUE(host.storedDescriptor().empty());
    expectNoRunFiles(sent);
}

TEST_F(PluginHostTest, CancelledEditLeavesTheDocumentAndReportsCancel)
{
    qputenv("FAKE_KELVANE_ACTION", "cancel");
    FakeHost host;
    host.fill(pattern8);
    const auto before = host.samples;
    EXPECT_EQ(run(host), kHostUserCanceled);
    EXPECT_EQ(host.samples, before);
    const QStringList sent = arguments();
    expectNoRunFiles(sent);
    EXPECT_FALSE(sent.contains("-TKPluginOriginalImageName"));
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PluginHostTest, MissingApplicationAlertsAndCancels)
{
    QTemporaryDir empty;
    qputenv("KELVANE_APPLICATION_DIR", QFile::encodeName(empty.path()));
    FakeHost host;
    host.fill(pattern8);
    const auto before = host.samples;
    // The plug-in's own folder holds no application either.
    EXPECT_EQ(run(host), kHostUserCanceled);
    EXPECT_EQ(host.samples, before);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, "Error");
    EXPECT_EQ(alerts[0].second, "Could not find Kelvane Pro on your computer.");
    EXPECT_TRUE(arguments().isEmpty());
}

TEST_F(PluginHostTest, SelectionOffTheCornerIsHonouredBothWays)
{
    FakeHost host;
    host.fill(pattern8);
    host.filter = {2, 3, 6, 8};
    host.selection.assign(std::size_t(host.width) * host.height, 0);
    for (int y = 2; y < 6; ++y)
        for (int x = 3; x < 8; ++x)
            host.selection[std::size_t(y) * host.width + x] = (x + y) % 2 ? 255 : 0;
    const auto before = host.samples;
    EXPECT_EQ(run(host), 0);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x) {
                const std::size_t i = std::size_t(y) * host.width + x;
                const uint16_t expected = host.selection[i] ? uint16_t(255 - before[p][i]) : before[p][i];
                ASSERT_EQ(host.samples[p][i], expected) << p << " " << x << " " << y;
            }
}

TEST_F(PluginHostTest, SixteenBitTransparentDocumentKeepsItsTransparency)
{
    FakeHost host;
    host.mode = kImageModeRGB48;
    host.depth = 16;
    host.planes = 4;
    host.fill(pattern16);
    for (auto& alpha : host.samples[3])
        alpha = 32768;
    host.samples[3][5] = 1000;
    const auto before = host.samples;
    qputenv("FAKE_KELVANE_ACTION", "cancel");
    EXPECT_EQ(run(host), kHostUserCanceled);
    EXPECT_EQ(host.samples, before);
    removeRunFiles();

    qputenv("FAKE_KELVANE_ACTION", "invert");
    FakeHost second;
    second.mode = kImageModeRGB48;
    second.depth = 16;
    second.planes = 4;
    second.samples = before;
    second.samples[3][5] = 32768;
    EXPECT_EQ(run(second), 0);
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 48; ++i)
            // The inverted file value lies halfway between two document samples.
            ASSERT_NEAR(second.samples[p][i], 32768 - before[p][i], 1) << p << " " << i;
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(second.samples[3][i], 32768);
}

TEST_F(PluginHostTest, ZeroTileSizeIsABadParameter)
{
    FakeHost host;
    host.fill(pattern8);
    host.setUp();
    host.call(kFilterSelectorPrepare);
    host.record.outTileWidth = 0;
    EXPECT_EQ(host.call(kFilterSelectorStart), kHostBadParameters);
    EXPECT_TRUE(arguments().isEmpty());
}

TEST_F(PluginHostTest, ImageTooLargeToHoldIsOutOfMemory)
{
    FakeHost host;
    host.fill(pattern8);
    host.filter = {0, 0, 4, 1 << 21};
    host.setUp();
    host.call(kFilterSelectorPrepare);
    EXPECT_EQ(host.call(kFilterSelectorStart), kHostMemoryFull);
    EXPECT_EQ(host.advanceCalls, 0);
    EXPECT_TRUE(arguments().isEmpty());
}

TEST_F(PluginHostTest, AbortDuringReadingCancels)
{
    FakeHost host;
    host.fill(pattern8);
    host.abortAfterFirstCheck = true;
    EXPECT_EQ(run(host), kHostUserCanceled);
    EXPECT_EQ(host.progressReports, 1);
    EXPECT_TRUE(arguments().isEmpty());
}

TEST_F(PluginHostTest, ReplayedPresetTravelsThroughTheFileAndBack)
{
    const struct {
        std::optional<intptr_t> playing;
        int32_t playInfo;
        bool automatic;
    } cases[] = {
        {1, kPlayInfoDisplay, false},
        {std::nullopt, kPlayInfoDontDisplay, true},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.fill(pattern8);
        host.playingAction = c.playing;
        host.hasDescriptor = true;
        host.playInfo = c.playInfo;
        const QByteArray preset("\x00\x01preset\xff", 9);
        host.descriptorEntries = {{hostFourCharCode("tkpr"), preset}};
        host.descriptorParameters.recordInfo = 1;
        EXPECT_EQ(run(host), 0);

        const QStringList sent = arguments();
        ASSERT_GE(sent.size(), 5);
        EXPECT_EQ(sent.contains("-TKShouldProcessAutomatically"), c.automatic);
        EXPECT_EQ(presetSeen(), ownPresetFile(preset));
        expectNoRunFiles(sent);
        const auto stored = host.storedDescriptor();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].first, hostFourCharCode("tkpr"));
        EXPECT_EQ(stored[0].second, preset);
        EXPECT_EQ(host.descriptorParameters.recordInfo, 0);
        removeRunFiles();
    }
}

TEST_F(PluginHostTest, DescriptorWithAnotherFirstKeyGivesNoPreset)
{
    FakeHost host;
    host.fill(pattern8);
    host.playingAction = 1;
    host.hasDescriptor = true;
    host.descriptorEntries = {{hostFourCharCode("othr"), "x"}, {hostFourCharCode("tkpr"), "preset"}};
    EXPECT_EQ(run(host), 0);
    EXPECT_EQ(presetSeen(), ownPresetFile({}));
    // Start consumed the descriptor and Finish found nothing to store.
    EXPECT_EQ(host.descriptorParameters.descriptor, nullptr);
}

// The preset path is on the application's command line for anyone to read: what another user
// puts there between Start and Finish is never read, and never makes Finish wait.
TEST_F(PluginHostTest, FinishReadsOnlyThePresetFileStartMade)
{
    enum class AtFinish { Made, Pipe, ForeignFile, Nothing };
    const struct {
        AtFinish what;
        bool stored;
        bool leftThere;
    } cases[] = {
        {AtFinish::Made, true, false},
        {AtFinish::Pipe, false, true},
        {AtFinish::ForeignFile, false, true},
        {AtFinish::Nothing, false, false},
    };
    for (const auto& c : cases) {
        if (c.what == AtFinish::ForeignFile && !canGiveFilesAway())
            continue;
        SCOPED_TRACE(int(c.what));
        FakeHost host;
        host.fill(pattern8);
        host.playingAction = 1;
        host.hasDescriptor = true;
        host.descriptorEntries = {{hostFourCharCode("tkpr"), "preset"}};
        host.setUp();
        ASSERT_EQ(host.call(kFilterSelectorPrepare), 0);
        ASSERT_EQ(host.call(kFilterSelectorStart), 0);
        const QStringList sent = arguments();
        ASSERT_GE(sent.size(), 5);
        const QByteArray path = QFile::encodeName(sent[4]);
        if (c.what != AtFinish::Made) {
            ASSERT_EQ(::unlink(path.constData()), 0);
        }
        if (c.what == AtFinish::Pipe) {
            ASSERT_EQ(::mkfifo(path.constData(), 0666), 0);
        }
        if (c.what == AtFinish::ForeignFile) {
            QFile file(sent[4]);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("someone else's");
            file.close();
            ASSERT_EQ(::chown(path.constData(), 65534, 65534), 0);
        }
        {
            PipeWatchdog watchdog([&] { return sent[4]; });
            EXPECT_EQ(host.call(kFilterSelectorFinish), 0);
            EXPECT_FALSE(watchdog.released());
        }
        const auto stored = host.storedDescriptor();
        EXPECT_EQ(stored.size(), c.stored ? 1u : 0u);
        if (c.stored && !stored.empty()) {
            EXPECT_EQ(stored[0].second, "preset");
        }
        // Finish removes its own file and nothing else.
        EXPECT_EQ(QFileInfo::exists(sent[4]), c.leftThere);
        removeRunFiles();
    }
}

// Whatever the application leaves at the hand-over path, only a TIFF of the size sent, in a
// regular file of this user's, reaches the document; anything else is reported, not passed off
// as success. A file of this user's goes with the run; what is not (a pipe, another user's file)
// is left alone.
TEST_F(PluginHostTest, OnlyTheEditedImageOfTheSizeSentComesBack)
{
    const struct {
        const char* action;
        const char* told;
        bool ownFile;
    } cases[] = {
        {"pipe", "could not be read back", false},
        {"foreign", "could not be read back", false},
        {"resize", "is 9 \u00d7 6 pixels, but 8 \u00d7 6 were sent", true},
        {"jpeg", "is not a TIFF file", true},
        {"huge", "is 30000 \u00d7 30000 pixels, but 8 \u00d7 6 were sent", true},
        {"truncated", "cannot be read", true},
    };
    for (const auto& c : cases) {
        if (QByteArray(c.action) == "foreign" && !canGiveFilesAway())
            continue;
        SCOPED_TRACE(c.action);
        qputenv("FAKE_KELVANE_ACTION", c.action);
        alerts.clear();
        FakeHost host;
        host.fill(pattern8);
        const auto before = host.samples;
        int16_t start = 0;
        {
            PipeWatchdog watchdog([this] {
                const QStringList sent = arguments();
                return sent.isEmpty() ? QString() : sent[0];
            });
            start = run(host);
            EXPECT_FALSE(watchdog.released());
        }
        EXPECT_EQ(start, kHostErrorReported);
        EXPECT_EQ(host.samples, before);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].first, "Error");
        const QString told = alerts[0].second;
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
        EXPECT_TRUE(told.contains("The document is unchanged.")) << told.toStdString();
        const QStringList sent = arguments();
        ASSERT_GE(sent.size(), 5);
        EXPECT_FALSE(told.contains("kept")) << told.toStdString();
        EXPECT_EQ(QFileInfo::exists(sent[0]), !c.ownFile);
        EXPECT_TRUE(originalCopy().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(sent[4]));
        removeRunFiles();
    }
}

TEST_F(PluginHostTest, EditedImageOfAnotherSizeIsNeverWritten)
{
    FakeHost host;
    host.fill(pattern8);
    host.setUp();
    ASSERT_EQ(host.call(kFilterSelectorPrepare), 0);
    const auto before = host.samples;
    int16_t result = 0;
    PluginCall call;
    call.filterRecord = &host.record;
    call.dataHandle = &host.dataSlot;
    call.result = &result;
    const auto image = Bitmap::make(host.width, host.height + 1, {ComponentType::UInt8, AlphaLayout::None},
                                    std::vector<uint8_t>(std::size_t(host.width) * (host.height + 1) * 3, 9));
    ASSERT_NE(image, nullptr);
    const auto problem = UpdateImage(call, image, nullptr);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(QString::fromUtf8("8 \u00d7 7 pixels, but 8 \u00d7 6 were sent")))
        << problem->toStdString();
    EXPECT_EQ(host.advanceCalls, 0);
    EXPECT_EQ(host.samples, before);
}

namespace {

// Runs `body` with a tmpfs of `size` (a mount option such as "16k") over /tmp, seen by this
// thread alone, and puts the thread back into the process's mounts afterwards. False when the
// process may not mount here.
bool withSmallTmp(const char* size, const std::function<void()>& body)
{
    const int original = ::open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (original < 0)
        return false;
    if (::unshare(CLONE_NEWNS) != 0) {
        ::close(original);
        return false;
    }
    const QByteArray options = QByteArray("size=") + size;
    const bool mounted = ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && ::mount("tmpfs", "/tmp", "tmpfs", 0, options.constData()) == 0;
    if (mounted) {
        body();
        ::umount2("/tmp", MNT_DETACH);
    }
    if (::setns(original, CLONE_NEWNS) != 0)
        ADD_FAILURE() << "cannot return to the process's mounts";
    ::close(original);
    return mounted;
}

} // namespace

// A full /tmp is a disk error, not a cancel, and no partial file is left to fill it further.
TEST_F(PluginHostTest, FullDiskIsReportedAndLeavesNoFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    // A 100 x 100 RGB document makes hand-over files of about 30 KB: 16 KB hold neither of
    // them, 40 KB the first but not its copy.
    for (const char* size : {"16k", "40k"}) {
        SCOPED_TRACE(size);
        FakeHost host;
        host.width = host.height = 100;
        host.filter = {0, 0, 100, 100};
        host.fill(pattern8);
        const auto before = host.samples;
        const bool ran = withSmallTmp(size, [&] {
            EXPECT_EQ(run(host), kHostDiskFull);
            EXPECT_EQ(QDir("/tmp").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                      QStringList());
        });
        if (!ran)
            GTEST_SKIP() << "this system does not let the test mount a tmpfs";
        EXPECT_EQ(host.samples, before);
        EXPECT_TRUE(alerts.empty());
    }
}

namespace {

// While it lives, what this process and the programs it starts write to stderr goes to a file,
// and a program this process started that has not ended after `limit` is killed, so that a run
// that never ends fails with that program's output instead of hanging.
class BoundedChildRun
{
public:
    explicit BoundedChildRun(std::chrono::seconds limit) : limit_(limit)
    {
        std::fflush(stderr);
        if (log_.open()) {
            const int fd = ::open(QFile::encodeName(log_.fileName()).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            saved_ = fd >= 0 ? ::dup(STDERR_FILENO) : -1;
            if (saved_ >= 0)
                ::dup2(fd, STDERR_FILENO); // the copy at 2 is inherited by the started program
            if (fd >= 0)
                ::close(fd);
        }
        watcher_ = std::thread([this] {
            const auto deadline = std::chrono::steady_clock::now() + limit_;
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (std::chrono::steady_clock::now() >= deadline)
                    killChildren();
            }
        });
    }

    ~BoundedChildRun()
    {
        stop_ = true;
        watcher_.join();
        restore();
    }

    BoundedChildRun(const BoundedChildRun&) = delete;
    BoundedChildRun& operator=(const BoundedChildRun&) = delete;

    // Ends the redirection; answers what was written meanwhile.
    QByteArray finish()
    {
        restore();
        QFile file(log_.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool killed() const { return killed_; }
    std::chrono::seconds limit() const { return limit_; }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    void killChildren()
    {
        const QByteArray self = QByteArray::number(::getpid());
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const pid_t pid = pid_t(entry.toInt(&number));
            if (!number)
                continue;
            QFile stat("/proc/" + entry + "/stat");
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields[1] == self && ::kill(pid, SIGKILL) == 0)
                killed_ = true;
        }
    }

    std::chrono::seconds limit_;
    QTemporaryFile log_;
    int saved_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> killed_{false};
    std::thread watcher_;
};

// The real plug-in starts the real application, where a test script paints, erases and presses
// Apply, or presses Cancel: the host's document follows Apply only.
TEST_F(PluginHostTest, TheRealKelvaneAppliesOrCancels)
{
#ifndef KELVANE_APPLICATION_HAS_TEST_COMMANDS
    GTEST_SKIP() << "kelvane is built without its test commands (configure with -DKELVANE_TEST_HOOKS=ON)";
#endif
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const std::pair<const char*, QString> environment[] = {
        {"KELVANE_APPLICATION_DIR", KELVANE_REAL_APPLICATION_DIR},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"KELVANE_TEST_COMMANDS", "1"},
        {"KELVANE_TEST_PANELS", "immediate"},
        {"XDG_CONFIG_HOME", home.filePath("config")},
        {"XDG_CACHE_HOME", home.filePath("cache")},
        {"XDG_DATA_HOME", home.filePath("data")},
    };
    for (const auto& [name, value] : environment)
        qputenv(name, QFile::encodeName(value));
    struct Case
    {
        const char* script;
        int16_t result;
        bool changed;
    };
    const Case cases[] = {
        {"state; stroke 92 65 108 65; erase 0 0; apply", 0, true},
        {"state; stroke 92 65 108 65; plugin-cancel", kHostUserCanceled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        qputenv("KELVANE_TEST_SCRIPT", c.script);
        FakeHost host;
        host.width = 200;
        host.height = 150;
        host.filter = {0, 0, 150, 200};
        // A dark spot on a light ground: the brush covers the spot, the erase fills it with ground.
        host.fill([](int plane, int x, int y) {
            const bool spot = (x - 100) * (x - 100) + (y - 65) * (y - 65) <= 36;
            return uint16_t(spot ? 10 : 200 + plane * 10 + (x + y) % 7);
        });
        const auto before = host.samples;
        int16_t result = 0;
        QString handOver;
        {
            // A run takes a second or two; one that has not ended long after will not end.
            BoundedChildRun bounded(std::chrono::seconds(90));
            result = run(host);
            const QByteArray output = bounded.finish();
            // The script's "state" names the file kelvane was given.
            const qsizetype at = output.indexOf(" file=/tmp/TalvikPlugin-");
            if (at >= 0)
                handOver = QString::fromUtf8(output.mid(at + 6, output.indexOf(' ', at + 6) - at - 6));
            if (bounded.killed())
                ADD_FAILURE() << "kelvane had not ended after " << bounded.limit().count()
                              << " s and was killed; its output:\n" << output.constData();
            else if (HasFailure())
                std::fprintf(stderr, "kelvane's output:\n%s", output.constData());
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(host.sample(0, 100, 65) != before[0][65 * 200 + 100], c.changed);
        if (c.changed) { // away from the stroke the photo is as it was
            for (int p = 0; p < 3; ++p)
                EXPECT_EQ(host.sample(p, 5, 5), before[p][5 * 200 + 5]);
        } else {
            EXPECT_EQ(host.samples, before);
        }
        // Neither the hand-over file nor its unchanged copy (same address, its own clock) stays.
        ASSERT_TRUE(handOver.endsWith(".tiff")) << handOver.toStdString();
        EXPECT_FALSE(QFileInfo::exists(handOver));
        const QString prefix = QFileInfo(handOver).fileName().section('-', 0, 1) + '-';
        EXPECT_EQ(QDir("/tmp").entryList({prefix + "*"}, QDir::AllEntries | QDir::System), QStringList());
        removeRunFiles();
    }
    for (const auto& [name, value] : environment)
        qunsetenv(name);
    qunsetenv("KELVANE_TEST_SCRIPT");
}

} // namespace
