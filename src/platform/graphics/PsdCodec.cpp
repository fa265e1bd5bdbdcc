/*
 * Reads layered "8BPS" documents from memory, taking only their flattened composite image. parse
 * walks the sections in file order and fills one Document with the layout, palette position,
 * profile, resolution and the offset of the composite; reading properties and decoding both begin
 * with it. Decoding then has ChannelRows check that the stored rows lie inside the file before the
 * pixel buffer is allocated. composite asks it for one row of each needed channel at a time and
 * turns the planar samples into interleaved RGB or RGBA.
 */
#include "platform/graphics/PsdCodec.h"

#include "platform/graphics/CodecSupport.h"
#include "platform/graphics/ColorTransform.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <algorithm>
#include <bit>
#include <cstring>

using codec::setError;

namespace {

enum Mode { Bitmap1 = 0, Grayscale = 1, Indexed = 2, RGB = 3, CMYK = 4, Multichannel = 7, Duotone = 8, Lab = 9 };
enum Compression { Raw = 0, RunLength = 1 };

constexpr std::uint32_t kSignature = 0x38425053; // "8BPS"
// Three runs of 256 bytes: the reds, then the greens, then the blues, as composite reads them.
constexpr int kPaletteBytes = 768;

// What the sections before the composite say about it.
struct Document
{
    int version = 1;
    int channels = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    int depth = 0;
    int mode = 0;
    int colourChannels = 0;
    // -1 means no transparency. Otherwise it is the index of the channel holding it or, for a
    // palette's transparent index, a value equal to channels, which names no stored channel.
    int alphaChannel = -1;
    qint64 paletteAt = -1;
    int transparentIndex = -1;
    std::vector<std::uint8_t> icc;
    double dpiX = 0, dpiY = 0;
    // Stays true unless a version resource says otherwise, so documents without that resource are
    // decoded.
    bool realMergedData = true;
    qint64 imageDataAt = 0;
};

std::string modeName(int mode)
{
    switch (mode) {
    case Bitmap1:
        return "bitmap (1-bit)";
    case Multichannel:
        return "multichannel";
    case Lab:
        return "Lab";
    default:
        return "mode " + std::to_string(mode);
    }
}

// Works with a reader of its own, so parse's position does not move. parse has checked that size
// bytes from at lie within the section; the size tests here cover the fixed fields. Other ids are
// ignored, and a repeated one overwrites the earlier value.
void readResource(const QByteArray& data, int id, qint64 at, std::uint32_t size, Document& d)
{
    codec::ByteReader in(data, at);
    if (id == 1005 && size >= 16) { // resolution
        // 16.16 fixed point: 0x00480000 / 65536 is 72.
        const double x = in.u32() / 65536.0;
        const int xUnit = in.u16();
        in.u16();
        const double y = in.u32() / 65536.0;
        const int yUnit = in.u16();
        d.dpiX = xUnit == 2 ? x * 2.54 : x;
        d.dpiY = yUnit == 2 ? y * 2.54 : y;
    } else if (id == 1039) { // ICC profile
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData()) + at;
        d.icc.assign(bytes, bytes + size);
    } else if (id == 1047 && size >= 2) { // transparent palette index
        d.transparentIndex = in.u16();
    } else if (id == 1057 && size >= 5) { // version information
        in.u32();
        d.realMergedData = in.u8() != 0;
    }
}

