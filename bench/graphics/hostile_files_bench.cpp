// Peak memory and time each hostile file costs before it is refused: every file of
// tests/support/HostileFiles.h is decoded in a child process whose resident peak is reset
// first, so the figure is what the decoding alone took.
//
//   build/bench/graphics/hostile_files_bench [--limit-mb N]
//   build/bench/graphics/hostile_files_bench --write DIR
//
// --limit-mb caps each child's address space (for builds that would take the machine's memory).
// --write puts every file in DIR instead, with valid files that declare far more pixels than
// they store, for bench/graphics/hostile_peak.sh to open in the erase tool and the application.
#include "platform/graphics/ImageSource.h"
#include "support/HostileFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Measures what decoding each test file costs by giving every file its own forked child. The
// parent builds the bytes, forks, and waits on a pipe; the child resets its peak, decodes, sends
// back one fixed-size record and exits. The parent then reaps it and prints a row, so a child that
// dies costs one row and not the run. With --write nothing is decoded: the same tables, plus two
// extra ones, are saved to a folder.
long statusKilobytes(const char* field)
{
    long value = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status)) {
            // The field name includes its colon. For "VmRSS:", a line holding 1234 kB yields 1234,
            // as strtol skips the padding and stops at the unit. A field that is not found leaves
            // -1.
            if (std::strncmp(line, field, length) == 0)
                value = std::strtol(line + length + 1, nullptr, 10);
        }
        std::fclose(status);
    }
    return value;
}

// Crosses the pipe as raw bytes, so it must stay free of pointers and of members such as
// std::string, whose memory exists only in the child. The -1 defaults are what the table shows for
// a child that never reported.
struct Result
{
    double peakMegabytes = -1;
    double milliseconds = -1;
    char outcome[400] = {};
};

// Runs only in the forked child and never returns, so the child cannot carry on with the parent's
// loop.
void decodeInChild(const hostile::Case& c, const QByteArray& data, int out, long limitMegabytes)
{
    if (limitMegabytes > 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        // Only the soft limit changes; the hard one keeps the value just read. The shift turns
        // megabytes into bytes.
        limit.rlim_cur = rlim_t(limitMegabytes) << 20;
        setrlimit(RLIMIT_AS, &limit);
    }
    Result result;
    // Reset the resident high-water mark to what the process holds now.
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        // The text is buffered until this close, so the reset takes effect here, before the
        // baseline is read.
        std::fclose(clear);
    }
    const long before = statusKilobytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    bool accepted = false;
    // An allocation that throws under the address-space limit is reported as an outcome with its
    // figures, instead of ending the child without a record.
    try {
        auto source = ImageSource::createWithData(data, &error);
        if (source && c.thumbnail) {
            ThumbnailOptions embeddedOnly;
            embeddedOnly.maxPixelSize = 64;
            accepted = bool(source->createThumbnailAtIndex(0, embeddedOnly, &error));
        } else if (source) {
            accepted = bool(source->createImageAtIndex(0, &error));
        }
    } catch (const std::exception& e) {
        error = std::string("crashed: ") + e.what();
    }
    result.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // Subtracts what the child already held after the fork, the file's bytes included. A baseline
    // of 40960 kB and a peak of 143360 kB give 100 MB.
    result.peakMegabytes = double(statusKilobytes("VmHWM:") - before) / 1024.0;
    std::snprintf(result.outcome, sizeof result.outcome, "%s", accepted ? "accepted" : error.c_str());
    // A failed write returns -1, which converts to a huge unsigned value and so also differs from
    // the size.
    if (write(out, &result, sizeof result) != sizeof result)
        std::_Exit(2);
    // Skips the flushing of stdio, so table rows still buffered at the fork are not printed a
    // second time by the child.
    std::_Exit(0);
}

} // namespace

// Valid files whose stored bytes are a sliver of the pixels they declare.
std::vector<hostile::Case> largeValidCases()
{
    // Each entry holds a function, so the bytes are built only when file() is called.
    return {
        {"30000 x 30000 black PNG of 1 bit", [] { return hostile::blackGreyPng(30000, 30000, 1); }, ""},
        {"20000 x 20000 black OpenEXR in deflated blocks", [] { return hostile::exrBlackZip(20000, 20000); }, ""},
        {"64 x 4096 OpenEXR of half RGB, deflated",
         [] {
             return fixtures::makeExr(64, 4096, true, false, [](int x, int y, float p[4]) {
                 p[0] = float(x) / 64.0f;
                 p[1] = float(y % 256) / 256.0f;
                 p[2] = 0.5f;
             });
         },
         ""},
        {"8192 x 8192 mid grey JPEG 2000 of empty packets",
         [] {
             hostile::J2kSpec grey;
             // One tile covers the whole picture of 67,108,864 pixels.
             grey.width = grey.height = grey.tileWidth = grey.tileHeight = 8192;
             return hostile::j2kCodestream(grey);
         },
         ""},
    };
}

