// Stands in for the editor in plug-in mode: records its arguments, then, as told by
// FAKE_KELVANE_ACTION, inverts the colours of the image file named first ("invert", the default)
// or leaves it alone ("cancel"). With FAKE_KELVANE_WAIT_FOR it first waits for that file.
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

#include <QFile>
#include <QThread>

#include <cstdint>
#include <cstring>

int main(int argc, char** argv)
{
    const QByteArray record = qgetenv("FAKE_KELVANE_RECORD");
    if (!record.isEmpty()) {
        // Renamed into place whole, so a waiting test never reads half of it.
        const QString path = QString::fromLocal8Bit(record);
        QFile file(path + ".part");
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        for (int i = 1; i < argc; ++i)
            file.write(QByteArray(argv[i]) + '\n');
        file.close();
        QFile::remove(path);
        if (!file.rename(path))
            return 2;
    }
    const QByteArray waitFor = qgetenv("FAKE_KELVANE_WAIT_FOR");
    while (!waitFor.isEmpty() && !QFile::exists(QString::fromLocal8Bit(waitFor)))
        QThread::msleep(5);
    if (argc < 2 || qgetenv("FAKE_KELVANE_ACTION") == "cancel")
        return 0;

    const QString path = QFile::decodeName(argv[1]);
    auto source = ImageSource::createWithFile(path);
    if (!source || source->count() == 0)
        return 3;
    auto bitmap = source->createImageAtIndex(0);
    if (!bitmap)
        return 4;
    const int bytes = bitmap->format().bytesPerComponent();
    const int components = bitmap->format().componentsPerPixel();
    const int alphaIndex = bitmap->format().alphaIndex();
    std::vector<std::uint8_t> pixels(std::size_t(bitmap->bytesPerRow()) * bitmap->height());
    std::memcpy(pixels.data(), bitmap->data(), pixels.size());
    for (int y = 0; y < bitmap->height(); ++y) {
        for (int x = 0; x < bitmap->width(); ++x) {
            std::uint8_t* pixel = pixels.data() + std::size_t(y) * bitmap->bytesPerRow() + std::size_t(x) * components * bytes;
            for (int c = 0; c < components; ++c) {
                if (c == alphaIndex)
                    continue;
                if (bytes == 1) {
                    const int full = alphaIndex >= 0 ? pixel[alphaIndex] : 255;
                    pixel[c] = std::uint8_t(std::max(0, full - pixel[c]));
                } else {
                    std::uint16_t value, full = 65535;
                    std::memcpy(&value, pixel + c * 2, 2);
                    if (alphaIndex >= 0)
                        std::memcpy(&full, pixel + alphaIndex * 2, 2);
                    value = std::uint16_t(std::max(0, int(full) - int(value)));
                    std::memcpy(pixel + c * 2, &value, 2);
                }
            }
        }
    }
    auto inverted = Bitmap::make(bitmap->width(), bitmap->height(), bitmap->format(), std::move(pixels),
                                 bitmap->bytesPerRow(), bitmap->colorSpace());
    auto destination = ImageDestination::createWithFile(path, "public.tiff", 1);
    if (!inverted || !destination)
        return 5;
    destination->addImage(inverted, source->propertiesAtIndex(0));
    return destination->finalize() ? 0 : 6;
}
