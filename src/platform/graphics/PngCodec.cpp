/*
 * Reads and writes PNG data held in memory through libpng. Both reading entry points build a
 * session that feeds the bytes to libpng and then read the header into a plain struct; reading
 * properties stops there, while decoding also sets up the expansions, checks size and layout, and
 * reads the rows. Those go one by one through a scaler, or into the bitmap's own buffer, after a
 * trial pass where the limits ask for one. Encoding converts the bitmap, gathers settings and row
 * pointers, and leaves the libpng writing to one guarded function.
 */
#include "platform/graphics/PngCodec.h"

#include "platform/graphics/CodecSupport.h"
#include "platform/graphics/ColorTransform.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelConverter.h"
#include "platform/graphics/RowBuffer.h"
#include "platform/graphics/RowScaler.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// libpng reports errors by longjmp: the functions that call setjmp below hold only plain
// locals, and every buffer they fill is allocated by their callers beforehand.

namespace {

// What the libpng callbacks see of the file: the bytes are borrowed and must outlive the reads.
// pngRead keeps position <= size, and message stays an empty string until pngError fills it.
struct PngInput
{
    const png_byte* data;
    png_size_t size;
    png_size_t position;
    char message[256];
};

// channels and outputDepth are set only when readHeader expands, while bitDepth and colorType keep
// describing the file. Values behind a "has" flag count only when that flag is true.
struct PngHeader
{
    png_uint_32 width, height;
    int bitDepth, colorType, interlace;
    int channels, outputDepth; // after the expansions
    bool hasTransparency;
    bool hasICC;
    char iccName[80];
    // Points into memory owned by the info struct, so it dies with the session; the code below
    // copies the bytes into a vector.
    png_bytep icc;
    png_uint_32 iccLength;
    bool hasPhys;
    png_uint_32 xPerUnit, yPerUnit;
    int physUnit;
    bool hasGamma;
    double gamma;
    bool hasSRGB;
    int srgbIntent;
};

// libpng requires that an error handler does not return. The text is copied out first, because the
// jump lands in a setjmp branch that only returns 1.
void pngError(png_structp png, png_const_charp message)
{
    // The error pointer is a 256-byte message buffer.
    if (auto* buffer = static_cast<char*>(png_get_error_ptr(png)))
        std::snprintf(buffer, 256, "%s", message);
    png_longjmp(png, 1);
}

// An empty handler rather than a null one: for null, libpng prints its warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
    // Comparing with the bytes left, not position + length, cannot overflow. png_error does not
    // come back, so the copy runs only when the bytes are there: with size 100 and position 90, a
    // request for 10 passes and one for 11 fails.
    if (length > input->size - input->position)
        png_error(png, "Truncated PNG file");
    std::memcpy(out, input->data + input->position, length);
    input->position += length;
}

// Reads the header and sets up the expansions. 0 on success.
int readHeader(png_structp png, png_infop info, PngHeader* header, bool expand)
{
    if (setjmp(png_jmpbuf(png)))
        return 1;
    png_read_info(png, info);
    png_get_IHDR(png, info, &header->width, &header->height, &header->bitDepth, &header->colorType,
                 &header->interlace, nullptr, nullptr);
    header->hasTransparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_charp name = nullptr;
    int compression = 0;
    header->hasICC = png_get_iCCP(png, info, &name, &compression, &header->icc, &header->iccLength) != 0;
    if (header->hasICC)
        std::snprintf(header->iccName, sizeof header->iccName, "%s", name ? name : "");
    header->hasPhys = png_get_pHYs(png, info, &header->xPerUnit, &header->yPerUnit, &header->physUnit) != 0;
    header->hasGamma = png_get_gAMA(png, info, &header->gamma) != 0;
    header->hasSRGB = png_get_sRGB(png, info, &header->srgbIntent) != 0;
    if (expand) {
        // Palette becomes RGB, gray below 8 bits becomes 8, and a tRNS chunk becomes alpha; the
        // next call widens gray to three channels. A 4-bit palette file with tRNS thus ends with
        // channels 4 and outputDepth 8.
        png_set_expand(png);
        png_set_gray_to_rgb(png);
        if (header->bitDepth == 16 && std::endian::native == std::endian::little)
            png_set_swap(png);
        png_set_interlace_handling(png);
        // The channel count and depth read below describe the expanded rows only after this
        // update, which must follow the last png_set call.
        png_read_update_info(png, info);
        header->channels = png_get_channels(png, info);
        header->outputDepth = png_get_bit_depth(png, info);
    }
    return 0;
}