// Names files by table and position from 1, such as PNG-1.bin. The folder must already exist, and
// the first failure stops the run, leaving earlier files in place.
bool writeFiles(const char* folder, const std::vector<std::pair<const char*, std::vector<hostile::Case>>>& tables)
{
    for (const auto& [loader, cases] : tables) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const QByteArray data = cases[i].file();
            const std::string path = std::string(folder) + "/" + loader + "-" + std::to_string(i + 1) + ".bin";
            FILE* file = std::fopen(path.c_str(), "wb");
            if (!file || std::fwrite(data.constData(), 1, std::size_t(data.size()), file) != std::size_t(data.size())) {
                std::perror(path.c_str());
                return false;
            }
            std::fclose(file);
            std::printf("%s\t%lld\t%s\n", path.c_str(), static_cast<long long>(data.size()), cases[i].name);
        }
    }
    return true;
}

int main(int argc, char** argv)
{
    // Zero means no limit, which is also what a value that is not a number gives.
    long limitMegabytes = 0;
    if (argc == 3 && std::strcmp(argv[1], "--limit-mb") == 0)
        limitMegabytes = std::strtol(argv[2], nullptr, 10);
    std::vector<std::pair<const char*, std::vector<hostile::Case>>> tables = {
        {"PNG", hostile::pngCases()},
        {"TIFF", hostile::tiffCases()},
        {"JPEG", hostile::jpegCases()},
        {"Qt", hostile::qtReadCases()},
        {"thumbnail", hostile::thumbnailCases()},
        {"OpenEXR", hostile::exrCases()},
        {"JPEG2000", hostile::jpeg2000Cases()},
        {"raw", hostile::rawCases()},
    };
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        // Added only in this mode, so the measuring run does not decode these files.
        tables.emplace_back("valid", largeValidCases());
        // The erase tool's mask, stretched over any photo: one white pixel of 16 x 16 selects a
        // 256th of it.
        tables.push_back({"mask",
                          {{"one pixel of 16 x 16",
                            [] {
                                std::vector<std::uint8_t> pixels(16 * 16 * 3, 0);
                                // Byte offset (8 * 16 + 8) * 3 = 408 is the pixel at column 8, row
                                // 8.
                                std::fill_n(pixels.begin() + (8 * 16 + 8) * 3, 3, 255);
                                return hostile::encoded(
                                    Bitmap::make(16, 16, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels)),
                                    kImageTypePNG);
                            },
                            ""}}});
        return writeFiles(argv[2], tables) ? 0 : 1;
    }
    std::printf("%-10s %-58s %9s %9s %9s  %s\n", "loader", "file", "bytes", "peak MB", "ms", "outcome");
    for (const auto& [loader, cases] : tables) {
        for (const hostile::Case& c : cases) {
            // Built before the fork, so the child's time and peak leave out the making of the
            // file.
            const QByteArray data = c.file();
            int channel[2];
            if (pipe(channel) != 0)
                return 1;
            const pid_t child = fork();
            if (child == 0) {
                close(channel[0]);
                decodeInChild(c, data, channel[1], limitMegabytes);
            }
            // The parent must drop its own write end, or the read below would wait forever for a
            // child that died without writing.
            close(channel[1]);
            Result result;
            const bool reported = read(channel[0], &result, sizeof result) == sizeof result;
            close(channel[0]);
            int status = 0;
            // Collects the child, leaving no zombie, and gives the status that names the signal
            // for a missing report.
            waitpid(child, &status, 0);
            if (!reported)
                std::snprintf(result.outcome, sizeof result.outcome, "died (%s)",
                              WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "no report");
            std::printf("%-10s %-58s %9lld %9.1f %9.1f  %s\n", loader, c.name, static_cast<long long>(data.size()),
                        result.peakMegabytes, result.milliseconds, result.outcome);
        }
    }
    return 0;
}
