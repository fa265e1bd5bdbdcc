// Drawing and file costs of a 24-megapixel photo, each beside Qt doing the same work
// (the peer), so that the ratio is read from one run:
//   build/bench/graphics/graphics_bench
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <benchmark/benchmark.h>

namespace {

// Times rotation, reduction and JPEG decoding in pairs, once through the platform classes and once
// through Qt, and TIFF encoding on its own. The inputs all come from one generated photo, held in
// static storage and made on first use. Each benchmark fetches its input before the loop, so
// generating the photo or the JPEG is not timed.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::shared_ptr<const Bitmap> photo()
{
    static std::shared_ptr<const Bitmap> bitmap = [] {
        // A decoded photo: 8-bit RGB without alpha.
        std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
        // Keeps bits 24 to 31 of the product, so neighbouring samples jump about: the first three
        // are 0, 158 and 60.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = std::uint8_t((i * 2654435761u) >> 24);
        return Bitmap::make(kWidth, kHeight, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels));
    }();
    return bitmap;
}

QImage qtPhoto()
{
    auto bitmap = photo();
    // This QImage constructor wraps the pixels without copying them. They outlive the local
    // pointer because photo() keeps its own static reference.
    return QImage(bitmap->data(), bitmap->width(), bitmap->height(), qsizetype(bitmap->bytesPerRow()),
                  QImage::Format_RGB888);
}

void quarterTurn(benchmark::State& state)
{
    auto source = photo();
    for (auto _ : state) {
        auto context = BitmapContext::make(kHeight, kWidth, {ComponentType::UInt8, AlphaLayout::None});
        // The context has swapped sides, and the matrix sends (x, y) to (y, 6000 - x). Corner
        // (6000, 4000) lands on (4000, 0); without the offset of kWidth the picture would fall
        // outside the context.
        context->concatCTM({0, -1, 1, 0, 0, double(kWidth)});
        context->drawBitmap(Rect(0, 0, kWidth, kHeight), *source);
        benchmark::DoNotOptimize(context->data());
    }
}
BENCHMARK(quarterTurn)->Unit(benchmark::kMillisecond);

void quarterTurnQt(benchmark::State& state)
{
    const QImage source = qtPhoto();
    for (auto _ : state)
        benchmark::DoNotOptimize(source.transformed(QTransform().rotate(90)));
}
BENCHMARK(quarterTurnQt)->Unit(benchmark::kMillisecond);

void shrinkToEighth(benchmark::State& state)
{
    auto source = photo();
    for (auto _ : state) {
        auto context = BitmapContext::make(kWidth / 8, kHeight / 8, {ComponentType::UInt8, AlphaLayout::None});
        // The quality is state of the context, so it has to be set before the draw.
        context->setInterpolationQuality(InterpolationQuality::High);
        context->drawBitmap(Rect(0, 0, kWidth / 8, kHeight / 8), *source);
        benchmark::DoNotOptimize(context->data());
    }
}
BENCHMARK(shrinkToEighth)->Unit(benchmark::kMillisecond);

void shrinkToEighthQt(benchmark::State& state)
{
    const QImage source = qtPhoto();
    // 6000 x 4000 becomes exactly 750 x 500, so ignoring the aspect ratio distorts nothing.
    for (auto _ : state)
        benchmark::DoNotOptimize(source.scaled(kWidth / 8, kHeight / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
BENCHMARK(shrinkToEighthQt)->Unit(benchmark::kMillisecond);

QByteArray jpegFile()
{
    // Encoded once, so both decoders read identical bytes.
    static QByteArray file = [] {
        auto destination = ImageDestination::createWithData(kImageTypeJPEG, 1);
        destination->addImage(photo(), Dictionary{{std::string(kImageDestinationLossyCompressionQuality), 0.9}});
        destination->finalize();
        return destination->data();
    }();
    return file;
}

void decodeJpeg(benchmark::State& state)
{
    const QByteArray file = jpegFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageSource::createWithData(file)->createImageAtIndex(0));
}
BENCHMARK(decodeJpeg)->Unit(benchmark::kMillisecond);

void decodeJpegQt(benchmark::State& state)
{
    QByteArray file = jpegFile();
    // The limit is in megabytes and applies to the whole process. At four bytes a pixel the photo
    // needs 96 MB.
    QImageReader::setAllocationLimit(1024);
    for (auto _ : state) {
        // A new buffer each round starts at position 0; the reader opens it itself.
        QBuffer buffer(&file);
        QImageReader reader(&buffer, "jpeg");
        benchmark::DoNotOptimize(reader.read());
    }
}
BENCHMARK(decodeJpegQt)->Unit(benchmark::kMillisecond);

void encodeTiffLzw(benchmark::State& state)
{
    auto source = photo();
    for (auto _ : state) {
        auto destination = ImageDestination::createWithData(kImageTypeTIFF, 1);
        // 5 is the TIFF code for LZW compression.
        destination->addImage(source, Dictionary{{"{TIFF}", Dictionary{{"Compression", 5}}}});
        destination->finalize();
        benchmark::DoNotOptimize(destination->data());
    }
}
BENCHMARK(encodeTiffLzw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
