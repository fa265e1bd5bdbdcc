// The filter in the real image editor: GIMP, headless, loads a picture, runs "Kelvane…" on it,
// and saves what it then holds; the real kelvane, started by the filter, follows a test script
// to erase a dark square and apply, or to cancel.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// A run that has not ended by then will not: GIMP's first start in a fresh profile takes a few
// seconds, a round trip a few more.
constexpr int kRunLimitMs = 180000;

QString quoted(const QString& text)
{
    QString escaped = text;
    escaped.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + escaped + '"';
}

struct Row
{
    const char* name;
    bool sixteenBits;
    // Script-Fu that selects before the filter runs, if anything.
    const char* select;
    // The test script, its coordinates in the part of the picture the filter hands over.
    const char* script;
    bool applied;
};

class GimpRoundTripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gimp = QStandardPaths::findExecutable("gimp-2.10");
        if (gimp.isEmpty())
            GTEST_SKIP() << "GIMP 2.10 is not installed (scripts/install-deps.sh installs it)";
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {"config/GIMP/2.10/gradients", "cache", "data", "tmp", "runtime"})
            ASSERT_TRUE(QDir().mkpath(home.filePath(folder)));
        QFile::setPermissions(home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
        // Installed as a user's Install Plug-ins command does: a link in the profile's plug-in folder.
        const QString pluginFolder = home.filePath("config/GIMP/2.10/plug-ins/kelvane-gimp");
        ASSERT_TRUE(QDir().mkpath(pluginFolder));
        ASSERT_TRUE(QFile::link(KELVANE_GIMP_PLUGIN_PATH, pluginFolder + "/kelvane-gimp"));
    }

    // A light ground with a dark square at (95, 60), 10 pixels wide; half transparent at 16 bits.
    QImage fixture(bool sixteenBits) const
    {
        QImage image(200, 150, sixteenBits ? QImage::Format_RGBA64 : QImage::Format_RGB888);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const bool square = x >= 95 && x < 105 && y >= 60 && y < 70;
                const QRgba64 ground = QRgba64::fromRgba64(200 * 257, 210 * 257 + 3, 220 * 257, 40000);
                const QRgba64 dark = QRgba64::fromRgba64(20 * 257, 25 * 257, 30 * 257, 40000);
                if (sixteenBits)
                    image.setPixelColor(x, y, QColor::fromRgba64(square ? dark : ground));
                else
                    image.setPixel(x, y, square ? qRgb(20, 25, 30) : qRgb(200, 210, 220));
            }
        return image;
    }

    // Runs GIMP on `input`: `select`, the filter with `preset` and `ignoreSelection`, then saves to
    // `output`; with `environment` added to the filter's. Answers GIMP's output, with a failure
    // added when the run did not end in time or in success.
    QString runGimp(const QString& select, const QString& preset, bool ignoreSelection,
                    const std::vector<std::pair<const char*, QString>>& environment, const QString& input,
                    const QString& output)
    {
        const QString batch =
            QStringLiteral("(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                           "       (drawable (car (gimp-image-get-active-drawable image))))"
                           "  %2"
                           "  (plug-in-kelvane RUN-NONINTERACTIVE image drawable %3 %4)"
                           "  (gimp-file-save RUN-NONINTERACTIVE image drawable %5 %5)"
                           "  (gimp-image-delete image))")
                .arg(quoted(input), select, quoted(preset), ignoreSelection ? "TRUE" : "FALSE", quoted(output));
        return runGimpBatches({batch}, environment);
    }

    // Runs GIMP on the Script-Fu commands `batches`, each on its own.
    QString runGimpBatches(const QStringList& batches, const std::vector<std::pair<const char*, QString>>& environment)
    {
        QProcessEnvironment values = QProcessEnvironment::systemEnvironment();
        // A profile of its own: never the user's GIMP settings, plug-ins or temporary folder.
        const std::pair<const char*, QString> profile[] = {
            {"HOME", home.path()},
            {"XDG_CONFIG_HOME", home.filePath("config")},
            {"XDG_CACHE_HOME", home.filePath("cache")},
            {"XDG_DATA_HOME", home.filePath("data")},
            {"XDG_RUNTIME_DIR", home.filePath("runtime")},
            {"TMPDIR", home.filePath("tmp")},
            {"QT_QPA_PLATFORM", "offscreen"},
        };
        for (const auto& [name, value] : profile)
            values.insert(name, value);
        for (const auto& [name, value] : environment)
            values.insert(name, value);
        values.remove("GIMP2_DIRECTORY");
        values.remove("DISPLAY");
        QProcess process;
        process.setProcessEnvironment(values);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        // Its own process group, so that a run that hangs goes with everything it started.
        process.setChildProcessModifier([] { ::setsid(); });
        QStringList arguments{"-i", "-f", "--console-messages"};
        for (const QString& batch : batches)
            arguments << "-b" << batch;
        process.start(gimp, arguments << "-b" << "(gimp-quit 0)");
        if (!process.waitForStarted(10000)) {
            ADD_FAILURE() << "GIMP did not start: " << process.errorString().toStdString();
            return {};
        }
        const bool ended = process.waitForFinished(kRunLimitMs);
        if (!ended) {
            ::kill(-pid_t(process.processId()), SIGKILL);
            process.waitForFinished(10000);
        }
        const QString log = QString::fromUtf8(process.readAll());
        if (!ended)
            ADD_FAILURE() << "GIMP had not ended after " << kRunLimitMs / 1000 << " s and was killed; its output:\n"
                           << log.toStdString();
        else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            ADD_FAILURE() << "GIMP ended with status " << process.exitCode() << "; its output:\n" << log.toStdString();
        return log;
    }

    QString gimp;
    QTemporaryDir home;
};

