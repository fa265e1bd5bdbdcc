// The GIMP filter's hand-over files: what it writes for the application, what it accepts back,
// and the private folder they live in for one run.
#include "HandOverFolder.h"
#include "HandOverTiff.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelFormat.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A folder of the test's own, removed with everything in it.
struct Scratch
{
    Scratch()
    {
        // mkdtemp fills in the X's in place, so the name has to be a writable local array. The
        // std::string member copies the result before the array goes out of scope.
        char name[] = "/tmp/gimp-handover-test-XXXXXX";
        path = mkdtemp(name);
    }
    // rm removes symbolic links themselves without following them, so tests may leave links in
    // here that point elsewhere, even back at this folder.
    ~Scratch() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Takes ownership: the error is freed here, but only this function's copy of the pointer is reset.
// The caller must not read or reuse its own pointer afterwards. A null error gives an empty
// string.
std::string errorText(GError* error)
{
    std::string text = error ? error->message : "";
    g_clear_error(&error);
    return text;
}

std::vector<guint8> pattern(const HandOverLayout& layout)
{
    std::vector<guint8> pixels(handover_row_bytes(&layout) * layout.height);
    // The i / 7 term keeps short rows from looking alike: with 7-byte rows, the rows start with 0,
    // 9 and 18 (7 * 37 + 1 = 260, and 260 % 251 = 9). A row written twice or out of place
    // therefore shows up in the comparison.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = guint8((i * 37 + i / 7) % 251);
    return pixels;
}

// Takes a writer through its whole life: create, write every row in one call, then finish. The
// writer is given up exactly once, by finish when the rows went in and by abort when they did not.
// When creation is refused there is no writer, and neither is called.
bool writeFile(const std::string& path, const HandOverLayout& layout, const std::vector<guint8>& pixels,
               std::string* error = nullptr)
{
    GError* failure = nullptr;
    HandOverWriter* writer = handover_writer_create(path.c_str(), &layout, &failure);
    bool written = writer && handover_writer_write_rows(writer, pixels.data(), layout.height, &failure);
    if (writer && written)
        written = handover_writer_finish(writer, &failure);
    else if (writer)
        handover_writer_abort(writer);
    // The error is released on both paths. A caller that passes a string gets the text, which is
    // empty when no error was set.
    if (error)
        *error = errorText(failure);
    else
        g_clear_error(&failure);
    return written;
}

// The rows of the file, or the reason it was refused.
std::vector<guint8> readFile(const std::string& path, guint32 width, guint32 height, HandOverLayout* layout,
                             std::string* error)
{
    // An empty result means refusal, whether the file was turned away on opening or failed at a
    // later row. The layout is filled in once the file opens, so callers start it at zero.
    GError* failure = nullptr;
    HandOverReader* reader = handover_reader_open(path.c_str(), width, height, &failure);
    std::vector<guint8> pixels;
    if (reader) {
        *layout = *handover_reader_layout(reader);
        // The row size comes from the layout found in the file, not from what the test expects, so
        // a wrong channel count or depth shows up as a difference in the pixels instead of a read
        // past the buffer.
        const gsize rowBytes = handover_row_bytes(layout);
        pixels.resize(rowBytes * height);
        for (guint32 y = 0; y < height; ++y)
            if (!handover_reader_read_row(reader, y, pixels.data() + y * rowBytes, &failure)) {
                // Rows already read are dropped, so a file that breaks halfway cannot be mistaken
                // for a shorter picture.
                pixels.clear();
                break;
            }
        // The layout was copied out above, so nothing the reader owns is used after this.
        handover_reader_close(reader);
    }
    *error = errorText(failure);
    return pixels;
}

// A TIFF written with libtiff as told, for files the filter must refuse.
void writeRawTiff(const std::string& path, guint32 width, guint32 height, guint16 bits, guint16 samples,
                  guint16 photometric, guint16 planar, bool tiled, guint16 format = SAMPLEFORMAT_UINT,
                  bool damaged = false)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // A failed ASSERT returns from this helper only, and the test that called it goes on. It also
    // requires the helper to return void.
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar);
    // One buffer serves both a scanline and a tile, and is larger than either needs. For 8 pixels
    // of 3 samples at 8 bits it holds 8 * 3 * 256 = 6144 bytes, where a scanline takes 24 and a 16
    // by 16 tile takes 768.
    std::vector<guint8> zeros(std::size_t(width) * samples * (bits / 8) * 16 * 16);
    if (damaged) {
        // One compressed strip for the whole picture, holding ten bytes no coder wrote.
        const std::vector<guint8> garbage(10, 0xff);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        // A raw write skips the encoder, so the tags describe a well-formed picture and the damage
        // comes to light when the strip is decoded.
        TIFFWriteRawStrip(tiff, 0, const_cast<guint8*>(garbage.data()), tmsize_t(garbage.size()));
    } else if (tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
        // A single 16 by 16 tile covers the whole 8 by 6 picture that the test asks for.
        TIFFWriteTile(tiff, zeros.data(), 0, 0, 0, 0);
    } else {
        // With separate planes this fills plane 0 and no other. That is enough here, because the
        // refusal expected is about the arrangement the tags declare, not about the pixels.
        for (guint32 y = 0; y < height; ++y)
            TIFFWriteScanline(tiff, zeros.data(), y, 0);
    }
    TIFFClose(tiff);
}

} // namespace