// Reads the rows in file order, counting in *done the rows that are complete, so a file
// that stops short stops here at its first missing row. 0 on success.
int readRows(png_structp png, png_infop info, png_bytepp rows, png_uint_32 height, int passes, png_uint_32* done)
{
    // The count behind done belongs to the caller, so it survives the jump; a counter local to
    // this function and changed after setjmp would be indeterminate.
    if (setjmp(png_jmpbuf(png)))
        return 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, rows[y], nullptr);
            // Earlier Adam7 passes fill only some pixels of a row, so a row counts as complete in
            // the last pass alone.
            if (pass == passes - 1)
                *done = y + 1;
        }
    }
    // Reads on to the end of the file: damage there can still fail the call, with *done already
    // equal to height.
    png_read_end(png, info);
    return 0;
}

// Reads the rows of a non-interlaced file one at a time into `row` and hands each to the
// scaler, counting in *done the rows read. 0 on success.
int readRowsScaled(png_structp png, png_infop info, png_bytep row, png_uint_32 height, RowScaler* scaler,
                   png_uint_32* done)
{
    if (setjmp(png_jmpbuf(png)))
        return 1;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        scaler->addRow(row);
        *done = y + 1;
    }
    png_read_end(png, info);
    return 0;
}

// The bytes of the file's image-data chunks that the file really holds.
std::uint64_t imageDataBytes(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.constData());
    const std::uint64_t size = std::uint64_t(data.size());
    std::uint64_t total = 0;
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte checksum, so a 13-byte IHDR at 8 leads to the next chunk at 8 + 12 + 13 = 33. The
    // loop condition covers both the length and the type.
    for (std::uint64_t at = 8; at + 8 <= size;) {
        const std::uint64_t length = std::uint64_t(p[at]) << 24 | std::uint64_t(p[at + 1]) << 16
            | std::uint64_t(p[at + 2]) << 8 | p[at + 3];
        const bool idat = std::memcmp(p + at + 4, "IDAT", 4) == 0;
        // A chunk cut off by the end of the file counts only with what is there: one at 33
        // claiming 1000 bytes in a 100-byte file adds 100 - 41 = 59.
        if (idat)
            total += std::min(length, size - (at + 8));
        if (std::memcmp(p + at + 4, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return total;
}

// Owns the libpng structs for one read from the start of the data. libpng keeps the addresses of
// input and input.message, so the object must stay where it was built, and the QByteArray must
// outlive it. A null info means that setup failed; callers test it first.
struct PngReadSession
{
    PngInput input{};
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngHeader header{};

    explicit PngReadSession(const QByteArray& data)
    {
        input.data = reinterpret_cast<const png_byte*>(data.constData());
        input.size = png_size_t(data.size());
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, input.message, pngError, pngWarning);
        if (png) {
            info = png_create_info_struct(png);
            png_set_read_fn(png, &input, pngRead);
            // Text is read by the metadata reader, not here: a compressed text chunk can
            // inflate a thousandfold. Other ancillary chunks (ICC profiles) stay bounded.
            static const png_byte textChunks[] = {'t', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0,
                                                  'i', 'T', 'X', 't', 0};
            png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, textChunks, 3);
            png_set_chunk_malloc_max(png, 16u << 20);
            // A header with a longer side makes png_read_info fail, so readHeader reports it
            // before a size is computed from it.
            png_set_user_limits(png, Bitmap::kMaxSide, Bitmap::kMaxSide);
        }
    }
    // Also frees the profile that header.icc points to.
    ~PngReadSession() { png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr); }

    // The brackets hold libpng's own text when there is one, as in "Not a readable PNG file
    // (Truncated PNG file)".
    std::string message(const char* what) const
    {
        return input.message[0] ? std::string(what) + " (" + input.message + ")" : std::string(what);
    }
};

