// Erases the selected part of a photo through the application's own erase path and writes the
// result at the photo's depth, in the format that the output's extension names.
//
//   kelvane-erase --mask MASK [--extra IMAGE ...] --method 0|1|2 --quality 0|0.5|1
//                 [--threads N] INPUT OUTPUT
//
// The mask selects where red + green + blue reaches 385 (white selects, black keeps) and
// covers the photo's stored pixels. Extra images serve as additional sources. Standard output
// gets one JSON line: status, wall and CPU seconds of the erase, peak memory, the engine's work
// window, the number of progress reports and the last percentage. The tool's messages go to
// standard error, and so do the engine's own log lines when KELVANE_ENGINE_LOG=1 is set: they
// are a developer's view of each stage, not something a user of the tool needs to read.
//
// Photos of up to 40 megapixels are read, as the application works on; a larger one is refused
// with its size.
//
// A multi-page TIFF written to a TIFF keeps every page: the first erased, the others as they were read
// (an unwritable compression becomes LZW). A file whose other pages or images cannot be
// written back unchanged is refused before anything is erased.
//
// Exit codes: 0 erased (or nothing selected: the photo is written unchanged), 1 the erase was
// cancelled or cannot fill the selection, 2 bad arguments, 3 an input cannot be read, 4 the
// output cannot be written.

#include "engine/EngineLog.h"
#include "engine/bridge/ImageProcessor.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ThreadStart.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"

#include <tbb/global_control.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

enum ExitCode { kErased = 0, kNotErased = 1, kBadArguments = 2, kUnreadable = 3, kUnwritable = 4 };

constexpr const char* kUsage =
    "usage: kelvane-erase --mask MASK [--extra IMAGE ...] --method 0|1|2 --quality 0|0.5|1 [--threads N] "
    "INPUT OUTPUT";

constexpr const char* kHelp =
    "Erases the selected part of a photo with Kelvane's content-aware fill.\n"
    "\n"
    "  --mask MASK      image whose white pixels select what to erase (red + green + blue >= 385)\n"
    "  --extra IMAGE    another photo to copy from (repeatable)\n"
    "  --method 0|1|2   0 wormhole, 1 shapeshift, 2 twister\n"
    "  --quality Q      precision: 0, 0.5 or 1 (values between are allowed)\n"
    "  --threads N      use at most N threads (default: all cores)\n"
    "  -h, --help       show this help\n"
    "\n"
    "INPUT is read as TIFF, PNG, JPEG or any type Kelvane opens, up to 40 megapixels; OUTPUT is\n"
    "written at the input's depth in the format its extension names: .png, .tif/.tiff, .jpg/.jpeg,\n"
    ".bmp, .webp or .jp2.\n"
    "Standard output gets one JSON line with the status and the timings. Set KELVANE_ENGINE_LOG=1\n"
    "to see the engine's log on standard error.\n"
    "\n"
    "Exit codes: 0 erased (or nothing selected), 1 cancelled or cannot fill, 2 bad arguments,\n"
    "3 an input cannot be read, 4 the output cannot be written.\n";

// The written format follows the output's name, as a user naming a file expects.
std::string typeForOutput(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, std::string_view> kTypes[] = {
        {"png", kImageTypePNG},   {"tif", kImageTypeTIFF},  {"tiff", kImageTypeTIFF},
        {"jpg", kImageTypeJPEG},  {"jpeg", kImageTypeJPEG}, {"bmp", kImageTypeBMP},
        {"webp", kImageTypeWebP}, {"jp2", kImageTypeJPEG2000},
    };
    for (const auto& [name, type] : kTypes) {
        if (extension == name)
            return std::string(type);
    }
    return {};
}

struct Options
{
    std::string input;
    std::string output;
    std::string outputType;
    std::string mask;
    std::vector<std::string> extras;
    int method = -1;
    float quality = -1.0f;
    int threads = 0; // 0: all cores
};

int fail(int code, const std::string& message)
{
    fprintf(stderr, "kelvane-erase: %s\n", message.c_str());
    if (code == kBadArguments)
        fprintf(stderr, "%s\n", kUsage);
    return code;
}

std::optional<long> parseInteger(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0)
        return std::nullopt;
    return value;
}