// Returns false with the error set at the first thing it cannot accept; d is then only partly
// filled. After success the depth is 8 or 16, both sides are at least 1, and the colour channels
// that the mode needs are present.
bool parse(const QByteArray& data, Document& d, std::string* error)
{
    codec::ByteReader in(data);
    if (in.u32() != kSignature) {
        setError(error, "Not a layered document");
        return false;
    }
    d.version = in.u16();
    in.skip(6);
    d.channels = in.u16();
    // Height comes first in the file. The unsigned 32-bit values go into 64-bit fields, so a huge
    // one stays positive and fails the side limit.
    d.height = in.u32();
    d.width = in.u32();
    d.depth = in.u16();
    d.mode = in.u16();
    if (!in.ok()) {
        setError(error, "The document's header is truncated");
        return false;
    }
    if (d.version != 1 && d.version != 2) {
        setError(error, "Unknown document version " + std::to_string(d.version));
        return false;
    }
    const std::int64_t maxSide = d.version == 1 ? 30000 : 300000;
    if (d.channels < 1 || d.channels > 56 || d.width > maxSide || d.height > maxSide) {
        setError(error, "The document's header is inconsistent (" + std::to_string(d.width) + " x "
                     + std::to_string(d.height) + " pixels, " + std::to_string(d.channels) + " channels)");
        return false;
    }
    if (d.width == 0 || d.height == 0) {
        setError(error, "The document has no pixels");
        return false;
    }
    switch (d.mode) {
    case Grayscale:
    case Duotone:
    case Indexed:
        d.colourChannels = 1;
        break;
    case RGB:
        d.colourChannels = 3;
        break;
    case CMYK:
        d.colourChannels = 4;
        break;
    default:
        setError(error, "Documents in " + modeName(d.mode) + " colour are not supported");
        return false;
    }
    if ((d.depth != 8 && d.depth != 16) || (d.mode == Indexed && d.depth != 8)) {
        setError(error, "Documents of " + std::to_string(d.depth) + " bits per channel are not supported");
        return false;
    }
    if (d.channels < d.colourChannels) {
        setError(error, "The document has too few channels for its colour mode");
        return false;
    }

    // Colour mode data: the palette of an indexed document.
    const std::uint32_t modeDataLength = in.u32();
    // The palette is only located here; a section shorter than 768 bytes leaves paletteAt at -1
    // and is refused below.
    if (d.mode == Indexed && modeDataLength >= kPaletteBytes)
        d.paletteAt = in.position();
    in.skip(modeDataLength);
    if (d.mode == Indexed && d.paletteAt < 0) {
        setError(error, "The indexed document has no palette");
        return false;
    }

    // Image resources.
    const std::uint32_t resourcesLength = in.u32();
    const qint64 resourcesEnd = in.position() + qint64(resourcesLength);
    if (!in.ok() || resourcesLength > std::uint64_t(in.remaining())) {
        setError(error, "The document is truncated in its resources");
        return false;
    }
    // 12 bytes is the smallest resource: signature 4, id 2, empty name 2, size 4. Fewer left-over
    // bytes are not read as a resource.
    while (in.position() + 12 <= resourcesEnd) {
        const std::uint32_t signature = in.u32();
        if (signature != 0x3842494D && signature != 0x4D655361) // "8BIM", "MeSa"
            break;
        const int id = in.u16();
        const int nameLength = in.u8();
        // The length byte and the name together take an even number of bytes: after the length
        // byte, an empty name skips 1, a 3-letter name 3 and a 4-letter name 5.
        in.skip(std::uint64_t(nameLength + ((nameLength + 1) & 1)));
        const std::uint32_t size = in.u32();
        if (!in.ok() || in.position() > resourcesEnd || size > std::uint64_t(resourcesEnd - in.position())) {
            setError(error, "An image resource of the document overruns its section");
            return false;
        }
        readResource(data, id, in.position(), size, d);
        // Data is padded to an even length, so 5 bytes take 6; the minimum keeps a last resource
        // without its pad byte inside the section.
        in.skip(std::min<std::uint64_t>(size + (size & 1), std::uint64_t(resourcesEnd - in.position())));
    }
    in.seek(resourcesEnd);

    // Layer and mask information: only whether the composite carries transparency.
    const std::uint64_t layersLength = d.version == 2 ? in.u64() : in.u32();
    const qint64 layersAt = in.position();
    if (!in.ok() || layersLength > std::uint64_t(in.remaining())) {
        setError(error, "The document is truncated in its layers");
        return false;
    }
    // Room for the inner length and the two-byte layer count: 4 + 2 bytes, or 8 + 2 in version 2,
    // where these lengths are 64-bit.
    if (layersLength >= std::uint64_t(d.version == 2 ? 10 : 6)) {
        const std::uint64_t layerInfoLength = d.version == 2 ? in.u64() : in.u32();
        if (layerInfoLength >= 2) {
            // The count is signed: 0xFFFF reads as -1, one layer plus the transparency flag. In an
            // RGB document with 4 channels that makes channel 3 the alpha.
            const auto layerCount = std::int16_t(in.u16());
            // A negative count: the first extra channel is the composite's transparency.
            if (layerCount < 0 && d.channels > d.colourChannels)
                d.alphaChannel = d.colourChannels;
        }
    }
    in.seek(layersAt + qint64(layersLength));
    d.imageDataAt = in.position();
    if (in.remaining() < 2) {
        setError(error, "The document has no composite image data");
        return false;
    }
    // This replaces a channel chosen above. composite only tests that the value is not negative,
    // and compares each pixel's index with transparentIndex.
    if (d.mode == Indexed && d.transparentIndex >= 0 && d.transparentIndex < 256)
        d.alphaChannel = d.channels; // from the palette, not from a channel
    return true;
}

