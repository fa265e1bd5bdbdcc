#pragma once

// Hostile image files, made byte by byte or from our own encoders, one table per loader: each
// file must be refused for the reason given. Shared by the loader tests and the peak-memory
// benchmark (bench/graphics/hostile_files_bench).

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "support/FormatFixtures.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>
#include <zlib.h>

namespace hostile {

inline std::shared_ptr<const Bitmap> rgb(int w, int h, bool smooth)
{
    std::mt19937 random(7);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * w + x) * 3;
            p[0] = smooth ? std::uint8_t(x * 255 / w) : std::uint8_t(random());
            p[1] = smooth ? std::uint8_t(y * 255 / h) : std::uint8_t(random());
            p[2] = smooth ? std::uint8_t(128) : std::uint8_t(random());
        }
    }
    return Bitmap::make(w, h, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels));
}

inline QByteArray encoded(const std::shared_ptr<const Bitmap>& bitmap, std::string_view type,
                          const Dictionary& properties = {})
{
    auto destination = ImageDestination::createWithData(type, 1);
    destination->addImage(bitmap, properties);
    return destination->finalize() ? destination->data() : QByteArray();
}

inline void putBE16(QByteArray& b, qsizetype at, unsigned v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

inline void putBE32(QByteArray& b, qsizetype at, std::uint32_t v)
{
    putBE16(b, at, v >> 16);
    putBE16(b, at + 2, v & 0xFFFF);
}

inline QByteArray le16(unsigned v)
{
    return QByteArray(1, char(v)) + QByteArray(1, char(v >> 8));
}

inline QByteArray le32(std::uint32_t v)
{
    return le16(v & 0xFFFF) + le16(v >> 16);
}

inline std::uint32_t crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One PNG chunk with its length and checksum.
inline QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out(4, '\0');
    putBE32(out, 0, std::uint32_t(data.size()));
    out += type + data + QByteArray(4, '\0');
    putBE32(out, out.size() - 4, crc32(type + data));
    return out;
}

// A PNG whose header claims another size (checksum mended).
inline QByteArray pngClaiming(const QByteArray& png, std::uint32_t width, std::uint32_t height)
{
    QByteArray out = png;
    putBE32(out, 16, width);
    putBE32(out, 20, height);
    putBE32(out, 29, crc32(out.mid(12, 17)));
    return out;
}

// A grey PNG of the given bits per sample around already deflated image data.
inline QByteArray greyPng(std::uint32_t width, std::uint32_t height, int bitsPerSample, const QByteArray& imageData)
{
    QByteArray header(13, '\0');
    putBE32(header, 0, width);
    putBE32(header, 4, height);
    header[8] = char(bitsPerSample); // colour type 0: grey
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", imageData)
        + pngChunk("IEND", {});
}

// A valid black 8-bit grey PNG with two grey pixels in each row, which deflates to about a
// six-hundredth of its pixels, its image data deflated a row at a time.
inline QByteArray sparseGreyPng(std::uint32_t width, std::uint32_t height)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    std::vector<Bytef> row(std::size_t(width) + 1, 0);
    std::mt19937 random(11);
    QByteArray packed;
    std::vector<Bytef> out(1 << 16);
    for (std::uint32_t y = 0; y <= height; ++y) {
        std::fill(row.begin(), row.end(), Bytef(0));
        for (int k = 0; k < 2; ++k)
            row[1 + random() % width] = Bytef(random());
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = y < height ? uInt(row.size()) : 0;
        const int flush = y < height ? Z_NO_FLUSH : Z_FINISH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            packed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return greyPng(width, height, 8, packed);
}

