// The real kelvane program, started offscreen on a fixture and driven through its test commands.
#include "bridges/PluginRunStatus.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/PixelConverter.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelFormat.h"
#include "platform/net/NetTestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <algorithm>
#include <functional>
#include <array>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Wraps one run of the program: commands go in as lines on its standard input, and answers come
// back as lines on its standard output. There is no event loop in these tests, so the QProcess
// moves data only while one of its waiting calls runs. A test that leaves early through a failed
// ASSERT leaves no program behind, because the QProcess destructor kills a process that is still
// running.
class KelvaneProcess
{
public:
    // Prepares the environment without starting anything, so a test can still add variables before
    // it calls start(). Objects built on the same home share every folder below it, which is how a
    // second start can meet a running one.
    explicit KelvaneProcess(const QString& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The test's own platform: offscreen, or the compositor the Wayland run starts.
        environment.insert("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", "offscreen"));
        environment.insert("KELVANE_TEST_COMMANDS", "1");
        // Each folder is named after its variable in lower case, for example home/xdg_cache_home.
        // The tests build the same names by hand when they prepare or inspect files, so a change
        // here has to be made there too.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            environment.insert(name, home + '/' + QString::fromLatin1(name).toLower());
        // The runtime folder is created here because the desktop convention expects it to exist
        // already. The mode is set separately since mkpath follows the umask, while the convention
        // wants access for the owner alone.
        QDir().mkpath(home + "/xdg_runtime_dir");
        QFile::setPermissions(home + "/xdg_runtime_dir", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                             QFileDevice::ExeOwner);
        process.setProcessEnvironment(environment);
        // Keeping standard error apart leaves the answer stream free of diagnostics, and lets the
        // tests print those diagnostics when an exit code is wrong.
        process.setProcessChannelMode(QProcess::SeparateChannels);
    }

    // The answer line of one command ("ok ..." or "error ..."), skipping the program's other output.
    QString command(const QString& line, int timeoutMs = 20000)
    {
        // write() only fills a buffer here; the bytes leave during waitForReadyRead() below.
        // Answers carry no number and are matched to commands by order alone, so each command has
        // to be answered before the next is sent.
        process.write((line + '\n').toUtf8());
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            // canReadLine() is true only for a complete line, so half an answer stays buffered
            // until its line end arrives. Lines with any other start are dropped.
            while (process.canReadLine()) {
                const QString answer = QString::fromUtf8(process.readLine()).trimmed();
                if (answer.startsWith("ok") || answer.startsWith("error"))
                    return answer;
            }
            // Checked after the buffered lines are drained, so the "ok" to a quit is still found
            // when the program has ended in the meantime. A process that is not yet running also
            // gives an empty result, hence waitForStarted() before the first command.
            if (process.state() != QProcess::Running)
                return {};
            // The short slice bounds how late the loop notices that the time is up or the program
            // has gone.
            process.waitForReadyRead(100);
        }
        // An empty string means there was no answer; it cannot be mistaken for one, because real
        // answers start with "ok" or "error".
        return {};
    }

    // Waits until the state answer contains `text`; answers the last state.
    QString waitForState(const QString& text, int timeoutMs = 20000)
    {
        // Starts empty so that at least one query is sent. The limit is tested between queries,
        // and a query has its own 20 s limit, so the whole wait can run past `timeoutMs`.
        QString state;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs && !state.contains(text))
            state = command("state");
        // This is reached on success and on timeout alike, so callers test the returned text again
        // for what they waited for.
        return state;
    }

    // Public because the tests start, signal and wait for the process themselves, and replace its
    // environment before the start.
    QProcess process;
};

// An opaque PNG whose pixel (x, y), rows from the top, is rgb(x, y); plain grey without one.
QString writePhoto(const QString& path, int width, int height,
                   const std::function<std::array<std::uint8_t, 3>(int, int)>& rgb = {})
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 200);
    if (rgb)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows are packed without padding, four bytes a pixel. The cast makes the offset a
                // size_t calculation, so it is not limited to the range of int.
                std::uint8_t* p = pixels.data() + (std::size_t(y) * width + x) * 4;
                const auto c = rgb(x, y);
                std::copy(c.begin(), c.end(), p);
                // At full alpha, premultiplied and straight colours are the same numbers, so the
                // three bytes above can be compared directly after a round trip through a file.
                p[3] = 255;
            }
    auto destination = ImageDestination::createWithFile(path, "public.png", 1);
    destination->addImage(Bitmap::make(width, height, PixelFormat::rgba8(), std::move(pixels)));
    // A write that fails gives an empty path, which the callers assert on before starting the
    // program. The function returns a value, so it cannot use the ASSERT macros itself.
    return destination->finalize() ? path : QString();
}

