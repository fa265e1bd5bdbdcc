/*
 * Builds complete small image files in memory for DNG, PSD, EXR and GIF, and through
 * ImageDestination for other types. putBE() and putLE() write the numbers from which the handmade
 * formats are put together. The DNG and PSD builders take a spec struct whose defaults already
 * give a usable picture, except that a PSD needs its planes supplied. Formats that store offsets
 * have their layout measured first and written second, so the size helpers and the writers must
 * agree to the byte. Specs are not checked: dimensions, planes and precompressed data have to fit
 * together.
 */
#pragma once

// Small image files of every readable type, written byte by byte (or through the format's own
// library) so that tests, the fuzz corpus and the benchmarks need no files from elsewhere.

#include "platform/graphics/ImageDestination.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <Iex.h>
#include <half.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fixtures {

// The bitmap written as a file of the type through ImageDestination; empty when that fails.
inline QByteArray encoded(const std::shared_ptr<const Bitmap>& bitmap, std::string_view type,
                          const Dictionary& properties = {})
{
    // Null when no destination can be made for the type, which gives the same empty result as a
    // failed finalize().
    auto destination = ImageDestination::createWithData(type, 1);
    if (!destination)
        return {};
    destination->addImage(bitmap, properties);
    return destination->finalize() ? destination->data() : QByteArray();
}

