#include "platform/graphics/RawCodec.h"

#include "platform/foundation/ThreadStart.h"
#include "platform/graphics/CodecSupport.h"
#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/TiffCodec.h"

#include <libraw.h>
#include <omp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>
#include <vector>

using codec::setError;

namespace {

constexpr int kTagPhotometric = 262;
constexpr int kPhotometricCFA = 32803;
constexpr int kPhotometricLinearRaw = 34892;
constexpr unsigned kCompressionLossyDNG = 34892;
constexpr unsigned kCompressionJpegXL = 52546;
constexpr int kTagDNGVersion = 50706;
constexpr int kTagSubIFDs = 330;
constexpr int kTagExifIFD = 34665;
constexpr int kMaxIfdEntries = 4096;

// The orientation tag for LibRaw's flip code (the inverse of the table it reads tags with).
constexpr int kOrientationForFlip[8] = {1, 2, 4, 3, 5, 8, 6, 7};

bool hasRawSignature(const QByteArray& data)
{
    if (data.mid(4, 8) == "ftypcrx ") // CR3: ISO media of brand "crx "
        return true;
    return (data.startsWith("II") && data.mid(6, 8) == "HEAPCCDR") // CRW
        || data.startsWith("FUJIFILM")                            // RAF
        || data.startsWith(QByteArray("\0MRM", 4))                // MRW
        || data.startsWith("IIRO") || data.startsWith("IIRS") || data.startsWith("MMOR") // ORF
        || data.startsWith(QByteArray("IIU\0", 4));                // RW2, RWL
}

// One directory entry: its tag, type, count and where its value (or the offset of it) stands.
struct Entry
{
    int tag = 0;
    int type = 0;
    std::uint64_t count = 0;
    qint64 valueAt = 0;

    static Entry read(codec::ByteReader& in)
    {
        Entry e;
        e.tag = in.u16();
        e.type = in.u16();
        e.count = in.u32();
        e.valueAt = in.position();
        in.skip(4);
        return e;
    }
};

// Whether a TIFF-structured file says it holds sensor data: a DNG version in its first
// directory, the CR2 marker, or a directory of colour-filter-array samples (the first, the
// ones chained after it, or their sub-directories). A camera make alone does not: cameras and
// their software write ordinary TIFF photos too. Only such files are handed to LibRaw to decide.
class SensorDataHint
{
public:
    explicit SensorDataHint(const QByteArray& data) : data_(data), bigEndian_(data.startsWith("MM")) {}

    bool found()
    {
        if (data_.size() < 16 || data_[2] == 43 || data_[3] == 43) // BigTIFF
            return false;
        if (data_.mid(8, 2) == "CR")
            return true;
        codec::ByteReader header(data_, 4, bigEndian_);
        std::uint64_t offset = header.u32();
        for (int chained = 0; offset != 0 && chained < 8 && header.ok(); ++chained) {
            const auto next = visit(offset, chained == 0, 0);
            if (!next)
                return true;
            offset = *next;
        }
        return false;
    }

private:
    // The next directory's offset, or nullopt when this one (or a sub-directory) holds the sign.
    std::optional<std::uint64_t> visit(std::uint64_t offset, bool first, int depth)
    {
        codec::ByteReader in(data_, qint64(std::min<std::uint64_t>(offset, std::uint64_t(data_.size()) + 1)), bigEndian_);
        const int entries = in.u16();
        if (!in.ok() || entries > kMaxIfdEntries || ++visited_ > 32)
            return 0;
        std::vector<std::uint32_t> subDirectories;
        for (int i = 0; i < entries && in.ok(); ++i) {
            const auto [tag, type, count, valueAt] = Entry::read(in);
            if (first && tag == kTagDNGVersion)
                return std::nullopt;
            codec::ByteReader value(data_, valueAt, bigEndian_);
            if (tag == kTagPhotometric && count == 1 && (type == 3 ? value.u16() : value.u32()) == kPhotometricCFA)
                return std::nullopt;
            if (tag == kTagSubIFDs && depth == 0 && (type == 4 || type == 13) && count >= 1 && count <= 16) {
                if (count > 1)
                    value.seek(value.u32());
                for (std::uint32_t k = 0; k < count && value.ok(); ++k)
                    subDirectories.push_back(value.u32());
            }
        }
        const std::uint64_t next = in.ok() ? in.u32() : 0;
        for (const std::uint32_t sub : subDirectories)
            if (!visit(sub, false, depth + 1))
                return std::nullopt;
        return in.ok() ? next : 0;
    }