std::optional<float> parseNumber(const std::string& text)
{
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Answers an error message, or an empty string when the options are complete and valid.
std::string parseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool takesValue = arg == "--mask" || arg == "--extra" || arg == "--method" || arg == "--quality"
                             || arg == "--threads";
        if (!takesValue) {
            if (arg.size() > 1 && arg[0] == '-')
                return "unknown option " + std::string(arg);
            positional.emplace_back(arg);
            continue;
        }
        if (i + 1 >= argc)
            return std::string(arg) + " needs a value";
        const std::string value = argv[++i];
        if (arg == "--mask") {
            options.mask = value;
        } else if (arg == "--extra") {
            options.extras.push_back(value);
        } else if (arg == "--method") {
            const auto method = parseInteger(value);
            if (!method || *method < 0 || *method > 2)
                return "the method is 0, 1 or 2, not " + value;
            options.method = int(*method);
        } else if (arg == "--quality") {
            const auto quality = parseNumber(value);
            if (!quality || *quality < 0.0f || *quality > 1.0f)
                return "the quality lies between 0 and 1, not " + value;
            options.quality = *quality;
        } else {
            const auto threads = parseInteger(value);
            if (!threads || *threads < 1 || *threads > 4096)
                return "the number of threads is a whole number from 1, not " + value;
            options.threads = int(*threads);
        }
    }
    if (positional.size() != 2)
        return "give one INPUT and one OUTPUT file";
    options.input = positional[0];
    options.output = positional[1];
    options.outputType = typeForOutput(options.output);
    if (options.outputType.empty())
        return "the output's name must end in .png, .tif, .tiff, .jpg, .jpeg, .bmp, .webp or .jp2: " +
               options.output;
    if (options.mask.empty())
        return "--mask is required";
    if (options.method < 0)
        return "--method is required";
    if (options.quality < 0.0f)
        return "--quality is required";
    return {};
}

struct Page
{
    std::shared_ptr<const Bitmap> bitmap;
    Dictionary properties;
};

struct Decoded
{
    std::shared_ptr<AppImage> image;
    std::string type;
    Dictionary properties;
    std::shared_ptr<ImageSource> source;
};

// The tool erases photos whole, at their own size, so it takes no more than the application
// works on (it scales larger ones down when it opens them): a file can make it take at most
// that, whatever it declares.
constexpr std::int64_t kMaximumPixels = 40'000'000;
const ImageLimits kLimits{std::uint64_t(kMaximumPixels), std::uint64_t(kMaximumPixels) * 16};
// What erasing takes for each pixel of an image: the decoded pixels and two float copies.
constexpr std::uint64_t kEraseBytesPerPixel = 40;