// Sets up two undo folders beside the one the program makes for itself. Folder names start with a
// process id, and that id decides their fate: the one whose process has ended is swept at start,
// the one whose process lives survives, and the program's own goes at quit.
TEST(KelvaneProcessTest, OpensAPhotoAndQuitsCleaningOnlyItsOwnUndoFolder)
{
    // Declared before the process object and therefore destroyed after it, so the folder is not
    // removed beneath a running program. The other tests keep the same order.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // In the cache folder, which is not backed up.
    const QString undoRoot = home.filePath("xdg_cache_home/Kelvane/UndoCache");
    ASSERT_TRUE(QDir().mkpath(undoRoot));
    // Another instance that is still running, and one that has gone.
    const QString live = undoRoot + QStringLiteral("/%1-other").arg(::getpid());
    // Yields a process id that has surely been in use and is now over. The child leaves through
    // _exit so that it runs no exit handlers or buffered output of the test program, and waitpid
    // reaps it, since an unreaped child would still count as an existing process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const QString gone = undoRoot + QStringLiteral("/%1-gone").arg(child);
    ASSERT_TRUE(QDir().mkpath(live));
    ASSERT_TRUE(QDir().mkpath(gone));
    // A file inside the folder lets the last check show that the contents were spared as well as
    // the folder.
    QFile(live + "/state.tiff").open(QIODevice::WriteOnly);

    const QString photo = home.filePath("photo.png");
    std::vector<std::uint8_t> pixels(64 * 48 * 4, 200);
    auto destination = ImageDestination::createWithFile(photo, "public.png", 1);
    ASSERT_TRUE(destination);
    destination->addImage(Bitmap::make(64, 48, PixelFormat::rgba8(), std::move(pixels)));
    ASSERT_TRUE(destination->finalize());

    KelvaneProcess kelvane(home.path());
    kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), {photo});
    ASSERT_TRUE(kelvane.process.waitForStarted(10000));

    const QString folderAnswer = kelvane.command("undo-folder");
    ASSERT_TRUE(folderAnswer.startsWith("ok ")) << folderAnswer.toStdString();
    // Drops the three characters of "ok " and leaves the path.
    const QString own = folderAnswer.mid(3);
    EXPECT_TRUE(own.startsWith(undoRoot + QStringLiteral("/%1-").arg(kelvane.process.processId())));

    QString state;
    QElapsedTimer timer;
    timer.start();
    // Commands can be answered before the photo is in place, so the state is asked for until the
    // size appears.
    while (timer.elapsed() < 20000 && !state.contains("image=64x48"))
        state = kelvane.command("state");
    EXPECT_TRUE(state.contains("image=64x48 type=public.png")) << state.toStdString();
    EXPECT_TRUE(state.contains("edited=0"));
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_FALSE(QFileInfo::exists(gone)); // swept at start: its process has ended

    EXPECT_EQ(kelvane.command("quit"), "ok");
    // The undo folder is removed on the way out, so the process has to be gone before its absence
    // is checked.
    ASSERT_TRUE(kelvane.process.waitForFinished(30000));
    // A crash is reported through the exit status and not reliably through the exit code, so both
    // are checked.
    EXPECT_EQ(kelvane.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kelvane.process.exitCode(), 0) << kelvane.process.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_TRUE(QFileInfo::exists(live + "/state.tiff"));
}

// Waits until the answer of `line` contains `expected`; answers the last answer.
QString waitFor(KelvaneProcess& kelvane, const QString& line, const QString& expected, int timeoutMs = 20000)
{
    // Like waitForState, but for any command. The command itself is sent again on every round, so
    // `line` must be one that may be repeated; "crop mode", for instance, is repeated until the
    // answer shows tool=2.
    QString answer;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && !answer.contains(expected)) {
        answer = kelvane.command(line);
        // Pauses only after a miss, so a match is returned without delay and a program that
        // answers quickly is not flooded.
        if (!answer.contains(expected))
            QThread::msleep(50);
    }
    return answer;
}

// Saves through the save panel's answer to `output` and reads the file back as 8-bit RGBA.
std::shared_ptr<const Bitmap> saveAndRead(KelvaneProcess& kelvane, const QString& output)
{
    // The panel's answer is handed over before the save that will need it. EXPECT is used
    // throughout because ASSERT needs a function without a return value.
    EXPECT_EQ(kelvane.command("answer-save " + output), "ok");
    EXPECT_EQ(kelvane.command("save"), "ok");
    // The new file name marks the save as done. The same answer must also say edited=0, so the
    // name and the cleared edit mark have to appear together.
    EXPECT_TRUE(waitFor(kelvane, "state", "file=" + output).contains("edited=0"));
    auto source = ImageSource::createWithFile(output);
    // Converting to one fixed format lets callers index four bytes a pixel however the file stores
    // them. A file that cannot be opened gives null, which callers assert on.
    return source ? PixelConverter::convert(source->createImageAtIndex(0), PixelFormat::rgba8()) : nullptr;
}

// Follows one crop through the toolbar, the saved file and undo. The colour ramps make each saved
// pixel tell which source pixel it came from, so a wrong turn, a mirrored image or a shifted cut
// would show up as wrong colours.
TEST(KelvaneProcessTest, TurnsCropsSavesAndUndoesThroughTheCropToolbar)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Red follows x, green follows y.
    constexpr int W = 300, H = 200;
    const QString photo = writePhoto(home.filePath("ramp.png"), W, H, [](int x, int y) {
        // Scales each axis to the full byte range with integer division: x = 0 gives 0, x = 150
        // gives 127 and x = 299 gives 255. The checks below repeat the same formula so that they
        // round the same way.
        return std::array<std::uint8_t, 3>{std::uint8_t(x * 255 / (W - 1)), std::uint8_t(y * 255 / (H - 1)), 60};
    });
    ASSERT_FALSE(photo.isEmpty());
    const QString output = home.filePath("cropped.png");

    KelvaneProcess kelvane(home.path());
    kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), {photo});
    ASSERT_TRUE(kelvane.process.waitForStarted(10000));
    EXPECT_EQ(kelvane.command("panels immediate"), "ok");
    ASSERT_TRUE(waitFor(kelvane, "state", "image=300x200").contains("tool=5"));

    EXPECT_TRUE(waitFor(kelvane, "crop mode", "tool=2").contains("tool=2"));
    // After the turn the photo is 200 wide and 300 high, and the sizes that follow refer to this
    // turned photo.
    EXPECT_TRUE(kelvane.command("crop rotate-right").contains("angle=90"));
    EXPECT_TRUE(kelvane.command("crop proportion 7").contains("constrain=7"));
    // Setting the width makes the height follow the chosen proportion: 160 x 9 / 16 = 90.
    EXPECT_TRUE(kelvane.command("crop width 160").contains("size=160x90"));
    const QString applied = waitFor(kelvane, "crop state", "apply=1");
    ASSERT_TRUE(applied.contains("apply=1")) << applied.toStdString();
    kelvane.command("crop apply");
    // The return to tool=5 marks the end of the crop, so the new size is read from that same
    // answer.
    const QString cropped = waitFor(kelvane, "state", "tool=5");
    EXPECT_TRUE(cropped.contains("image=160x90")) << cropped.toStdString();

    const auto saved = saveAndRead(kelvane, output);
    ASSERT_TRUE(saved);
    const int w = saved->width(), h = saved->height();
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 90);
    // Turned right, then cut about the middle: saved (x, y) comes from source (top + y, 199 - (left + x)).
    const int left = (H - w) / 2, top = (W - h) / 2;
    // Tests the centre and two opposite corners, each four pixels in from the edge: (4, 4), (80,
    // 45) and (155, 85).
    for (const auto& [x, y] : {std::pair{4, 4}, {w / 2, h / 2}, {w - 5, h - 5}}) {
        // With left = 20 and top = 105, saved (4, 4) comes from source (109, 175), so red is 109 *
        // 255 / 299 = 92 and green is 175 * 255 / 199 = 224. The turn makes saved rows run along
        // source x, and saved columns run up source y from the bottom.
        const int sx = top + y, sy = H - 1 - (left + x);
        const std::uint8_t* p = saved->row(y) + x * 4;
        EXPECT_EQ(p[0], sx * 255 / (W - 1)) << x << "," << y;
        EXPECT_EQ(p[1], sy * 255 / (H - 1)) << x << "," << y;
    }

    // Undo gives the crop tool back with the whole photo.
    kelvane.command("undo");
    const QString undone = waitFor(kelvane, "state", "image=300x200");
    EXPECT_TRUE(undone.contains("tool=2")) << undone.toStdString();

    // The undone crop is an unsaved change: quitting asks, and Don't Save ends the program.
    EXPECT_EQ(kelvane.command("answer-alert 1001"), "ok");
    EXPECT_EQ(kelvane.command("quit"), "ok");
    ASSERT_TRUE(kelvane.process.waitForFinished(30000));
    EXPECT_EQ(kelvane.process.exitCode(), 0) << kelvane.process.readAllStandardError().toStdString();
}