    const QByteArray& data_;
    bool bigEndian_;
    int visited_ = 0;
};

// Whether the TIFF structure of a raw file is sound: every directory within the file, every
// entry of a known type with its values inside the file, sub-directories (raw data, EXIF)
// likewise. LibRaw's own directory parser trusts these fields and can be crashed by a few
// hundred crafted bytes, so such files never reach it.
class DirectoryCheck
{
public:
    explicit DirectoryCheck(const QByteArray& data) : data_(data), bigEndian_(data.startsWith("MM")) {}

    bool sound()
    {
        codec::ByteReader header(data_, 4, bigEndian_);
        return visit(header.u32(), 0) && header.ok();
    }

private:
    bool visit(std::uint64_t offset, int depth)
    {
        // Directories chained or nested deeper than any camera writes are refused too.
        if (depth > 4 || ++directories_ > 64 || offset < 8 || offset + 2 > std::uint64_t(data_.size()))
            return false;
        codec::ByteReader in(data_, qint64(offset), bigEndian_);
        const int entries = in.u16();
        if (entries == 0 || entries > kMaxIfdEntries || std::uint64_t(in.remaining()) < std::uint64_t(entries) * 12 + 4)
            return false;
        for (int i = 0; i < entries; ++i) {
            const int tag = in.u16();
            const int type = in.u16();
            const std::uint64_t count = in.u32();
            const qint64 valueAt = in.position();
            const std::uint64_t value = in.u32();
            static constexpr int kTypeSize[14] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
            if (type < 1 || type > 13)
                return false;
            const std::uint64_t bytes = count * std::uint64_t(kTypeSize[type]);
            if (bytes > 4 && (value > std::uint64_t(data_.size()) || bytes > std::uint64_t(data_.size()) - value))
                return false;
            if (tag == kTagSubIFDs || tag == kTagExifIFD) {
                if (count > 16)
                    return false;
                codec::ByteReader pointers(data_, bytes > 4 ? qint64(value) : valueAt, bigEndian_);
                for (std::uint64_t k = 0; k < count; ++k)
                    if (!visit(pointers.u32(), depth + 1) || !pointers.ok())
                        return false;
            }
        }
        const std::uint64_t next = in.u32();
        return next == 0 || visit(next, depth + 1);
    }

    const QByteArray& data_;
    bool bigEndian_;
    int directories_ = 0;
};

// The sensor data of a DNG checked against its strips or tiles before LibRaw unpacks it:
// LibRaw decodes lossless JPEG by reading on past the end of a strip, and fills what it
// cannot decode with black, so random bytes developed into a photo. Each strip or tile of the
// full-size sensor directory must lie in the file; an uncompressed one must hold its samples;
// a lossless JPEG one must be a JPEG of at least its samples whose scan holds at least one bit
// for each sample.
class DngDataCheck
{
public:
    explicit DngDataCheck(const QByteArray& data) : data_(data), bigEndian_(data.startsWith("MM")) {}

