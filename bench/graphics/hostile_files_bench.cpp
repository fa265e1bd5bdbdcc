// Peak memory and time each hostile file costs before it is refused: every file of
// tests/support/HostileFiles.h is decoded in a child process whose resident peak is reset
// first, so the figure is what the decoding alone took.
//
//   build/bench/graphics/hostile_files_bench [--limit-mb N]
//
// --limit-mb caps each child's address space (for builds that would take the machine's memory).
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

long statusKilobytes(const char* field)
{
    long value = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, field, length) == 0)
                value = std::strtol(line + length + 1, nullptr, 10);
        }
        std::fclose(status);
    }
    return value;
}

struct Result
{
    double peakMegabytes = -1;
    double milliseconds = -1;
    char outcome[400] = {};
};

void decodeInChild(const hostile::Case& c, const QByteArray& data, int out, long limitMegabytes)
{
    if (limitMegabytes > 0) {
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(limitMegabytes) << 20;
        setrlimit(RLIMIT_AS, &limit);
    }
    Result result;
    // Reset the resident high-water mark to what the process holds now.
    if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", clear);
        std::fclose(clear);
    }
    const long before = statusKilobytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    bool accepted = false;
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
    result.peakMegabytes = double(statusKilobytes("VmHWM:") - before) / 1024.0;
    std::snprintf(result.outcome, sizeof result.outcome, "%s", accepted ? "accepted" : error.c_str());
    if (write(out, &result, sizeof result) != sizeof result)
        std::_Exit(2);
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    long limitMegabytes = 0;
    if (argc == 3 && std::strcmp(argv[1], "--limit-mb") == 0)
        limitMegabytes = std::strtol(argv[2], nullptr, 10);
    const std::pair<const char*, std::vector<hostile::Case>> tables[] = {
        {"PNG", hostile::pngCases()},   {"TIFF", hostile::tiffCases()},
        {"JPEG", hostile::jpegCases()}, {"Qt", hostile::qtReadCases()},
        {"thumbnail", hostile::thumbnailCases()}, {"OpenEXR", hostile::exrCases()},
    };
    std::printf("%-10s %-58s %9s %9s %9s  %s\n", "loader", "file", "bytes", "peak MB", "ms", "outcome");
    for (const auto& [loader, cases] : tables) {
        for (const hostile::Case& c : cases) {
            const QByteArray data = c.file();
            int channel[2];
            if (pipe(channel) != 0)
                return 1;
            const pid_t child = fork();
            if (child == 0) {
                close(channel[0]);
                decodeInChild(c, data, channel[1], limitMegabytes);
            }
            close(channel[1]);
            Result result;
            const bool reported = read(channel[0], &result, sizeof result) == sizeof result;
            close(channel[0]);
            int status = 0;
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