// Checks that a crop without a turn is a plain cut: every pixel of the saved square must equal its
// source pixel, with no resampling or shift.
TEST(KelvaneProcessTest, AOneToOneCropSavesASquareOfThePhotosOwnPixels)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A landscape photo whose every pixel says where it is: red x, green y, blue the high bits.
    constexpr int W = 360, H = 224;
    const auto where = [](int x, int y) {
        // Red alone repeats after 256 columns, and blue tells the repeats apart: x = 44 gives red
        // 44 with blue 0, while x = 300 gives red 44 with blue 16.
        return std::array<std::uint8_t, 3>{std::uint8_t(x & 255), std::uint8_t(y & 255),
                                           std::uint8_t((x >> 8) * 16 + (y >> 8))};
    };
    const QString photo = writePhoto(home.filePath("landscape.png"), W, H, where);
    ASSERT_FALSE(photo.isEmpty());
    const QString output = home.filePath("square.png");

    KelvaneProcess kelvane(home.path());
    kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), {photo});
    ASSERT_TRUE(kelvane.process.waitForStarted(10000));
    EXPECT_EQ(kelvane.command("panels immediate"), "ok");
    ASSERT_TRUE(waitFor(kelvane, "state", "image=360x224").contains("tool=5"));
    EXPECT_TRUE(waitFor(kelvane, "crop mode", "tool=2").contains("size=360x224"));
    // Nothing to apply yet: the rectangle covers the whole photo.
    EXPECT_TRUE(kelvane.command("crop state").contains("apply=0"));
    // The space after the number keeps a longer one that starts with 1, such as 10, from matching.
    EXPECT_TRUE(kelvane.command("crop proportion 1").contains("constrain=1 "));
    // The largest square on the photo: its whole height.
    const QString square = waitFor(kelvane, "crop state", "size=224x224");
    EXPECT_TRUE(square.contains("size=224x224") && square.contains("apply=1")) << square.toStdString();
    kelvane.command("crop apply");
    EXPECT_TRUE(waitFor(kelvane, "state", "tool=5").contains("image=224x224"));

    const auto saved = saveAndRead(kelvane, output);
    ASSERT_TRUE(saved);
    // These stop the test on a wrong size, because the loop below reads all 224 rows and columns.
    ASSERT_EQ(saved->width(), 224);
    ASSERT_EQ(saved->height(), 224);
    // The middle of the photo, pixel for pixel.
    constexpr int left = (W - H) / 2;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 224; ++x) {
            const auto expected = where(left + x, y);
            // Compares the three colour bytes and leaves alpha out. ASSERT ends the test at the
            // first difference instead of reporting up to 50176 of them.
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), saved->row(y) + x * 4)) << x << "," << y;
        }
    // No alert answer is needed here, since the save left nothing unsaved.
    EXPECT_EQ(kelvane.command("quit"), "ok");
    ASSERT_TRUE(kelvane.process.waitForFinished(30000));
    EXPECT_EQ(kelvane.process.exitCode(), 0) << kelvane.process.readAllStandardError().toStdString();
}