void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

struct PngOutput
{
    QByteArray* bytes;
    char message[256];
};

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
    // An exception must not cross libpng's C frames: running out of memory is a write error.
    if (!withMemory([&] { output->bytes->append(reinterpret_cast<const char*>(data), qsizetype(length)); }, nullptr,
                    ""))
        png_error(png, "Out of memory for the PNG file");
}

// Must exist although it does nothing: given a null flush function, libpng uses its stdio one,
// which takes the io pointer for a FILE.
void pngFlush(png_structp) {}

// Plain values and borrowed pointers. A null icc or a zero resolution means that the chunk is left
// out.
struct PngWriteSettings
{
    png_uint_32 width, height;
    int bitDepth, colorType;
    const png_byte* icc;
    png_uint_32 iccLength;
    const char* iccName;
    png_uint_32 xPerMeter, yPerMeter;
};

// The settings calls must come before png_write_info, which writes the header chunks. 16-bit rows
// must already be big-endian, since no swap is set. Returns 0 on success and 1 after a libpng
// error, when the output may hold part of a file.
int writeImage(png_structp png, png_infop info, const PngWriteSettings* s, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return 1;
    png_set_IHDR(png, info, s->width, s->height, s->bitDepth, s->colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Photos hardly compress beyond what the Sub filter and a fast zlib level give, while zlib's
    // default level and the adaptive filter choice take several times as long on a large image.
    png_set_compression_level(png, 2);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    if (s->icc)
        png_set_iCCP(png, info, s->iccName, PNG_COMPRESSION_TYPE_BASE, s->icc, s->iccLength);
    if (s->xPerMeter && s->yPerMeter)
        png_set_pHYs(png, info, s->xPerMeter, s->yPerMeter, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return 0;
}

} // namespace

bool PngCodec::sniff(const QByteArray& data)
{
    return data.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(data.constData()), 0, 8) == 0;
}

bool PngCodec::readProperties(const QByteArray& data, Dictionary& properties, std::string* error)
{
    PngReadSession session(data);
    if (!session.info || readHeader(session.png, session.info, &session.header, false) != 0) {
        setError(error, session.message("Not a readable PNG file"));
        return false;
    }
    const PngHeader& h = session.header;
    properties.set(kImagePropertyPixelWidth, std::int64_t(h.width));
    properties.set(kImagePropertyPixelHeight, std::int64_t(h.height));
    // A palette file's bitDepth is the width of an index, while its palette entries have 8 bits
    // per component: a 4-bit palette file reports 8.
    const bool palette = h.colorType == PNG_COLOR_TYPE_PALETTE;
    properties.set(kImagePropertyDepth, std::int64_t(palette ? 8 : h.bitDepth));
    const bool gray = (h.colorType & PNG_COLOR_MASK_COLOR) == 0;
    properties.set(kImagePropertyColorModel, gray ? kImagePropertyColorModelGray : kImagePropertyColorModelRGB);
    properties.set(kImagePropertyHasAlpha, (h.colorType & PNG_COLOR_MASK_ALPHA) != 0 || h.hasTransparency);
    if (palette)
        properties.set(kImagePropertyIsIndexed, true);
    if (h.hasICC && h.icc && h.iccLength > 0) {
        const std::vector<std::uint8_t> icc(h.icc, h.icc + h.iccLength);
        // The description inside the profile wins; the name stored beside it in the chunk is the
        // fallback when that is empty.
        const std::string description = ColorSpace::iccProfileDescription(icc);
        properties.set(kImagePropertyProfileName, description.empty() ? std::string(h.iccName) : description);
    }
    Dictionary png = properties.dictionary(kImagePropertyPNGDictionary);
    png.set(kImagePropertyPNGInterlaceType, std::int64_t(h.interlace));
    if (h.hasGamma)
        png.set(kImagePropertyPNGGamma, h.gamma);
    if (h.hasSRGB)
        png.set(kImagePropertyPNGsRGBIntent, std::int64_t(h.srgbIntent));
    if (h.hasPhys) {
        png.set(kImagePropertyPNGXPixelsPerMeter, std::int64_t(h.xPerUnit));
        png.set(kImagePropertyPNGYPixelsPerMeter, std::int64_t(h.yPerUnit));
        // Only a unit of metres gives a resolution; otherwise the two numbers are just a pixel
        // aspect ratio. 2835 per metre gives 72.009, rounded to 72.
        if (h.physUnit == PNG_RESOLUTION_METER) {
            properties.set(kImagePropertyDPIWidth, std::round(h.xPerUnit * 0.0254));
            properties.set(kImagePropertyDPIHeight, std::round(h.yPerUnit * 0.0254));
        }
    }
    properties.set(kImagePropertyPNGDictionary, png);
    return true;
}