std::optional<Decoded> decode(const std::string& path, std::string& error)
{
    auto source = ImageSource::createWithFile(QString::fromStdString(path), &error, kLimits);
    if (!source)
        return std::nullopt;
    const Dictionary properties = source->propertiesAtIndex(0);
    const std::int64_t width = properties.integer(kImagePropertyPixelWidth).value_or(0);
    const std::int64_t height = properties.integer(kImagePropertyPixelHeight).value_or(0);
    if (width * height > kMaximumPixels) {
        error = "the photo has " + std::to_string(width) + " x " + std::to_string(height)
            + " pixels; kelvane-erase works on photos of at most 40 megapixels, as Kelvane does (scale it down "
              "first)";
        return std::nullopt;
    }
    // The erase holds each image as floats twice over (the engine's stack and its result), so the
    // memory a file can make it take is bounded by what its bytes can account for, as decoders
    // bound theirs.
    std::string format = source->type().substr(source->type().find_last_of('.') + 1);
    std::transform(format.begin(), format.end(), format.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (!ImageLimits::plausible(width, height, std::uint64_t(width * height) * kEraseBytesPerPixel,
                                std::uint64_t(source->properties().integer(kImagePropertyFileSize).value_or(0)), format,
                                &error)) {
        error += " to erase";
        return std::nullopt;
    }
    auto bitmap = source->createImageAtIndex(0, &error);
    if (!bitmap) {
        if (error.empty())
            error = "not an image file";
        return std::nullopt;
    }
    return Decoded{AppImage::withBitmap(bitmap), source->type(), source->propertiesAtIndex(0), source};
}

// TIFF pages are written back with their own compression when it can be written, else
// losslessly with LZW: the pixels stay as they were read.
Dictionary withWritableCompression(Dictionary properties)
{
    Dictionary tiff = properties.dictionary(kImagePropertyTIFFDictionary);
    const std::int64_t compression = tiff.integer(kImagePropertyTIFFCompression).value_or(1);
    if (compression != 1 && compression != 5 && compression != 8 && compression != 32946 && compression != 32773) {
        tiff.set(kImagePropertyTIFFCompression, std::int64_t(5));
        properties.set(kImagePropertyTIFFDictionary, tiff);
    }
    return properties;
}

// The pages after the first, read before anything is erased: the output is written with every
// one of them unchanged, or not at all. Fails with the exit code and message when a page cannot
// be read or cannot be written back as it was (only TIFF holds several images; CMYK and other
// colour models are converted when read).
std::optional<std::vector<Page>> otherPages(const Decoded& input, const std::string& path,
                                            const std::string& outputType, int& code, std::string& error)
{
    const std::size_t count = input.source->count();
    std::vector<Page> pages;
    if (count <= 1)
        return pages;
    const std::string of = " of " + std::to_string(count);
    if (input.type != kImageTypeTIFF || outputType != kImageTypeTIFF) {
        code = kUnwritable;
        error = path + " holds " + std::to_string(count) + " images and only a TIFF output can keep them all, so "
              + "nothing is written";
        return std::nullopt;
    }
    for (std::size_t index = 1; index < count; ++index) {
        const std::string page = "page " + std::to_string(index + 1) + of;
        Page kept;
        kept.properties = input.source->propertiesAtIndex(index, &error);
        kept.bitmap = input.source->createImageAtIndex(index, &error);
        if (!kept.bitmap) {
            code = kUnreadable;
            error = path + ": " + page + " cannot be read (" + error + "), so it would be lost; nothing is written";
            return std::nullopt;
        }
        const std::int64_t photometric = kept.properties.dictionary(kImagePropertyTIFFDictionary)
                                             .integer(kImagePropertyTIFFPhotometricInterpretation)
                                             .value_or(2);
        if (photometric != 0 && photometric != 1 && photometric != 2 && photometric != 3 && photometric != 6) {
            code = kUnwritable;
            error = path + ": " + page + " has colour model " + std::to_string(photometric)
                  + " (CMYK, Lab, ...), which cannot be written back unchanged; nothing is written";
            return std::nullopt;
        }
        kept.properties = withWritableCompression(kept.properties);
        pages.push_back(std::move(kept));
    }
    return pages;
}

// Counts the progress values that reach the main thread.
class ProgressCounter : public ImageProcessorDelegate
{
public:
    void updateProgress(double percent) override
    {
        ++reports;
        lastPercent = percent;
    }
    int reports = 0;
    double lastPercent = 0.0;
};

// Takes everything written to standard output meanwhile (the engine's log), passes it on to
// standard error when asked, and picks the work window out of the line "Method: %d window: [%dx%d]".
class EngineLogCapture
{
public:
    explicit EngineLogCapture(bool show)
        : show_(show)
    {
        fflush(stdout);
        savedStdout_ = dup(STDOUT_FILENO);
        int fds[2];
        if (savedStdout_ < 0 || pipe(fds) != 0)
            return;
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        if (ThreadStart::tryStart(reader_, [this, readEnd = fds[0]] { forward(readEnd); }))
            return;
        // No thread to read the pipe: the log goes straight to standard error (or nowhere).
        close(fds[0]);
        const int sink = show_ ? dup(STDERR_FILENO) : open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(sink, STDOUT_FILENO);
        close(sink);
    }
    ~EngineLogCapture() { finish(); }

    void finish()
    {
        if (savedStdout_ < 0)
            return;
        fflush(stdout);
        dup2(savedStdout_, STDOUT_FILENO); // closes the pipe's last write end
        close(savedStdout_);
        savedStdout_ = -1;
        if (reader_.joinable())
            reader_.join();
    }
    int windowWidth = 0;
    int windowHeight = 0;

private:
    void forward(int readEnd)
    {
        std::string line;
        char buffer[4096];
        ssize_t count;
        while ((count = read(readEnd, buffer, sizeof buffer)) > 0) {
            if (show_)
                fwrite(buffer, 1, size_t(count), stderr);
            for (ssize_t i = 0; i < count; ++i) {
                if (buffer[i] != '\n') {
                    line += buffer[i];
                    continue;
                }
                int method, width, height;
                if (sscanf(line.c_str(), "Method: %d window: [%dx%d]", &method, &width, &height) == 3) {
                    windowWidth = width;
                    windowHeight = height;
                }
                line.clear();
            }
        }
        close(readEnd);
    }

    bool show_;
    int savedStdout_ = -1;
    std::thread reader_;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
         + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

std::string jsonString(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            printf("%s\n\n%s", kUsage, kHelp);
            return kErased;
        }
    }
    // The tool reads the work window from the engine's log, so the log is always on here; it is
    // shown only when the user asked for it.
    const bool showEngineLog = engine_log_enabled();
    setenv("KELVANE_ENGINE_LOG", "1", 1);

    QCoreApplication app(argc, argv);
    Options options;
    if (const std::string error = parseOptions(argc, argv, options); !error.empty())
        return fail(kBadArguments, error);

    std::string error;
    const auto input = decode(options.input, error);
    if (!input)
        return fail(kUnreadable, options.input + ": " + error);
    int pagesCode = 0;
    const auto pages = otherPages(*input, options.input, options.outputType, pagesCode, error);
    if (!pages)
        return fail(pagesCode, error);
    const auto mask = decode(options.mask, error);
    if (!mask)
        return fail(kUnreadable, options.mask + ": " + error);
    std::vector<std::shared_ptr<AppImage>> images{input->image};
    for (const std::string& path : options.extras) {
        const auto extra = decode(path, error);
        if (!extra)
            return fail(kUnreadable, path + ": " + error);
        images.push_back(extra->image);
    }

    std::optional<tbb::global_control> threadLimit;
    if (options.threads > 0)
        threadLimit.emplace(tbb::global_control::max_allowed_parallelism, std::size_t(options.threads));

    ProgressCounter progress;
    ImageProcessor& processor = ImageProcessor::instance();
    processor.setDelegate(&progress);

    // The application's road: the erase on a global queue, progress on the main queue.
    int status = -1;
    std::shared_ptr<AppImage> result;
    double wallSeconds = 0.0;
    double erasedCpuSeconds = 0.0;
    EngineLogCapture log(showEngineLog);
    Dispatch::globalQueue().async([&] {
        const double cpuBefore = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        result = processor.inpaintImageArrayWithMaskMethodQualityStatusCancelFlag(
            images, mask->image, options.method, options.quality, &status, nullptr);
        wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        erasedCpuSeconds = cpuSeconds() - cpuBefore;
        // Queued after every progress value, so all of them have arrived when this runs.
        Dispatch::mainQueue().async([] { QCoreApplication::quit(); });
    });
    app.exec();
    log.finish();
    processor.setDelegate(nullptr);
    images.clear();

    printf("{\"status\": %d, \"wall_s\": %.3f, \"cpu_s\": %.3f, \"peak_mb\": %.1f, \"window\": [%d, %d], "
           "\"progress_reports\": %d, \"last_percent\": %.1f, \"output\": %s}\n",
           status, wallSeconds, erasedCpuSeconds, peakMegabytes(), log.windowWidth, log.windowHeight,
           progress.reports, progress.lastPercent, jsonString(options.output).c_str());
    fflush(stdout);
    if (status != 0)
        return fail(kNotErased, status == 1 ? "the erase was cancelled"
                                            : "the selection cannot be filled (half the photo or more, or "
                                              "nothing to copy from)");
    if (!result)
        fprintf(stderr, "kelvane-erase: nothing is selected; the photo is written unchanged\n");

    const auto bitmap = result ? result->bitmap() : input->image->bitmap();
    auto destination = ImageDestination::createWithFile(QString::fromStdString(options.output), options.outputType,
                                                        1 + pages->size(), &error);
    if (!destination)
        return fail(kUnwritable, options.output + ": " + error);
    // A TIFF's compression means nothing to another format.
    Dictionary properties = input->properties;
    if (options.outputType != kImageTypeTIFF) {
        Dictionary tiff = properties.dictionary(kImagePropertyTIFFDictionary);
        if (tiff.remove(kImagePropertyTIFFCompression))
            properties.set(kImagePropertyTIFFDictionary, tiff);
    }
    destination->addImage(bitmap, options.outputType == kImageTypeTIFF ? withWritableCompression(properties)
                                                                       : properties);
    for (const Page& page : *pages)
        destination->addImage(page.bitmap, page.properties);
    if (!destination->finalize(&error))
        return fail(kUnwritable, options.output + ": " + error);
    fprintf(stderr, "Erased photo written to %s\n", options.output.c_str());
    return kErased;
}