// Writes camera data into a JPEG and expects it back as readable text in the information bar, then
// opens windows through the menu paths and looks for them by title.
TEST(KelvaneProcessTest, TheInformationBarShowsThePhotoAndTheMenusOpenTheirWindows)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString photo = home.filePath("camera.jpg");
    Dictionary exif;
    // The ISO speed is stored as a list even for a single value, as Exif allows several.
    exif.set(kImagePropertyExifISOSpeedRatings, Value(Value::Array{Value(400)}));
    exif.set(kImagePropertyExifFocalLength, Value(50.0));
    exif.set(kImagePropertyExifExposureTime, Value(0.01));
    Dictionary properties;
    // The camera values sit in a dictionary of their own, nested inside the image's properties
    // under the Exif key.
    properties.set(kImagePropertyExifDictionary, exif);
    std::vector<std::uint8_t> pixels(120 * 80 * 4, 160);
    auto destination = ImageDestination::createWithFile(photo, "public.jpeg", 1);
    ASSERT_TRUE(destination);
    destination->addImage(Bitmap::make(120, 80, PixelFormat::rgba8(), std::move(pixels)), properties);
    ASSERT_TRUE(destination->finalize());

    KelvaneProcess kelvane(home.path());
    kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), {photo});
    ASSERT_TRUE(kelvane.process.waitForStarted(10000));
    EXPECT_TRUE(waitFor(kelvane, "state", "image=120x80").contains("image=120x80"));

    const QString info = kelvane.command("info");
    EXPECT_TRUE(info.startsWith("ok shown=1 name=camera.jpg")) << info.toStdString();
    EXPECT_TRUE(info.contains("120x80")) << info.toStdString();
    // Shows all three values formatted: the list holding 400, the focal length 50.0 without
    // decimals, and 0.01 s as the fraction 1/100.
    EXPECT_TRUE(info.contains("ISO 400, 50mm, 1/100 sec")) << info.toStdString();

    // Each command opens its window; About is modal until it is closed.
    struct Case
    {
        const char* item;
        const char* window;
    };
    const Case cases[] = {
        {"Help/About Kelvane", "About Kelvane"},
        {"Help/Acknowledgements", "Acknowledgements"},
        {"View/Show Info", "Metadata"},
        {"Edit/Preferences…", "Preferences"},
    };
    for (const Case& test : cases) {
        // Read as UTF-8 because the ellipsis in the Preferences item is a single character outside
        // Latin-1.
        const QString item = QString::fromUtf8(test.item);
        SCOPED_TRACE(item.toStdString());
        EXPECT_EQ(kelvane.command("menu " + item), "ok");
        const QString windows = waitFor(kelvane, "windows", test.window);
        // waitFor matches any part of the answer, so the titles are also split at the bars and
        // compared whole. A longer title that merely contains the text does not pass.
        EXPECT_TRUE(windows.mid(3).split('|').contains(test.window)) << windows.toStdString();
        // Closed before the next round, as the modal About window would otherwise stand in the way
        // of the following items.
        EXPECT_EQ(kelvane.command(QStringLiteral("close-window %1").arg(test.window)), "ok");
    }
    EXPECT_EQ(kelvane.command("menu Help/Nothing Here"), "error no menu item Help/Nothing Here");

    EXPECT_EQ(kelvane.command("quit"), "ok");
    ASSERT_TRUE(kelvane.process.waitForFinished(30000));
    EXPECT_EQ(kelvane.process.exitCode(), 0) << kelvane.process.readAllStandardError().toStdString();
}

// Sends SIGTERM to an unedited and to an edited program. The edited one is signalled twice, first
// with Cancel and then with Don't Save as the prepared answer, so one run shows both outcomes of
// the prompt.
TEST(KelvaneProcessTest, ASignalToQuitAsksOnceWhenEditedAndEndsCleanly)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString photo = writePhoto(home.filePath("photo.png"), 64, 48);
    ASSERT_FALSE(photo.isEmpty());

    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "unedited");
        // A fresh process each round, on the same home. The previous one has finished by then, so
        // this start does not hand its photo over to it.
        KelvaneProcess kelvane(home.path());
        kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), {photo});
        ASSERT_TRUE(kelvane.process.waitForStarted(10000));
        ASSERT_TRUE(kelvane.waitForState("image=64x48").contains("image=64x48"));
        ASSERT_EQ(kelvane.command("panels immediate"), "ok");
        if (edited) {
            ASSERT_EQ(kelvane.command("stroke 10 10 40 30"), "ok");
            // The signal must not be sent before the edit has registered, or there would be
            // nothing to ask about.
            ASSERT_TRUE(kelvane.waitForState("edited=1").contains("edited=1"));
            // Cancel: exactly one prompt, and Kelvane keeps running.
            ASSERT_EQ(kelvane.command("answer-alert 1002"), "ok");
            ::kill(pid_t(kelvane.process.processId()), SIGTERM);
            // A false result is wanted: the program has to outlive the signal for a second and a
            // half.
            EXPECT_FALSE(kelvane.process.waitForFinished(1500));
            const QString state = kelvane.waitForState("alerts=1");
            // The space after the 1 rules out counts such as 10, so this holds for exactly one
            // alert.
            EXPECT_TRUE(state.contains("alerts=1 ")) << state.toStdString();
            EXPECT_TRUE(state.contains("edited=1"));
            // Don't Save: it ends.
            ASSERT_EQ(kelvane.command("answer-alert 1001"), "ok");
        }
        ::kill(pid_t(kelvane.process.processId()), SIGTERM);
        ASSERT_TRUE(kelvane.process.waitForFinished(30000));
        // SIGTERM's default action would be reported as a crash exit. NormalExit therefore shows
        // that the program handled the signal and left by its own route.
        EXPECT_EQ(kelvane.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kelvane.process.exitCode(), 0) << kelvane.process.readAllStandardError().toStdString();
    }
}