TEST(GimpHandOverTest, EveryLayoutComesBackAsWritten)
{
    Scratch scratch;
    for (guint channels = 1; channels <= 4; ++channels)
        for (guint bytes = 1; bytes <= 2; ++bytes) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << bytes * 8 << " bits");
            // The fields are width, height, channels, bytes per sample and premultiplied. The odd
            // width gives rows from 7 bytes (one channel, 8 bits) to 56 bytes (four channels, 16
            // bits), so padding or a wrong stride would shift the pattern.
            const HandOverLayout layout{7, 5, channels, bytes, FALSE};
            const std::string path = scratch.file("c" + std::to_string(channels) + "b" + std::to_string(bytes));
            const std::vector<guint8> pixels = pattern(layout);
            std::string error;
            ASSERT_TRUE(writeFile(path, layout, pixels, &error)) << error;
            struct stat info{};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0600u); // a copy of the user's picture

            HandOverLayout read{};
            EXPECT_EQ(readFile(path, 7, 5, &read, &error), pixels) << error;
            EXPECT_EQ(read.channels, channels);
            EXPECT_EQ(read.bytes_per_sample, bytes);
            EXPECT_FALSE(read.premultiplied);
        }
}

// /tmp is shared: the writer never writes through what is already at its name.
TEST(GimpHandOverTest, WriterNeverReusesOrFollowsWhatIsThere)
{
    Scratch scratch;
    const HandOverLayout layout{4, 4, 3, 1, FALSE};
    const std::vector<guint8> pixels = pattern(layout);
    const std::string existing = scratch.file("existing");
    const std::string target = scratch.file("target");
    const std::string link = scratch.file("link");
    ASSERT_TRUE(g_file_set_contents(existing.c_str(), "mine", -1, nullptr));
    ASSERT_TRUE(g_file_set_contents(target.c_str(), "theirs", -1, nullptr));
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // Both are refused at creation, so writeFile has no writer to abort and nothing at these names
    // is removed. The contents read below confirm it: the link's target shows that the link was
    // not followed.
    for (const std::string& path : {existing, link}) {
        std::string error;
        EXPECT_FALSE(writeFile(path, layout, pixels, &error));
        EXPECT_NE(error.find("exists"), std::string::npos) << error;
    }
    gchar* contents = nullptr;
    ASSERT_TRUE(g_file_get_contents(target.c_str(), &contents, nullptr, nullptr));
    EXPECT_STREQ(contents, "theirs");
    g_free(contents);
    ASSERT_TRUE(g_file_get_contents(existing.c_str(), &contents, nullptr, nullptr));
    EXPECT_STREQ(contents, "mine");
    g_free(contents);
}