int difference(QRgba64 a, QRgba64 b)
{
    return std::max({std::abs(int(a.red()) - int(b.red())), std::abs(int(a.green()) - int(b.green())),
                     std::abs(int(a.blue()) - int(b.blue()))});
}

} // namespace

TEST_F(GimpRoundTripTest, ApplyBringsTheEraseBackAndCancelLeavesThePicture)
{
#ifndef KELVANE_APPLICATION_HAS_TEST_COMMANDS
    GTEST_SKIP() << "kelvane is built without its test commands (configure with -DKELVANE_TEST_HOOKS=ON)";
#endif
    const QRect square(95, 60, 10, 10);
    const Row rows[] = {
        {"8-bit RGB, applied", false, "", "stroke 90 65 110 65; erase 0 0; apply", true},
        {"8-bit RGB, cancelled", false, "", "stroke 90 65 110 65; plugin-cancel", false},
        {"16-bit RGBA, a selection around the square, applied", true,
         "(gimp-image-select-rectangle image CHANNEL-OP-REPLACE 40 15 120 100)",
         "stroke 50 50 70 50; erase 0 0; apply", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString input = home.filePath(QStringLiteral("in-%1.png").arg(row.sixteenBits));
        const QString output = home.filePath(QStringLiteral("out-%1-%2.png").arg(row.sixteenBits).arg(row.applied));
        const QImage before = fixture(row.sixteenBits);
        ASSERT_TRUE(before.save(input));
        const QString log = runGimp(QString::fromUtf8(row.select), QString(), false,
                                    {{"KELVANE_APPLICATION_DIR", KELVANE_REAL_APPLICATION_DIR},
                                     {"KELVANE_TEST_COMMANDS", "1"},
                                     {"KELVANE_TEST_PANELS", "immediate"},
                                     {"KELVANE_TEST_SCRIPT", QString::fromUtf8(row.script)}},
                                    input, output);
        if (HasFailure())
            return;
        QImage after(output);
        ASSERT_FALSE(after.isNull()) << log.toStdString();
        after = after.convertToFormat(QImage::Format_RGBA64);
        const QImage original = QImage(input).convertToFormat(QImage::Format_RGBA64);
        ASSERT_EQ(after.size(), original.size());
        // 16 bits: a level of 8 bits, for the erase's own rounding.
        const int tolerance = 3 * 257;
        int changedOutside = 0, darkLeft = 0, alphaChanged = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                const QRgba64 was = original.pixelColor(x, y).rgba64();
                const QRgba64 now = after.pixelColor(x, y).rgba64();
                alphaChanged += was.alpha() != now.alpha();
                if (row.applied && square.contains(x, y))
                    darkLeft += difference(now, original.pixelColor(0, 0).rgba64()) > tolerance;
                else
                    changedOutside += was != now;
            }
        EXPECT_EQ(changedOutside, 0) << log.toStdString();
        EXPECT_EQ(darkLeft, 0) << log.toStdString();
        EXPECT_EQ(alphaChanged, 0);
        if (row.applied) {
            EXPECT_NE(after, original);
        }
        // The hand-over folder went with the run.
        const QStringList left = QDir(home.filePath("tmp")).entryList({"kelvane-gimp-*"},
                                                                      QDir::AllEntries | QDir::Hidden | QDir::System);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}

// What a script gives the filter: the preset reaches the application as a file of the user's and
// comes back; the selection decides which pixels change, or the whole layer does when it is to be
// ignored. The stand-in application inverts every pixel it is given.
TEST_F(GimpRoundTripTest, ScriptedRunsPassTheirPresetAndFollowTheSelection)
{
    const QString select = "(gimp-image-select-ellipse image CHANNEL-OP-REPLACE 40 30 100 80)";
    const QRect box(40, 30, 100, 80);
    const struct {
        const char* name;
        const char* preset;
        bool ignoreSelection;
    } rows[] = {
        {"the selected ellipse", "", false},
        {"the whole layer, with a preset", "tk-preset 1", true},
    };
    const QImage before = fixture(false);
    const QString input = home.filePath("in.png");
    ASSERT_TRUE(before.save(input));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString output = home.filePath(QStringLiteral("out-%1.png").arg(row.ignoreSelection));
        const QString record = home.filePath("arguments"), presetRecord = home.filePath("preset");
        QFile::remove(record);
        QFile::remove(presetRecord);
        const QString log = runGimp(select, QString::fromUtf8(row.preset), row.ignoreSelection,
                                    {{"KELVANE_APPLICATION_DIR", FAKE_KELVANE_DIR},
                                     {"FAKE_KELVANE_ACTION", "invert"},
                                     {"FAKE_KELVANE_RECORD", record},
                                     {"FAKE_KELVANE_RECORD_PRESET", presetRecord}},
                                    input, output);
        if (HasFailure())
            return;
        const QImage after = QImage(output).convertToFormat(QImage::Format_RGB888);
        ASSERT_EQ(after.size(), before.size()) << log.toStdString();
        // The ellipse's own pixels: those GIMP selected fully (its edge is antialiased).
        const auto inEllipse = [&](int x, int y) {
            const double dx = (x + 0.5 - 90) / 50, dy = (y + 0.5 - 70) / 40;
            return dx * dx + dy * dy;
        };
        int wrong = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                const QRgb was = before.pixel(x, y), now = after.pixel(x, y);
                const QRgb inverted = qRgb(255 - qRed(was), 255 - qGreen(was), 255 - qBlue(was));
                const double e = inEllipse(x, y);
                if (row.ignoreSelection || e < 0.9)
                    wrong += now != inverted;
                else if (e > 1.1 || !box.contains(x, y))
                    wrong += now != was;
            }
        EXPECT_EQ(wrong, 0) << log.toStdString();

        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        const QStringList sent = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(sent.size(), 8) << sent.join(' ').toStdString();
        EXPECT_TRUE(sent[0].startsWith(home.filePath("tmp/kelvane-gimp-"))) << sent[0].toStdString();
        EXPECT_TRUE(sent[0].endsWith("/in.tiff"));
        EXPECT_EQ(sent.mid(1, 3), QStringList({"-TKPhotoshopPluginOwner", "-TKPluginMode", "-TKPresetPath"}));
        EXPECT_EQ(sent.mid(5), QStringList({"-TKShouldProcessAutomatically", "-TKPluginOriginalImageName", "in.png"}));
        QFile seen(presetRecord);
        ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
        const QByteArray expected = *row.preset
            ? "regular 600 " + QByteArray::number(::geteuid()) + '\n' + row.preset
            : QByteArray("missing\n");
        EXPECT_EQ(seen.readAll(), expected);
        EXPECT_TRUE(QDir(home.filePath("tmp")).entryList({"kelvane-gimp-*"}, QDir::AllEntries).isEmpty());
    }
}