std::shared_ptr<const Bitmap> PngCodec::decode(const QByteArray& data, const ImageLimits& limits, std::string* error,
                                               const DecodeTarget& target)
{
    PngReadSession session(data);
    if (!session.info || readHeader(session.png, session.info, &session.header, true) != 0) {
        setError(error, session.message("Not a readable PNG file"));
        return nullptr;
    }
    const PngHeader& h = session.header;
    if ((h.channels != 3 && h.channels != 4) || (h.outputDepth != 8 && h.outputDepth != 16)) {
        setError(error, "Unsupported PNG layout");
        return nullptr;
    }
    PixelFormat format;
    format.component = h.outputDepth == 16 ? ComponentType::UInt16 : ComponentType::UInt8;
    format.alpha = h.channels == 4 ? AlphaLayout::Last : AlphaLayout::None;
    format.byteOrder16 = std::endian::native == std::endian::little ? ByteOrder16::Little : ByteOrder16::Big;
    if (!limits.allows(h.width, h.height, format.bytesPerPixel(), error))
        return nullptr;
    // Deflate gives at most 1032 bytes per byte: a header claiming more rows than the image
    // data can hold is refused before any row is taken.
    const int storedChannels = h.colorType == PNG_COLOR_TYPE_GRAY || h.colorType == PNG_COLOR_TYPE_PALETTE ? 1
        : h.colorType == PNG_COLOR_TYPE_GRAY_ALPHA                                                      ? 2
        : h.colorType == PNG_COLOR_TYPE_RGB                                                             ? 3
                                                                                                        : 4;
    // The size of the unpacked rows with one filter byte each: 100 x 50 RGB at 8 bits gives 15,000
    // + 50. Rounding down over the whole image ignores the padding of narrow rows, so the figure
    // can be too small but not too large, and a complete file is not refused for it.
    const std::uint64_t storedBytes = std::uint64_t(h.width) * h.height * storedChannels * h.bitDepth / 8 + h.height;
    if (!ImageLimits::fitsData(h.width, h.height, storedBytes, imageDataBytes(data), ImageLimits::kDeflateRatio, "PNG",
                               error))
        return nullptr;
    const std::size_t rowBytes = std::size_t(h.width) * std::size_t(format.bytesPerPixel());
    // libpng writes this many bytes into each row without knowing the buffer's size, so a longer
    // row would run over its end.
    if (png_get_rowbytes(session.png, session.info) != rowBytes) {
        setError(error, "Unsupported PNG layout");
        return nullptr;
    }
    const int passes = h.interlace == PNG_INTERLACE_NONE ? 1 : PNG_INTERLACE_ADAM7_PASSES;
    ColorSpace space = (h.colorType & PNG_COLOR_MASK_COLOR) == 0 ? ColorSpace::genericGray() : ColorSpace::sRGB();
    if (h.hasICC && h.icc && h.iccLength > 0)
        space = ColorSpace::fromICCProfile(std::vector<std::uint8_t>(h.icc, h.icc + h.iccLength));
    int outWidth = int(h.width), outHeight = int(h.height);
    RowScaler::outputSize(outWidth, outHeight, target.width, target.height, outWidth, outHeight);
    // Interlaced rows come in passes over the whole image: only a file read row by row scales.
    if (passes == 1 && (outWidth < int(h.width) || outHeight < int(h.height))) {
        RowBuffer pixels;
        RowScaler scaler;
        std::vector<std::uint8_t> row;
        if (!pixels.allocate(outWidth, outHeight, format, limits, error, "The PNG image")
            || !scaler.start(int(h.width), int(h.height), pixels, error)
            || !withMemory([&] { row.resize(rowBytes); }, error, "a PNG row"))
            return nullptr;
        png_uint_32 done = 0;
        if (readRowsScaled(session.png, session.info, row.data(), h.height, &scaler, &done) != 0) {
            const std::string what =
                "The PNG image ends after " + std::to_string(done) + " of " + std::to_string(h.height) + " rows";
            setError(error, session.message(what.c_str()));
            return nullptr;
        }
        return pixels.finish(std::move(space), error);
    }
    std::vector<png_bytep> rows;
    if (!withMemory([&] { rows.resize(h.height); }, error, "the PNG rows"))
        return nullptr;
    // A libpng stream cannot be rewound, so the trial uses its own session from the first byte,
    // and the main one still stands just after its header for the real read.
    if (ImageLimits::checkBeforeTaking(std::uint64_t(rowBytes) * h.height, std::uint64_t(data.size()))) {
        // Every row into one scratch row first: a damaged file is refused before its rows cost memory.
        PngReadSession check(data);
        std::vector<std::uint8_t> scratch;
        if (!withMemory([&] { scratch.resize(rowBytes); }, error, "a PNG row"))
            return nullptr;
        std::fill(rows.begin(), rows.end(), scratch.data());
        png_uint_32 done = 0;
        if (!check.info || readHeader(check.png, check.info, &check.header, true) != 0
            || readRows(check.png, check.info, rows.data(), h.height, passes, &done) != 0) {
            const std::string what = passes > 1 ? std::string("Cannot decode the PNG image")
                                                : "The PNG image ends after " + std::to_string(done) + " of "
                    + std::to_string(h.height) + " rows";
            setError(error, check.message(what.c_str()));
            return nullptr;
        }
    }
    RowBuffer pixels;
    if (!pixels.allocate(int(h.width), int(h.height), format, limits, error, "The PNG image"))
        return nullptr;
    // The table points at the scratch row if the trial ran; from here on it points into the
    // bitmap.
    for (png_uint_32 y = 0; y < h.height; ++y)
        rows[y] = pixels.row(int(y));
    png_uint_32 done = 0;
    const bool failed = readRows(session.png, session.info, rows.data(), h.height, passes, &done) != 0;
    pixels.setRowsDone(int(done));
    if (failed) {
        // For interlaced files done stays 0 until the last pass, so a row count would mislead and
        // the message gives none.
        const std::string what = passes == 1 ? pixels.shortfall() : std::string("Cannot decode the PNG image");
        setError(error, session.message(what.c_str()));
        return nullptr;
    }
    return pixels.finish(std::move(space), error);
}

