#include "platform/graphics/ExrCodec.h"

#include "platform/foundation/ThreadStart.h"
#include "platform/graphics/CodecSupport.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/RowBuffer.h"
#include "platform/graphics/RowScaler.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>
#include <Iex.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using codec::setError;

namespace {

constexpr int kMaxAttributes = 4096;
constexpr int kMaxChannels = 1024;

int threadCount()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
}

void setUpLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The library's pool starts its threads at once and cannot give up one it is refused:
        // it gets as many as can start now, none when none can (it then decodes on the
        // calling thread).
        try {
            Imf::setGlobalThreadCount(ThreadStart::available(threadCount()) - 1);
        } catch (const std::exception&) {
            Imf::setGlobalThreadCount(0);
        }
        // A second guard behind our own checks: the library refuses larger headers itself.
        Imf::Header::setMaxImageSize(Bitmap::kMaxSide, Bitmap::kMaxSide);
        Imf::Header::setMaxTileSize(Bitmap::kMaxSide, Bitmap::kMaxSide);
    });
}

// The header fields that decide what the library allocates, read before it sees the file.
struct HeaderInfo
{
    std::int64_t xMin = 0, yMin = 0, width = 0, height = 0;
    bool hasDataWindow = false;
    bool tiled = false;
    std::int64_t tileWidth = 0, tileHeight = 0;
    int compression = 0;
    int bytesPerPixel = 0; // all channels, as stored
    bool deep = false;
    bool hasR = false, hasG = false, hasB = false, hasA = false, hasY = false;
    bool allHalf = true;
    bool subsampledColour = false;
    bool knownType = false; // a "type" of a part the library can read
    int levelMode = 0; // tiles: 0 one level, 1 mipmap, 2 ripmap
    bool roundUp = false; // tiles: level sizes rounded up
    struct Channel
    {
        int bytes, xSampling, ySampling;
    };
    std::vector<Channel> channels;
    bool multiPart = false;
    qint64 tableAt = 0; // the first part's chunk offsets
};