    // Empty when the data fits, else why not.
    std::string problem()
    {
        codec::ByteReader header(data_, 4, bigEndian_);
        Directory found;
        if (!find(header.u32(), 0, found))
            return {}; // no sensor directory of its own: LibRaw's own bounds apply
        const bool tiled = found.tileWidth > 0 && found.tileHeight > 0;
        const std::uint64_t pieceWidth = tiled ? found.tileWidth : found.width;
        const std::uint64_t pieceHeight = tiled ? found.tileHeight : std::min(found.rowsPerStrip, found.height);
        if (pieceWidth == 0 || pieceHeight == 0 || found.offsets.empty() || found.offsets.size() != found.counts.size())
            return "its sensor data has no strips";
        const std::uint64_t across = (found.width + pieceWidth - 1) / pieceWidth;
        const std::uint64_t down = (found.height + pieceHeight - 1) / pieceHeight;
        if (std::uint64_t(found.offsets.size()) < across * down)
            return "its sensor data has fewer strips than its size needs";
        for (std::size_t i = 0; i < found.offsets.size(); ++i) {
            const std::uint64_t offset = found.offsets[i], count = found.counts[i];
            if (offset > std::uint64_t(data_.size()) || count > std::uint64_t(data_.size()) - offset)
                return "strip " + std::to_string(i + 1) + " of its sensor data lies past the end of the file";
            const std::uint64_t samples = pieceWidth * pieceHeight * found.samplesPerPixel;
            if (found.compression == 1 && count * 8 < samples * found.bitsPerSample)
                return "strip " + std::to_string(i + 1) + " of its sensor data is too short";
            if (found.compression == 7) {
                const std::string why = losslessJpegProblem(qint64(offset), qint64(count), samples);
                if (!why.empty())
                    return "strip " + std::to_string(i + 1) + " of its sensor data " + why;
            }
        }
        return {};
    }

private:
    struct Directory
    {
        std::uint64_t width = 0, height = 0, rowsPerStrip = ~0ull, tileWidth = 0, tileHeight = 0;
        std::uint64_t samplesPerPixel = 1, bitsPerSample = 16, compression = 1;
        std::uint64_t subFileType = 0, photometric = 0;
        std::vector<std::uint64_t> offsets, counts;
    };

    std::vector<std::uint64_t> values(int type, std::uint64_t count, qint64 valueAt, std::size_t limit)
    {
        std::vector<std::uint64_t> out;
        const int size = type == 3 ? 2 : 4;
        if ((type != 3 && type != 4 && type != 13) || count > limit)
            return out;
        codec::ByteReader in(data_, valueAt, bigEndian_);
        if (count * std::uint64_t(size) > 4)
            in.seek(in.u32());
        for (std::uint64_t k = 0; k < count && in.ok(); ++k)
            out.push_back(size == 2 ? in.u16() : in.u32());
        if (!in.ok())
            out.clear();
        return out;
    }

    // The full-size directory of colour-filter or linear samples, searched in the first
    // directory and its sub-directories.
    bool find(std::uint64_t offset, int depth, Directory& found)
    {
        if (depth > 2 || ++visited_ > 32 || offset < 8 || offset + 2 > std::uint64_t(data_.size()))
            return false;
        codec::ByteReader in(data_, qint64(offset), bigEndian_);
        const int entries = in.u16();
        if (entries > kMaxIfdEntries)
            return false;
        Directory d;
        std::vector<std::uint64_t> subDirectories;
        for (int i = 0; i < entries && in.ok(); ++i) {
            const Entry e = Entry::read(in);
            const int tag = e.tag, type = e.type;
            const std::uint64_t count = e.count;
            const qint64 valueAt = e.valueAt;
            const auto one = [&] {
                const auto v = values(type, count, valueAt, 1);
                return v.empty() ? 0 : v[0];
            };
            switch (tag) {
            case 254: d.subFileType = one(); break;
            case 256: d.width = one(); break;
            case 257: d.height = one(); break;
            case 258:
                if (const auto bits = values(type, count, valueAt, 16); !bits.empty())
                    d.bitsPerSample = bits[0];
                break;
            case 259: d.compression = one(); break;
            case 262: d.photometric = one(); break;
            case 277: d.samplesPerPixel = std::max<std::uint64_t>(1, one()); break;
            case 278: d.rowsPerStrip = std::max<std::uint64_t>(1, one()); break;
            case 322: d.tileWidth = one(); break;
            case 323: d.tileHeight = one(); break;
            case 273:
            case 324: d.offsets = values(type, count, valueAt, kMaxPieces); break;
            case 279:
            case 325: d.counts = values(type, count, valueAt, kMaxPieces); break;
            case kTagSubIFDs: subDirectories = values(type, count, valueAt, 16); break;
            default: break;
            }
        }
        if (d.subFileType == 0 && (d.photometric == kPhotometricCFA || d.photometric == kPhotometricLinearRaw)) {
            found = std::move(d);
            return true;
        }
        for (const std::uint64_t sub : subDirectories)
            if (find(sub, depth + 1, found))
                return true;
        return false;
    }