// Expands one PackBits row; false when the row does not decode to exactly out.size() bytes
// within its own byte count.
bool unpackRow(const std::uint8_t* in, std::size_t inLength, std::vector<std::uint8_t>& out)
{
    std::size_t i = 0;
    std::size_t o = 0;
    const std::size_t outLength = out.size();
    while (o < outLength) {
        if (i >= inLength)
            return false;
        // The signed header selects the step: 2 copies the next 3 bytes, -3 repeats the next byte
        // 4 times, -128 does nothing. Lengths are held against what is left of the input and the
        // output before they are used.
        const int header = std::int8_t(in[i++]);
        if (header >= 0) {
            const std::size_t n = std::size_t(header) + 1;
            if (n > inLength - i || n > outLength - o)
                return false;
            std::memcpy(out.data() + o, in + i, n);
            i += n;
            o += n;
        } else if (header != -128) {
            const std::size_t n = std::size_t(1 - header);
            if (i >= inLength || n > outLength - o)
                return false;
            std::memset(out.data() + o, in[i++], n);
            o += n;
        }
    }
    return true;
}

// Gives the rows of the composite's channels, raw or run-length encoded.
class ChannelRows
{
public:
    // Keeps references, so data and d must outlive the object. prepare has to succeed before row
    // is called.
    ChannelRows(const QByteArray& data, const Document& d) : data_(data), d_(d)
    {
        rowBytes_ = std::size_t(d.width) * std::size_t(d.depth / 8);
    }

    bool prepare(std::string* error)
    {
        codec::ByteReader in(data_, d_.imageDataAt);
        compression_ = in.u16();
        const std::uint64_t rows = std::uint64_t(d_.channels) * std::uint64_t(d_.height);
        if (compression_ == Raw) {
            dataAt_ = in.position();
            // Dividing instead of multiplying avoids overflow for large headers; parse has ruled
            // out zero rows. The composite is planar, so 3 channels of 100 rows make 300 stored
            // rows.
            if (std::uint64_t(in.remaining()) / rows < rowBytes_) {
                setError(error, "The document's composite image is truncated");
                return false;
            }
            return true;
        }
        if (compression_ != RunLength) {
            setError(error, "The document's composite image uses compression " + std::to_string(compression_)
                         + ", which is not supported");
            return false;
        }
        countBytes_ = d_.version == 2 ? 4 : 2;
        countsAt_ = in.position();
        if (std::uint64_t(in.remaining()) / std::uint64_t(countBytes_) < rows) {
            setError(error, "The document's composite image is truncated");
            return false;
        }
        // Where each channel's rows begin, and that all of them lie inside the file.
        std::uint64_t offset = std::uint64_t(countsAt_) + rows * std::uint64_t(countBytes_);
        channelAt_.resize(std::size_t(d_.channels));
        for (int c = 0; c < d_.channels; ++c) {
            // The counts come first, channel by channel: with 3 channels of 100 rows in version 1
            // they take 600 bytes. Channel 0 starts right after them, and channel 1 after the
            // packed bytes of channel 0's 100 rows.
            channelAt_[std::size_t(c)] = offset;
            for (std::int64_t y = 0; y < d_.height; ++y)
                offset += count(c, y);
        }
        // The sum cannot wrap: at most 56 x 300,000 rows of less than 2^32 bytes each stay far
        // below 2^64.
        if (offset > std::uint64_t(data_.size())) {
            setError(error, "The document's composite image is truncated");
            return false;
        }
        cursor_ = channelAt_;
        // One buffer per channel, because composite holds the current row of several channels at
        // the same time.
        buffers_.assign(std::size_t(d_.channels), std::vector<std::uint8_t>(rowBytes_));
        return true;
    }

