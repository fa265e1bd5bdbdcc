// Hostile files (tests/support/HostileFiles.h), one table per loader: each must be refused for
// its own reason, with a message, while the process may take at most 512 MB more address
// space. A loader that sized its buffers from the header, zero-filled them or went on after
// damaged data runs out of room, crashes or accepts the file.
#include "platform/graphics/ImageSource.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using hostile::Case;

// "" when the file is refused with a message containing `refusal`.
std::string check(const Case& c)
{
    std::string error;
    const QByteArray data = c.file();
    auto source = ImageSource::createWithData(data, &error);
    if (source && c.thumbnail) {
        ThumbnailOptions embeddedOnly;
        embeddedOnly.maxPixelSize = 64;
        if (source->createThumbnailAtIndex(0, embeddedOnly, &error))
            return std::string(c.name) + ": accepted";
    } else if (source) {
        source->propertiesAtIndex(0);
        if (source->createImageAtIndex(0, &error))
            return std::string(c.name) + ": accepted";
    }
    if (error.find(c.refusal) == std::string::npos)
        return std::string(c.name) + ": refused with \"" + error + "\", expected \"" + c.refusal + "\"";
    return {};
}

// Limits the address space to what the process has plus `headroom`. Every thread allocates
// from the one main arena: a thread arena reserves 64 MB of address space it mostly never
// uses, and which decoder threads get one first depends on timing, so under load the limit
// would be taken by reservations instead of the decoders' memory.
void limitAddressSpace(std::uint64_t headroom)
{
    mallopt(M_ARENA_MAX, 1);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + headroom;
    setrlimit(RLIMIT_AS, &limit);
}

// Runs the cases with the address space limited to what the process has plus `headroom`;
// exits 0 when every case passed, 1 after printing the others.
[[noreturn]] void runUnderAddressLimit(const std::vector<Case>& cases, std::uint64_t headroom)
{
    // Everything the cases build is made first, so only the decoding counts.
    std::vector<QByteArray> files;
    for (const Case& c : cases)
        files.push_back(c.file());
    limitAddressSpace(headroom);
    bool passed = true;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Case prepared = cases[i];
        prepared.file = [&files, i] { return files[i]; };
        const std::string failure = check(prepared);
        if (!failure.empty()) {
            std::fprintf(stderr, "%s\n", failure.c_str());
            passed = false;
        }
    }
    std::exit(passed ? 0 : 1);
}

constexpr std::uint64_t kHeadroom = 512ull << 20;

} // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The address-space limit only works without a sanitizer's shadow memory.

TEST(HostileFileTableDeathTest, PngFilesAreRefusedForTheirOwnReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnderAddressLimit(hostile::pngCases(), kHeadroom), testing::ExitedWithCode(0), "");
}

TEST(HostileFileTableDeathTest, TiffFilesAreRefusedForTheirOwnReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnderAddressLimit(hostile::tiffCases(), kHeadroom), testing::ExitedWithCode(0), "");
}

TEST(HostileFileTableDeathTest, JpegFilesAreRefusedForTheirOwnReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnderAddressLimit(hostile::jpegCases(), kHeadroom), testing::ExitedWithCode(0), "");
}

TEST(HostileFileTableDeathTest, Jpeg2000FilesAreRefusedForTheirOwnReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnderAddressLimit(hostile::jpeg2000Cases(), kHeadroom), testing::ExitedWithCode(0), "");
}

TEST(HostileFileTableDeathTest, CameraRawFilesAreRefusedForTheirOwnReason)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnderAddressLimit(hostile::rawCases(), kHeadroom), testing::ExitedWithCode(0), "");
}

TEST(HostileFileTableDeathTest, FilesReadThroughQtAreBoundedByTheirLength)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnderAddressLimit(hostile::qtReadCases(), kHeadroom), testing::ExitedWithCode(0), "");
}

TEST(HostileFileTableDeathTest, OpenExrHeadersAreCheckedAsTheLibraryReadsThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnderAddressLimit(hostile::exrCases(), kHeadroom), testing::ExitedWithCode(0), "");
}

TEST(HostileFileTableDeathTest, EmbeddedThumbnailsLargerThanTheImageAreNotDecoded)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runUnderAddressLimit(hostile::thumbnailCases(), kHeadroom), testing::ExitedWithCode(0), "");
}