// Pictures the filter cannot hand over and take back unchanged are refused with the reason, and
// the application is never started: deeper than 16 bits, larger than it edits at full size, or
// pixels GIMP would not let it change afterwards (a group, a locked layer or one in a locked group).
TEST_F(GimpRoundTripTest, RefusesWhatCannotComeBackWhole)
{
    const QString input = home.filePath("in.png");
    ASSERT_TRUE(fixture(false).save(input));
    const QString load = QStringLiteral("(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                                        "       (drawable (car (gimp-image-get-active-drawable image))))"
                                        "  %2"
                                        "  (plug-in-kelvane RUN-NONINTERACTIVE image drawable \"\" FALSE))")
                             .arg(quoted(input));
    const QString record = home.filePath("arguments");
    const QString log = runGimpBatches(
        {load.arg("(gimp-image-convert-precision image PRECISION-FLOAT-GAMMA)"),
         load.arg("(gimp-image-resize image 8000 6000 0 0) (gimp-layer-resize-to-image-size drawable)"),
         load.arg("(gimp-item-set-lock-content drawable TRUE)"),
         load.arg("(let ((group (car (gimp-layer-group-new image))))"
                  "  (gimp-image-insert-layer image group 0 -1) (gimp-image-reorder-item image drawable group 0)"
                  "  (gimp-item-set-lock-content group TRUE))"),
         load.arg("(let ((group (car (gimp-layer-group-new image))))"
                  "  (gimp-image-insert-layer image group 0 -1) (gimp-image-reorder-item image drawable group 0)"
                  "  (set! drawable group))")},
        {{"KELVANE_APPLICATION_DIR", FAKE_KELVANE_DIR}, {"FAKE_KELVANE_RECORD", record}});
    EXPECT_TRUE(log.contains("Kelvane Pro edits pictures of 8 or 16 bits per channel.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Kelvane Pro edits up to 40 megapixels at a time; this area has 48.0.")) << log.toStdString();
    EXPECT_EQ(log.count("plug-in-kelvane failed: The layer's pixels are locked: unlock them in the Layers dialog"), 2)
        << log.toStdString();
    EXPECT_TRUE(log.contains("A layer group's pixels are those of its layers")) << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(record));
}