// Writes the lowest bytes of the value, most significant first, and drops the bits above them: 300
// in two bytes is 01 2C.
inline void putBE(QByteArray& out, std::uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// The same with the least significant byte first: 300 in two bytes is 2C 01.
inline void putLE(QByteArray& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// ---------------------------------------------------------------------------------------------
// Little-endian TIFF directories, enough for a DNG.

struct TiffTag
{
    std::uint16_t tag;
    std::uint16_t type; // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL
    // Number of values, not of bytes: three SHORTs have a count of 3 and a value of 6 bytes.
    std::uint32_t count;
    QByteArray value;   // little-endian
};

// Each value is cut to 16 bits. Up to two of them fit inside a directory entry; three, as in {8,
// 8, 8}, are stored after the directory.
inline TiffTag shorts(std::uint16_t tag, std::vector<std::uint32_t> values)
{
    QByteArray v;
    for (auto x : values)
        putLE(v, x, 2);
    return {tag, 3, std::uint32_t(values.size()), v};
}
inline TiffTag longs(std::uint16_t tag, std::vector<std::uint32_t> values)
{
    QByteArray v;
    for (auto x : values)
        putLE(v, x, 4);
    return {tag, 4, std::uint32_t(values.size()), v};
}
inline TiffTag bytes(std::uint16_t tag, std::vector<std::uint8_t> values)
{
    QByteArray v;
    for (auto x : values)
        v.append(char(x));
    return {tag, 1, std::uint32_t(values.size()), v};
}
// The terminating zero is part of the value and of the count, so "Kelvane" is stored as 8 bytes.
inline TiffTag ascii(std::uint16_t tag, const std::string& text)
{
    QByteArray v(text.c_str(), qsizetype(text.size() + 1));
    return {tag, 2, std::uint32_t(v.size()), v};
}
// Each value is a numerator and a denominator of four bytes, so even a single one is too long for
// an entry. Negative numerators keep their two's complement bits, which a reader understands only
// with the signed type 10.
inline TiffTag rationals(std::uint16_t tag, std::vector<std::pair<std::int32_t, std::int32_t>> values,
                         bool isSigned = false)
{
    QByteArray v;
    for (auto [n, d] : values) {
        putLE(v, std::uint32_t(n), 4);
        putLE(v, std::uint32_t(d), 4);
    }
    return {tag, std::uint16_t(isSigned ? 10 : 5), std::uint32_t(values.size()), v};
}

// Bytes a directory takes: entries, next pointer and the values that do not fit an entry.
inline std::uint32_t directorySize(const std::vector<TiffTag>& tags)
{
    // Must match what directory() writes, since makeDng() places everything after a directory by
    // this number. The EXIF directory there has five entries, 2 + 60 + 4 = 66 bytes, plus values
    // of 8, 8, 20 and 8 bytes outside the entries: 110 in all.
    std::uint32_t size = 2 + 12 * std::uint32_t(tags.size()) + 4;
    for (const TiffTag& t : tags)
        if (t.value.size() > 4)
            size += std::uint32_t(t.value.size() + (t.value.size() & 1));
    return size;
}

// The directory written as if it starts at file offset `at`.
inline QByteArray directory(std::vector<TiffTag> tags, std::uint32_t at)
{
    // TIFF wants the entries in ascending tag order. The vector is a copy, so the caller's own
    // order is left alone.
    std::sort(tags.begin(), tags.end(), [](const TiffTag& a, const TiffTag& b) { return a.tag < b.tag; });
    QByteArray head, tail;
    // File offset of the first byte after the entries and the next pointer, where the long values
    // begin: five entries at offset 8 give 8 + 2 + 60 + 4 = 74.
    std::uint32_t overflow = at + 2 + 12 * std::uint32_t(tags.size()) + 4;
    putLE(head, tags.size(), 2);
    for (const TiffTag& t : tags) {
        putLE(head, t.tag, 2);
        putLE(head, t.type, 2);
        putLE(head, t.count, 4);
        // A value of up to four bytes sits in the entry itself, at its start, and is filled up
        // with zeros.
        if (t.value.size() <= 4) {
            head.append(t.value);
            head.append(QByteArray(4 - t.value.size(), '\0'));
        } else {
            // The offset is taken before the value is added to the tail. The padding after an odd
            // length keeps the next offset even and is counted in directorySize() as well.
            putLE(head, overflow + std::uint32_t(tail.size()), 4);
            tail.append(t.value);
            if (tail.size() & 1)
                tail.append('\0');
        }
    }
    // A next pointer of zero ends the chain of directories.
    putLE(head, 0, 4);
    return head + tail;
}

// ---------------------------------------------------------------------------------------------
// DNG: 16-bit Bayer data (RGGB) of a scene given as linear RGB per pixel, with the camera's
// make, model, exposure, ISO, focal length and date, and an optional 8-bit RGB preview in the
// first directory (the sensor data then in a sub-directory).

struct DngSpec
{
    int width = 64;
    int height = 48;
    int orientation = 1;
    // Linear scene colour, 0..1 per channel, at (x, y).
    std::function<void(int x, int y, double rgb[3])> scene = [](int x, int, double rgb[3]) {
        // Red on the left and green on the right. The border is fixed at x = 32, the middle of the
        // default width, and does not move when width is changed.
        rgb[0] = x < 32 ? 0.8 : 0.0;
        rgb[1] = x < 32 ? 0.0 : 0.8;
        rgb[2] = 0.0;
    };
    // Stored in place of the uncompressed sensor samples, with this compression (empty: the
    // samples of the scene, uncompressed).
    QByteArray sensorData;
    std::uint32_t compression = 1;
    bool withPreview = false;
    int previewWidth = 16;
    int previewHeight = 12;
    // Blue, which the default scene does not contain, so a test can tell the preview from the
    // developed sensor data.
    std::uint8_t previewRGB[3] = {0, 0, 255};
};

// The directories contain offsets that depend on their own sizes. They are therefore built once
// with zeros to be measured and again with the real offsets; an offset is four bytes in either
// case, so the size does not change.
inline QByteArray makeDng(const DngSpec& spec)
{
    const std::uint32_t w = std::uint32_t(spec.width), h = std::uint32_t(spec.height);
    // XYZ to linear sRGB: the "camera" sees linear sRGB, so colours come out as the scene.
    const std::vector<std::pair<std::int32_t, std::int32_t>> colorMatrix{
        {32406, 10000}, {-15372, 10000}, {-4986, 10000}, {-9689, 10000}, {18758, 10000},
        {415, 10000},   {557, 10000},    {-2040, 10000}, {10570, 10000}};
    // The EXIF entry has to stay last in this list, because both layouts below replace it through
    // back() once the offset is known.
    std::vector<TiffTag> camera{
        ascii(271, "Kelvane"),
        ascii(272, "Test Camera"),
        shorts(274, {std::uint32_t(spec.orientation)}),
        ascii(306, "2024:05:06 07:08:09"),
        bytes(50706, {1, 4, 0, 0}),
        bytes(50707, {1, 1, 0, 0}),
        ascii(50708, "Kelvane Test Camera"),
        rationals(50721, colorMatrix, true),
        rationals(50728, {{1, 1}, {1, 1}, {1, 1}}),
        shorts(50778, {21}),
        longs(34665, {0}), // EXIF directory, filled in below
    };
    // Describes the samples as one single strip of h rows. Its length is that of the given data,
    // or two bytes per pixel for the scene: 64 x 48 x 2 = 6144 with the defaults.
    auto sensorTags = [&](std::uint32_t dataAt) {
        return std::vector<TiffTag>{
            longs(254, {0}),
            longs(256, {w}),
            longs(257, {h}),
            shorts(258, {16}),
            shorts(259, {spec.compression}),
            shorts(262, {32803}),
            longs(273, {dataAt}),
            shorts(277, {1}),
            longs(278, {h}),
            longs(279, {spec.sensorData.isEmpty() ? w * h * 2 : std::uint32_t(spec.sensorData.size())}),
            shorts(284, {1}),
            shorts(33421, {2, 2}),
            bytes(33422, {0, 1, 1, 2}),
            shorts(50714, {0}),
            shorts(50717, {65535}),
        };
    };
    const std::vector<TiffTag> exif{
        rationals(33434, {{1, 125}}),
        rationals(33437, {{28, 10}}),
        shorts(34855, {400}),
        ascii(36867, "2024:05:06 07:08:09"),
        rationals(37386, {{35, 1}}),
    };

    QByteArray sensor = spec.sensorData;
    // The condition asks spec.sensorData and not sensor, which is no longer empty after the first
    // sample. With given data the loop does not run and the scene is not called.
    for (std::uint32_t y = 0; y < h && spec.sensorData.isEmpty(); ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            double rgb[3];
            spec.scene(int(x), int(y), rgb);
            // Each pixel keeps one channel: even rows alternate red and green, odd rows green and
            // blue. This has to agree with the pattern 0, 1, 1, 2 in the sensor tags, or the
            // colours would be swapped.
            const int channel = (y & 1) == 0 ? ((x & 1) == 0 ? 0 : 1) : ((x & 1) == 0 ? 1 : 2);
            // Scales to the full 16 bits with rounding: 0.8 becomes 52428 and 1.0 becomes 65535.
            // Values outside 0..1 are clamped first, so they cannot wrap around.
            putLE(sensor, std::uint32_t(std::clamp(rgb[channel], 0.0, 1.0) * 65535.0 + 0.5), 2);
        }

    // The length is given because the fourth byte is a zero, at which a plain string would end.
    // The header is 8 bytes long and the first directory follows it directly.
    QByteArray file("II*\0", 4);
    putLE(file, 8, 4);
    std::vector<TiffTag> first = camera;
    if (!spec.withPreview) {
        // First pass, with a data offset of 0, just to get the full set of tags for measuring.
        for (const TiffTag& t : sensorTags(0))
            first.push_back(t);
        // With the defaults the first directory takes 474 bytes, so the EXIF directory is at 8 +
        // 474 = 482 and the samples at 482 + 110 = 592.
        const std::uint32_t exifAt = 8 + directorySize(first);
        const std::uint32_t dataAt = exifAt + directorySize(exif);
        first = camera;
        first.back() = longs(34665, {exifAt});
        for (const TiffTag& t : sensorTags(dataAt))
            first.push_back(t);
        file += directory(first, 8);
        file += directory(exif, exifAt);
        return file + sensor;
    }
    const std::uint32_t pw = std::uint32_t(spec.previewWidth), ph = std::uint32_t(spec.previewHeight);
    // Camera tags and preview tags together make up the first directory; tag 330 points on to the
    // directory of the sensor data.
    auto previewTags = [&](std::uint32_t exifAt, std::uint32_t subAt, std::uint32_t previewAt) {
        std::vector<TiffTag> tags = camera;
        tags.back() = longs(34665, {exifAt});
        for (const TiffTag& t :
             {longs(254, {1}), longs(256, {pw}), longs(257, {ph}), shorts(258, {8, 8, 8}), shorts(259, {1}),
              shorts(262, {2}), longs(273, {previewAt}), shorts(277, {3}), longs(278, {ph}), longs(279, {pw * ph * 3}),
              shorts(284, {1}), longs(330, {subAt})})
            tags.push_back(t);
        return tags;
    };
    // The order is first directory, EXIF, sensor directory, preview, samples, and the appends
    // below must keep to it. The defaults give the offsets 452, 562, 748 and, after 16 x 12 x 3 =
    // 576 preview bytes, 1324.
    const std::uint32_t exifAt = 8 + directorySize(previewTags(0, 0, 0));
    const std::uint32_t subAt = exifAt + directorySize(exif);
    const std::uint32_t previewAt = subAt + directorySize(sensorTags(0));
    const std::uint32_t dataAt = previewAt + pw * ph * 3;
    file += directory(previewTags(exifAt, subAt, previewAt), 8);
    file += directory(exif, exifAt);
    file += directory(sensorTags(dataAt), subAt);
    // The preview is one flat colour, uncompressed, three bytes per pixel.
    for (std::uint32_t i = 0; i < pw * ph; ++i)
        file.append(reinterpret_cast<const char*>(spec.previewRGB), 3);
    return file + sensor;
}

// ---------------------------------------------------------------------------------------------
// Layered documents: only the parts a reader of the composite needs.

// PackBits, with repeat runs for three or more equal bytes.
inline QByteArray packBits(const std::uint8_t* row, std::size_t length)
{
    // The bytes 7 7 7 7 7 9 8 become FC 07 01 09 08: a run of five, then two literal bytes.
    QByteArray out;
    std::size_t i = 0;
    while (i < length) {
        std::size_t run = 1;
        // Runs stop at 128, the longest that one header byte can express.
        while (i + run < length && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 3) {
            // A negative header n means the next byte is repeated 1 - n times: a run of five is
            // written as -4, which is FC.
            out.append(char(1 - int(run)));
            out.append(char(row[i]));
            i += run;
            continue;
        }
        std::size_t literal = 0;
        while (i + literal < length && literal < 128) {
            // Literals end just before three equal bytes, which the next round then writes as a
            // run. This cannot happen at the very first byte, since a run of three would have been
            // taken above, so literal is at least 1 and the loop moves on.
            if (i + literal + 2 < length && row[i + literal] == row[i + literal + 1]
                && row[i + literal] == row[i + literal + 2])
                break;
            ++literal;
        }
        out.append(char(literal - 1));
        out.append(reinterpret_cast<const char*>(row + i), qsizetype(literal));
        i += literal;
    }
    return out;
}

struct PsdSpec
{
    // 1 or 2; version 2 widens the layer section's lengths and the row byte counts.
    int version = 1;
    int width = 20;
    int height = 10;
    int depth = 8;
    int mode = 3; // RGB
    bool runLength = true;
    bool mergedAlpha = false;
    QByteArray icc;
    QByteArray palette; // 768 bytes for indexed documents
    // A negative index leaves the transparency resource out.
    int transparentIndex = -1;
    // One plane per channel: height rows of width samples (big-endian for 16 bits).
    std::vector<QByteArray> planes;
};

// A plane of one sample value, or of value(x, y).
inline QByteArray plane(int width, int height, int depth, const std::function<std::uint32_t(int, int)>& value)
{
    QByteArray out;
    out.reserve(qsizetype(width) * height * depth / 8);
    // Samples take depth / 8 bytes, so depth must be 8 or a multiple of it; a depth of 1 would
    // write nothing.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            putBE(out, value(x, y), depth / 8);
    return out;
}

// Writes the sections in the fixed order header, palette, resources, layers, merged picture.
// Except for the picture, each section after the header starts with its length and is written with
// a length of zero when empty.
inline QByteArray makePsd(const PsdSpec& s)
{
    QByteArray out("8BPS");
    putBE(out, std::uint32_t(s.version), 2);
    out.append(QByteArray(6, '\0'));
    // The channel count comes from the planes, so an alpha plane is added simply by appending it.
    putBE(out, s.planes.size(), 2);
    putBE(out, std::uint32_t(s.height), 4);
    putBE(out, std::uint32_t(s.width), 4);
    putBE(out, std::uint32_t(s.depth), 2);
    putBE(out, std::uint32_t(s.mode), 2);
    putBE(out, s.palette.size(), 4);
    out += s.palette;

    QByteArray resources;
    // The stored length is the true one; the filler byte after odd data is not counted in it.
    auto resource = [&](int id, const QByteArray& data) {
        resources += "8BIM";
        putBE(resources, std::uint32_t(id), 2);
        resources.append(QByteArray(2, '\0')); // empty name, padded
        putBE(resources, data.size(), 4);
        resources += data;
        if (data.size() & 1)
            resources.append('\0');
    };
    QByteArray resolution;
    // 300 in 16.16 fixed point, which is why it is shifted by 16 bits.
    putBE(resolution, 300u << 16, 4);
    putBE(resolution, 1, 2);
    putBE(resolution, 1, 2);
    putBE(resolution, 300u << 16, 4);
    putBE(resolution, 1, 2);
    putBE(resolution, 1, 2);
    resource(1005, resolution);
    if (!s.icc.isEmpty())
        resource(1039, s.icc);
    if (s.transparentIndex >= 0) {
        QByteArray index;
        putBE(index, std::uint32_t(s.transparentIndex), 2);
        resource(1047, index);
    }
    putBE(out, resources.size(), 4);
    out += resources;

    // The wider length applies to the layer section and the layer info in it; the palette and
    // resource lengths above stay at four bytes.
    const int lengthBytes = s.version == 2 ? 8 : 4;
    if (s.mergedAlpha) {
        QByteArray layers;
        putBE(layers, 2, lengthBytes); // layer info: only a count of -1
        // FFFF is -1 as a signed 16-bit number. A negative layer count tells the reader that the
        // first extra channel is the transparency of the merged picture, so no actual layer is
        // needed. The whole section body is 4 + 2 + 4 = 10 bytes in version 1 and 14 in version 2.
        putBE(layers, 0xFFFF, 2);
        putBE(layers, 0, 4);           // no global mask
        putBE(out, layers.size(), lengthBytes);
        out += layers;
    } else {
        putBE(out, 0, lengthBytes);
    }

    putBE(out, s.runLength ? 1 : 0, 2);
    // Each plane must hold height times this many bytes, because the packing below reads its rows
    // by pointer without checking.
    const std::size_t rowBytes = std::size_t(s.width) * std::size_t(s.depth / 8);
    if (!s.runLength) {
        for (const QByteArray& p : s.planes)
            out += p;
        return out;
    }
    // The byte counts of all rows of all planes come before the first packed row, so the two are
    // collected apart and joined at the end.
    QByteArray counts, rows;
    for (const QByteArray& p : s.planes)
        for (int y = 0; y < s.height; ++y) {
            const QByteArray packed = packBits(reinterpret_cast<const std::uint8_t*>(p.constData()) + y * rowBytes, rowBytes);
            // A row of 20 equal bytes packs into 2, so its count is 2.
            putBE(counts, packed.size(), s.version == 2 ? 4 : 2);
            rows += packed;
        }
    return out + counts + rows;
}

// ---------------------------------------------------------------------------------------------
// OpenEXR through the library, into memory.

class ExrMemoryOutput : public Imf::OStream
{
public:
    ExrMemoryOutput() : Imf::OStream("memory") {}
    // The library goes back to fill in earlier parts of the file, so a write may land inside the
    // existing bytes. The array grows only if the end is passed: 8 bytes at position 10 of 100
    // overwrite in place and leave the size at 100.
    void write(const char c[], int n) override
    {
        if (position_ + std::uint64_t(n) > std::uint64_t(bytes.size()))
            bytes.resize(qsizetype(position_ + std::uint64_t(n)));
        std::memcpy(bytes.data() + position_, c, std::size_t(n));
        position_ += std::uint64_t(n);
    }
    std::uint64_t tellp() override { return position_; }
    // Moves the position only; the array does not change until the next write.
    void seekp(std::uint64_t position) override { position_ = position; }
    QByteArray bytes;

private:
    std::uint64_t position_ = 0;
};

// Channels "R", "G", "B" (and "A" when alpha), every pixel rgba(x, y) (premultiplied, linear).
inline QByteArray makeExr(int width, int height, bool halfFloat, bool alpha,
                          const std::function<void(int, int, float rgba[4])>& rgba,
                          Imf::Compression compression = Imf::ZIP_COMPRESSION)
{
    Imf::Header header(width, height);
    header.compression() = compression;
    const Imf::PixelType type = halfFloat ? Imf::HALF : Imf::FLOAT;
    const char* names[] = {"R", "G", "B", "A"};
    const int channels = alpha ? 4 : 3;
    for (int c = 0; c < channels; ++c)
        header.channels().insert(names[c], Imf::Channel(type));
    // Four floats per pixel even without alpha; the fourth is then filled by the callback but not
    // given to the library.
    std::vector<float> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgba(x, y, &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]);
    // The library converts only between the file's own type and the buffer's when reading.
    std::vector<half> halves(halfFloat ? pixels.size() : 0);
    // For float files halves is empty, so nothing is copied and the floats are used directly.
    std::copy(pixels.begin(), pixels.begin() + qsizetype(halves.size()), halves.begin());
    const std::size_t size = halfFloat ? 2 : 4;
    char* base = halfFloat ? reinterpret_cast<char*>(halves.data()) : reinterpret_cast<char*>(pixels.data());
    Imf::FrameBuffer frame;
    // The channels lie interleaved: each starts c samples into the first pixel, and both strides
    // count four samples per pixel. For half floats G begins at byte 2 and repeats every 8 bytes.
    for (int c = 0; c < channels; ++c)
        frame.insert(names[c], Imf::Slice(type, base + size * std::size_t(c), 4 * size, 4 * size * std::size_t(width)));
    ExrMemoryOutput out;
    {
        // The inner block matters: the file is completed when OutputFile is destroyed, and that
        // has to happen before the bytes are returned.
        Imf::OutputFile file(out, header);
        file.setFrameBuffer(frame);
        file.writePixels(height);
    }
    return out.bytes;
}

// ---------------------------------------------------------------------------------------------
// GIF: frames of palette indices over a four-colour palette, LZW codes kept at three bits by
// a clear code before the table can grow.

inline QByteArray makeGif(int width, int height, const std::vector<std::vector<std::uint8_t>>& frames,
                          const std::uint8_t palette[12])
{
    QByteArray out("GIF89a");
    putLE(out, std::uint32_t(width), 2);
    putLE(out, std::uint32_t(height), 2);
    // The top bit announces the palette, and the low three bits give its size as 2 to the power of
    // 1 + 1, which is 4.
    out.append(char(0x81)); // global palette of 4 entries
    out.append('\0');
    out.append('\0');
    out.append(reinterpret_cast<const char*>(palette), 12);
    for (const std::vector<std::uint8_t>& frame : frames) {
        // The length is given explicitly because the text contains zero bytes.
        out.append("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8); // graphic control: 0.1 s
        out.append(char(0x2C));
        putLE(out, 0, 2);
        putLE(out, 0, 2);
        putLE(out, std::uint32_t(width), 2);
        putLE(out, std::uint32_t(height), 2);
        out.append('\0');
        // With a minimum size of 2 the codes 0 to 3 are the palette indices, 4 is clear and 5 is
        // end, and codes begin at three bits. Frame values must therefore be below 4.
        out.append(char(2)); // minimum code size
        QByteArray codes;
        std::uint32_t buffer = 0;
        int bits = 0;
        // Packs three-bit codes from the low end of each byte. A frame {1, 2} is sent as 4, 1, 2,
        // 5, which gives the bytes 8C 0A.
        auto push = [&](std::uint32_t code) {
            buffer |= code << bits;
            bits += 3;
            while (bits >= 8) {
                codes.append(char(buffer & 0xFF));
                buffer >>= 8;
                bits -= 8;
            }
        };
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // A reader adds a table entry from the second index after a clear onwards. Clearing
            // before every second index leaves it with one new entry at most, so the code width
            // never has to grow to four bits.
            if (i % 2 == 0)
                push(4); // clear
            push(frame[i]);
        }
        push(5); // end
        // The last code rarely ends on a byte border; the bits left over go out in a byte filled
        // up with zeros.
        if (bits > 0)
            codes.append(char(buffer & 0xFF));
        // Image data goes out in blocks of at most 255 bytes, each after its length: 600 bytes
        // become 255, 255 and 90. The zero after the loop ends the frame's data.
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const qsizetype n = std::min<qsizetype>(255, codes.size() - at);
            out.append(char(n));
            out.append(codes.mid(at, n));
        }
        out.append('\0');
    }
    out.append(';');
    return out;
}

} // namespace fixtures