TEST(HostileFileTableDeathTest, ReducedDecodesNeverHoldTheWholeImage)
{
    // Black 8192 x 8192 files of every reader that decodes smaller or scales its rows down as it
    // reads them, asked for 512 x 512 in 128 MB more address space: none of them fits whole.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    hostile::J2kSpec grey;
    grey.width = grey.height = grey.tileWidth = grey.tileHeight = 8192;
    const std::vector<std::pair<const char*, QByteArray>> files{
        {"PNG of 1 bit", hostile::blackGreyPng(8192, 8192, 1)},
        {"TIFF", hostile::blackGreyTiff(8192, 8192)},
        {"OpenEXR", hostile::exrBlackZip(8192, 8192)},
        {"JPEG 2000", hostile::j2kCodestream(grey)},
    };
    EXPECT_EXIT(
        {
            limitAddressSpace(128u << 20);
            // The decoders' threads take 1 MB of that for their stacks, not the default 8.
            pthread_attr_t small;
            pthread_attr_init(&small);
            pthread_attr_setstacksize(&small, 1u << 20);
            pthread_setattr_default_np(&small);
            bool passed = true;
            for (const auto& [name, file] : files) {
                std::string error;
                auto bitmap = ImageSource::createWithData(file)->createImageAtIndex(0, DecodeTarget{512, 512}, &error);
                if (!bitmap || bitmap->width() != 512 || bitmap->height() != 512) {
                    std::fprintf(stderr, "%s: %s\n", name, bitmap ? "wrong size" : error.c_str());
                    passed = false;
                }
            }
            std::exit(passed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

#endif

TEST(HostileFileTable, UnusableEmbeddedThumbnailsGiveWayToTheImage)
{
    using namespace hostile;
    const QByteArray photo = encoded(rgb(400, 300, true), kImageTypeJPEG);
    const QByteArray lying =
        withExifThumbnail(photo, jpegClaiming(encoded(rgb(40, 30, false), kImageTypeJPEG), 30000, 30000));
    const QByteArray fitting = withExifThumbnail(photo, encoded(rgb(160, 120, true), kImageTypeJPEG));

    // The image stands in for a thumbnail that is not used, when allowed.
    ThumbnailOptions embeddedOnly;
    embeddedOnly.maxPixelSize = 64;
    ThumbnailOptions orImage = embeddedOnly;
    orImage.createFromImageIfAbsent = true;
    auto thumbnail = ImageSource::createWithData(lying)->createThumbnailAtIndex(0, orImage);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 64);
    // A real thumbnail is used, scaled down to the size asked for.
    thumbnail = ImageSource::createWithData(fitting)->createThumbnailAtIndex(0, embeddedOnly);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 64);
    EXPECT_EQ(thumbnail->height(), 48);
}

TEST(HostileFileTable, OpenExrAttributesOfTheirOwnSizeAreRead)
{
    // The same fixture as the hostile files, with every value at its size: it must open.
    using namespace hostile;
    auto header = exrHeader(8, 4);
    header.push_back({"preview", "preview", 8 + 2 * 1 * 4, exrValue({2, 1, 0xFFFFFFFF, 0xFFFFFFFF})});
    header.push_back({"names", "stringvector", 4 + 3 + 4, exrValue({3}) + "abc" + exrValue({0})});
    std::string error;
    auto bitmap = ImageSource::createWithData(exrFile(8, 4, header))->createImageAtIndex(0, &error);
    ASSERT_TRUE(bitmap) << error;
    EXPECT_EQ(bitmap->width(), 8);
    EXPECT_EQ(bitmap->height(), 4);
}

TEST(HostileFileTableDeathTest, OpenExrChunksShorterThanTheirLinesAreNeverReadPastTheFile)
{
    // Found by the fuzzer: the library decodes an uncompressed scan line at its full length
    // from where its chunk starts, whatever length the chunk declares. Here the last chunk
    // declares 1 byte of its 8192 and the file ends just before a page nobody may read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QByteArray file = hostile::exrFile(4096, 4, hostile::exrHeader(4096, 4));
    file.chop(4096 * 2 - 1);
    file.replace(file.size() - 5, 4, hostile::le32(1));
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t span = (std::size_t(file.size()) / page + 1) * page;
    auto* region = static_cast<char*>(
        mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    ASSERT_EQ(mprotect(region + span, page, PROT_NONE), 0);
    char* start = region + span - std::size_t(file.size());
    std::memcpy(start, file.constData(), std::size_t(file.size()));
    EXPECT_EXIT(
        {
            // The source holds these bytes as they are (no copy).
            std::string error;
            if (auto source = ImageSource::createWithData(QByteArray::fromRawData(start, file.size()), &error))
                source->createImageAtIndex(0, &error);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    munmap(region, span + page);
}

TEST(HostileFileTable, Jpeg2000WithEveryTileDecodes)
{
    // The same codestream as the hostile ones with all its tiles: mid grey, whole.
    hostile::J2kSpec spec;
    spec.tileWidth = spec.tileHeight = 64;
    std::string error;
    auto bitmap = ImageSource::createWithData(hostile::j2kCodestream(spec))->createImageAtIndex(0, &error);
    ASSERT_TRUE(bitmap) << error;
    EXPECT_EQ(bitmap->width(), 128);
    EXPECT_EQ(bitmap->row(127)[3 * 127], 128);
}