// The engine prints its progress on standard output from its own threads: every command still
// gets its answer on a line of its own while an erase runs and after it.
TEST(KelvaneProcessTest, AnswersEveryCommandDuringAndAfterAnEraseAndMovesPanelSliders)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString photo = home.filePath("photo.png");
    std::vector<std::uint8_t> pixels(std::size_t(640) * 480 * 4);
    // Every fourth byte is a full alpha and the others vary, for example bytes 0, 1, 2 and 4
    // become 0, 7, 14 and 29. The erase thus has changing content to work on instead of a flat
    // colour.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 4 == 3) ? 255 : std::uint8_t((i * 37 / 5) % 251);
    auto destination = ImageDestination::createWithFile(photo, "public.png", 1);
    ASSERT_TRUE(destination);
    destination->addImage(Bitmap::make(640, 480, PixelFormat::rgba8(), std::move(pixels)));
    ASSERT_TRUE(destination->finalize());

    KelvaneProcess kelvane(home.path());
    kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), {photo});
    ASSERT_TRUE(kelvane.process.waitForStarted(10000));
    ASSERT_TRUE(kelvane.waitForState("image=640x480").contains("image=640x480"));
    ASSERT_EQ(kelvane.command("stroke 160 160 440 280"), "ok");
    // The "ok" comes when the erase is accepted, not when it is finished; the loop below watches
    // for its end.
    ASSERT_EQ(kelvane.command("erase 1 0.5"), "ok");
    QString state;
    QElapsedTimer timer;
    timer.start();
    // Two limits apply: each query has 5 s, so a lost answer fails at once and is told apart from
    // a slow erase, which has 60 s in all.
    do {
        QThread::msleep(150); // idle between commands, as a person is
        state = kelvane.command("state", 5000);
        ASSERT_TRUE(state.startsWith("ok ")) << "no answer after " << timer.elapsed() << " ms";
    } while (!state.contains("progress=0") && timer.elapsed() < 60000);
    EXPECT_TRUE(state.contains("progress=0 undo=1")) << state.toStdString();
    // Leaves time for output that trails the erase, then checks that an answer still gets through.
    QThread::msleep(1000);
    EXPECT_TRUE(kelvane.command("state", 5000).startsWith("ok "));

    // The rows run in order on one program and build on each other. The exposure slider is refused
    // until "tool adjust" shows it, and shadowBackgroud until "tool retouch" does. A hidden slider
    // and an unknown one give different errors. The spelling of the names has to match the
    // program's own.
    const struct
    {
        const char* command;
        const char* answer;
    } cases[] = {
        {"slider exposure 0.5", "error slider not shown exposure"},
        {"tool adjust", "ok tool=5 mode=3"},
        {"slider exposure 0.5", "ok position=0.5"},
        {"slider _exposure 9", "ok position=0.66"}, // held in the slider's range
        {"slider exposure x", "error usage: slider NAME POSITION"},
        {"slider nothing 1", "error no slider nothing"},
        {"slider shadowBackgroud 0.2", "error slider not shown shadowBackgroud"},
        {"tool retouch", "ok tool=5 mode=2"},
        {"slider shadowBackgroud 0.2", "ok position=0.2"},
        {"tool lasso", "error unknown tool lasso"},
    };
    // Compared as std::string so that a failure prints both texts readably.
    for (const auto& c : cases)
        EXPECT_EQ(kelvane.command(c.command).toStdString(), c.answer) << c.command;
    EXPECT_TRUE(kelvane.waitForState("edited=1").contains("edited=1"));
    ::kill(pid_t(kelvane.process.processId()), SIGKILL);
    // The process was killed outright, which skips the prompt for the unsaved edits, so no exit
    // code is checked. Waiting here makes sure it is gone before its home folder is removed.
    kelvane.process.waitForFinished(10000);
}

// Runs up to two programs at a time on one home. The first keeps running throughout, a plain
// second start passes its photo on and ends by itself, and a plug-in start stays separate and
// answers commands of its own.
TEST(KelvaneProcessTest, ASecondStartHandsItsPhotoToTheRunningKelvane)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString first = writePhoto(home.filePath("first.png"), 64, 48);
    const QString second = writePhoto(home.filePath("second.png"), 40, 30);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());

    KelvaneProcess running(home.path());
    running.process.start(QStringLiteral(KELVANE_APP_PATH), {first});
    ASSERT_TRUE(running.process.waitForStarted(10000));
    ASSERT_TRUE(running.waitForState("image=64x48").contains("image=64x48"));

    // Started from another folder with a relative name: the running one gets the full path.
    KelvaneProcess later(home.path());
    // Set for this process alone, so "second.png" resolves only from here and the running program
    // could not find it by that name.
    later.process.setWorkingDirectory(home.path());
    later.process.start(QStringLiteral(KELVANE_APP_PATH), {"second.png"});
    ASSERT_TRUE(later.process.waitForFinished(20000));
    EXPECT_EQ(later.process.exitCode(), 0) << later.process.readAllStandardError().toStdString();
    // It says where the photo went.
    EXPECT_EQ(QString::fromLocal8Bit(later.process.readAllStandardOutput()),
              "kelvane: " + QFileInfo(second).absoluteFilePath() + " opened in the running Kelvane.\n");

    // The sizes of the two photos differ, so 40x30 can only be the photo that was handed over.
    const QString state = running.waitForState("image=40x30");
    EXPECT_TRUE(state.contains("image=40x30 type=public.png")) << state.toStdString();
    EXPECT_TRUE(state.contains("file=" + QFileInfo(second).absoluteFilePath()));

    // A start in plug-in mode is always an instance of its own.
    KelvaneProcess plugin(home.path());
    plugin.process.start(QStringLiteral(KELVANE_APP_PATH), {first, "-TKPluginMode"});
    ASSERT_TRUE(plugin.process.waitForStarted(10000));
    // An answer with the first photo's size shows that this process opened it itself, as the
    // running one now shows the second.
    EXPECT_TRUE(plugin.waitForState("image=64x48").contains("image=64x48"));
    EXPECT_EQ(plugin.command("quit"), "ok");
    EXPECT_TRUE(plugin.process.waitForFinished(30000));

    EXPECT_EQ(running.command("quit"), "ok");
    ASSERT_TRUE(running.process.waitForFinished(30000));
    EXPECT_EQ(running.process.exitCode(), 0);
    // The socket lies in the runtime folder that all these processes share. It is checked once the
    // instance that took the hand-over has ended.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("xdg_runtime_dir/kelvane.socket")));
}