bool PngCodec::encode(const std::shared_ptr<const Bitmap>& bitmap, const Dictionary& properties, QByteArray& out,
                      std::string* error)
{
    if (!bitmap) {
        setError(error, "No image to write");
        return false;
    }
    // 1, 2 and 4-bit sources are written at 8 bits: never wider than the source asked for.
    const std::int64_t depth = properties.integer(kImagePropertyDepth)
                                   .value_or(bitmap->bitsPerComponent() == 8 ? 8 : 16);
    PixelFormat format;
    // A depth above 8 becomes 16, so a "Depth" of 4 gives 8 bits and one of 12 gives 16.
    format.component = depth <= 8 ? ComponentType::UInt8 : ComponentType::UInt16;
    format.byteOrder16 = ByteOrder16::Big; // PNG stores 16-bit samples big-endian
    format.alpha = bitmap->hasAlpha() ? AlphaLayout::Last : AlphaLayout::None;
    auto pixels = PixelConverter::convert(bitmap, format, error);
    if (!pixels)
        return false;

    PngWriteSettings settings{};
    settings.width = png_uint_32(pixels->width());
    settings.height = png_uint_32(pixels->height());
    settings.bitDepth = format.bitsPerComponent();
    // A grey photo stays a grey file with its own profile; colour painted over it needs RGB.
    const bool gray = bitmap->colorSpace().isGray() && codec::isNeutral(*pixels);
    settings.colorType = gray ? (bitmap->hasAlpha() ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                              : (bitmap->hasAlpha() ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    const auto icc = gray ? bitmap->colorSpace().iccProfile : ColorTransform::rgbProfileToEmbed(bitmap->colorSpace());
    std::string iccName = bitmap->colorSpace().name.substr(0, 79);
    if (iccName.empty())
        iccName = "ICC";
    // A profile shorter than 132 bytes is left out. settings only borrows the bytes and the name,
    // so icc and iccName have to live until writeImage returns.
    if (icc && icc->size() >= 132) {
        settings.icc = icc->data();
        settings.iccLength = png_uint_32(icc->size());
        settings.iccName = iccName.c_str();
    }
    const auto dpiX = properties.number(kImagePropertyDPIWidth);
    const auto dpiY = properties.number(kImagePropertyDPIHeight);
    // The upper bound keeps the results within 32 bits: 1e6 / 0.0254 is about 39.4 million. 72 dpi
    // gives 2834.6, stored as 2835, which readProperties turns back into 72.
    if (dpiX && dpiY && *dpiX > 0 && *dpiY > 0 && *dpiX < 1e6 && *dpiY < 1e6) {
        settings.xPerMeter = png_uint_32(std::lround(*dpiX / 0.0254));
        settings.yPerMeter = png_uint_32(std::lround(*dpiY / 0.0254));
    }
    std::vector<png_bytep> rows;
    if (!withMemory([&] { rows.resize(std::size_t(pixels->height())); }, error, "the PNG rows"))
        return false;
    std::vector<std::uint8_t> grayPixels;
    const std::size_t grayRowBytes =
        std::size_t(pixels->width()) * format.bytesPerComponent() * (bitmap->hasAlpha() ? 2 : 1);
    // Sized once for the whole image, since the row pointers taken below would dangle if the
    // vector grew.
    if (gray && !withMemory([&] { grayPixels.resize(grayRowBytes * std::size_t(pixels->height())); }, error,
                            "the grey rows"))
        return false;
    for (int y = 0; y < pixels->height(); ++y) {
        if (gray) {
            rows[std::size_t(y)] = grayPixels.data() + grayRowBytes * std::size_t(y);
            codec::grayRow(*pixels, y, rows[std::size_t(y)]);
        } else {
            rows[std::size_t(y)] = const_cast<png_bytep>(pixels->row(y));
        }
    }

    // Collected in a local array so that a failed write leaves out untouched.
    QByteArray bytes;
    PngOutput output{&bytes, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, output.message, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    int failed = 1;
    if (info) {
        png_set_write_fn(png, &output, pngWrite, pngFlush);
        failed = writeImage(png, info, &settings, rows.data());
    }
    // Success and failure both come through here; the message lies in output, not in png, and can
    // still be read afterwards.
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (failed) {
        setError(error, std::string("Cannot encode the PNG image") + (output.message[0] ? std::string(" (") + output.message + ")" : ""));
        return false;
    }
    out = std::move(bytes);
    return true;
}