    // Why the lossless JPEG at [at, at + length) cannot hold `samples`, or empty.
    std::string losslessJpegProblem(qint64 at, qint64 length, std::uint64_t samples)
    {
        codec::ByteReader in(data_, at);
        const qint64 end = at + length;
        if (in.u16() != 0xFFD8)
            return "is no lossless JPEG";
        std::uint64_t frameSamples = 0;
        while (in.ok() && in.position() + 4 <= end) {
            const std::uint16_t marker = in.u16();
            const std::uint16_t segment = in.u16();
            if ((marker & 0xFF00) != 0xFF00 || segment < 2)
                break;
            const qint64 next = in.position() + segment - 2;
            if (marker == 0xFFC3) {
                in.u8(); // precision
                const std::uint64_t lines = in.u16(), columns = in.u16(), components = in.u8();
                frameSamples = lines * columns * components;
            } else if (marker == 0xFFDA) {
                if (next > end)
                    break;
                if (frameSamples < samples)
                    return "is a JPEG of fewer samples than it stands for";
                // Every sample takes at least one bit of the scan.
                if (std::uint64_t(end - next) * 8 < frameSamples)
                    return "ends inside its scan";
                return {};
            }
            in.seek(next);
        }
        return "is no lossless JPEG";
    }

    static constexpr std::size_t kMaxPieces = 1 << 20;
    const QByteArray& data_;
    bool bigEndian_;
    int visited_ = 0;
};

bool isTiffStructured(const QByteArray& data)
{
    return TiffCodec::sniff(data) || data.startsWith("IIRO") || data.startsWith("IIRS") || data.startsWith("MMOR")
        || data.startsWith(QByteArray("IIU\0", 4));
}

// LibRaw, with the questions its interface does not answer before the preview is read.
class RawProcessor : public LibRaw
{
public:
    using LibRaw::LibRaw;

    // The TIFF compression of the sensor data (0 when the format has none).
    unsigned sensorCompression() const { return libraw_internal_data.unpacker_data.tiff_compress; }

    bool previewIsBitmap() const
    {
        return write_thumb == &RawProcessor::ppm_thumb || write_thumb == &RawProcessor::ppm16_thumb
            || write_thumb == &RawProcessor::layer_thumb;
    }
    // Whether unpacking the preview stays inside the buffer LibRaw takes for it: it reads a
    // bitmap preview of width x height x colours into a buffer of the length the file
    // declares, and a layered one of the declared length x colours into one of width x height
    // x colours.
    bool previewFitsItsBuffer() const
    {
        const libraw_thumbnail_t& t = imgdata.thumbnail;
        const std::uint64_t pixels = std::uint64_t(t.twidth) * t.theight;
        const std::uint64_t colours = libraw_internal_data.unpacker_data.thumb_misc >> 5 & 7;
        if (write_thumb == &RawProcessor::ppm_thumb)
            return t.tlength >= pixels * colours;
        if (write_thumb == &RawProcessor::layer_thumb)
            return t.tlength <= pixels;
        return true;
    }
};

// One LibRaw instance over the file, opened and with its messages kept.
struct Raw
{
    std::unique_ptr<RawProcessor> processor = std::make_unique<RawProcessor>(LIBRAW_OPTIONS_NONE);
    std::string damage;
    int fileFlip = 0;

    static void dataError(void* self, const char*, const int offset)
    {
        auto* raw = static_cast<Raw*>(self);
        if (raw->damage.empty())
            raw->damage = offset < 0 ? "the file ends early" : "damaged data at byte " + std::to_string(offset);
    }