TEST(GimpHandOverTest, AnUnfinishedFileIsRemoved)
{
    Scratch scratch;
    const HandOverLayout layout{4, 4, 1, 1, FALSE};
    const std::vector<guint8> pixels = pattern(layout);
    const std::string path = scratch.file("short");
    GError* error = nullptr;
    HandOverWriter* writer = handover_writer_create(path.c_str(), &layout, &error);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(handover_writer_write_rows(writer, pixels.data(), 3, &error));
    // Three rows plus two would make five in a picture of four. The call is refused whole, without
    // taking the one row that would fit, which is why the message below still counts three.
    EXPECT_FALSE(handover_writer_write_rows(writer, pixels.data(), 2, &error)); // one more than is left
    // GLib expects an empty error location for each new call, so the first failure is cleared
    // before finish reports its own.
    g_clear_error(&error);
    // Finish uses up the writer even when it fails, so no abort follows. It also deletes the
    // partial file.
    EXPECT_FALSE(handover_writer_finish(writer, &error));
    EXPECT_NE(errorText(error).find("3 of 4 rows"), std::string::npos);
    EXPECT_FALSE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

// What the application writes back: compressed, with a predictor, alpha multiplied in.
TEST(GimpHandOverTest, ReadsWhatTheApplicationWrites)
{
    Scratch scratch;
    const std::string path = scratch.file("applied.tiff");
    // Eight bytes a pixel: four samples of 16 bits, 144 bytes in all.
    std::vector<std::uint8_t> pixels(6 * 3 * 8);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 11);
    Dictionary tiff;
    tiff.set(kImagePropertyTIFFCompression, std::int64_t(COMPRESSION_LZW));
    Dictionary properties;
    properties.set(kImagePropertyTIFFDictionary, tiff);
    properties.set(kImagePropertyDepth, std::int64_t(16));
    auto destination = ImageDestination::createWithFile(QString::fromStdString(path), "public.tiff", 1);
    ASSERT_TRUE(destination);
    destination->addImage(Bitmap::make(6, 3, PixelFormat::rgba16(), pixels), properties);
    ASSERT_TRUE(destination->finalize());

    HandOverLayout layout{};
    std::string error;
    // The bytes must match exactly, with alpha still multiplied in. The reader reports that
    // through the premultiplied flag and does not divide it out.
    EXPECT_EQ(readFile(path, 6, 3, &layout, &error), pixels) << error;
    EXPECT_EQ(layout.channels, 4u);
    EXPECT_EQ(layout.bytes_per_sample, 2u);
    EXPECT_TRUE(layout.premultiplied);
}