    // Row y of channel c; rows of one channel must be asked for in order.
    const std::uint8_t* row(int c, std::int64_t y, std::string* error)
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data_.constData());
        // Raw rows are returned as pointers into the file's bytes: row 5 of channel 2 at height
        // 100 is stored row 205. A packed row stays valid only until the next call for the same
        // channel.
        if (compression_ == Raw)
            return bytes + dataAt_ + (std::uint64_t(c) * std::uint64_t(d_.height) + std::uint64_t(y)) * rowBytes_;
        const std::uint64_t length = count(c, y);
        std::vector<std::uint8_t>& buffer = buffers_[std::size_t(c)];
        if (!unpackRow(bytes + cursor_[std::size_t(c)], length, buffer)) {
            setError(error, "The document's composite image is damaged (row " + std::to_string(y) + " of channel "
                         + std::to_string(c) + ")");
            return nullptr;
        }
        // Moves by the stored count, not by the bytes unpackRow used, so spare bytes at a row's
        // end are passed over. Skipping or repeating a row would leave the cursor at the wrong
        // data, hence the order rule.
        cursor_[std::size_t(c)] += length;
        return buffer.data();
    }

private:
    std::uint64_t count(int c, std::int64_t y) const
    {
        codec::ByteReader in(data_, countsAt_ + qint64((std::uint64_t(c) * std::uint64_t(d_.height) + std::uint64_t(y))
                                                       * std::uint64_t(countBytes_)));
        return in.read(countBytes_);
    }

    const QByteArray& data_;
    const Document& d_;
    std::size_t rowBytes_ = 0;
    int compression_ = Raw;
    qint64 dataAt_ = 0;
    qint64 countsAt_ = 0;
    int countBytes_ = 2;
    std::vector<std::uint64_t> channelAt_;
    std::vector<std::uint64_t> cursor_;
    std::vector<std::vector<std::uint8_t>> buffers_;
};