// A valid black grey PNG of the given bits per sample, deflated a row at a time.
inline QByteArray blackGreyPng(std::uint32_t width, std::uint32_t height, int bitsPerSample)
{
    z_stream stream{};
    deflateInit(&stream, 9);
    const std::vector<Bytef> row((std::size_t(width) * std::size_t(bitsPerSample) + 7) / 8 + 1, 0);
    std::vector<Bytef> out(1 << 16);
    QByteArray packed;
    for (std::uint32_t y = 0; y <= height; ++y) {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, y < height ? Z_NO_FLUSH : Z_FINISH);
            packed.append(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return greyPng(width, height, bitsPerSample, packed);
}

// A JPEG whose frame header claims another size.
inline QByteArray jpegClaiming(const QByteArray& jpeg, unsigned width, unsigned height)
{
    QByteArray out = jpeg;
    const qsizetype frame = out.indexOf("\xFF\xC0");
    putBE16(out, frame + 5, height);
    putBE16(out, frame + 7, width);
    return out;
}

// Little-endian TIFF with one directory: data at offset 8, then the directory; values of
// more than four bytes follow the directory.
struct Tag
{
    std::uint16_t tag;
    std::uint16_t type; // 3 SHORT, 4 LONG
    std::vector<std::uint32_t> values;
};

inline QByteArray tiff(std::vector<Tag> tags, const QByteArray& data)
{
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.tag < b.tag; });
    QByteArray pixels = data;
    if (pixels.size() % 2)
        pixels += '\0';
    const std::uint32_t directory = 8 + std::uint32_t(pixels.size());
    std::uint32_t extra = directory + 2 + 12 * std::uint32_t(tags.size()) + 4;
    QByteArray entries, arrays;
    for (const Tag& t : tags) {
        QByteArray values;
        for (std::uint32_t v : t.values)
            values += t.type == 3 ? le16(v) : le32(v);
        entries += le16(t.tag) + le16(t.type) + le32(std::uint32_t(t.values.size()));
        if (values.size() <= 4) {
            entries += values + QByteArray(4 - values.size(), '\0');
        } else {
            entries += le32(extra + std::uint32_t(arrays.size()));
            arrays += values;
        }
    }
    return "II" + le16(42) + le32(directory) + pixels + le16(unsigned(tags.size())) + entries + le32(0) + arrays;
}

// A valid black 8-bit grey TIFF in deflated strips of 16 rows.
inline QByteArray blackGreyTiff(std::uint32_t width, std::uint32_t height)
{
    const QByteArray zeros(qsizetype(width) * 16, '\0');
    uLongf size = compressBound(uLong(zeros.size()));
    QByteArray strip(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(strip.data()), &size, reinterpret_cast<const Bytef*>(zeros.constData()),
              uLong(zeros.size()), 9);
    strip.truncate(qsizetype(size));
    if (strip.size() % 2)
        strip += '\0'; // each strip starts at an even offset
    const std::uint32_t strips = (height + 15) / 16;
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t i = 0; i < strips; ++i)
        offsets.push_back(8 + i * std::uint32_t(strip.size()));
    return tiff({{256, 4, {width}},
                 {257, 4, {height}},
                 {258, 3, {8}},
                 {259, 3, {8}},
                 {262, 3, {1}},
                 {273, 4, offsets},
                 {277, 3, {1}},
                 {278, 4, {16}},
                 {279, 4, std::vector<std::uint32_t>(strips, std::uint32_t(strip.size()))}},
                strip.repeated(strips));
}

// An 8 x 8 grey picture stored in tiles of the given size.
inline QByteArray tiledTiff(std::uint32_t tileWidth, std::uint32_t tileHeight, unsigned compression,
                            unsigned photometric)
{
    const QByteArray data(64, '\x55');
    std::vector<Tag> tags{{256, 4, {8}}, {257, 4, {8}}, {258, 3, {8}}, {259, 3, {compression}},
                          {262, 3, {photometric}}, {277, 3, {1}}, {322, 4, {tileWidth}},
                          {323, 4, {tileHeight}}, {324, 4, {8}}, {325, 4, {64}}};
    if (photometric == 3) {
        std::vector<std::uint32_t> map(768);
        for (std::size_t i = 0; i < map.size(); ++i)
            map[i] = std::uint32_t(i % 256) * 257;
        tags.push_back({320, 3, map});
    }
    return tiff(tags, data);
}

// A photo carrying `thumbnail` as its EXIF thumbnail.
inline QByteArray withExifThumbnail(const QByteArray& photo, const QByteArray& thumbnail)
{
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(photo.constData()), long(photo.size()));
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            long(thumbnail.size()));
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    QByteArray out(qsizetype(io.size()), '\0');
    io.read(reinterpret_cast<Exiv2::byte*>(out.data()), long(out.size()));
    io.close();
    return out;
}

inline QByteArray riffChunk(const QByteArray& type, const QByteArray& data)
{
    QByteArray out = type + le32(std::uint32_t(data.size())) + data;
    if (data.size() % 2)
        out += '\0';
    return out;
}

inline QByteArray le24(std::uint32_t v)
{
    return le16(v & 0xFFFF) + QByteArray(1, char(v >> 16));
}