TEST(GimpHandOverTest, RefusesWhatIsNotTheEditedPicture)
{
    Scratch scratch;
    const HandOverLayout layout{8, 6, 3, 1, FALSE};
    // Comes from the filter's own writer and is sound, so the two cases that use it can fail on
    // nothing but the size asked for.
    ASSERT_TRUE(writeFile(scratch.file("good"), layout, pattern(layout)));
    writeRawTiff(scratch.file("tiled"), 8, 6, 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, true);
    writeRawTiff(scratch.file("planar"), 8, 6, 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, false);
    writeRawTiff(scratch.file("float"), 8, 6, 32, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false, SAMPLEFORMAT_IEEEFP);
    writeRawTiff(scratch.file("cmyk"), 8, 6, 8, 4, PHOTOMETRIC_SEPARATED, PLANARCONFIG_CONTIG, false);
    writeRawTiff(scratch.file("many"), 8, 6, 8, 5, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false);
    ASSERT_TRUE(g_file_set_contents(scratch.file("text").c_str(), "not a picture", -1, nullptr));
    // Nothing ever writes to this pipe, so a reader that opened it in blocking mode would hang the
    // test here instead of failing it.
    ASSERT_EQ(::mkfifo(scratch.file("pipe").c_str(), 0600), 0);
    // The link leads to a file that would be accepted at this size, so the refusal can come only
    // from its being a link.
    ASSERT_EQ(::symlink(scratch.file("good").c_str(), scratch.file("link").c_str()), 0);
    ASSERT_EQ(::mkdir(scratch.file("folder").c_str(), 0700), 0);
    {
        // Claims far more than a picture of the size sent could take, without taking the disk.
        const int fd = ::open(scratch.file("huge").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // Extends the file to 4 GiB as a hole, without writing data. The cast comes before the
        // shift because shifting a 32-bit int by 32 is undefined.
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 32), 0);
        ::close(fd);
    }
    writeRawTiff(scratch.file("cut"), 8, 6, 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, false, SAMPLEFORMAT_UINT, true);
    // Width and height are those of the picture sent, and the reason is a part of the message to
    // look for. The octal escapes are the UTF-8 bytes of the multiplication sign. The name
    // "missing" is deliberately never created.
    const struct {
        const char* name;
        guint32 width, height;
        const char* reason;
    } cases[] = {
        {"good", 9, 6, "8 \303\227 6 pixels, but 9 \303\227 6 were sent"},
        {"good", 8, 5, "8 \303\227 6 pixels, but 8 \303\227 5 were sent"},
        {"tiled", 8, 6, "tiles or planes"},
        {"planar", 8, 6, "tiles or planes"},
        {"float", 8, 6, "32-bit samples"},
        {"cmyk", 8, 6, "not grey or RGB"},
        {"many", 8, 6, "not grey or RGB"},
        {"text", 8, 6, "not a TIFF file"},
        {"pipe", 8, 6, "not a file of this user"},
        {"link", 8, 6, "link"},
        {"folder", 8, 6, "not a file of this user"},
        {"huge", 8, 6, "far larger"},
        {"missing", 8, 6, "No such file"},
        {"cut", 8, 6, "damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandOverLayout read{};
        std::string error;
        EXPECT_TRUE(readFile(scratch.file(c.name), c.width, c.height, &read, &error).empty());
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(GimpHandOverTest, FileNameFollowsThePicturesName)
{
    // Must outlive the table below, which keeps a pointer into it. The expected name is cut to 120
    // characters before the extension is added.
    const std::string longName(300, 'x');
    // Only the last extension is replaced, so a.b.png keeps its "a.b", and a leading dot does not
    // count as one. Names with nothing usable left (empty, null, two dots, or bytes that are not
    // UTF-8) fall back to "picture".
    const struct {
        const char* given;
        std::string expected;
    } cases[] = {
        {"holiday.jpg", "holiday.tiff"},
        {"/photos/a.b.png", "a.b.tiff"},
        {"[Untitled]", "[Untitled].tiff"},
        {".hidden", ".hidden.tiff"},
        {"..", "picture.tiff"},
        {"", "picture.tiff"},
        {nullptr, "picture.tiff"},
        {"line\nbreak.png", "line_break.tiff"},
        {"caf\xc3\xa9.tif", "caf\xc3\xa9.tiff"},
        {"bad\xff.png", "picture.tiff"},
        {longName.c_str(), std::string(120, 'x') + ".tiff"},
    };
    for (const auto& c : cases) {
        gchar* name = handover_file_name(c.given);
        // The right side is a std::string, so this compares text and not pointers.
        EXPECT_EQ(name, c.expected) << (c.given ? c.given : "(none)");
        g_free(name);
    }
}

TEST(GimpHandOverTest, TheRunsFolderIsPrivateAndGoesWithItsFiles)
{
    Scratch scratch;
    GError* error = nullptr;
    gchar* folder = handover_folder_create(scratch.path.c_str(), &error);
    ASSERT_NE(folder, nullptr) << errorText(error);
    struct stat info{};
    // lstat does not follow links, so a link to a folder would fail the next check.
    ASSERT_EQ(::lstat(folder, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // The process id in the name is what lets a later sweep tell whose folder it is.
    EXPECT_NE(std::string(folder).find("/kelvane-gimp-" + std::to_string(::getpid()) + "-"), std::string::npos);
    const std::string inside = std::string(folder) + "/picture.tiff";
    ASSERT_TRUE(g_file_set_contents(inside.c_str(), "x", -1, nullptr));
    // Deletes the folder on disk but leaves the string to the caller, which still needs it for the
    // next check and frees it at the end.
    handover_folder_remove(folder);
    EXPECT_FALSE(g_file_test(folder, G_FILE_TEST_EXISTS));

    // What is not a file of this run's stays, and with it the folder.
    gchar* other = handover_folder_create(scratch.path.c_str(), &error);
    ASSERT_NE(other, nullptr);
    const std::string link = std::string(other) + "/link";
    // The link points at the scratch folder that holds everything else, so a removal that followed
    // it would destroy the very folder checked below.
    ASSERT_EQ(::symlink(scratch.path.c_str(), link.c_str()), 0);
    handover_folder_remove(other);
    EXPECT_TRUE(g_file_test(link.c_str(), G_FILE_TEST_IS_SYMLINK));
    EXPECT_TRUE(g_file_test(scratch.path.c_str(), G_FILE_TEST_IS_DIR));
    g_free(other);
    g_free(folder);
}

// A run the host killed left its folder: a later run removes it, and nothing else.
TEST(GimpHandOverTest, SweepRemovesOnlyFoldersOfEndedRuns)
{
    Scratch scratch;
    // Yields a process id that belonged to a real process and no longer does. The child leaves
    // through _exit so that it runs none of the test program's exit handlers, and the wait reaps
    // it, since an unreaped child would still count as existing.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const std::string endedName = "kelvane-gimp-" + std::to_string(ended) + "-AbC123";
    // The first entry is the one to be removed. The others each miss one condition: a process that
    // has ended, a suffix of full length, mode 0700, being a folder, or the right prefix.
    const struct {
        std::string name;
        bool folder;
        mode_t mode;
        bool removed;
    } entries[] = {
        {endedName, true, 0700, true},
        {"kelvane-gimp-1-AbC123", true, 0700, false},                               // still running
        {"kelvane-gimp-" + std::to_string(::getpid()) + "-AbC123", true, 0700, false}, // this run
        {"kelvane-gimp-" + std::to_string(ended) + "-Ab", true, 0700, false},           // not a name of ours
        {"kelvane-gimp-" + std::to_string(ended) + "-XyZ789", true, 0755, false},       // not made private
        {"kelvane-gimp-" + std::to_string(ended) + "-File12", false, 0600, false},
        {"other-" + std::to_string(ended) + "-AbC123", true, 0700, false},
    };
    for (const auto& entry : entries) {
        const std::string path = scratch.file(entry.name);
        if (entry.folder) {
            ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
            // mkdir's mode is narrowed by the umask, so chmod sets the exact one the sweep will
            // see.
            ASSERT_EQ(::chmod(path.c_str(), entry.mode), 0);
            // Each folder holds a file, so the sweep has to empty a folder before it can remove
            // it.
            ASSERT_TRUE(g_file_set_contents((path + "/picture.tiff").c_str(), "x", -1, nullptr));
        } else {
            ASSERT_TRUE(g_file_set_contents(path.c_str(), "x", -1, nullptr));
        }
    }
    // One sweep sees all the entries together, so removing the right one must not disturb its
    // neighbours.
    handover_folder_sweep(scratch.path.c_str());
    for (const auto& entry : entries)
        EXPECT_EQ(g_file_test(scratch.file(entry.name).c_str(), G_FILE_TEST_EXISTS), !entry.removed) << entry.name;
}

TEST(GimpHandOverTest, FindsTheApplicationWhereItIsInstalled)
{
    Scratch scratch;
    // Creates the parent folders as needed, so the layouts below are built simply by naming their
    // files.
    const auto executable = [&](const std::string& path, mode_t mode = 0755) {
        g_autofree gchar* folder = g_path_get_dirname(path.c_str());
        g_mkdir_with_parents(folder, 0700);
        ASSERT_TRUE(g_file_set_contents(path.c_str(), "#!/bin/sh\n", -1, nullptr));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    };
    // The build tree: everything in one folder; the user's plug-in folder holds a link.
    executable(scratch.file("build/kelvane"));
    executable(scratch.file("build/kelvane-gimp"));
    g_mkdir_with_parents(scratch.file("profile").c_str(), 0700);
    // The profile folder holds no application. Finding one from here means resolving the link and
    // looking beside the plug-in it points to.
    ASSERT_EQ(::symlink(scratch.file("build/kelvane-gimp").c_str(), scratch.file("profile/kelvane-gimp").c_str()), 0);
    // Installed: the plug-in in its folder, the application in the program folder.
    const std::string installedPlugins = scratch.file("usr/lib/x/kelvane");
    // The macro has to be a string literal, as it is joined to its neighbours at compile time. The
    // result is compared as text, so the lookup must return this spelling of the path as it
    // stands.
    const std::string installedApplication = installedPlugins + "/" KELVANE_BINDIR_FROM_PLUGIN_DIR "/kelvane";
    executable(installedApplication);
    executable(installedPlugins + "/kelvane-gimp");
    executable(scratch.file("usr/bin/kelvane"));
    // Not executable: never started.
    executable(scratch.file("odd/kelvane"), 0644);
    executable(scratch.file("odd/kelvane-gimp"));
    executable(scratch.file("env/kelvane"));

    const char* savedPath = g_getenv("PATH");
    // Copied at once, because changing the environment may invalidate the pointer that g_getenv
    // returned.
    const std::string path = savedPath ? savedPath : "";
    // A folder that does not exist, so an application installed on the machine running the tests
    // cannot be found while the earlier places are tried.
    g_setenv("PATH", scratch.file("nothing-here").c_str(), TRUE);
    // A null environment leaves the variable unset, and an empty result stands for nothing found.
    // The "env" case shows the variable winning over the application beside the plug-in. The "odd"
    // cases show that a file without execute permission is passed over in either place.
    const struct {
        const char* environment;
        std::string plugin;
        std::string found;
    } cases[] = {
        {nullptr, scratch.file("profile/kelvane-gimp"), scratch.file("build/kelvane")},
        {nullptr, installedPlugins + "/kelvane-gimp", installedApplication},
        {nullptr, scratch.file("odd/kelvane-gimp"), ""},
        {"env", scratch.file("profile/kelvane-gimp"), scratch.file("env/kelvane")},
        {"odd", scratch.file("odd/kelvane-gimp"), ""},
    };
    // The variable is set or cleared anew for every case, so none inherits the folder of the one
    // before.
    for (const auto& c : cases) {
        if (c.environment)
            g_setenv("KELVANE_APPLICATION_DIR", scratch.file(c.environment).c_str(), TRUE);
        else
            g_unsetenv("KELVANE_APPLICATION_DIR");
        gchar* found = handover_find_application(c.plugin.c_str());
        EXPECT_EQ(found ? std::string(found) : std::string(), c.found) << c.plugin;
        g_free(found);
    }
    // Last, the search path.
    g_unsetenv("KELVANE_APPLICATION_DIR");
    g_setenv("PATH", scratch.file("usr/bin").c_str(), TRUE);
    // The application beside this plug-in is not executable and the variable is unset, which
    // leaves the search path as the one place to find it.
    gchar* found = handover_find_application(scratch.file("odd/kelvane-gimp").c_str());
    EXPECT_EQ(found ? std::string(found) : std::string(), scratch.file("usr/bin/kelvane"));
    g_free(found);
    // The environment belongs to the whole test process, so the search path is put back for the
    // tests that follow.
    g_setenv("PATH", path.c_str(), TRUE);
}