    bool open(const QByteArray& data, const ImageLimits& limits, std::string* error)
    {
        if (isTiffStructured(data) && !DirectoryCheck(data).sound()) {
            setError(error, "The camera raw file's directories are damaged");
            return false;
        }
        processor->set_dataerror_handler(dataError, this);
        // The library's own cap for the sensor data, in megabytes.
        processor->imgdata.params.max_raw_memory_mb =
            unsigned(std::clamp<std::uint64_t>(limits.maxBytes >> 20, 1, 1u << 30));
        int result = LIBRAW_UNSPECIFIED_ERROR;
        try {
            result = processor->open_buffer(const_cast<char*>(data.constData()), std::size_t(data.size()));
        } catch (...) {
        }
        if (result != LIBRAW_SUCCESS) {
            setError(error, std::string("Cannot read the camera raw file (") + libraw_strerror(result) + ")");
            return false;
        }
        fileFlip = processor->imgdata.sizes.flip & 7;
        return true;
    }

    // The decoded size with the pixels as stored (no rotation).
    void storedSize(int& width, int& height)
    {
        int colors = 0, bps = 0;
        processor->get_mem_image_format(&width, &height, &colors, &bps);
        if (processor->imgdata.sizes.flip & 4)
            std::swap(width, height);
    }

    bool failed(int result, std::string* error, const char* what)
    {
        if (result == LIBRAW_SUCCESS && damage.empty() && processor->error_count() == 0)
            return false;
        std::string reason = !damage.empty() ? damage
                           : result != LIBRAW_SUCCESS ? std::string(libraw_strerror(result))
                                                      : std::string("damaged data");
        setError(error, std::string(what) + " (" + reason + ")");
        return true;
    }
};

// LibRaw develops on an OpenMP team, which ends the process when a thread it starts is refused
// or when memory runs out inside the team (each thread of the demosaic takes a buffer of about
// 1.7 MB there). The team gets as many threads as can start now with that memory; false when
// not even the calling thread has it.
bool prepareTeam()
{
    const int threads = ThreadStart::available(int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)), 4u << 20);
    if (threads < 1)
        return false;
    omp_set_num_threads(threads);
    return true;
}

std::string dateText(std::time_t timestamp)
{
    std::tm parts{};
    if (timestamp <= 0 || !localtime_r(&timestamp, &parts))
        return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &parts);
    return text;
}

void setIfAbsent(Dictionary& group, std::string_view key, Value value)
{
    if (!group.contains(key))
        group.set(key, std::move(value));
}

} // namespace

bool RawCodec::sniff(const QByteArray& data)
{
    if (hasRawSignature(data))
        return true;
    if (!TiffCodec::sniff(data) || !SensorDataHint(data).found())
        return false;
    Raw raw;
    return raw.open(data, ImageLimits{}, nullptr);
}

