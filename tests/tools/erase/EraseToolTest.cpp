/*
 * Runs the kelvane-erase program as a separate process on small pictures and checks what a caller
 * can observe: the exit code, the JSON on standard output, the messages on standard error and the
 * written file. The fixture makes a fresh folder with a photo and two masks before each test, and
 * runTool gathers the result of one run. Inputs are mostly written, and outputs read back, through
 * the platform's own image classes. The cases expect exit code 0 for success, 1 for a selection
 * that is not erased, 2 for wrong arguments, 3 for refused inputs and 4 for refused outputs.
 */
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "support/FormatFixtures.h"
#include "support/HostileFiles.h"
#include "support/NoNewThreads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <tiffio.h>

namespace {

// The outcome of one run. exitCode stays -1 when the tool did not start or did not finish in time,
// and json is an empty object when standard output held no JSON object, so tests read its values
// with defaults that cannot pass.
struct ToolRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json;
};

// Starts the tool, waits at most 60 seconds and collects both output streams. On a timeout the
// default ToolRun is returned and the QProcess destructor kills the process, so a hanging tool
// shows as exit code -1 instead of blocking the test run.
ToolRun runTool(const QStringList& arguments, bool threadsRefused = false)
{
    QProcess process;
    // Must be set before start(). The modifier runs in the child between fork and exec, so the
    // filter, which cannot be undone, binds the tool and not this test process.
    if (threadsRefused)
        process.setChildProcessModifier([] {
            // Exit code 99 separates a filter that could not be installed from the codes expected
            // of the tool itself.
            if (!forbidNewThreads())
                std::_Exit(99);
        });
    process.start(KELVANE_ERASE_TOOL, arguments);
    ToolRun run;
    if (!process.waitForFinished(60000))
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.json = QJsonDocument::fromJson(run.out.trimmed()).object();
    return run;
}

// A 16-bit textured picture and a mask with a white square, written as PNG files.
class EraseToolTest : public ::testing::Test
{
protected:
    // Runs before each test, so a test may change or add files in the folder without affecting
    // another.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        const int width = 64, height = 48;
        const PixelFormat deep{ComponentType::UInt16, AlphaLayout::None};
        // Three samples of two bytes make 6 bytes per pixel, 64 x 48 x 6 = 18432 in all.
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 6);
        auto* samples = reinterpret_cast<std::uint16_t*>(pixels.data());
        // The sine gives 5000 to 35000 and the remainder adds 0 to 8999, so samples stay between
        // 5000 and 43999 and never wrap in 16 bits. The largest product, 9215 x 7919, still fits
        // an int.
        for (int i = 0; i < width * height * 3; ++i)
            samples[i] = std::uint16_t(20000 + 15000 * std::sin(i * 0.37) + (i * 7919) % 9000);
        write(path("photo.png"), Bitmap::make(width, height, deep, std::move(pixels)));

        std::vector<std::uint8_t> mask(std::size_t(width) * height * 3, 0);
        // Whitens columns 28 to 35 of rows 20 to 27, a square of 8 x 8 pixels. With 50 pixels
        // around it the box would run from -22 to 85 across and from -30 to 77 down, so clipping
        // leaves the whole 64 x 48 photo as the window.
        for (int y = 20; y < 28; ++y)
            std::memset(mask.data() + (std::size_t(y) * width + 28) * 3, 255, 8 * 3);
        write(path("mask.png"), Bitmap::make(width, height, {ComponentType::UInt8, AlphaLayout::None}, std::move(mask)));
        // A mask without a white pixel, which stands for nothing being selected.
        write(path("black.png"), Bitmap::make(width, height, {ComponentType::UInt8, AlphaLayout::None},
                                              std::vector<std::uint8_t>(std::size_t(width) * height * 3, 0)));
    }

    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling function
    // goes on with its next line.
    static void write(const QString& file, std::shared_ptr<const Bitmap> bitmap)
    {
        auto destination = ImageDestination::createWithFile(file, kImageTypePNG, 1);
        ASSERT_TRUE(destination);
        destination->addImage(std::move(bitmap));
        ASSERT_TRUE(destination->finalize());
    }

    QString path(const char* name) const { return folder.filePath(name); }

    QTemporaryDir folder;
};