// T is the sample type and must match the depth, as decode picks it. A null cmykTransform selects
// the plain formula in a CMYK document.
template <typename T>
bool composite(const QByteArray& data, const Document& d, ChannelRows& rows, PixelBuffer& pixels,
               std::size_t rowBytes, const ColorTransform* cmykTransform, std::string* error)
{
    constexpr std::uint32_t full = std::numeric_limits<T>::max();
    const bool alpha = d.alphaChannel >= 0;
    const int outChannels = alpha ? 4 : 3;
    const auto* palette = reinterpret_cast<const std::uint8_t*>(data.constData()) + (d.paletteAt < 0 ? 0 : d.paletteAt);
    const int width = int(d.width);
    const std::uint8_t* in[5] = {};
    const int stored = d.colourChannels + (alpha && d.mode != Indexed ? 1 : 0);
    std::vector<T> cmykRow, rgbRow;
    if (cmykTransform
        && !withMemory([&] { cmykRow.resize(std::size_t(width) * 4), rgbRow.resize(std::size_t(width) * 3); }, error,
                       "a document row"))
        return false;
    for (std::int64_t y = 0; y < d.height; ++y) {
        for (int c = 0; c < stored; ++c) {
            // The colour channels come first and the alpha row goes into the last slot. y only
            // rises, which keeps the order that row() needs.
            in[c] = rows.row(c < d.colourChannels ? c : d.alphaChannel, y, error);
            if (!in[c])
                return false;
        }
        // The file's 16-bit samples are big-endian: bytes 0x12 0x34 become 0x1234. The results are
        // written as host values, which is the byte order decode declares.
        auto sample = [&](int c, int x) -> std::uint32_t {
            if constexpr (sizeof(T) == 1)
                return in[c][x];
            else
                return std::uint32_t(in[c][2 * x]) << 8 | in[c][2 * x + 1];
        };
        // The transform takes interleaved pixels while the file is planar, so a whole row is
        // gathered before the pixel loop.
        if (cmykTransform) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)
                    cmykRow[std::size_t(x) * 4 + std::size_t(c)] = T(sample(c, x));
            cmykTransform->apply(cmykRow.data(), rgbRow.data(), std::size_t(width));
        }
        T* out = reinterpret_cast<T*>(pixels.data() + std::size_t(y) * rowBytes);
        for (int x = 0; x < width; ++x, out += outChannels) {
            std::uint32_t r, g, b, a = full;
            switch (d.mode) {
            case RGB:
                r = sample(0, x);
                g = sample(1, x);
                b = sample(2, x);
                break;
            case CMYK: {
                if (cmykTransform) {
                    r = rgbRow[std::size_t(x) * 3];
                    g = rgbRow[std::size_t(x) * 3 + 1];
                    b = rgbRow[std::size_t(x) * 3 + 2];
                    break;
                }
                // Stored inverted: full scale means no ink.
                const std::uint32_t k = sample(3, x);
                // Rounded product: at 8 bits, 128 and 128 give (16384 + 127) / 255 = 64. At 16
                // bits the largest sum, 65535 x 65535 + 32767, still fits in 32 bits.
                r = (sample(0, x) * k + full / 2) / full;
                g = (sample(1, x) * k + full / 2) / full;
                b = (sample(2, x) * k + full / 2) / full;
                break;
            }
            case Indexed: {
                // An index is at most 255, as parse allows only 8-bit indexed documents, so the
                // three reads stay within the 768 palette bytes.
                const std::uint32_t i = sample(0, x);
                r = palette[i];
                g = palette[256 + i];
                b = palette[512 + i];
                if (alpha)
                    a = int(i) == d.transparentIndex ? 0 : full;
                break;
            }
            default:
                r = g = b = sample(0, x);
                break;
            }
            if (alpha && d.mode != Indexed) {
                a = sample(stored - 1, x);
                // The composite is saved over white; take the matte out.
                if (a > 0 && a < full) {
                    // The stored value is straight x a / full + (full - a). At 8 bits, a = 128 and
                    // v = 191 give (191 - 127) x 255 / 128 = 127. A v below full - a would give a
                    // negative result, hence the signed type and the clamp. The test above keeps a
                    // = 0 away from the division.
                    auto unmatte = [&](std::uint32_t v) {
                        const std::int64_t straight = (std::int64_t(v) - std::int64_t(full - a)) * full / a;
                        return std::uint32_t(std::clamp<std::int64_t>(straight, 0, full));
                    };
                    r = unmatte(r);
                    g = unmatte(g);
                    b = unmatte(b);
                }
            }
            out[0] = T(r);
            out[1] = T(g);
            out[2] = T(b);
            if (alpha)
                out[3] = T(a);
        }
    }
    return true;
}

} // namespace

bool PsdCodec::sniff(const QByteArray& data)
{
    return data.size() >= 26 && data.startsWith("8BPS");
}