// An animated WebP of 184 bytes: one 1 x 1 frame on a 16383 x 16383 canvas.
inline QByteArray animatedWebP()
{
    const QByteArray header = QByteArray(1, char(0x02)) + QByteArray(3, '\0') + le24(16382) + le24(16382);
    const QByteArray onePixel = QByteArray::fromHex("2f000000000710fd8ffe0722a2ff01"); // lossless, 1 x 1
    const QByteArray frame = le24(0) + le24(0) + le24(0) + le24(0) + le24(100) + QByteArray(1, '\0')
        + riffChunk("VP8L", onePixel);
    const QByteArray body = "WEBP" + riffChunk("VP8X", header) + riffChunk("ANIM", QByteArray(6, '\0'))
        + riffChunk("ANMF", frame);
    return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

// A BMP header claiming 3000 x 3000 24-bit pixels, with 64 bytes of them.
inline QByteArray shortBmp()
{
    const QByteArray info = le32(40) + le32(3000) + le32(3000) + le16(1) + le16(24) + le32(0) + le32(0)
        + le32(2835) + le32(2835) + le32(0) + le32(0);
    const QByteArray body = info + QByteArray(64, '\x7f');
    return "BM" + le32(14 + std::uint32_t(body.size())) + le32(0) + le32(54) + body;
}

// A GIF whose logical screen (what the reader decodes onto) dwarfs its one frame, by which
// the reader reports its size.
inline QByteArray gifOnHugeScreen()
{
    return "GIF89a" + le16(27144) + le16(7956) + QByteArray(3, '\0') + ',' + le16(0) + le16(0) + le16(8) + le16(6)
        + QByteArray(1, '\0') + QByteArray("\x02\x02\x44\x01\x00", 5) + ';';
}

// OpenEXR files written byte by byte: uncompressed scan lines of one half-float channel "Y".
// Each attribute is written with the size given, which may differ from its value's length.
struct ExrAttribute
{
    QByteArray name;
    QByteArray type;
    std::int32_t size;
    QByteArray value;
};

inline QByteArray exrValue(std::initializer_list<std::uint32_t> words)
{
    QByteArray value;
    for (std::uint32_t word : words)
        value += le32(word);
    return value;
}

inline std::vector<ExrAttribute> exrHeader(std::uint32_t width, std::uint32_t height)
{
    const QByteArray channels = QByteArray("Y", 2) + exrValue({1, 0, 1, 1}) + QByteArray(1, '\0');
    const QByteArray window = exrValue({0, 0, width - 1, height - 1});
    return {{"channels", "chlist", std::int32_t(channels.size()), channels},
            {"compression", "compression", 1, QByteArray(1, '\0')},
            {"dataWindow", "box2i", 16, window},
            {"displayWindow", "box2i", 16, window},
            {"lineOrder", "lineOrder", 1, QByteArray(1, '\0')},
            {"pixelAspectRatio", "float", 4, exrValue({0x3F800000})},
            {"screenWindowCenter", "v2f", 8, exrValue({0, 0})},
            {"screenWindowWidth", "float", 4, exrValue({0x3F800000})}};
}

inline QByteArray exrHeaderBytes(const std::vector<ExrAttribute>& attributes)
{
    QByteArray bytes;
    for (const ExrAttribute& a : attributes)
        bytes += a.name + '\0' + a.type + '\0' + le32(std::uint32_t(a.size)) + a.value;
    return bytes + '\0';
}

// `version` 2, with 0x200 for a tiled file and 0x1000 for several parts (headers after the
// first are given in `others`); the offset table and rows follow for the first part's
// `height` scan lines of `width` pixels.
// `stored` pixels of each line are written (all of them by default), each chunk declaring
// what it holds.
inline QByteArray exrFile(std::uint32_t width, std::uint32_t height, const std::vector<ExrAttribute>& attributes,
                          std::uint32_t version = 2, const std::vector<std::vector<ExrAttribute>>& others = {},
                          std::optional<std::uint32_t> stored = std::nullopt)
{
    QByteArray header = QByteArray("\x76\x2F\x31\x01", 4) + le32(version) + exrHeaderBytes(attributes);
    for (const auto& other : others)
        header += exrHeaderBytes(other);
    if (!others.empty())
        header += '\0';
    const std::uint64_t rowsStart = std::uint64_t(header.size()) + 8ull * height;
    QByteArray table;
    QByteArray rows;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint64_t offset = rowsStart + std::uint64_t(rows.size());
        table += le32(std::uint32_t(offset)) + le32(std::uint32_t(offset >> 32));
        const std::uint32_t pixels = stored.value_or(width);
        rows += le32(y) + le32(pixels * 2);
        for (std::uint32_t x = 0; x < pixels; ++x)
            rows += le16(0x3800); // 0.5
    }
    return header + table + rows;
}

