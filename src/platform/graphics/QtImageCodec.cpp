#include "platform/graphics/QtImageCodec.h"

#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelConverter.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>
#include <mutex>

namespace {

constexpr std::uint64_t kAlwaysDecodedBytes = 64u << 20;
constexpr std::uint64_t kMaxDecodedPerStoredByte = 256;

struct FormatType
{
    const char* qtFormat;
    std::string_view type;
};

constexpr FormatType kFormats[] = {
    {"bmp", kImageTypeBMP},  {"gif", kImageTypeGIF},  {"webp", kImageTypeWebP}, {"tga", kImageTypeTGA},
    {"ico", kImageTypeICO},  {"cur", kImageTypeICO},  {"jp2", kImageTypeJPEG2000},
    {"ppm", "public.pbm"},   {"pgm", "public.pbm"},   {"pbm", "public.pbm"},
};

void raiseAllocationLimit()
{
    static std::once_flag once;
    // Our own pixel and byte limits are checked before every read.
    std::call_once(once, [] { QImageReader::setAllocationLimit(int(Bitmap::kMaxBytes >> 20)); });
}

std::string typeForFormat(const QByteArray& format)
{
    for (const FormatType& f : kFormats) {
        if (format == f.qtFormat)
            return std::string(f.type);
    }
    return {};
}

void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

// A reader over a private copy of the data (QBuffer needs a mutable array).
struct DataReader
{
    QByteArray copy;
    QBuffer buffer;
    QImageReader reader;

    explicit DataReader(const QByteArray& data) : copy(data), buffer(&copy)
    {
        raiseAllocationLimit();
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    }

    // Moves to image `index` and answers its size; invalid with a message when there is none.
    QSize seek(int index, std::string* error)
    {
        if (index > 0 && !reader.jumpToImage(index)) {
            setError(error, "No image " + std::to_string(index) + " in the file");
            return {};
        }
        const QSize size = reader.size();
        if (!size.isValid())
            setError(error, "Not a readable image file (" + reader.errorString().toStdString() + ")");
        return size;
    }
};

} // namespace

std::string QtImageCodec::sniffType(const QByteArray& data)
{
    raiseAllocationLimit();
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    // Only formats with a type of ours: text formats such as XPM would accept random bytes.
    return typeForFormat(QImageReader::imageFormat(&buffer));
}

int QtImageCodec::imageCount(const QByteArray& data)
{
    DataReader opened(data);
    QImageReader& reader = opened.reader;
    const int count = reader.imageCount();
    return count > 0 ? std::min(count, 10000) : (reader.canRead() ? 1 : 0);
}

bool QtImageCodec::readProperties(const QByteArray& data, int index, Dictionary& properties, std::string* error)
{
    DataReader opened(data);
    QImageReader& reader = opened.reader;
    const QSize size = opened.seek(index, error);
    if (!size.isValid())
        return false;
    properties.set(kImagePropertyPixelWidth, std::int64_t(size.width()));
    properties.set(kImagePropertyPixelHeight, std::int64_t(size.height()));
    const QImage::Format format = reader.imageFormat();
    const QPixelFormat pixelFormat = QImage::toPixelFormat(format);
    properties.set(kImagePropertyDepth, std::int64_t(pixelFormat.bitsPerPixel() > 32 ? 16 : 8));
    properties.set(kImagePropertyHasAlpha, pixelFormat.alphaUsage() == QPixelFormat::UsesAlpha);
    properties.set(kImagePropertyColorModel, pixelFormat.colorModel() == QPixelFormat::Grayscale
                                                 ? kImagePropertyColorModelGray
                                                 : kImagePropertyColorModelRGB);
    if (format == QImage::Format_Indexed8)
        properties.set(kImagePropertyIsIndexed, true);
    return true;
}

std::shared_ptr<const Bitmap> QtImageCodec::decode(const QByteArray& data, int index, const ImageLimits& limits,
                                                   std::string* error)
{
    DataReader opened(data);
    QImageReader& reader = opened.reader;
    const QSize size = opened.seek(index, error);
    if (!size.isValid() || !limits.allows(size.width(), size.height(), 8, error))
        return nullptr;
    // Qt decodes an image whole, so a declared size is bounded by the file's length before
    // it starts: no picture in these formats stores more than 256 decoded bytes in one byte
    // (a large plain area can, and is refused above a small size).
    const std::uint64_t decodedBytes = std::uint64_t(size.width()) * std::uint64_t(size.height()) * 4;
    if (decodedBytes > kAlwaysDecodedBytes
        && !ImageLimits::fitsData(size.width(), size.height(), decodedBytes, std::uint64_t(data.size()),
                                  kMaxDecodedPerStoredByte, reader.format().toUpper().toStdString(), error))
        return nullptr;
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        setError(error, "Cannot decode the image (" + reader.errorString().toStdString() + ")");
        return nullptr;
    }
    if (!limits.allows(image.width(), image.height(), 8, error))
        return nullptr;
    const bool deep = QImage::toPixelFormat(image.format()).bitsPerPixel() > 32;
    PixelFormat format;
    if (deep) {
        image.convertTo(QImage::Format_RGBA64);
        format = {ComponentType::UInt16, AlphaLayout::Last,
                  std::endian::native == std::endian::little ? ByteOrder16::Little : ByteOrder16::Big};
    } else {
        image.convertTo(QImage::Format_RGBA8888);
        format = {ComponentType::UInt8, AlphaLayout::Last};
    }
    if (image.isNull()) {
        setError(error, "Out of memory for the image");
        return nullptr;
    }
    return Bitmap::makeCopy(image.width(), image.height(), format, image.constBits(),
                            std::size_t(image.bytesPerLine()), ColorSpace::sRGB(), error);
}

bool QtImageCodec::canWrite(std::string_view type)
{
    for (const FormatType& f : kFormats) {
        if (f.type == type)
            return QImageWriter::supportedImageFormats().contains(f.qtFormat);
    }
    return false;
}

bool QtImageCodec::encode(const std::shared_ptr<const Bitmap>& bitmap, std::string_view type,
                          const Dictionary& properties, QByteArray& out, std::string* error)
{
    const char* qtFormat = nullptr;
    for (const FormatType& f : kFormats) {
        if (f.type == type) {
            qtFormat = f.qtFormat;
            break;
        }
    }
    if (!bitmap || !qtFormat) {
        setError(error, "Cannot write this image type");
        return false;
    }
    auto pixels = PixelConverter::convert(bitmap, {ComponentType::UInt8, AlphaLayout::Last}, error);
    if (!pixels)
        return false;
    const QImage image(pixels->data(), pixels->width(), pixels->height(), qsizetype(pixels->bytesPerRow()),
                       QImage::Format_RGBA8888);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormat);
    if (auto quality = properties.number(kImageDestinationLossyCompressionQuality); quality && std::isfinite(*quality))
        writer.setQuality(int(std::lround(std::clamp(*quality, 0.0, 1.0) * 100)));
    if (!writer.write(image)) {
        setError(error, "Cannot encode the image (" + writer.errorString().toStdString() + ")");
        return false;
    }
    return true;
}