// Shares from the real window to the desktop's programs: the editor of a desktop entry gets the
// TIFF of the photo, the mail composer one JPEG that is there while it runs; the TIFF goes at
// quit.
TEST(KelvaneProcessTest, SharesThePhotoWithAnEditorAndTheMailComposer)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString bin = home.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // The asserts are allowed here because the lambda returns nothing, but a failing one leaves
    // only the lambda and not the test. The file is closed before it is made executable, so the
    // script is complete on disk when it is run.
    const auto writeProgram = [&](const QString& name, const QByteArray& body) {
        QFile program(bin + '/' + name);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n" + body);
        program.close();
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    };
    // Each writes what it was given, one line each, into "<itself>.log".
    writeProgram("gimp", "for f in \"$@\"; do [ -f \"$f\" ] && echo \"$f\" >> \"$0.log\"; done\n");
    // Logs every argument on its own line, then one more line if the seventh names an existing
    // file. The test's list counts from 0, so $6 is mail[5], $7 is mail[6] and "exists" is
    // mail[7]. The gimp script above logs only arguments that are files, which leaves out "--new".
    writeProgram("xdg-email", "for a in \"$@\"; do echo \"$a\" >> \"$0.log\"; done\n"
                              "[ -f \"$7\" ] && echo exists >> \"$0.log\"\n");
    // The log's lines once it has `lines` of them (or 20 s have passed).
    const auto readLog = [&](const QString& name, int lines) {
        QElapsedTimer timer;
        timer.start();
        QStringList read;
        do {
            QFile log(bin + '/' + name + ".log");
            // The log does not exist until the script first writes, so a failed open just means
            // another round. Each round reads the whole file again.
            if (log.open(QIODevice::ReadOnly))
                read = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
            if (read.size() >= lines)
                break;
            QThread::msleep(50);
        } while (timer.elapsed() < 20000);
        // After a timeout this holds whatever was written so far, which the callers print when the
        // number of lines is wrong.
        return read;
    };

    // The editor is an application of the desktop: its entry opens TIFF images.
    const QString applications = home.filePath("xdg_data_home/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    // The file name is the entry's identifier on the desktop, and the share command below refers
    // to it by that name.
    QFile entry(applications + "/org.example.Editor.desktop");
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // %F is replaced by the paths of the files to open, and the MimeType line offers the program
    // for TIFF images. "gimp" has no path, so it is looked up in PATH.
    entry.write("[Desktop Entry]\nType=Application\nName=Example Editor\nExec=gimp --new %F\nMimeType=image/tiff;\n");
    entry.close();

    const QString photo = writePhoto(home.filePath("photo.png"), 64, 48);
    ASSERT_FALSE(photo.isEmpty());

    KelvaneProcess kelvane(home.path());
    // Extends the environment the constructor built, since a new one would lose the private
    // folders. The script folder goes first in PATH so that its gimp and xdg-email are found
    // before installed ones.
    QProcessEnvironment environment = kelvane.process.processEnvironment();
    environment.insert("PATH", bin + ':' + environment.value("PATH"));
    kelvane.process.setProcessEnvironment(environment);
    kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), {photo});
    ASSERT_TRUE(kelvane.process.waitForStarted(10000));
    const QString state = kelvane.waitForState("image=64x48");
    ASSERT_TRUE(state.contains("image=64x48")) << state.toStdString();
    ASSERT_EQ(kelvane.command("online 1"), "ok");

    ASSERT_EQ(kelvane.command("share org.example.Editor.desktop"), "ok");
    const QStringList opened = readLog("gimp", 1);
    ASSERT_EQ(opened.size(), 1) << opened.join(' ').toStdString();
    // QFileInfo keeps what it has once read about a file. Up to the quit only parts of the path
    // are asked for here, so the exists() at the end looks at the disk as it is then.
    const QFileInfo tiff(opened[0]);
    EXPECT_EQ(tiff.fileName(), "photo_edit.tiff");
    // In Qt's permission flags the last two hex digits are the group's and everyone else's rights,
    // so a result of 0 means that neither has any access.
    EXPECT_EQ(QFileInfo(tiff.absolutePath()).permissions() & 0x0077, 0) << "a private folder";

    // The first popover may still be fading out.
    ASSERT_EQ(waitFor(kelvane, "popover", "shown=0"), "ok shown=0");
    ASSERT_EQ(kelvane.command("share mail"), "ok");
    const QStringList mail = readLog("xdg-email", 8);
    // Seven arguments and the closing "exists" make eight lines.
    ASSERT_EQ(mail.size(), 8) << mail.join(' ').toStdString();
    EXPECT_EQ(mail[5], "--attach");
    EXPECT_TRUE(mail[6].endsWith(".jpg"));
    EXPECT_EQ(mail[7], "exists");

    EXPECT_EQ(kelvane.command("quit"), "ok");
    ASSERT_TRUE(kelvane.process.waitForFinished(30000));
    EXPECT_EQ(kelvane.process.exitCode(), 0) << kelvane.process.readAllStandardError().toStdString();
    EXPECT_FALSE(tiff.exists());
}

