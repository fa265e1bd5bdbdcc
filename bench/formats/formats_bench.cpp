// Decoding a 24-megapixel file of each type read by the newer decoders, beside the format
// library's own reader. Driven by bench/formats/run.sh, which times the libraries' own
// command-line tools as well:
//   formats_bench write DIR      writes photo.dng, photo.jp2, photo.exr, photo.psd, photo.gif, photo.bmp
//   formats_bench decode FILE    ImageSource: read the file, decode image 0
//   formats_bench exr FILE       OpenEXR's own reader (InputFile) into float RGBA, as ImageSource gives
//   formats_bench exr-half FILE  OpenEXR's RGBA reader (RgbaInputFile) into half RGBA
//   formats_bench qt FILE        Qt's reader into a QImage, as the reader gives it
//   formats_bench qt-rgba FILE   the same from the file's bytes in memory, converted to RGBA as
//                                ImageSource gives it
//   formats_bench libtiff FILE   libtiff's own strip (or tile) reader into one buffer, beside
//                                "decode" of a TIFF
// Each command prints one line: the command, the file and the milliseconds taken.
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "support/FormatFixtures.h"

#include <ImfArray.h>
#include <ImfInputFile.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <tiffio.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace fixtures;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A photo-like scene: smooth shading with fine texture, so that compressed sizes are typical.
void scene(int x, int y, double rgb[3])
{
    const double u = double(x) / kWidth, v = double(y) / kHeight;
    const double texture = 0.04 * std::sin(x * 0.9) * std::cos(y * 0.7);
    rgb[0] = std::clamp(0.2 + 0.6 * u + texture, 0.0, 1.0);
    rgb[1] = std::clamp(0.3 + 0.4 * v - texture, 0.0, 1.0);
    rgb[2] = std::clamp(0.5 + 0.3 * std::sin(6 * u + 4 * v) + texture, 0.0, 1.0);
}

bool save(const QDir& folder, const char* name, const QByteArray& bytes)
{
    QFile file(folder.filePath(QString::fromLatin1(name)));
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    std::printf("%s %s %.1f MB\n", ok ? "wrote" : "FAILED", name, bytes.size() / 1e6);
    return ok;
}

std::shared_ptr<const Bitmap> photo8()
{
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double rgb[3];
            scene(x, y, rgb);
            for (int c = 0; c < 3; ++c)
                pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 3 + std::size_t(c)] = std::uint8_t(rgb[c] * 255 + 0.5);
        }
    return Bitmap::make(kWidth, kHeight, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels));
}

int write(const QDir& folder)
{
    QDir().mkpath(folder.path());
    bool ok = true;
    DngSpec dng;
    dng.width = kWidth;
    dng.height = kHeight;
    dng.scene = scene;
    ok &= save(folder, "photo.dng", makeDng(dng));

    auto picture = photo8();
    ok &= save(folder, "photo.jp2",
               encoded(picture, kImageTypeJPEG2000,
                       Dictionary{{std::string(kImageDestinationLossyCompressionQuality), 0.85}}));

    ok &= save(folder, "photo.exr", makeExr(kWidth, kHeight, true, true, [](int x, int y, float p[4]) {
                   double rgb[3];
                   scene(x, y, rgb);
                   p[0] = float(rgb[0]);
                   p[1] = float(rgb[1]);
                   p[2] = float(rgb[2]);
                   p[3] = 1.0f;
               }));

    PsdSpec psd;
    psd.width = kWidth;
    psd.height = kHeight;
    for (int c = 0; c < 3; ++c)
        psd.planes.push_back(plane(kWidth, kHeight, 8, [&](int x, int y) {
            return std::uint32_t(picture->row(y)[std::size_t(x) * 3 + std::size_t(c)]);
        }));
    ok &= save(folder, "photo.psd", makePsd(psd));

    const std::uint8_t palette[12] = {20, 40, 60, 200, 80, 40, 40, 160, 90, 250, 250, 240};
    std::vector<std::uint8_t> indices(std::size_t(kWidth) * kHeight);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint8_t((i / 7 + i / kWidth / 5) & 3);
    ok &= save(folder, "photo.gif", makeGif(kWidth, kHeight, {indices}, palette));

    QImage bmp(picture->data(), kWidth, kHeight, qsizetype(picture->bytesPerRow()), QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ok &= bmp.save(&buffer, "BMP") && save(folder, "photo.bmp", bytes);
    return ok ? 0 : 1;
}

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: %s write DIR | decode FILE | exr FILE | exr-half FILE | qt FILE | qt-rgba FILE | "
                     "libtiff FILE\n",
                     argv[0]);
        return 2;
    }
    const std::string command = argv[1];
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (command == "write")
        return write(QDir(path));
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    if (command == "decode") {
        std::string error;
        auto source = ImageSource::createWithFile(path, &error);
        auto bitmap = source ? source->createImageAtIndex(0, &error) : nullptr;
        ok = bitmap != nullptr;
        if (!ok)
            std::fprintf(stderr, "%s\n", error.c_str());
    } else if (command == "exr") {
        Imf::setGlobalThreadCount(int(std::thread::hardware_concurrency()));
        Imf::InputFile file(argv[2]);
        const Imath::Box2i window = file.header().dataWindow();
        const std::size_t width = std::size_t(window.max.x - window.min.x + 1);
        const std::size_t height = std::size_t(window.max.y - window.min.y + 1);
        std::vector<float> pixels(width * height * 4);
        Imf::FrameBuffer frame;
        const char* names[] = {"R", "G", "B", "A"};
        for (int c = 0; c < 4; ++c)
            frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, pixels.data() + c, window, 16, 16 * width));
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        ok = true;
    } else if (command == "exr-half") {
        Imf::setGlobalThreadCount(int(std::thread::hardware_concurrency()));
        Imf::RgbaInputFile file(argv[2]);
        const Imath::Box2i window = file.dataWindow();
        const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
        Imf::Array2D<Imf::Rgba> pixels(height, width);
        file.setFrameBuffer(&pixels[0][0] - window.min.x - window.min.y * width, 1, std::size_t(width));
        file.readPixels(window.min.y, window.max.y);
        ok = true;
    } else if (command == "libtiff") {
        // libtiff alone: the file's strips (or tiles) decoded into one buffer.
        if (TIFF* tiff = TIFFOpen(argv[2], "r")) {
            const bool tiled = TIFFIsTiled(tiff);
            const tmsize_t size = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
            const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
            std::vector<std::uint8_t> pixels(std::size_t(size) * count);
            ok = true;
            for (std::uint32_t i = 0; i < count && ok; ++i)
                ok = (tiled ? TIFFReadEncodedTile(tiff, i, pixels.data() + std::size_t(size) * i, size)
                            : TIFFReadEncodedStrip(tiff, i, pixels.data() + std::size_t(size) * i, size))
                    >= 0;
            TIFFClose(tiff);
        }
    } else if (command == "qt") {
        QImageReader::setAllocationLimit(0);
        QImageReader reader(path);
        const QImage image = reader.read();
        ok = !image.isNull();
    } else if (command == "qt-rgba") {
        QImageReader::setAllocationLimit(0);
        QFile file(path);
        QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        QImage image = reader.read();
        image.convertTo(QImage::Format_RGBA8888);
        ok = !image.isNull();
    }
    std::printf("%s %s %.1f ms\n", command.c_str(), argv[2], millisecondsSince(start));
    return ok ? 0 : 1;
}
