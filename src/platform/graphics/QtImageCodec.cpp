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

// No picture in these formats stores more than 128 decoded bytes in one byte; a large
// plain area can, and is refused above a small size. With the copies Qt's reading makes, a
// file under 1 MB costs at most about 400 MB before it is refused.
constexpr std::uint64_t kAlwaysDecodedBytes = 64u << 20;
constexpr std::uint64_t kMaxDecodedPerStoredByte = 128;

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

bool declaredSizeFits(std::int64_t width, std::int64_t height, const QByteArray& data, const std::string& format,
                      std::string* error)
{
    const std::uint64_t decodedBytes = std::uint64_t(width) * std::uint64_t(height) * 4;
    return decodedBytes <= kAlwaysDecodedBytes
        || ImageLimits::fitsData(width, height, decodedBytes, std::uint64_t(data.size()), kMaxDecodedPerStoredByte,
                                 format, error);
}

// An extended WebP names its canvas in its first chunk; Qt's reader allocates and clears
// the whole canvas of an animation as soon as it is opened.
bool webpFitsData(const QByteArray& data, std::string* error)
{
    if (data.size() < 30 || !data.startsWith("RIFF") || data.mid(8, 8) != "WEBPVP8X")
        return true;
    const auto le24 = [&](qsizetype at) {
        return std::uint32_t(std::uint8_t(data[at])) | std::uint32_t(std::uint8_t(data[at + 1])) << 8
            | std::uint32_t(std::uint8_t(data[at + 2])) << 16;
    };
    return declaredSizeFits(std::int64_t(le24(24)) + 1, std::int64_t(le24(27)) + 1, data, "WEBP", error);
}

// Qt's reader reports a GIF's size from its first frame where the logical screen is much
// larger, yet decodes onto the whole screen: the screen is what must fit. A side of 0 takes
// the frame's, as the reader does.
bool gifScreenFits(const QByteArray& data, QSize reported, const ImageLimits& limits, std::string* error)
{
    if (data.size() < 10 || !(data.startsWith("GIF87a") || data.startsWith("GIF89a")))
        return true;
    const auto le16 = [&](qsizetype at) { return int(std::uint8_t(data[at])) | int(std::uint8_t(data[at + 1])) << 8; };
    const std::int64_t width = le16(6) > 0 ? le16(6) : reported.width();
    const std::int64_t height = le16(8) > 0 ? le16(8) : reported.height();
    return limits.allows(width, height, 8, error) && declaredSizeFits(width, height, data, "GIF", error);
}

// Uncompressed BMP rows are stored as they are: the file must hold every row, which Qt's
// reader does not check (a short file comes back as a whole image).
bool bmpFitsData(const QByteArray& data, std::string* error)
{
    const auto byte = [&](qsizetype at) { return at < data.size() ? std::uint32_t(std::uint8_t(data[at])) : 0u; };
    const auto le16 = [&](qsizetype at) { return byte(at) | byte(at + 1) << 8; };
    const auto le32 = [&](qsizetype at) { return le16(at) | le16(at + 2) << 16; };
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M')
        return true;
    const std::uint32_t offset = le32(10);
    const std::uint32_t headerSize = le32(14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0;
    if (headerSize == 12) {
        width = le16(18), height = le16(20), bits = le16(24);
    } else if (headerSize >= 40) {
        width = std::int32_t(le32(18)), height = std::int32_t(le32(22)), bits = le16(28), compression = le32(30);
    } else {
        return true;
    }
    if (compression != 0 && compression != 3 && compression != 6) // run-length coded rows may be skipped
        return true;
    width = std::abs(width);
    height = std::abs(height);
    const std::uint64_t rowBytes = (std::uint64_t(width) * bits + 31) / 32 * 4;
    const std::uint64_t stored = std::uint64_t(data.size()) > offset ? std::uint64_t(data.size()) - offset : 0;
    return ImageLimits::fitsData(width, height, rowBytes * std::uint64_t(height), stored, ImageLimits::kRawRatio,
                                 "BMP", error);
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
        if (!webpFitsData(copy, error))
            return {};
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

int QtImageCodec::imageCount(const QByteArray& data, std::string* error)
{
    if (!webpFitsData(data, error))
        return 0;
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
    if (!declaredSizeFits(size.width(), size.height(), data, reader.format().toUpper().toStdString(), error)
        || (reader.format() == "bmp" && !bmpFitsData(data, error))
        || (reader.format() == "gif" && !gifScreenFits(data, size, limits, error)))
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
    // The converted image keeps its rows (converted in place where Qt can): the bitmap holds
    // it rather than a copy.
    auto held = std::make_shared<const QImage>(std::move(image));
    const auto* rows = held->constBits();
    const std::size_t bytes = std::size_t(held->sizeInBytes());
    return Bitmap::makeWithStorage(held->width(), held->height(), format, held, rows, bytes,
                                   std::size_t(held->bytesPerLine()), ColorSpace::sRGB(), error);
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