// Repeat Last runs with the values of the run before, preset and selection choice alike, and
// without a display to wait in it still waits, in the image's progress.
TEST_F(GimpRoundTripTest, RepeatLastReusesTheLastValues)
{
    const QImage before = fixture(false);
    const QString input = home.filePath("in.png"), output = home.filePath("out.png");
    ASSERT_TRUE(before.save(input));
    const QString record = home.filePath("arguments"), presetRecord = home.filePath("preset");
    const QString batch = QStringLiteral("(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE %1 %1)))"
                                         "       (drawable (car (gimp-image-get-active-drawable image))))"
                                         "  (gimp-image-select-ellipse image CHANNEL-OP-REPLACE 40 30 100 80)"
                                         "  (plug-in-kelvane RUN-NONINTERACTIVE image drawable \"tk-preset 1\" TRUE)"
                                         "  (plug-in-kelvane RUN-WITH-LAST-VALS image drawable \"\" FALSE)"
                                         "  (gimp-file-save RUN-NONINTERACTIVE image drawable %2 %2))")
                              .arg(quoted(input), quoted(output));
    const QString log = runGimpBatches({batch},
                                       {{"KELVANE_APPLICATION_DIR", FAKE_KELVANE_DIR},
                                        {"FAKE_KELVANE_ACTION", "invert"},
                                        {"FAKE_KELVANE_RECORD", record},
                                        {"FAKE_KELVANE_RECORD_PRESET", presetRecord}});
    if (HasFailure())
        return;
    // Both runs inverted the whole layer, the selection ignored: the picture is back as it was.
    const QImage after = QImage(output).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(after.size(), before.size()) << log.toStdString();
    int changed = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            changed += after.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(changed, 0) << log.toStdString();
    QFile file(record), seen(presetRecord);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly) && seen.open(QIODevice::ReadOnly)) << log.toStdString();
    const QStringList sent = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_FALSE(sent.contains("-TKShouldProcessAutomatically")) << sent.join(' ').toStdString();
    EXPECT_EQ(seen.readAll(), "regular 600 " + QByteArray::number(::geteuid()) + "\ntk-preset 1");
}