bool RawCodec::readProperties(const QByteArray& data, Dictionary& properties, std::string* error)
{
    Raw raw;
    if (!raw.open(data, ImageLimits{}, error))
        return false;
    int width = 0, height = 0;
    raw.storedSize(width, height);
    const long orientation = kOrientationForFlip[raw.fileFlip];
    properties.set(kImagePropertyPixelWidth, std::int64_t(width));
    properties.set(kImagePropertyPixelHeight, std::int64_t(height));
    properties.set(kImagePropertyDepth, std::int64_t(16));
    properties.set(kImagePropertyHasAlpha, false);
    properties.set(kImagePropertyColorModel, kImagePropertyColorModelRGB);
    properties.set(kImagePropertyOrientation, std::int64_t(orientation));

    // The file's own EXIF entries first; LibRaw's reading of the maker's data fills the gaps.
    ImageMetadata::read(data, properties);
    const libraw_data_t& d = raw.processor->imgdata;
    Dictionary tiff = properties.dictionary(kImagePropertyTIFFDictionary);
    Dictionary exif = properties.dictionary(kImagePropertyExifDictionary);
    // The orientation is the one the pixels need, whatever the first directory says.
    tiff.set(kImagePropertyTIFFOrientation, std::int64_t(orientation));
    if (d.idata.make[0])
        setIfAbsent(tiff, kImagePropertyTIFFMake, std::string(d.idata.make, strnlen(d.idata.make, sizeof d.idata.make)));
    if (d.idata.model[0])
        setIfAbsent(tiff, kImagePropertyTIFFModel, std::string(d.idata.model, strnlen(d.idata.model, sizeof d.idata.model)));
    const std::string date = dateText(d.other.timestamp);
    if (!date.empty()) {
        setIfAbsent(tiff, kImagePropertyTIFFDateTime, date);
        setIfAbsent(exif, kImagePropertyExifDateTimeOriginal, date);
        setIfAbsent(exif, kImagePropertyExifDateTimeDigitized, date);
    }
    if (d.other.shutter > 0 && std::isfinite(d.other.shutter))
        setIfAbsent(exif, kImagePropertyExifExposureTime, double(d.other.shutter));
    if (d.other.aperture > 0 && std::isfinite(d.other.aperture))
        setIfAbsent(exif, kImagePropertyExifFNumber, double(d.other.aperture));
    if (d.other.iso_speed > 0 && std::isfinite(d.other.iso_speed))
        setIfAbsent(exif, kImagePropertyExifISOSpeedRatings, Value::Array{std::int64_t(std::lround(d.other.iso_speed))});
    if (d.other.focal_len > 0 && std::isfinite(d.other.focal_len))
        setIfAbsent(exif, kImagePropertyExifFocalLength, double(d.other.focal_len));
    properties.set(kImagePropertyTIFFDictionary, tiff);
    if (!exif.isEmpty())
        properties.set(kImagePropertyExifDictionary, exif);
    return true;
}