// A valid black ZIP-compressed OpenEXR of one half-float channel "Y", made quickly at any
// size: every block of 16 lines is the same deflated run of zeros.
inline QByteArray exrBlackZip(std::uint32_t width, std::uint32_t height)
{
    auto attributes = exrHeader(width, height);
    attributes[1].value = QByteArray(1, char(3)); // ZIP, 16 lines a block
    const QByteArray header = QByteArray("\x76\x2F\x31\x01", 4) + le32(2) + exrHeaderBytes(attributes);
    const auto deflated = [](std::uint32_t bytes) {
        const QByteArray zeros(qsizetype(bytes), '\0');
        uLongf size = compressBound(uLong(bytes));
        QByteArray out(qsizetype(size), '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(zeros.constData()),
                  uLong(bytes), 9);
        out.truncate(qsizetype(size));
        return out;
    };
    const std::uint32_t blocks = (height + 15) / 16;
    const QByteArray full = deflated(width * 2 * 16), last = deflated(width * 2 * (height - (blocks - 1) * 16));
    const std::uint64_t chunksStart = std::uint64_t(header.size()) + 8ull * blocks;
    QByteArray table, chunks;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint64_t offset = chunksStart + std::uint64_t(chunks.size());
        table += le32(std::uint32_t(offset)) + le32(std::uint32_t(offset >> 32));
        const QByteArray& data = b + 1 == blocks ? last : full;
        chunks += le32(b * 16) + le32(std::uint32_t(data.size())) + data;
    }
    return header + table + chunks;
}

// The header with `name` given another declared size and the attributes `after` following it.
inline std::vector<ExrAttribute> exrWith(std::vector<ExrAttribute> attributes, const char* name, std::int32_t size,
                                         const std::vector<ExrAttribute>& after = {})
{
    for (auto at = attributes.begin(); at != attributes.end(); ++at) {
        if (at->name == name) {
            at->size = size;
            attributes.insert(at + 1, after.begin(), after.end());
            break;
        }
    }
    return attributes;
}

// A JPEG 2000 codestream written marker by marker: one quality layer, the reversible
// transform, no precinct partition and every packet empty (a valid image of mid grey), with
// its tiles written in order up to `tilesWritten` (-1: all of them).
struct J2kSpec
{
    std::uint32_t width = 128, height = 128, tileWidth = 128, tileHeight = 128;
    int components = 1, precision = 8, levels = 5;
    int tilesWritten = -1;
};

inline void appendBE16(QByteArray& b, unsigned v)
{
    b.append(char(v >> 8));
    b.append(char(v));
}

inline void appendBE32(QByteArray& b, std::uint32_t v)
{
    appendBE16(b, v >> 16);
    appendBE16(b, v & 0xFFFF);
}

inline QByteArray j2kCodestream(const J2kSpec& s)
{
    QByteArray out;
    appendBE16(out, 0xFF4F); // SOC
    appendBE16(out, 0xFF51); // SIZ
    appendBE16(out, 38 + 3 * unsigned(s.components));
    appendBE16(out, 0);
    for (std::uint32_t v : {s.width, s.height, 0u, 0u, s.tileWidth, s.tileHeight, 0u, 0u})
        appendBE32(out, v);
    appendBE16(out, unsigned(s.components));
    for (int c = 0; c < s.components; ++c)
        out += QByteArray(1, char(s.precision - 1)) + "\x01\x01";
    appendBE16(out, 0xFF52); // COD: one layer, s.levels decompositions, 64 x 64 code-blocks, 5-3
    appendBE16(out, 12);
    out += QByteArray("\0\0\0\x01\0", 5) + char(s.levels) + QByteArray("\x04\x04\0\x01", 4);
    appendBE16(out, 0xFF5C); // QCD: no quantisation
    appendBE16(out, 3 + 3 * unsigned(s.levels) + 1);
    out += char(0x40) + QByteArray(3 * s.levels + 1, char((s.precision + 2) << 3));
    const std::uint32_t tiles =
        ((s.width + s.tileWidth - 1) / s.tileWidth) * ((s.height + s.tileHeight - 1) / s.tileHeight);
    const int packets = (s.levels + 1) * s.components;
    for (std::uint32_t t = 0; t < (s.tilesWritten < 0 ? tiles : std::uint32_t(s.tilesWritten)); ++t) {
        appendBE16(out, 0xFF90); // SOT
        appendBE16(out, 10);
        appendBE16(out, t);
        appendBE32(out, 14 + std::uint32_t(packets));
        out += QByteArray("\0\x01", 2);
        appendBE16(out, 0xFF93); // SOD, then one byte for each empty packet
        out += QByteArray(packets, '\0');
    }
    appendBE16(out, 0xFFD9); // EOC
    return out;
}