bool PsdCodec::readProperties(const QByteArray& data, Dictionary& properties, std::string* error)
{
    // parse alone supplies the values here, so no pixel is decoded, and a document that decode
    // refuses for lacking a real composite can still give its properties.
    Document d;
    if (!parse(data, d, error))
        return false;
    properties.set(kImagePropertyPixelWidth, d.width);
    properties.set(kImagePropertyPixelHeight, d.height);
    properties.set(kImagePropertyDepth, std::int64_t(d.depth));
    properties.set(kImagePropertyHasAlpha, d.alphaChannel >= 0);
    properties.set(kImagePropertyColorModel, d.mode == CMYK ? kImagePropertyColorModelCMYK
                                             : d.colourChannels == 1 && d.mode != Indexed ? kImagePropertyColorModelGray
                                                                                          : kImagePropertyColorModelRGB);
    if (d.mode == Indexed)
        properties.set(kImagePropertyIsIndexed, true);
    if (d.dpiX > 0 && d.dpiY > 0) {
        properties.set(kImagePropertyDPIWidth, d.dpiX);
        properties.set(kImagePropertyDPIHeight, d.dpiY);
    }
    if (!d.icc.empty())
        properties.set(kImagePropertyProfileName, ColorSpace::fromICCProfile(d.icc).name);
    return true;
}

std::shared_ptr<const Bitmap> PsdCodec::decode(const QByteArray& data, const ImageLimits& limits, std::string* error)
{
    Document d;
    if (!parse(data, d, error))
        return nullptr;
    if (!d.realMergedData) {
        setError(error, "The document was saved without a flattened composite image");
        return nullptr;
    }
    const bool alpha = d.alphaChannel >= 0;
    const PixelFormat format{d.depth == 16 ? ComponentType::UInt16 : ComponentType::UInt8,
                             alpha ? AlphaLayout::Last : AlphaLayout::None,
                             std::endian::native == std::endian::little ? ByteOrder16::Little : ByteOrder16::Big};
    if (!limits.allows(d.width, d.height, format.bytesPerPixel(), error))
        return nullptr;
    ChannelRows rows(data, d);
    if (!rows.prepare(error))
        return nullptr;
    std::size_t rowBytes = 0;
    if (!Bitmap::checkedLayout(int(d.width), int(d.height), format, rowBytes, error))
        return nullptr;
    PixelBuffer pixels = PixelBuffer::allocate(rowBytes * std::size_t(d.height), error);
    if (!pixels)
        return nullptr;
    // CMYK goes through the document's own profile; without a usable one, through the plain formula.
    const auto cmykTransform = d.mode == CMYK && !d.icc.empty()
        ? ColorTransform::fromSamples(ColorTransform::Source::InvertedCMYK, d.depth / 8, false, &d.icc,
                                      {format.component, AlphaLayout::None, format.byteOrder16})
        : nullptr;
    const bool ok = d.depth == 16
        ? composite<std::uint16_t>(data, d, rows, pixels, rowBytes, cmykTransform.get(), error)
        : composite<std::uint8_t>(data, d, rows, pixels, rowBytes, cmykTransform.get(), error);
    if (!ok)
        return nullptr;
    ColorSpace space = d.colourChannels == 1 && d.mode != Indexed ? ColorSpace::genericGray() : ColorSpace::sRGB();
    // Bytes 16 to 19 of an ICC profile name its colour space, hence the 20-byte minimum. The
    // profile is attached only where it matches the document's mode; a CMYK profile describes the
    // inks, not the RGB result, so those documents keep sRGB.
    const bool grayProfile = d.icc.size() >= 20 && std::memcmp(d.icc.data() + 16, "GRAY", 4) == 0;
    if ((d.icc.size() >= 20 && std::memcmp(d.icc.data() + 16, "RGB ", 4) == 0 && d.mode == RGB)
        || (grayProfile && d.mode == Grayscale))
        space = ColorSpace::fromICCProfile(d.icc);
    return Bitmap::makeWithBuffer(int(d.width), int(d.height), format, std::move(pixels), rowBytes, space, error);
}