TEST_F(EraseToolTest, ErasesAndKeepsTheFormatAndDepth)
{
    for (const char* method : {"0", "1", "2"}) {
        SCOPED_TRACE(method);
        const QString out = path("out.png");
        // The three methods share one output path; without the removal a file left by an earlier
        // method could satisfy the checks below.
        QFile::remove(out);
        const ToolRun run = runTool({"--mask", path("mask.png"), "--extra", path("photo.png"), "--method", method,
                                 "--quality", "0.5", "--threads", "2", path("photo.png"), out});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        // The JSON must be a single line, so that scripts can read it line by line.
        EXPECT_EQ(run.out.count('\n'), 1);
        // The default of -1 matters: a missing status would otherwise read as 0 and look like
        // success.
        EXPECT_EQ(run.json.value("status").toInt(-1), 0);
        EXPECT_GT(run.json.value("wall_s").toDouble(-1), 0.0);
        EXPECT_GE(run.json.value("cpu_s").toDouble(-1), 0.0);
        EXPECT_GT(run.json.value("peak_mb").toDouble(), 1.0);
        // The hole's box with 50 pixels around it, clipped to the photo.
        EXPECT_EQ(run.json.value("window").toVariant().toList(), QVariantList({64, 48}));
        EXPECT_GT(run.json.value("progress_reports").toInt(), 0);
        EXPECT_EQ(run.json.value("last_percent").toDouble(), 100.0);
        EXPECT_TRUE(run.err.contains("Erased photo written to"));
        // The engine's own log is for developers and stays off unless asked for.
        EXPECT_FALSE(run.err.contains("inpaint started")) << run.err.toStdString();

        auto source = ImageSource::createWithFile(out);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), kImageTypePNG);
        auto bitmap = source->createImageAtIndex(0);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width(), 64);
        // The photo has 16 bits per sample, so 8 here would mean that depth was lost on the way
        // through the tool.
        EXPECT_EQ(bitmap->bitsPerComponent(), 16);
    }
}