struct Case
{
    const char* name;
    std::function<QByteArray()> file;
    const char* refusal;    // part of the message
    bool thumbnail = false; // ask for the embedded thumbnail instead of the image
};

// PNG files.
inline std::vector<Case> pngCases()
{
    return {
        {"size far beyond the data",
         [] { return pngClaiming(encoded(rgb(48, 32, false), kImageTypePNG), 30000, 30000); }, "too short"},
        {"cut after a third of its rows",
         [] {
             const QByteArray whole = encoded(rgb(1000, 800, false), kImageTypePNG);
             return whole.left(whole.size() / 3);
         },
         "ends after"},
        {"13500 x 13500 sparse grey, 270 KB, cut short near its end",
         [] {
             const QByteArray whole = sparseGreyPng(13500, 13500);
             return whole.left(whole.size() * 19 / 20);
         },
         "ends after"},
        {"damaged image data",
         [] {
             QByteArray png = encoded(rgb(300, 200, false), kImageTypePNG);
             for (qsizetype at = png.size() / 2; at < png.size() / 2 + 64; ++at)
                 png[at] = char(~png[at]);
             return png;
         },
         "PNG"},
    };
}

// TIFF files.
inline std::vector<Case> tiffCases()
{
    return {
        {"tiles of 4096 x 2097152 on 8 x 8 pixels", [] { return tiledTiff(4096, 2097152, 1, 1); }, "too short"},
        {"huge tiles in a coding without a known bound", [] { return tiledTiff(4096, 2097152, 50000, 1); },
         "damaged tile"},
        {"huge palette tiles read whole", [] { return tiledTiff(4096, 2097152, 50000, 3); }, "too large"},
        {"size far beyond the data",
         [] {
             return tiff({{256, 4, {30000}}, {257, 4, {30000}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                          {273, 4, {8}}, {277, 3, {1}}, {278, 4, {30000}}, {279, 4, {16}}},
                         QByteArray(16, '\x40'));
         },
         "too short"},
        {"strip length past the end of the file",
         [] {
             return tiff({{256, 4, {64}}, {257, 4, {64}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                          {273, 4, {8}}, {277, 3, {1}}, {278, 4, {64}}, {279, 4, {0xFFFFFFF0u}}},
                         QByteArray(100, '\x40'));
         },
         "too short"},
        {"damaged LZW strips",
         [] {
             QByteArray damaged = encoded(rgb(1000, 800, false), kImageTypeTIFF,
                                          Dictionary{{"{TIFF}", Dictionary{{"Compression", 5}}}});
             for (qsizetype at = damaged.size() / 3; at < damaged.size() / 2; ++at)
                 damaged[at] = char(0xFF);
             return damaged;
         },
         "ends after"},
        {"200 bytes declaring 42753 samples per pixel in a coding without a known bound",
         [] {
             return tiff({{256, 4, {37500}}, {257, 4, {1}}, {258, 3, {8}}, {259, 3, {50000}}, {262, 3, {1}},
                          {273, 4, {8}}, {277, 3, {42753}}, {278, 4, {1}}, {279, 4, {16}}},
                         QByteArray(16, '\x40'));
         },
         "42753 samples per pixel"},
        {"cut before its directory", [] {
             const QByteArray whole = encoded(rgb(300, 200, false), kImageTypeTIFF);
             return whole.left(whole.size() / 2);
         },
         "Not a readable TIFF file"},
    };
}

// JPEG files.
inline std::vector<Case> jpegCases()
{
    return {
        {"frame header enlarged to 30000 x 30000",
         [] { return jpegClaiming(encoded(rgb(64, 48, false), kImageTypeJPEG), 30000, 30000); }, "too short"},
        {"frame header enlarged within what the data could hold",
         [] { return jpegClaiming(encoded(rgb(600, 400, false), kImageTypeJPEG), 1200, 400); }, "Corrupt JPEG data"},
        {"scan cut short by a marker",
         [] {
             QByteArray jpeg = encoded(rgb(600, 400, false), kImageTypeJPEG);
             const qsizetype at = jpeg.size() / 2;
             jpeg[at] = char(0xFF);
             jpeg[at + 1] = char(0xD9);
             return jpeg;
         },
         "Corrupt JPEG data"},
        {"truncated",
         [] {
             const QByteArray whole = encoded(rgb(600, 400, false), kImageTypeJPEG);
             return whole.left(whole.size() * 2 / 3);
         },
         "Premature end of JPEG file"},
    };
}

// JPEG 2000 codestreams.
inline std::vector<Case> jpeg2000Cases()
{
    J2kSpec fourTiles;
    fourTiles.tileWidth = fourTiles.tileHeight = 64;
    return {
        {"3 of its 4 tiles missing",
         [=] {
             J2kSpec cut = fourTiles;
             cut.tilesWritten = 1;
             return j2kCodestream(cut);
         },
         "lacks 3 of its 4 tiles"},
        {"20000 x 20000 grey of empty packets, 32 levels",
         [] {
             J2kSpec grey;
             grey.width = grey.height = grey.tileWidth = grey.tileHeight = 20000;
             grey.levels = 32;
             return j2kCodestream(grey);
         },
         "too small for its 20000 x 20000"},
        {"16000 x 16000 RGBA of 16 bits of empty packets",
         [] {
             J2kSpec rgba;
             rgba.width = rgba.height = rgba.tileWidth = rgba.tileHeight = 16000;
             rgba.components = 4;
             rgba.precision = 16;
             return j2kCodestream(rgba);
         },
         "too small for its 16000 x 16000"},
        {"65535 tiles of 1 x 1, one written",
         [] {
             J2kSpec tiny;
             tiny.width = 255;
             tiny.height = 257;
             tiny.tileWidth = tiny.tileHeight = 1;
             tiny.levels = 0;
             tiny.tilesWritten = 1;
             return j2kCodestream(tiny);
         },
         "too small for its 255 x 257 pixels"},
        {"a tile-part running past the end",
         [=] {
             QByteArray file = j2kCodestream(fourTiles);
             const qsizetype last = file.lastIndexOf(QByteArray("\xFF\x90", 2));
             putBE32(file, last + 6, 4096);
             return file;
         },
         "ends inside tile 4"},
    };
}

// A lossless-JPEG DNG of width x height whose sensor strip is `strip`.
inline QByteArray losslessDng(int width, int height, const QByteArray& strip)
{
    fixtures::DngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.compression = 7;
    spec.sensorData = strip;
    return fixtures::makeDng(spec);
}

inline QByteArray randomBytes(int count)
{
    std::mt19937 random(5);
    QByteArray bytes(count, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

// The head of a lossless JPEG of one 16-bit component (one Huffman table whose every code is
// 8 bits long), up to its scan.
inline QByteArray losslessJpegHead(unsigned width, unsigned height)
{
    QByteArray frame("\xFF\xD8\xFF\xC3\x00\x0B\x10\0\0\0\0\x01\x01\x11\x00", 15);
    putBE16(frame, 7, height);
    putBE16(frame, 9, width);
    QByteArray table("\xFF\xC4\x00\x24\x00", 5);
    table += QByteArray(7, '\0') + char(17) + QByteArray(8, '\0');
    for (int symbol = 0; symbol <= 16; ++symbol)
        table += char(symbol);
    return frame + table + QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x01\x00\x00", 10);
}

// Camera raw files whose sensor data cannot be what their headers declare.
inline std::vector<Case> rawCases()
{
    return {
        {"8 KB of random bytes as the lossless-JPEG strip of 4000 x 3000",
         [] { return losslessDng(4000, 3000, randomBytes(8192)); }, "too short for its 4000 x 3000"},
        {"8 KB of random bytes declaring 19000 x 19000", [] { return losslessDng(19000, 19000, randomBytes(8192)); },
         "too short for its 19000 x 19000"},
        {"random bytes as the lossless-JPEG strip of 256 x 256",
         [] { return losslessDng(256, 256, randomBytes(65536)); }, "is no lossless JPEG"},
        {"a lossless-JPEG strip that ends inside its scan",
         [] { return losslessDng(256, 256, losslessJpegHead(256, 256) + randomBytes(4000)) + QByteArray(8192, '\0'); },
         "ends inside its scan"},
    };
}

// Files read through Qt (bounded by their length).
inline std::vector<Case> qtReadCases()
{
    return {
        {"animated WebP with a 16383 x 16383 canvas", animatedWebP, "too short"},
        {"BMP claiming 3000 x 3000 with 64 bytes of pixels", shortBmp, "too short"},
        {"GIF of one 8 x 6 frame on a 27144 x 7956 screen", gifOnHugeScreen, "too short"},
    };
}

// Photos whose embedded thumbnail must not be used (ask for the thumbnail, not the image).
inline std::vector<Case> thumbnailCases()
{
    const auto photo = [] { return encoded(rgb(400, 300, true), kImageTypeJPEG); };
    return {
        {"thumbnail claiming 30000 x 30000",
         [=] {
             const QByteArray thumbnail = jpegClaiming(encoded(rgb(40, 30, false), kImageTypeJPEG), 30000, 30000);
             return withExifThumbnail(photo(), thumbnail);
         },
         "embedded thumbnail is not usable", true},
        {"thumbnail larger than the image",
         [=] { return withExifThumbnail(photo(), encoded(rgb(800, 600, true), kImageTypeJPEG)); },
         "larger than the image", true},
    };
}

// OpenEXR files whose header the library would read otherwise than its declared sizes say, so
// that it allocates from bytes never checked (here an attribute of 1.8 GB), or whose offset
// table cannot be in the file (refused before 3 GB of pixels are taken).
inline std::vector<Case> exrCases()
{
    const ExrAttribute huge{"x", "blob", 0x70000000, {}};
    const ExrAttribute part{"name", "string", 4, "left"};
    const ExrAttribute scanLines{"type", "string", 13, "scanlineimage"};
    // A channel list (the image's own or another) declaring its entries and the huge attribute.
    const auto longChannelList = [=](const char* name) {
        auto header = exrHeader(8, 4);
        const bool own = QByteArray(name) == "channels";
        if (!own)
            header.push_back(header[0]);
        ExrAttribute& list = own ? header[0] : header.back();
        list.name = name;
        list.value += huge.name + '\0' + huge.type + '\0' + le32(std::uint32_t(huge.size));
        list.size = std::int32_t(list.value.size());
        return exrFile(8, 4, header);
    };
    return {
        {"fixed-size value declaring fewer bytes",
         [=] { return exrFile(8, 4, exrWith(exrHeader(8, 4), "displayWindow", 1, {huge})); },
         "does not match its size"},
        {"channel list declaring more bytes than its entries", [=] { return longChannelList("channels"); },
         "channel list is damaged"},
        {"other channel list declaring more bytes than its entries", [=] { return longChannelList("ls"); },
         "channel list is damaged"},
        {"second part with a value declaring fewer bytes",
         [=] {
             auto first = exrHeader(8, 4);
             first.insert(first.end(), {part, scanLines});
             auto second = exrWith(first, "displayWindow", 1, {huge});
             return exrFile(8, 4, first, 2 | 0x1000, {second});
         },
         "does not match its size"},
        {"64 lines whose chunks hold half their pixels", [] { return exrFile(32, 64, exrHeader(32, 64), 2, {}, 16); },
         "does not hold the bytes of its lines"},
        {"20000 x 20000 of empty chunks, 320 KB",
         [] { return exrFile(20000, 20000, exrHeader(20000, 20000), 2, {}, 0); },
         "does not hold the bytes of its lines"},
        {"16384 x 16384 black in deflated blocks, 540 KB", [] { return exrBlackZip(16384, 16384); },
         "too small for its 16384 x 16384"},
        {"16384 x 16384 in tiles of 2 x 1, offset table cut short",
         [] {
             auto header = exrHeader(16384, 16384);
             header.push_back({"tiles", "tiledesc", 9, exrValue({2, 1}) + QByteArray(1, '\0')});
             return QByteArray("\x76\x2F\x31\x01", 4) + le32(2 | 0x200) + exrHeaderBytes(header) + QByteArray(64, '\0');
         },
         "too short for the chunks"},
    };
}

} // namespace hostile
