// Stands in for the editor in plug-in mode: records its arguments, then, as told by
// FAKE_KELVANE_ACTION, inverts the colours of the image file named first ("invert", the default)
// or leaves it alone ("cancel"). With FAKE_KELVANE_WAIT_FOR it first waits for that file; with
// FAKE_KELVANE_RECORD_PRESET it notes what it finds at the preset path.
//
// Further actions put something else at the image's path, as a faulty or hostile program might:
// "pipe" a named pipe, "foreign" the inverted image owned by another user (needs root), "resize"
// the inverted image one column wider, "jpeg" a small JPEG whose header claims 30000 x 30000
// pixels, "huge" a small TIFF that claims as much, "truncated" a TIFF of the image's size that
// holds only a few bytes of its pixels.
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

#include <QFile>
#include <QThread>

#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeRecord(const QByteArray& variable, const QByteArray& contents)
{
    const QByteArray record = qgetenv(variable.constData());
    if (record.isEmpty())
        return true;
    // Renamed into place whole, so a waiting test never reads half of it.
    const QString path = QString::fromLocal8Bit(record);
    QFile file(path + ".part");
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(contents);
    file.close();
    QFile::remove(path);
    return file.rename(path);
}

// "<kind> <permissions> <owner>" of what is at `path`, then its bytes when it is a file.
QByteArray describe(const char* path)
{
    struct stat info {};
    if (::lstat(path, &info) != 0)
        return "missing\n";
    QByteArray line = S_ISREG(info.st_mode) ? "regular" : "other";
    line += ' ' + QByteArray::number(info.st_mode & 0777, 8) + ' ' + QByteArray::number(info.st_uid) + '\n';
    QFile file(QFile::decodeName(path));
    if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
        line += file.readAll();
    return line;
}

std::shared_ptr<const Bitmap> inverted(const Bitmap& bitmap, int extraColumns)
{
    const int bytes = bitmap.format().bytesPerComponent();
    const int components = bitmap.format().componentsPerPixel();
    const int alphaIndex = bitmap.format().alphaIndex();
    const int width = bitmap.width() + extraColumns;
    const std::size_t rowBytes = std::size_t(width) * components * bytes;
    std::vector<std::uint8_t> pixels(rowBytes * bitmap.height(), 0);
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(pixels.data() + y * rowBytes, bitmap.row(y), std::size_t(bitmap.width()) * components * bytes);
    for (int y = 0; y < bitmap.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = pixels.data() + y * rowBytes + std::size_t(x) * components * bytes;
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
    return Bitmap::make(width, bitmap.height(), bitmap.format(), std::move(pixels), rowBytes, bitmap.colorSpace());
}

QByteArray encode(const std::shared_ptr<const Bitmap>& bitmap, std::string_view type, const Dictionary& properties)
{
    auto destination = ImageDestination::createWithData(type, 1);
    if (!destination || !bitmap)
        return {};
    destination->addImage(bitmap, properties);
    return destination->finalize() ? destination->data() : QByteArray();
}

// An uncompressed one-strip grey TIFF that claims `width` x `height` pixels but holds 16 bytes of them.
QByteArray claimingTiff(std::uint32_t width, std::uint32_t height)
{
    QByteArray bytes("II\x2a\x00\x08\x00\x00\x00", 8);
    const auto put16 = [&](std::uint16_t v) { bytes.append(reinterpret_cast<const char*>(&v), 2); };
    const auto put32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    const struct {
        std::uint16_t tag, type;
        std::uint32_t value;
    } entries[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1},  {262, 3, 1},
                   {273, 4, 122},   {277, 3, 1},      {278, 4, height}, {279, 4, width * height}};
    put16(9);
    for (const auto& entry : entries) {
        put16(entry.tag);
        put16(entry.type);
        put32(1);
        put32(entry.value);
    }
    put32(0);
    bytes.append(16, '\x40');
    return bytes;
}

// The image as a JPEG whose frame header is changed to claim 30000 x 30000 pixels.
QByteArray enlargedJpeg(const std::shared_ptr<const Bitmap>& bitmap)
{
    QByteArray bytes = encode(bitmap, "public.jpeg", {});
    const qsizetype frame = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (frame < 0 || frame + 9 > bytes.size())
        return {};
    for (int at : {5, 7}) {
        bytes[frame + at] = char(30000 >> 8);
        bytes[frame + at + 1] = char(30000 & 0xff);
    }
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv)
{
    QByteArray sent;
    for (int i = 1; i < argc; ++i)
        sent += QByteArray(argv[i]) + '\n';
    if (!writeRecord("FAKE_KELVANE_RECORD", sent))
        return 2;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-TKPresetPath") == 0 && !writeRecord("FAKE_KELVANE_RECORD_PRESET", describe(argv[i + 1])))
            return 2;
    }
    const QByteArray waitFor = qgetenv("FAKE_KELVANE_WAIT_FOR");
    while (!waitFor.isEmpty() && !QFile::exists(QString::fromLocal8Bit(waitFor)))
        QThread::msleep(5);
    const QByteArray action = qgetenv("FAKE_KELVANE_ACTION");
    if (argc < 2 || action == "cancel")
        return 0;

    const QString path = QFile::decodeName(argv[1]);
    if (action == "pipe")
        return ::unlink(argv[1]) == 0 && ::mkfifo(argv[1], 0600) == 0 ? 0 : 7;
    auto source = ImageSource::createWithFile(path);
    if (!source || source->count() == 0)
        return 3;
    auto bitmap = source->createImageAtIndex(0);
    if (!bitmap)
        return 4;
    const Dictionary properties = source->propertiesAtIndex(0);
    if (action == "resize")
        return writeBytes(path, encode(inverted(*bitmap, 1), "public.tiff", properties)) ? 0 : 5;
    if (action == "jpeg")
        return writeBytes(path, enlargedJpeg(bitmap)) ? 0 : 5;
    if (action == "huge")
        return writeBytes(path, claimingTiff(30000, 30000)) ? 0 : 5;
    if (action == "truncated")
        return writeBytes(path, claimingTiff(std::uint32_t(bitmap->width()), std::uint32_t(bitmap->height()))) ? 0 : 5;
    auto destination = ImageDestination::createWithFile(path, "public.tiff", 1);
    if (!destination)
        return 5;
    destination->addImage(inverted(*bitmap, 0), properties);
    if (!destination->finalize())
        return 6;
    if (action == "foreign")
        return ::chown(argv[1], 65534, 65534) == 0 ? 0 : 8;
    return 0;
}
