/*
 * Feeds the image reader truncated, falsified, oversized and random data and checks that it
 * refuses with a message or still delivers the picture. Most tests encode a small valid picture,
 * damage chosen bytes and pass the result to a helper that opens the source, reads its properties
 * and decodes the first image. That helper returns an empty string for success and the fixed text
 * "no message" for a failure without explanation, so the tests can tell a silent failure from a
 * reported one.
 */
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "support/HostileFiles.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

// Fills the bytes from a formula that wraps at 256, so every call gives the same picture: byte 10
// is 310 + 1 = 311, stored as 55.
std::shared_ptr<const Bitmap> picture(int w, int h)
{
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint8_t(i * 31 + i / 7);
    return Bitmap::make(w, h, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels));
}

// Encodes the same 48 x 32 picture for each type. Tests rely on that size, both to recognise an
// unharmed header and to know that the dimensions fit in two bytes.
QByteArray encoded(std::string_view type, const Dictionary& properties = {})
{
    auto destination = ImageDestination::createWithData(type, 1);
    destination->addImage(picture(48, 32), properties);
    EXPECT_TRUE(destination->finalize());
    return destination->data();
}

// A PNG whose header claims the given size, with a valid checksum and no pixel data.
QByteArray pngWithSize(std::uint32_t width, std::uint32_t height)
{
    return hostile::pngClaiming(encoded(kImageTypePNG), width, height);
}

QByteArray zlibCompress(const QByteArray& data)
{
    // compressBound gives the worst-case size for the buffer. compress then replaces size with the
    // length really used, and the rest is cut off below.
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    out.truncate(qsizetype(size));
    return out;
}

// A valid PNG with an extra compressed text chunk right after its header.
QByteArray pngWithText(const QByteArray& keyword, const QByteArray& text)
{
    QByteArray png = encoded(kImageTypePNG);
    // The first 33 bytes are the 8-byte signature and the 25-byte header chunk, which must come
    // first in a PNG. Of the two zero bytes, one ends the keyword and the other names the
    // compression method.
    return png.left(33) + hostile::pngChunk("zTXt", keyword + QByteArray(2, '\0') + zlibCompress(text)) + png.mid(33);
}

// Answers the failure message, or "" when an image came out.
std::string decodeMessage(const QByteArray& data, const ImageLimits& limits = {})
{
    std::string error;
    auto source = ImageSource::createWithData(data, &error, limits);
    if (!source)
        return error.empty() ? "no message" : error;
    // The properties are read only so that the metadata code meets the damaged bytes as well; the
    // result is not needed.
    source->propertiesAtIndex(0);
    auto bitmap = source->createImageAtIndex(0, &error);
    if (bitmap)
        return {};
    return error.empty() ? "no message" : error;
}

} // namespace

// The cuts range from a single byte to a file lacking only its last 20, so they hit the signature,
// the headers, the pixel data and the end. Each must fail, and with a real message.
TEST(ImageSourceHostileInput, TruncatedFilesFailWithAMessage)
{
    for (std::string_view type : {kImageTypeJPEG, kImageTypePNG, kImageTypeTIFF}) {
        const QByteArray whole = encoded(type);
        for (qsizetype length : {qsizetype(1), qsizetype(8), qsizetype(40), whole.size() / 2, whole.size() - 20}) {
            const std::string message = decodeMessage(whole.left(length));
            EXPECT_FALSE(message.empty()) << type << " cut to " << length;
            EXPECT_NE(message, "no message") << type;
        }
    }
}

TEST(ImageSourceHostileInput, ZeroAndAbsurdSizesAreRefusedBeforeAllocating)
{
    EXPECT_FALSE(decodeMessage(pngWithSize(0, 10)).empty());
    const std::string huge = decodeMessage(pngWithSize(1000000, 1000000));
    EXPECT_FALSE(huge.empty());

    // A TIFF whose width and height tags claim 65535 × 65535 (4.3 gigapixels).
    QByteArray tiff = encoded(kImageTypeTIFF);
    // "II" marks little-endian order, which the byte arithmetic below depends on.
    ASSERT_EQ(tiff.left(2), QByteArray("II"));
    // Bytes 4 to 7 of the header hold the offset of the first directory, lowest byte first. The
    // directory starts with a two-byte count of its entries.
    const std::uint32_t ifd = std::uint8_t(tiff[4]) | std::uint8_t(tiff[5]) << 8 | std::uint8_t(tiff[6]) << 16
        | std::uint32_t(std::uint8_t(tiff[7])) << 24;
    const int entries = std::uint8_t(tiff[ifd]) | std::uint8_t(tiff[ifd + 1]) << 8;
    for (int i = 0; i < entries; ++i) {
        // Entries take 12 bytes each and follow the two-byte count, so entry 1 starts at ifd + 14.
        // The tag number is in its first two bytes and the value starts at byte 8.
        const qsizetype at = ifd + 2 + i * 12;
        const int tag = std::uint8_t(tiff[at]) | std::uint8_t(tiff[at + 1]) << 8;
        // Tags 256 and 257 are width and height. Setting the two low bytes gives 65535 for 16-bit
        // and 32-bit values alike, because the upper bytes of 48 and 32 are already zero.
        if (tag == 256 || tag == 257) {
            tiff[at + 8] = char(0xFF);
            tiff[at + 9] = char(0xFF);
        }
    }
    const std::string message = decodeMessage(tiff);
    EXPECT_NE(message.find("limit"), std::string::npos) << message;

    // A JPEG frame header claiming 60000 x 60000, refused even for a small thumbnail.
    QByteArray jpeg = encoded(kImageTypeJPEG);
    // FF C0 begins the baseline frame header. After the marker come two bytes of length and one of
    // precision, so the height is at offset 5 and the width at 7, highest byte first; EA 60 is
    // 60000.
    const qsizetype frame = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    for (qsizetype at : {frame + 5, frame + 7}) {
        jpeg[at] = char(0xEA);
        jpeg[at + 1] = char(0x60);
    }
    EXPECT_NE(decodeMessage(jpeg).find("limit"), std::string::npos);
    ThumbnailOptions small;
    small.maxPixelSize = 64;
    small.createFromImageAlways = true;
    std::string thumbnailError;
    EXPECT_FALSE(ImageSource::createWithData(jpeg)->createThumbnailAtIndex(0, small, &thumbnailError));
    EXPECT_NE(thumbnailError.find("limit"), std::string::npos) << thumbnailError;

    // The limits are the caller's to lower.
    EXPECT_NE(decodeMessage(encoded(kImageTypeJPEG), ImageLimits{100, 1000}).find("limit"), std::string::npos);
}