// The browser's return from a web sign-in starts a second Kelvane with a "kelvane:" address;
// it reaches the Tumblr pane waiting in the running one, which finishes the sign-in and posts.
TEST(KelvaneProcessTest, ASignInReturnReachesThePaneWaitingInTheRunningKelvane)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString photo = writePhoto(home.filePath("photo.png"), 64, 48);
    ASSERT_FALSE(photo.isEmpty());

    // A loopback Tumblr that checks every signature, with dummy keys.
    const QString consumerSecret = QStringLiteral("dummy-consumer-secret");
    // Declared before the server, so they outlive its handlers.
    std::mutex seenMutex;
    std::vector<std::string> seen;
    nettest::MockServer mock;
    // Registers one step of the exchange: it notes the path, checks the signature against the
    // secret that belongs to this step, and sends the given reply.
    const auto leg = [&](const char* path, const QString& tokenSecret, std::string reply) {
        // The handler runs long after leg() has returned, on the server's threads, so the
        // arguments of leg are captured by value and the longer-lived locals by reference.
        mock.server().Post(path, [&, path, tokenSecret, reply](const httplib::Request& request, httplib::Response& response) {
            {
                // Held just for the append. The path is noted before the signature is checked, so
                // a request refused with 401 counts as seen too.
                std::lock_guard lock(seenMutex);
                seen.push_back(request.path);
            }
            net::Parameters fields;
            // The signature check is given the form's text fields along with the address, so they
            // are collected from the multipart body first.
            for (const char* name : {"type", "caption"})
                if (request.has_file(name))
                    fields.append({QString::fromLatin1(name), QString::fromStdString(request.get_file_value(name).content)});
            if (!nettest::hasValidOAuthSignature(request, mock.url(QString::fromStdString(request.path)), consumerSecret,
                                                 tokenSecret, fields))
                return void(response.status = 401);
            response.set_content(reply, "application/json");
        });
    };
    // Each reply hands out the secret that the next step must sign with: none at first, then "rts"
    // for the access token, then "ats" for the calls after it.
    leg("/oauth/request_token", {}, "oauth_token=rt&oauth_token_secret=rts");
    leg("/oauth/access_token", QStringLiteral("rts"), "oauth_token=at&oauth_token_secret=ats");
    leg("/v2/user/info", QStringLiteral("ats"), R"({"response":{"user":{"blogs":[{"name":"demo","title":"Demo"}]}}})");
    // The server treats the path as a regular expression, so the dots are escaped to match only
    // dots. The blog "demo" from the reply above and the configured blog_domain together make
    // demo.tumblr.test.
    leg(R"(/v2/blog/demo\.tumblr\.test/post)", QStringLiteral("ats"), R"({"meta":{"status":201}})");
    // Looks every 50 ms, so the default of 200 tries is about 10 s. The lock is released before
    // each pause, otherwise the handlers could not add the path being waited for.
    const auto sawPath = [&](const std::string& path, int tries = 200) {
        for (int waited = 0; waited < tries; ++waited) {
            {
                std::lock_guard lock(seenMutex);
                if (std::find(seen.begin(), seen.end(), path) != seen.end())
                    return true;
            }
            QThread::msleep(50);
        }
        return false;
    };

    const QString keys = home.filePath("xdg_config_home/Kelvane/service-keys.conf");
    // The program has not run yet, so its settings folder has to be created here.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(keys).path()));
    QFile file(keys);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Both roots point at the local server, so the sign-in pages and the service calls go to the
    // same place. Both values are filled in by a single arg() call, so a percent sign inside one
    // of them is not taken for a place to fill.
    file.write(QStringLiteral("[tumblr]\nconsumer_key=dummy-consumer-key\nconsumer_secret=%1\nweb_root=%2\n"
                              "api_root=%2\nblog_domain=tumblr.test\n")
                   .arg(consumerSecret, mock.url({}).toString())
                   .toUtf8());
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    // No keyring on an unreachable bus: sign-ins last for the run.
    const auto withoutKeyring = [](KelvaneProcess& kelvane) {
        QProcessEnvironment environment = kelvane.process.processEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kelvane-no-bus");
        kelvane.process.setProcessEnvironment(environment);
    };
    KelvaneProcess running(home.path());
    withoutKeyring(running);
    running.process.start(QStringLiteral(KELVANE_APP_PATH), {photo});
    ASSERT_TRUE(running.process.waitForStarted(10000));
    ASSERT_TRUE(running.waitForState("image=64x48").contains("image=64x48"));
    ASSERT_EQ(running.command("panels immediate"), "ok");
    ASSERT_EQ(running.command("share-command 3"), "ok");
    // The return must not be sent before the pane has asked for its token, as there would be no
    // sign-in waiting for it.
    ASSERT_TRUE(sawPath("/oauth/request_token"));

    KelvaneProcess browserReturn(home.path());
    withoutKeyring(browserReturn);
    // The token is the one from the server's first reply, which ties this return to the sign-in in
    // progress.
    browserReturn.process.start(QStringLiteral(KELVANE_APP_PATH),
                                {QStringLiteral("kelvane://callback?oauth_token=rt&oauth_verifier=ver")});
    ASSERT_TRUE(browserReturn.process.waitForFinished(20000));
    EXPECT_EQ(browserReturn.process.exitCode(), 0) << browserReturn.process.readAllStandardError().toStdString();
    // This request follows the access token, so seeing it means the return has crossed from the
    // second process to the first.
    ASSERT_TRUE(sawPath("/v2/user/info"));

    // Upload is refused (with an alert) until the blog list has arrived.
    bool posted = false;
    // Each attempt waits for 5 tries of 50 ms, so 40 attempts give the blog list about 10 s. The
    // loop stops once a post is seen.
    for (int attempt = 0; attempt < 40 && !posted; ++attempt) {
        EXPECT_EQ(running.command("sharing-window upload"), "ok");
        posted = sawPath("/v2/blog/demo.tumblr.test/post", 5);
    }
    EXPECT_TRUE(posted);
    EXPECT_EQ(running.command("sharing-window close"), "ok");
    EXPECT_EQ(running.command("quit"), "ok");
    ASSERT_TRUE(running.process.waitForFinished(30000));
}