// Scan lines the library decodes at once for each compression method.
int linesPerBlock(int compression)
{
    static constexpr int lines[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    return compression >= 0 && compression < int(std::size(lines)) ? lines[compression] : 256;
}

bool readChannels(const QByteArray& data, qint64 start, qint64 end, HeaderInfo& info, std::string* error)
{
    codec::ByteReader in(data, start, false);
    int count = 0;
    while (in.ok() && in.position() < end) {
        const std::string name = in.text(255);
        // The library reads channels up to the empty name, whatever size the list declares:
        // the list must end exactly where its size says.
        if (name.empty() && in.ok() && in.position() == end)
            return true;
        if (name.empty())
            break;
        const std::int32_t type = in.i32();
        in.skip(4); // linear flag and reserved bytes
        const std::int32_t xSampling = in.i32();
        const std::int32_t ySampling = in.i32();
        if (!in.ok() || in.position() > end || type < 0 || type > 2 || xSampling < 1 || ySampling < 1
            || ++count > kMaxChannels) {
            break;
        }
        info.bytesPerPixel += type == 1 ? 2 : 4;
        info.channels.push_back({type == 1 ? 2 : 4, xSampling, ySampling});
        const bool colour = name == "R" || name == "G" || name == "B" || name == "A" || name == "Y";
        if (!colour)
            continue;
        info.hasR |= name == "R";
        info.hasG |= name == "G";
        info.hasB |= name == "B";
        info.hasA |= name == "A";
        info.hasY |= name == "Y";
        info.allHalf &= type == 1;
        info.subsampledColour |= xSampling != 1 || ySampling != 1;
    }
    setError(error, "The OpenEXR channel list is damaged");
    return false;
}

// Size of the attribute types the library reads at their own length whatever size the file
// declares (-1: read by the declared size or by their own structure). A value of another
// declared size would have the library go on from another place than this parser and read
// (and size its allocations from) bytes never checked. The library itself checks preview
// images and string vectors against their size; float vectors must hold whole floats;
// channel lists see readChannels.
int fixedValueSize(const std::string& type)
{
    static const std::map<std::string, int, std::less<>> sizes = {
        {"box2i", 16},   {"box2f", 16},   {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
        {"double", 8},   {"envmap", 1},   {"float", 4},           {"int", 4},         {"keycode", 28},
        {"lineOrder", 1}, {"m33f", 36},   {"m33d", 72},           {"m44f", 64},       {"m44d", 128},
        {"rational", 8}, {"tiledesc", 9}, {"timecode", 8},        {"v2i", 8},         {"v2f", 8},
        {"v2d", 16},     {"v3i", 12},     {"v3f", 12},            {"v3d", 24}};
    const auto found = sizes.find(type);
    return found == sizes.end() ? -1 : found->second;
}

// One header: attributes up to the empty name. Answers the number of attributes read (0 for
// the empty header that ends a multi-part file's list), or -1 with `error` set.
int readAttributes(const QByteArray& data, codec::ByteReader& in, int maxName, HeaderInfo& info, std::string* error)
{
    bool hasChannels = false;
    for (int i = 0;; ++i) {
        const std::string name = in.text(maxName);
        if (!in.ok() || i > kMaxAttributes) {
            setError(error, "The OpenEXR header is truncated or damaged");
            return -1;
        }
        if (name.empty()) {
            if (i > 0 && (!info.hasDataWindow || !hasChannels)) {
                setError(error, "The OpenEXR header has no data window or channel list");
                return -1;
            }
            return i;
        }
        const std::string type = in.text(maxName);
        const std::int32_t size = in.i32();
        if (!in.ok() || size < 0 || size > in.remaining()) {
            setError(error, "The OpenEXR header is truncated or damaged");
            return -1;
        }
        const qint64 value = in.position();
        const int fixed = fixedValueSize(type);
        if ((fixed >= 0 && size != fixed) || (type == "floatvector" && size % 4)) {
            setError(error, "The OpenEXR header's \"" + name + "\" value does not match its size");
            return -1;
        }
        codec::ByteReader field(data, value, false);
        if (name == "dataWindow" && type == "box2i") {
            const std::int64_t x0 = field.i32(), y0 = field.i32(), x1 = field.i32(), y1 = field.i32();
            info.xMin = x0;
            info.yMin = y0;
            info.width = x1 - x0 + 1;
            info.height = y1 - y0 + 1;
            info.hasDataWindow = true;
        } else if (type == "chlist") {
            // Every channel list, whatever its name, is read by the library up to its end.
            HeaderInfo other;
            if (!readChannels(data, value, value + size, name == "channels" ? info : other, error))
                return -1;
            hasChannels |= name == "channels";
        } else if (name == "tiles" && type == "tiledesc") {
            info.tileWidth = field.u32();
            info.tileHeight = field.u32();
            const std::uint8_t mode = field.u8();
            info.levelMode = mode & 0x0F;
            info.roundUp = (mode >> 4) != 0;
        } else if (name == "compression" && type == "compression") {
            info.compression = field.u8();
        } else if (name == "type" && type == "string") {
            const QByteArray kind = data.mid(value, size);
            info.deep |= kind.startsWith("deep");
            info.tiled |= kind == "tiledimage";
            info.knownType = kind == "scanlineimage" || kind == "tiledimage" || kind.startsWith("deep");
        }
        in.skip(std::uint64_t(size));
    }
}

// Chunks of the first level: the entries of the offset table the library allocates for a
// part (at least), each eight bytes stored in the file.
std::uint64_t chunkCount(const HeaderInfo& info)
{
    if (info.width < 1 || info.height < 1)
        return 0;
    if (info.tiled) {
        if (info.tileWidth < 1 || info.tileHeight < 1)
            return 0;
        return std::uint64_t((info.width + info.tileWidth - 1) / info.tileWidth)
            * std::uint64_t((info.height + info.tileHeight - 1) / info.tileHeight);
    }
    return std::uint64_t((info.height + linesPerBlock(info.compression) - 1) / linesPerBlock(info.compression));
}

bool readHeader(const QByteArray& data, HeaderInfo& info, std::string* error)
{
    codec::ByteReader in(data, 0, false);
    in.u32(); // magic number
    const std::uint32_t version = in.u32();
    if (!in.ok() || (version & 0xFF) != 2) {
        setError(error, "Unsupported OpenEXR file version");
        return false;
    }
    info.tiled = version & 0x200;
    info.deep = version & 0x800;
    const bool multiPart = version & 0x1000;
    const int maxName = (version & 0x400) ? 255 : 31;
    const int attributes = readAttributes(data, in, maxName, info, error);
    if (attributes < 0)
        return false;
    if (attributes == 0) {
        setError(error, "The OpenEXR header has no data window or channel list");
        return false;
    }
    if (multiPart && !info.knownType) {
        setError(error, "The OpenEXR file has a damaged or unknown part");
        return false;
    }
    // The library reads every part's header and offset table before the first part's pixels.
    std::uint64_t chunks = chunkCount(info);
    for (int part = 1; multiPart; ++part) {
        HeaderInfo other;
        const int count = readAttributes(data, in, maxName, other, error);
        if (count < 0)
            return false;
        if (count == 0)
            break;
        if (part >= kMaxAttributes || !other.knownType || other.width < 1 || other.height < 1
            || (other.tiled && (other.tileWidth < 1 || other.tileHeight < 1))) {
            setError(error, "The OpenEXR file has a damaged or unknown part");
            return false;
        }
        info.deep |= other.deep;
        chunks += chunkCount(other);
    }
    info.multiPart = multiPart;
    info.tableAt = in.position();
    if (chunks > std::uint64_t(data.size()) / 8) {
        setError(error, "The OpenEXR file is too short for the chunks its header declares");
        return false;
    }
    if (info.deep) {
        setError(error, "OpenEXR files with deep data are not supported");
        return false;
    }
    if (!info.hasR && !info.hasG && !info.hasB && !info.hasY) {
        setError(error, "The OpenEXR file has no colour channels");
        return false;
    }
    if (info.subsampledColour) {
        setError(error, "OpenEXR files with subsampled colour channels are not supported");
        return false;
    }
    return true;
}

// The bytes of one chunk as the library decodes it: a block of scan lines or one tile (0 for
// a tile size out of range).
std::uint64_t blockBytes(const HeaderInfo& info)
{
    if (!info.tiled) {
        const std::int64_t lines = std::min<std::int64_t>(info.height, linesPerBlock(info.compression));
        return std::uint64_t(info.width) * std::uint64_t(lines) * std::uint64_t(info.bytesPerPixel);
    }
    if (info.tileWidth < 1 || info.tileHeight < 1 || info.tileWidth > Bitmap::kMaxSide
        || info.tileHeight > Bitmap::kMaxSide)
        return 0;
    return std::uint64_t(info.tileWidth) * std::uint64_t(info.tileHeight) * std::uint64_t(info.bytesPerPixel);
}

// Whether the library's own buffers for this file stay within the limits: one block of
// scan lines (or one tile) of every channel for each of its worker threads.
bool libraryBuffersFit(const HeaderInfo& info, const ImageLimits& limits, std::string* error)
{
    const std::uint64_t buffers = 2 * std::uint64_t(threadCount()) + 2;
    const std::uint64_t block = blockBytes(info);
    if (info.tiled) {
        if (block == 0) {
            setError(error, "The OpenEXR tile size is invalid");
            return false;
        }
        // The tile offset table, with room for every level of a ripmap.
        const std::uint64_t tiles = std::uint64_t((info.width + info.tileWidth - 1) / info.tileWidth)
            * std::uint64_t((info.height + info.tileHeight - 1) / info.tileHeight);
        if (tiles * 8 * 4 > limits.maxBytes) {
            setError(error, "The OpenEXR file has too many tiles");
            return false;
        }
    }
    if (block * buffers > limits.maxBytes) {
        setError(error, "The OpenEXR file needs more than the limit of " + std::to_string(limits.maxBytes)
                     + " bytes to decode");
        return false;
    }
    return true;
}

// Bytes of one stored line of the first part: every channel that has samples on line y.
std::uint64_t lineBytes(const HeaderInfo& info, std::int64_t y, std::int64_t width)
{
    std::uint64_t bytes = 0;
    for (const HeaderInfo::Channel& c : info.channels) {
        // Sampled lines and columns are the multiples of the sampling rate.
        if ((y % c.ySampling + c.ySampling) % c.ySampling != 0)
            continue;
        const std::int64_t first = (info.xMin + c.xSampling - 1) / c.xSampling * c.xSampling;
        const std::int64_t columns =
            first > info.xMin + width - 1 ? 0 : (info.xMin + width - 1 - first) / c.xSampling + 1;
        bytes += std::uint64_t(columns) * std::uint64_t(c.bytes);
    }
    return bytes;
}

// Refuses an uncompressed file whose chunks of the first part do not hold exactly the bytes of
// their lines or tiles: the library decodes such a chunk at its full size from wherever it
// starts, reading on into the bytes after a short one.
bool chunksHoldTheirLines(const QByteArray& data, const HeaderInfo& info, std::string* error)
{
    if (info.compression != 0)
        return true;
    const auto damaged = [&](std::uint64_t chunk) {
        setError(error,
                 "The OpenEXR file's chunk " + std::to_string(chunk + 1) + " does not hold the bytes of its "
                     + (info.tiled ? "tile" : "lines"));
        return false;
    };
    const std::uint64_t chunks = chunkCount(info);
    codec::ByteReader table(data, info.tableAt, false);
    for (std::uint64_t i = 0; i < chunks; ++i) {
        const std::uint64_t offset = table.u64();
        if (!table.ok() || offset >= std::uint64_t(data.size()))
            return damaged(i);
        codec::ByteReader chunk(data, qint64(offset), false);
        if (info.multiPart && chunk.u32() != 0)
            return damaged(i);
        std::uint64_t expected = 0;
        if (!info.tiled) {
            const std::int64_t y = chunk.i32();
            if (y < info.yMin || y > info.yMin + info.height - 1 || (y - info.yMin) != std::int64_t(i))
                return damaged(i);
            expected = lineBytes(info, y, info.width);
        } else {
            const std::int64_t tx = chunk.i32(), ty = chunk.i32(), lx = chunk.i32(), ly = chunk.i32();
            const std::int64_t across = (info.width + info.tileWidth - 1) / info.tileWidth;
            if (lx != 0 || ly != 0 || tx < 0 || ty < 0 || tx >= across || ty * across + tx != std::int64_t(i))
                return damaged(i);
            const std::int64_t w = std::min(info.tileWidth, info.width - tx * info.tileWidth);
            const std::int64_t h = std::min(info.tileHeight, info.height - ty * info.tileHeight);
            for (std::int64_t y = 0; y < h; ++y)
                expected += lineBytes(info, info.yMin + ty * info.tileHeight + y, w);
        }
        const std::uint64_t stored = chunk.u32();
        if (!chunk.ok() || stored != expected || stored > std::uint64_t(chunk.remaining()))
            return damaged(i);
    }
    return true;
}

// The file's bytes, read in place by the library. `size` bytes are the file; the library may
// read past a chunk (see decode) but never past `bytes + size + padding`.
class MemoryStream : public Imf::IStream
{
public:
    MemoryStream(const char* bytes, std::uint64_t size) : Imf::IStream("memory"), bytes_(bytes), size_(size) {}

    bool isMemoryMapped() const override { return true; }
    char* readMemoryMapped(int n) override
    {
        check(n);
        char* at = const_cast<char*>(bytes_) + position_;
        position_ += std::uint64_t(n);
        return at;
    }
    bool read(char c[], int n) override
    {
        check(n);
        std::memcpy(c, bytes_ + position_, std::size_t(n));
        position_ += std::uint64_t(n);
        return position_ < size_;
    }
    std::uint64_t tellg() override { return position_; }
    void seekg(std::uint64_t position) override
    {
        if (position > size_)
            throw Iex::InputExc("Seek past the end of the file");
        position_ = position;
    }

private:
    void check(int n) const
    {
        if (n < 0 || std::uint64_t(n) > size_ - position_)
            throw Iex::InputExc("The file is truncated");
    }

    const char* bytes_;
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

float encodeSRGB(float linear)
{
    if (!std::isfinite(linear))
        return std::isnan(linear) ? 0.0f : linear;
    const float magnitude = std::fabs(linear);
    const float encoded = magnitude <= 0.0031308f ? 12.92f * magnitude
                                                  : 1.055f * std::pow(magnitude, 1.0f / 2.4f) - 0.055f;
    return std::copysign(encoded, linear);
}

// The curve over 0..1 sampled finely enough that linear interpolation stays within a
// hundredth of a 16-bit step; values outside take the exact formula.
class SRGBCurve
{
public:
    SRGBCurve()
    {
        for (int i = 0; i <= kSteps; ++i)
            table_[std::size_t(i)] = encodeSRGB(float(double(i) / kSteps));
    }
    float operator()(float linear) const
    {
        if (!(linear >= 0.0f && linear < 1.0f))
            return encodeSRGB(linear);
        const float at = linear * kSteps;
        const int i = int(at);
        const float f = at - float(i);
        return table_[std::size_t(i)] + (table_[std::size_t(i) + 1] - table_[std::size_t(i)]) * f;
    }

private:
    static constexpr int kSteps = 1 << 16;
    std::vector<float> table_ = std::vector<float>(kSteps + 1);
};

// Carries rows [from, to) of interleaved pixels from linear light to the sRGB curve.
void encodeRows(const SRGBCurve& curve, float* pixels, int width, int channels, int from, int to)
{
    for (int y = from; y < to; ++y) {
        float* p = pixels + std::size_t(y) * std::size_t(width) * std::size_t(channels);
        for (int x = 0; x < width; ++x, p += channels) {
            const float alpha = channels == 4 ? p[3] : 1.0f;
            const bool premultiplied = channels == 4 && alpha > 0.0f && alpha != 1.0f && std::isfinite(alpha);
            for (int c = 0; c < 3; ++c)
                p[c] = premultiplied ? curve(p[c] / alpha) * alpha : curve(p[c]);
            if (channels == 4 && std::isnan(alpha))
                p[3] = 0.0f;
        }
    }
}

// Rows in bands, one for each thread that starts; a band whose thread is refused is done
// here.
void encodeInParallel(float* pixels, int width, int height, int channels)
{
    static const SRGBCurve curve;
    const int threads = std::min(threadCount(), std::max(1, height / 64));
    const auto band = [=](int t) {
        return std::pair{int(std::int64_t(height) * t / threads), int(std::int64_t(height) * (t + 1) / threads)};
    };
    std::vector<std::thread> workers;
    std::vector<int> refused;
    for (int t = 1; t < threads; ++t) {
        const int from = band(t).first, to = band(t).second;
        std::thread worker;
        if (ThreadStart::tryStart(worker, [=] { encodeRows(curve, pixels, width, channels, from, to); }))
            workers.push_back(std::move(worker));
        else
            refused.push_back(t);
    }
    refused.push_back(0);
    for (int t : refused)
        encodeRows(curve, pixels, width, channels, band(t).first, band(t).second);
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

bool ExrCodec::sniff(const QByteArray& data)
{
    return data.size() >= 8 && data.startsWith("\x76\x2F\x31\x01");
}

bool ExrCodec::readProperties(const QByteArray& data, Dictionary& properties, std::string* error)
{
    HeaderInfo info;
    if (!readHeader(data, info, error))
        return false;
    properties.set(kImagePropertyPixelWidth, info.width);
    properties.set(kImagePropertyPixelHeight, info.height);
    properties.set(kImagePropertyDepth, std::int64_t(info.allHalf ? 16 : 32));
    properties.set(kImagePropertyIsFloat, true);
    properties.set(kImagePropertyHasAlpha, info.hasA);
    const bool grey = info.hasY && !info.hasR && !info.hasG && !info.hasB;
    properties.set(kImagePropertyColorModel, grey ? kImagePropertyColorModelGray : kImagePropertyColorModelRGB);
    return true;
}

std::shared_ptr<const Bitmap> ExrCodec::decode(const QByteArray& data, const ImageLimits& limits, std::string* error,
                                               const DecodeTarget& target)
{
    HeaderInfo info;
    if (!readHeader(data, info, error))
        return nullptr;
    const int channels = info.hasA ? 4 : 3;
    if (!limits.allows(info.width, info.height, channels * 4, error) || !libraryBuffersFit(info, limits, error)
        || !chunksHoldTheirLines(data, info, error))
        return nullptr;
    const PixelFormat format{ComponentType::Float32, info.hasA ? AlphaLayout::PremultipliedLast : AlphaLayout::None};
    const int width = int(info.width);
    const int height = int(info.height);
    const bool grey = info.hasY && !info.hasR && !info.hasG && !info.hasB;
    // Scaled down, the lines are read in bands that the scaler takes, in linear light.
    int outWidth = width, outHeight = height;
    RowScaler::outputSize(width, height, target.width, target.height, outWidth, outHeight);
    const bool scales = outWidth < width || outHeight < height;
    const int bandLines = scales ? std::min(height, std::max(linesPerBlock(info.compression), 64)) : height;
    const std::uint64_t pixelBytes = std::uint64_t(channels) * sizeof(float);
    const std::uint64_t cost = (std::uint64_t(outWidth) * std::uint64_t(outHeight)
                                + (scales ? std::uint64_t(width) * std::uint64_t(bandLines) : 0))
            * pixelBytes
        + blockBytes(info) * (2 * std::uint64_t(threadCount()) + 2) + (info.compression == 0 ? data.size() : 0);
    if (!ImageLimits::plausible(info.width, info.height, cost, std::uint64_t(data.size()), "OpenEXR", error))
        return nullptr;
    setUpLibrary();
    RowBuffer out, band;
    RowScaler scaler;
    if (!out.allocate(outWidth, outHeight, format, limits, error, "The OpenEXR image")
        || (scales
            && (!band.allocate(width, bandLines, format, limits, error, "The OpenEXR image")
                || !scaler.start(width, height, out, error))))
        return nullptr;
    try {
        // The library decodes a chunk of an uncompressed file at its block's size whatever
        // size the chunk declares, reading on past a short one (compressed chunks go through
        // their decompressor): such a file is read from a copy with a block of zeros after
        // its end, so the library never reads past our memory.
        QByteArray padded;
        if (info.compression == 0) {
            padded.reserve(data.size() + qsizetype(blockBytes(info)));
            padded.append(data);
            padded.append(qsizetype(blockBytes(info)), '\0');
        }
        const QByteArray& bytes = info.compression == 0 ? padded : data;
        MemoryStream stream(bytes.constData(), std::uint64_t(data.size()));
        Imf::InputFile file(stream);
        const Imath::Box2i window = file.header().dataWindow();
        if (std::int64_t(window.min.x) != info.xMin || std::int64_t(window.min.y) != info.yMin
            || std::int64_t(window.max.x) - window.min.x + 1 != info.width
            || std::int64_t(window.max.y) - window.min.y + 1 != info.height) {
            setError(error, "The OpenEXR header is inconsistent");
            return nullptr;
        }
        if (!file.isComplete()) {
            setError(error, "The OpenEXR file is truncated");
            return nullptr;
        }
        // Lines [first, first + count) into the rows of `into`, grey spread to red, green, blue.
        const auto readLines = [&](RowBuffer& into, int first, int count) {
            char* base = reinterpret_cast<char*>(into.row(0));
            const Imath::Box2i lines({window.min.x, window.min.y + first},
                                     {window.max.x, window.min.y + first + count - 1});
            const std::size_t xStride = std::size_t(pixelBytes);
            const std::size_t yStride = into.bytesPerRow();
            Imf::FrameBuffer frame;
            if (grey) {
                frame.insert("Y", Imf::Slice::Make(Imf::FLOAT, base, lines, xStride, yStride));
            } else {
                frame.insert("R", Imf::Slice::Make(Imf::FLOAT, base, lines, xStride, yStride));
                frame.insert("G", Imf::Slice::Make(Imf::FLOAT, base + 4, lines, xStride, yStride));
                frame.insert("B", Imf::Slice::Make(Imf::FLOAT, base + 8, lines, xStride, yStride));
            }
            if (info.hasA)
                frame.insert("A", Imf::Slice::Make(Imf::FLOAT, base + 12, lines, xStride, yStride, 1, 1, 1.0));
            file.setFrameBuffer(frame);
            file.readPixels(lines.min.y, lines.max.y);
            for (int y = 0; grey && y < count; ++y) {
                auto* p = reinterpret_cast<float*>(into.row(y));
                for (int x = 0; x < width; ++x, p += channels)
                    p[1] = p[2] = p[0];
            }
        };
        if (!scales) {
            readLines(out, 0, height);
            out.setRowsDone(height);
        }
        for (int first = 0; scales && first < height; first += bandLines) {
            const int count = std::min(bandLines, height - first);
            readLines(band, first, count);
            for (int y = 0; y < count; ++y)
                scaler.addRow(band.row(y));
        }
    } catch (const std::exception& e) {
        setError(error, std::string("Cannot decode the OpenEXR image (") + e.what() + ")");
        return nullptr;
    }
    encodeInParallel(reinterpret_cast<float*>(out.row(0)), outWidth, outHeight, channels);
    return out.finish(ColorSpace::sRGB(), error);
}