TEST(ImageSourceHostileInput, TextChunkBombsAndFalseLengthsLeaveMetadataUnread)
{
    // A raw EXIF profile declaring 99 GB, and a text chunk inflating to 40 MB.
    const QByteArray lying = pngWithText("Raw profile type exif", "\nexif\n  99999999999\n0000");
    // 40 << 20 is 41,943,040 bytes of one letter, which shrink to a small chunk and so cost little
    // until inflated.
    const QByteArray bomb = pngWithText("Comment", QByteArray(40 << 20, 'a'));
    for (const QByteArray& file : {lying, bomb}) {
        auto source = ImageSource::createWithData(file);
        const Dictionary properties = source->propertiesAtIndex(0);
        // The bad chunk costs only its own metadata: the size from the header and the picture
        // itself must still be available.
        EXPECT_EQ(properties.integer("PixelWidth"), 48);
        EXPECT_TRUE(properties.dictionary("{Exif}").isEmpty());
        EXPECT_TRUE(source->createImageAtIndex(0));
    }
}

TEST(ImageSourceHostileInput, LargePhotosPassTheImageReadersOwnLimit)
{
    // 7000 x 6000 = 42 megapixels, 168 MB decoded: above Qt's default 128 MB limit.
    QImage large(7000, 6000, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    QByteArray bmp;
    {
        // The block ends the buffer's use of the byte array before the bytes are handed to the
        // source.
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(large.save(&buffer, "BMP"));
    }
    // Releases the 168 MB of the original before the decoder needs as much again.
    large = QImage();
    std::string error;
    auto source = ImageSource::createWithData(bmp, &error);
    EXPECT_EQ(source->type(), kImageTypeBMP);
    auto bitmap = source->createImageAtIndex(0, &error);
    ASSERT_TRUE(bitmap) << error;
    EXPECT_EQ(bitmap->pixelCount(), 42'000'000u);
}

// Unrecognisable data still gives a source, with no type and no images, whereas empty data gives
// none. The second part makes 3 * 60 = 180 damaged files and accepts any outcome except a failure
// without a message.
TEST(ImageSourceHostileInput, GarbageAndDamagedFilesNeverCrash)
{
    std::mt19937 random(42);
    QByteArray garbage(4096, '\0');
    for (char& c : garbage)
        c = char(random());
    std::string error;
    auto source = ImageSource::createWithData(garbage, &error);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "");
    EXPECT_EQ(source->count(), 0u);
    EXPECT_FALSE(source->createImageAtIndex(0, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ImageSource::createWithData(QByteArray(), &error));

    // Flip bytes all over valid files; each decode either succeeds or reports.
    for (std::string_view type : {kImageTypeJPEG, kImageTypePNG, kImageTypeTIFF}) {
        // The EXIF entry gives the random damage some metadata to hit besides the picture data.
        const QByteArray whole = encoded(type, Dictionary{{"{Exif}", Dictionary{{"ISOSpeedRatings", Value::Array{100}}}}});
        for (int round = 0; round < 60; ++round) {
            // Each round starts from the intact file, so damage does not build up and at most four
            // bytes differ.
            QByteArray damaged = whole;
            for (int k = 0; k < 4; ++k)
                damaged[qsizetype(random() % std::uint32_t(damaged.size()))] = char(random());
            const std::string message = decodeMessage(damaged);
            EXPECT_NE(message, "no message");
        }
    }
}

// A missing file, a folder and a null path must all be turned down when the source is created,
// before any decoding.
TEST(ImageSourceHostileInput, MissingPathsAndFoldersGiveNoSource)
{
    QTemporaryDir folder;
    std::string error;
    EXPECT_FALSE(ImageSource::createWithFile(folder.filePath("none.jpg"), &error));
    EXPECT_NE(error.find("No file"), std::string::npos);
    EXPECT_FALSE(ImageSource::createWithFile(folder.path(), &error));
    EXPECT_FALSE(ImageSource::createWithFile(QString(), &error));
}