// Plug-in mode as the launcher starts it: Apply writes the photo back over the file in its own
// type and depth, Cancel leaves the file byte for byte, and a start without a photo ends after
// the one error instead of asking for it again and again. The exit status tells a waiting host
// which of these happened.
TEST(KelvaneProcessTest, PluginModeAppliesInTheFilesOwnFormatOrCancels)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct Case
    {
        const char* name;
        const char* type;
        bool sixteenBits;
        const char* button;
    };
    const Case cases[] = {
        {"8-bit TIFF", "public.tiff", false, "apply"},
        {"16-bit TIFF with alpha", "public.tiff", true, "apply"},
        {"JPEG", "public.jpeg", false, "apply"},
        {"Cancel", "public.tiff", false, "plugin-cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is built from the depth flag and the part of the type after the dot, for
        // example host-0.tiff or host-1.tiff. The Cancel case uses the first case's name again and
        // writes the file anew.
        const QString photo = home.filePath(QString("host-%1.%2").arg(c.sixteenBits).arg(QString(c.type).section('.', 1)));
        const int w = 40, h = 30;
        std::shared_ptr<const Bitmap> bitmap;
        if (c.sixteenBits) {
            std::vector<std::uint8_t> pixels(std::size_t(w) * h * 8);
            auto* p = reinterpret_cast<std::uint16_t*>(pixels.data());
            // Premultiplied colours may not exceed alpha. The largest red is 1199 * 7 = 8393, and
            // 12000 and 20000 also stay below the alpha of 32768.
            for (int i = 0; i < w * h; ++i) { // half-transparent, premultiplied
                p[i * 4 + 0] = std::uint16_t(i * 7 % 30000);
                p[i * 4 + 1] = 12000;
                p[i * 4 + 2] = 20000;
                p[i * 4 + 3] = 32768;
            }
            bitmap = Bitmap::make(w, h, PixelFormat::rgba16(), std::move(pixels));
        } else {
            std::vector<std::uint8_t> pixels(std::size_t(w) * h * 4);
            for (int i = 0; i < w * h; ++i) {
                // Wraps at 256, so red keeps changing: i = 36 gives 252 and i = 37 gives 3.
                pixels[i * 4 + 0] = std::uint8_t(i * 7);
                pixels[i * 4 + 1] = 90;
                pixels[i * 4 + 2] = 160;
                pixels[i * 4 + 3] = 255;
            }
            bitmap = Bitmap::make(w, h, PixelFormat::rgba8(), std::move(pixels));
        }
        Dictionary properties;
        properties.set(kImagePropertyDepth, std::int64_t(c.sixteenBits ? 16 : 8));
        auto destination = ImageDestination::createWithFile(photo, c.type, 1);
        ASSERT_TRUE(destination);
        destination->addImage(bitmap, properties);
        ASSERT_TRUE(destination->finalize());
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Kept for the Cancel case, which has to leave exactly these bytes.
        const QByteArray before = file.readAll();
        file.close();
        // Read before the program starts, because Apply overwrites the file. It is the reference
        // for the pixel comparison, so anything the file format itself changes is already included
        // in it.
        const auto opened = ImageSource::createWithFile(photo)->createImageAtIndex(0);

        KelvaneProcess kelvane(home.path());
        kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), {photo, "-TKLightroomPluginOwner", "-TKPluginMode"});
        ASSERT_TRUE(kelvane.process.waitForStarted(10000));
        ASSERT_TRUE(kelvane.waitForState("image=40x30").contains("image=40x30"));
        EXPECT_EQ(kelvane.command(c.button), "ok");
        ASSERT_TRUE(kelvane.process.waitForFinished(30000));
        EXPECT_EQ(kelvane.process.exitStatus(), QProcess::NormalExit);
        // The string_view makes this a comparison of text; two char pointers would be compared by
        // address.
        EXPECT_EQ(kelvane.process.exitCode(),
                  std::string_view(c.button) == "apply" ? KELVANE_RUN_APPLIED : KELVANE_RUN_CANCELLED)
            << kelvane.process.readAllStandardError().toStdString();

        // Opened again by name, so this reads whatever file now stands at the path.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray after = file.readAll();
        file.close();
        if (std::string_view(c.button) == "plugin-cancel") {
            EXPECT_EQ(after, before);
            continue;
        }
        const auto source = ImageSource::createWithFile(photo);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), c.type);
        const Dictionary written = source->propertiesAtIndex(0);
        // A missing depth becomes 0 and fails the check instead of passing unnoticed.
        EXPECT_EQ(written.integer(kImagePropertyDepth).value_or(0), c.sixteenBits ? 16 : 8);
        EXPECT_FALSE(written.contains(kImagePropertyOrientation));
        const auto pixels = source->createImageAtIndex(0);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(pixels->width(), w);
        if (std::string_view(c.type) == "public.tiff") { // lossless: the pixels as opened
            // Compares red at the start of row 7, which is pixel 280 and 168 in the 8-bit TIFF.
            // Both sides are reduced to 8 bits, so the same check serves the 16-bit file. JPEG is
            // left out because its compression changes values.
            EXPECT_EQ(PixelConverter::convert(pixels, PixelFormat::rgba8())->row(7)[0],
                      PixelConverter::convert(opened, PixelFormat::rgba8())->row(7)[0]);
        }
    }

    // The launcher without a photo: the error once (answered at once here), then the end.
    KelvaneProcess alone(home.path());
    QProcessEnvironment environment = alone.process.processEnvironment();
    // Set through the environment because the error comes during the start, before a test command
    // could prepare an answer.
    environment.insert("KELVANE_TEST_PANELS", "immediate");
    alone.process.setProcessEnvironment(environment);
    alone.process.start(QStringLiteral(KELVANE_APP_PATH), {"-TKLightroomPluginOwner", "-TKPluginMode"});
    ASSERT_TRUE(alone.process.waitForFinished(30000));
    EXPECT_EQ(alone.process.exitCode(), KELVANE_RUN_FAILED);
    // Counts the message on standard error, so a prompt repeated after its answer would fail here
    // even though the exit code is right.
    EXPECT_EQ(QString::fromUtf8(alone.process.readAllStandardError()).count("without a photo"), 1);
}

// A name server that does not answer holds up no end of Kelvane: not the Cancel of a run for a
// host, which waits for the process, and not a quit. The download of the help-video list at start
// asks it for the content server's name.
TEST(KelvaneProcessTest, EndsAtOnceWhileTheNameServerDoesNotAnswer)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a preloaded library cannot come before the sanitizer's own";
#endif
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString photo = writePhoto(home.filePath("photo.png"), 64, 48);
    // Each row carries its own arguments, closing command and expected exit code, since a
    // cancelled plug-in run and a plain quit report different results.
    const struct
    {
        const char* name;
        QStringList arguments;
        const char* command;
        int status;
    } cases[] = {
        {"Cancel of a plug-in run", {photo, "-TKLightroomPluginOwner", "-TKPluginMode"}, "plugin-cancel",
         KELVANE_RUN_CANCELLED},
        {"quit", {photo}, "quit", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KelvaneProcess kelvane(home.path());
        QProcessEnvironment environment = kelvane.process.processEnvironment();
        // Goes into the started program's environment alone, so the test process keeps its normal
        // name lookups.
        environment.insert("LD_PRELOAD", QStringLiteral(KELVANE_SILENT_NAME_SERVER));
        kelvane.process.setProcessEnvironment(environment);
        kelvane.process.start(QStringLiteral(KELVANE_APP_PATH), c.arguments);
        ASSERT_TRUE(kelvane.process.waitForStarted(10000));
        // The photo has to appear while the lookup is still waiting, so this also shows that
        // opening does not depend on the network.
        ASSERT_TRUE(kelvane.waitForState("image=64x48").contains("image=64x48"));
        EXPECT_EQ(kelvane.command(c.command), "ok");
        // The lookup never ends; the process ends all the same.
        ASSERT_TRUE(kelvane.process.waitForFinished(30000));
        // Rules out an end by crash or signal, which would also satisfy the wait above.
        EXPECT_EQ(kelvane.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kelvane.process.exitCode(), c.status) << kelvane.process.readAllStandardError().toStdString();
    }
}

} // namespace