TEST_F(EraseToolTest, NothingSelectedWritesThePhotoUnchanged)
{
    const ToolRun run = runTool({"--mask", path("black.png"), "--method", "1", "--quality", "1", path("photo.png"),
                             path("same.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.json.value("status").toInt(-1), 0);
    // Expects the field to be present with the value 0; a missing one would read as -1 and fail.
    EXPECT_EQ(run.json.value("progress_reports").toInt(-1), 0);
    auto before = ImageSource::createWithFile(path("photo.png"))->createImageAtIndex(0);
    auto after = ImageSource::createWithFile(path("same.png"))->createImageAtIndex(0);
    ASSERT_TRUE(after);
    // Compares decoded pixels, not file bytes, so the two PNG files may be encoded differently.
    EXPECT_TRUE(after->samePixels(*before));
}

TEST_F(EraseToolTest, RefusesBadArgumentsAndUnreadableFiles)
{
    struct Case
    {
        // The arguments of one run, the exit code it must give and a piece of text that must
        // appear on standard error.
        QStringList arguments;
        int exitCode;
        const char* message;
    };
    const QString photo = path("photo.png");
    const QString mask = path("mask.png");
    const QString out = path("never.png");
    // Wrong arguments give 2, an input that cannot be read gives 3 and an output that cannot be
    // created gives 4. In the last case only the folder's name ends in .png, so the extension has
    // to be taken from the file name and not from the whole path.
    const Case cases[] = {
        {{}, 2, "give one INPUT"},
        {{"--mask", mask, "--method", "3", "--quality", "0.5", photo, out}, 2, "the method is 0, 1 or 2"},
        {{"--mask", mask, "--method", "1", "--quality", "1.5", photo, out}, 2, "the quality lies between"},
        {{"--mask", mask, "--method", "1", "--quality", "x", photo, out}, 2, "the quality lies between"},
        {{"--mask", mask, "--method", "1", "--quality", "0.5", "--threads", "0", photo, out}, 2, "threads"},
        {{"--method", "1", "--quality", "0.5", photo, out}, 2, "--mask is required"},
        {{"--mask", mask, "--quality", "0.5", photo, out}, 2, "--method is required"},
        {{"--mask", mask, "--method", "1", "--quality", "0.5", "--fast", photo, out}, 2, "unknown option"},
        {{"--mask", mask, "--method", "1", "--quality", "0.5", photo}, 2, "give one INPUT"},
        {{"--mask", mask, "--method", "1", "--quality", "0.5", path("missing.png"), out}, 3, "missing.png"},
        {{"--mask", path("missing.png"), "--method", "1", "--quality", "0.5", photo, out}, 3, "missing.png"},
        {{"--mask", mask, "--extra", mask + ".txt", "--method", "1", "--quality", "0.5", photo, out}, 3, "mask.png.txt"},
        {{"--mask", mask, "--method", "1", "--quality", "0.5", photo, path("no/such/folder/out.png")}, 4, "out.png"},
        {{"--mask", mask, "--method", "1", "--quality", "0.5", photo, path("never")}, 2, "must end in .png"},
        {{"--mask", mask, "--method", "1", "--quality", "0.5", photo, path("never.xyz")}, 2, "must end in .png"},
        {{"--mask", mask, "--method", "1", "--quality", "0.5", photo, path("dir.png/never")}, 2, "must end in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    // A refused run must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(QFile::exists(path("never")));
}

TEST_F(EraseToolTest, HelpPrintsTheUsage)
{
    // Help needs none of the required options. It succeeds and goes to standard output, unlike the
    // refusals, whose text is looked for on standard error.
    for (const char* option : {"--help", "-h"}) {
        const ToolRun run = runTool({option});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.out.startsWith("usage: kelvane-erase")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("--threads N")) << run.out.toStdString();
    }
}

TEST_F(EraseToolTest, TheOutputsExtensionChoosesItsFormat)
{
    struct Case
    {
        const char* name;
        std::string_view type;
    };
    // out.JPEG checks both the longer spelling and that upper case is accepted.
    const Case cases[] = {{"out.jpg", kImageTypeJPEG}, {"out.JPEG", kImageTypeJPEG}, {"out.tif", kImageTypeTIFF},
                          {"out.png", kImageTypePNG}, {"out.bmp", kImageTypeBMP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = runTool({"--mask", path("mask.png"), "--method", "2", "--quality", "0.5",
                                     path("photo.png"), path(c.name)});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        auto source = ImageSource::createWithFile(path(c.name));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), c.type);
    }
    // Lossless outputs keep the 16-bit photo's depth.
    EXPECT_EQ(ImageSource::createWithFile(path("out.tif"))->createImageAtIndex(0)->bitsPerComponent(), 16);
}

TEST_F(EraseToolTest, EveryPageOfAMultiPageTiffIsKept)
{
    // Page 1 is the photo (with EXIF); pages 2 and 3 differ in size, depth, alpha and compression.
    auto photo = ImageSource::createWithFile(path("photo.png"))->createImageAtIndex(0);
    // Raw bytes for the two small pages: 20 x 10 pixels of 6 bytes, and 7 x 5 pixels of 4 bytes
    // including alpha.
    std::vector<std::uint8_t> deep(std::size_t(20) * 10 * 6), straight(std::size_t(7) * 5 * 4);
    // The odd factor makes the byte values repeat only after 256 steps, so shifted or swapped data
    // would not compare equal.
    for (std::size_t i = 0; i < deep.size(); ++i)
        deep[i] = std::uint8_t(i * 37 + 11);
    for (std::size_t i = 0; i < straight.size(); ++i)
        straight[i] = std::uint8_t(i * 53 + 5);
    // Kept after writing, since the pages read back from the tool's output are compared with these
    // bitmaps.
    const std::vector<std::shared_ptr<const Bitmap>> pages{
        photo, Bitmap::make(20, 10, {ComponentType::UInt16, AlphaLayout::None}, deep),
        Bitmap::make(7, 5, {ComponentType::UInt8, AlphaLayout::Last}, straight)};
    // The count of 3 matches the three addImage calls that follow.
    auto destination = ImageDestination::createWithFile(path("pages.tiff"), kImageTypeTIFF, 3);
    destination->addImage(pages[0], Dictionary{{"{Exif}", Dictionary{{"ISOSpeedRatings", Value::Array{400}}}}});
    destination->addImage(pages[1], Dictionary{{"{TIFF}", Dictionary{{"Compression", 5}}}});
    destination->addImage(pages[2], Dictionary{{"{TIFF}", Dictionary{{"Compression", 8}}}});
    ASSERT_TRUE(destination->finalize());

    const ToolRun run = runTool({"--mask", path("mask.png"), "--method", "1", "--quality", "0.5", path("pages.tiff"),
                                 path("erased.tiff")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    auto erased = ImageSource::createWithFile(path("erased.tiff"));
    ASSERT_EQ(erased->count(), 3u);
    // Only the first page is erased, so it must differ from the photo while the other two keep
    // their pixels.
    EXPECT_FALSE(erased->createImageAtIndex(0)->samePixels(*photo));
    EXPECT_TRUE(erased->createImageAtIndex(1)->samePixels(*pages[1]));
    EXPECT_TRUE(erased->createImageAtIndex(2)->samePixels(*pages[2]));
    // Equal pixels alone would not show a page that was compressed anew in another way, so the
    // stored compression is checked as well.
    EXPECT_EQ(erased->propertiesAtIndex(1).dictionary("{TIFF}").integer("Compression"), 5);
    EXPECT_EQ(erased->propertiesAtIndex(0).dictionary("{Exif}").value("ISOSpeedRatings"), Value(Value::Array{400}));

    // Only a TIFF can hold the other pages: a PNG output would lose them.
    const ToolRun png = runTool({"--mask", path("mask.png"), "--method", "1", "--quality", "0.5", path("pages.tiff"),
                                 path("pages.png")});
    // Refused as an output problem, code 4: the input can be read, but the chosen format cannot
    // hold all of it.
    EXPECT_EQ(png.exitCode, 4);
    EXPECT_TRUE(png.err.contains("only a TIFF output")) << png.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("pages.png")));
}

TEST_F(EraseToolTest, RefusesPagesAndTargetsItCannotWriteBackUnchanged)
{
    // A second page in CMYK: read as RGB, it could not be written back as it was.
    const QString cmyk = path("cmyk.tiff");
    {
        TIFF* tiff = TIFFOpen(cmyk.toLocal8Bit().constData(), "w");
        ASSERT_TRUE(tiff);
        for (int page = 0; page < 2; ++page) {
            TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4u);
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, page == 0 ? 3 : 4);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, page == 0 ? PHOTOMETRIC_RGB : PHOTOMETRIC_SEPARATED);
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            // One buffer serves both pages: a row of 4 pixels takes 12 bytes with three samples
            // and all 16 with four.
            std::uint8_t row[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
            for (std::uint32_t y = 0; y < 2; ++y)
                TIFFWriteScanline(tiff, row, y, 0);
            // Ends the current page, so the fields set in the next round describe a new one.
            TIFFWriteDirectory(tiff);
        }
        TIFFClose(tiff);
    }
    const QString pipe = path("pipe.tiff");
    // A named pipe that no process reads. Opening it for writing would normally block until a
    // reader came, so a tool that tried would run into the time limit of runTool.
    ASSERT_EQ(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    std::vector<std::uint8_t> corner(std::size_t(64) * 48 * 3, 0);
    // One white pixel in the top left corner, so that the selection is not empty.
    corner[0] = corner[1] = corner[2] = 255;
    write(path("corner.png"), Bitmap::make(64, 48, {ComponentType::UInt8, AlphaLayout::None}, std::move(corner)));

    const ToolRun cmykRun = runTool({"--mask", path("corner.png"), "--method", "0", "--quality", "0.5", cmyk,
                                     path("never.tiff")});
    EXPECT_EQ(cmykRun.exitCode, 4);
    // The message counts pages from one, so the CMYK page at index 1 is called page 2.
    EXPECT_TRUE(cmykRun.err.contains("page 2 of 2")) << cmykRun.err.toStdString();
    EXPECT_TRUE(cmykRun.err.contains("cannot be written back unchanged")) << cmykRun.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("never.tiff")));

    const ToolRun pipeRun = runTool({"--mask", path("corner.png"), "--method", "0", "--quality", "0.5",
                                     path("photo.png"), pipe});
    EXPECT_EQ(pipeRun.exitCode, 4);
    EXPECT_TRUE(pipeRun.err.contains("is a pipe")) << pipeRun.err.toStdString();
    // lstat looks at the path itself, so this also notices a pipe that was replaced by a regular
    // file of the same name.
    struct stat info{};
    ASSERT_EQ(lstat(pipe.toLocal8Bit().constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(EraseToolTest, ASelectionOfHalfThePhotoIsNotErased)
{
    const QString half = path("half.png");
    std::vector<std::uint8_t> white(std::size_t(64) * 48 * 3, 0);
    // Half of the 9216 bytes is 4608, which is 24 full rows of 192 bytes: the upper half of the
    // mask is white.
    std::memset(white.data(), 255, white.size() / 2);
    write(half, Bitmap::make(64, 48, {ComponentType::UInt8, AlphaLayout::None}, std::move(white)));
    const ToolRun run = runTool({"--mask", half, "--method", "0", "--quality", "0.5", path("photo.png"), path("no.png")});
    // The two numbers are separate: the process exits with 1, while status 2 in the JSON tells the
    // reason. The JSON must therefore be printed on this failure too.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.json.value("status").toInt(), 2);
    EXPECT_FALSE(QFile::exists(path("no.png")));
}

} // namespace

TEST_F(EraseToolTest, ErasesAnOpenExrWhenNoThreadCanStart)
{
    // A valid 64 x 4096 OpenEXR aborted the tool when its decoder's threads were refused; the
    // decoder and the engine work on the calling thread instead.
    if (!canForbidNewThreads())
        GTEST_SKIP() << "this system cannot refuse threads to a process (no seccomp filters)";
    const int width = 64, height = 4096;
    QFile exr(path("photo.exr"));
    ASSERT_TRUE(exr.open(QIODevice::WriteOnly));
    // Red runs from 0 to 63/64 in steps of 1/64 and changes with both x and y; green and blue stay
    // at 0.25.
    exr.write(fixtures::makeExr(width, height, true, false, [](int x, int y, float p[4]) {
        p[0] = float((x * 7 + y * 3) % 64) / 64.0f;
        p[1] = p[2] = 0.25f;
    }));
    exr.close();
    std::vector<std::uint8_t> mask(std::size_t(width) * height * 3, 0);
    // Selects columns 28 to 35 of rows 2000 to 2009, 80 pixels near the middle of the tall
    // picture.
    for (int y = 2000; y < 2010; ++y)
        std::memset(mask.data() + (std::size_t(y) * width + 28) * 3, 255, 8 * 3);
    write(path("tall-mask.png"),
          Bitmap::make(width, height, {ComponentType::UInt8, AlphaLayout::None}, std::move(mask)));

    // The last argument turns the thread filter on for this run. An exit code of 99 would mean
    // that the filter failed, not the erase.
    const ToolRun run = runTool(
        {"--mask", path("tall-mask.png"), "--method", "2", "--quality", "0.5", path("photo.exr"), path("out.tiff")},
        true);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.json.value("status").toInt(-1), 0);
    auto written = ImageSource::createWithFile(path("out.tiff"))->createImageAtIndex(0);
    ASSERT_TRUE(written);
    // The full height shows that the decoder delivered the whole picture without helper threads.
    EXPECT_EQ(written->height(), height);
}

TEST_F(EraseToolTest, PhotosLargerThanItTakesOrItsBytesAccountForAreRefused)
{
    // Valid black files of a few kilobytes: above 40 megapixels the tool says it takes no more;
    // at 40 megapixels in 39 KB the erase would take 1.5 GB, far more than the file's bytes can
    // account for.
    const struct
    {
        // The bytes of one PNG file and the text that its refusal must contain.
        QByteArray file;
        const char* said;
    } cases[] = {
        {hostile::blackGreyPng(8000, 6000, 1),
         "8000 x 6000 pixels; kelvane-erase works on photos of at most 40 megapixels"},
        {hostile::blackGreyPng(7000, 5700, 8), "too small for its 7000 x 5700 pixels"},
    };
    // 8000 x 6000 is 48 megapixels and meets the size limit. 7000 x 5700 is 39.9, just below it,
    // so that file gets as far as the comparison of its bytes with its pixels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // Both cases use the same path; opening with WriteOnly truncates the file, so nothing of
        // the first case remains in the second.
        QFile large(path("large.png"));
        ASSERT_TRUE(large.open(QIODevice::WriteOnly));
        large.write(c.file);
        large.close();
        const ToolRun run = runTool(
            {"--mask", path("mask.png"), "--method", "1", "--quality", "0.5", path("large.png"), path("out.png")});
        // Code 3 puts these photos with the inputs that cannot be read, and no output may appear.
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.png")));
    }
}