std::shared_ptr<const Bitmap> RawCodec::decode(const QByteArray& data, const ImageLimits& limits, std::string* error,
                                               int minimumSide)
{
    Raw raw;
    if (!raw.open(data, limits, error))
        return nullptr;
    libraw_data_t& d = raw.processor->imgdata;
    // Sensor buffer (up to four 16-bit samples a pixel), the library's working image and
    // the finished rows, all bounded before anything is unpacked.
    const std::int64_t sideX = std::max<std::int64_t>(d.sizes.raw_width, d.sizes.width);
    const std::int64_t sideY = std::max<std::int64_t>(d.sizes.raw_height, d.sizes.height);
    if (!limits.allows(sideX, sideY, 8 + 8 + 6, error))
        return nullptr;
    // Every sensor pixel takes at least one stored bit (a lossy DNG at least one bit a block of
    // 64): a header declaring more is refused before anything is unpacked.
    const unsigned compression = raw.processor->sensorCompression();
    const std::uint64_t pixelsPerBit =
        compression == kCompressionLossyDNG || compression == kCompressionJpegXL ? 64 : 1;
    if (std::uint64_t(d.sizes.raw_width) * d.sizes.raw_height > std::uint64_t(data.size()) * 8 * pixelsPerBit) {
        setError(error,
                 "The camera raw file is too short for its " + std::to_string(d.sizes.raw_width) + " x "
                     + std::to_string(d.sizes.raw_height) + " sensor pixels (" + std::to_string(data.size())
                     + " bytes)");
        return nullptr;
    }
    if (d.idata.dng_version != 0 && TiffCodec::sniff(data)) {
        if (const std::string problem = DngDataCheck(data).problem(); !problem.empty()) {
            setError(error, "The camera raw file is damaged: " + problem);
            return nullptr;
        }
    }
    d.params.use_camera_wb = 1;
    d.params.output_color = 1; // sRGB
    d.params.output_bps = 16;
    d.params.gamm[0] = 1.0 / 2.4; // the sRGB curve
    d.params.gamm[1] = 12.92;
    d.params.user_flip = 0; // pixels as stored; the orientation goes into the properties
    if (minimumSide > 0 && std::min(d.sizes.width, d.sizes.height) / 2 >= minimumSide)
        d.params.half_size = 1;
    if (!prepareTeam()) {
        setError(error, "Out of memory for developing the camera raw data");
        return nullptr;
    }
    int result = LIBRAW_UNSPECIFIED_ERROR;
    try {
        result = raw.processor->unpack();
        if (!raw.failed(result, error, "Cannot unpack the camera raw data"))
            result = raw.processor->dcraw_process();
        else
            return nullptr;
    } catch (...) {
        result = LIBRAW_UNSPECIFIED_ERROR;
    }
    if (raw.failed(result, error, "Cannot develop the camera raw data"))
        return nullptr;

    int width = 0, height = 0, colors = 0, bps = 0;
    raw.processor->get_mem_image_format(&width, &height, &colors, &bps);
    const PixelFormat format{ComponentType::UInt16, AlphaLayout::None,
                             std::endian::native == std::endian::little ? ByteOrder16::Little : ByteOrder16::Big};
    if (!limits.allows(width, height, format.bytesPerPixel(), error))
        return nullptr;
    if (colors != 3 && colors != 1) {
        setError(error, "The camera raw data developed to " + std::to_string(colors) + " colours");
        return nullptr;
    }
    std::size_t rowBytes = 0;
    if (!Bitmap::checkedLayout(width, height, format, rowBytes, error))
        return nullptr;
    PixelBuffer pixels = PixelBuffer::allocate(rowBytes * std::size_t(height), error);
    if (!pixels)
        return nullptr;
    if (colors == 3) {
        if (raw.processor->copy_mem_image(pixels.data(), int(rowBytes), 0) != LIBRAW_SUCCESS) {
            setError(error, "Cannot copy the developed camera raw image");
            return nullptr;
        }
    } else {
        // Monochrome sensors: one sample a pixel, spread to grey RGB.
        std::vector<std::uint8_t> grey;
        if (!withMemory([&] { grey.resize(std::size_t(width) * std::size_t(height) * 2); }, error, "the image"))
            return nullptr;
        if (raw.processor->copy_mem_image(grey.data(), width * 2, 0) != LIBRAW_SUCCESS) {
            setError(error, "Cannot copy the developed camera raw image");
            return nullptr;
        }
        for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i)
            for (int c = 0; c < 3; ++c)
                std::memcpy(pixels.data() + i * 6 + std::size_t(c) * 2, grey.data() + i * 2, 2);
    }
    return Bitmap::makeWithBuffer(width, height, format, std::move(pixels), rowBytes, ColorSpace::sRGB(), error);
}

std::shared_ptr<const Bitmap> RawCodec::embeddedPreview(const QByteArray& data, const ImageLimits& limits,
                                                         QByteArray* jpeg)
{
    Raw raw;
    if (!raw.open(data, limits, nullptr))
        return nullptr;
    const libraw_thumbnail_t& t = raw.processor->imgdata.thumbnail;
    if (t.tlength == 0 || t.tlength > std::uint64_t(data.size()))
        return nullptr;
    if (raw.processor->previewIsBitmap() && !limits.allows(t.twidth, t.theight, 3, nullptr))
        return nullptr;
    if (!raw.processor->previewFitsItsBuffer())
        return nullptr;
    try {
        if (raw.processor->unpack_thumb() != LIBRAW_SUCCESS || !raw.damage.empty())
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    if (!t.thumb)
        return nullptr;
    if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
        *jpeg = QByteArray(t.thumb, qsizetype(t.tlength));
        if (!JpegCodec::sniff(*jpeg))
            jpeg->clear();
        return nullptr;
    }
    if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.tcolors == 3
        && std::uint64_t(t.tlength) >= std::uint64_t(t.twidth) * t.theight * 3) {
        return Bitmap::makeCopy(t.twidth, t.theight, {ComponentType::UInt8, AlphaLayout::None}, t.thumb,
                                std::size_t(t.twidth) * 3);
    }
    return nullptr;
}
