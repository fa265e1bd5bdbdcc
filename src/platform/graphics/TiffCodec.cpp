/*
 * Reads and writes TIFF files held in memory, through libtiff and a set of client procedures
 * working on a byte array. Reading opens one page, gathers its tags into a Layout and lets that
 * choose the path: samples libtiff can hand over as they are get placed or colour-converted here,
 * and other layouts go to libtiff's own RGBA reader. Either path can feed a RowScaler band by band
 * instead of filling a full-size bitmap. The MemoryFile behind a handle also collects libtiff's
 * errors, so it has to outlive the handle, and decoding compares its error count before and after
 * a read. Writing sets the tags of each page, then its rows, and hands the bytes over only after
 * the file has been closed without an error.
 */
#include "platform/graphics/TiffCodec.h"

#include "platform/graphics/CodecSupport.h"
#include "platform/graphics/ColorTransform.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelConverter.h"
#include "platform/graphics/RowBuffer.h"
#include "platform/graphics/RowScaler.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <optional>

namespace {

// Strip and tile buffers up to this size are never questioned.
constexpr std::uint64_t kSmallBuffer = 16u << 20;
// Strips up to this size are decoded whole into a buffer of their own.
constexpr std::uint64_t kStripBufferBytes = 4u << 20;
// Rows read at once while the image is scaled down.
constexpr std::uint32_t kScaledBandRows = 64;
// Colour, alpha and a few extra channels; every row buffer is sized by this count.
constexpr std::uint16_t kMaxSamplesPerPixel = 64;

// In-memory file for libtiff's client procedures.
struct MemoryFile
{
    // Exactly one of these two pointers is set by the functions below: `bytes` when a file is
    // written and may grow, `readOnly` when one is read. Neither is owned, so the array must stay
    // alive as long as the TIFF handle.
    QByteArray* bytes = nullptr;
    const QByteArray* readOnly = nullptr;
    // Shared by reads, writes and seeks, as in an ordinary file. While writing it may lie past the
    // end of the bytes until the next write extends them.
    toff_t position = 0;
    // The first error text only. Later errors are often consequences of the first, and
    // errorHandler leaves this alone once it is filled.
    std::string message;
    // Counts each reported error, also those whose text is dropped, so a caller can tell that
    // something went wrong during a call even when the call returned success.
    int errors = 0;

    const char* data() const { return readOnly ? readOnly->constData() : bytes->constData(); }
    toff_t size() const { return toff_t(readOnly ? readOnly->size() : bytes->size()); }
};

// Copies what is left when fewer bytes remain than asked for, and returns that shorter count: with
// 100 bytes in the file, position 90 and a request for 50, it copies 10. At or past the end it
// returns 0, which libtiff takes as a short read.
tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    if (size < 0 || file->position >= file->size())
        return 0;
    // The check above guarantees position < size here, so the unsigned subtraction cannot wrap.
    const tmsize_t n = tmsize_t(std::min<toff_t>(toff_t(size), file->size() - file->position));
    std::memcpy(buffer, file->data() + file->position, size_t(n));
    file->position += toff_t(n);
    return n;
}

// Writes at the current position, growing the array only when the write ends beyond it. libtiff
// goes back to patch offsets in headers and directories it has already written, and such writes
// land inside the existing bytes and leave the size as it is.
tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<MemoryFile*>(handle);
    // A file opened for reading has no `bytes`, so a write to it fails here.
    if (!file->bytes || size < 0)
        return -1;
    // The end is bounded to half of what qsizetype can hold before it is cast to that type for the
    // resize.
    const toff_t end = file->position + toff_t(size);
    if (end > toff_t(std::numeric_limits<qsizetype>::max() / 2))
        return -1;
    // An exception must not cross libtiff's C frames: running out of memory is a failed write.
    if (end > toff_t(file->bytes->size()) && !withMemory([&] { file->bytes->resize(qsizetype(end)); }, nullptr, ""))
        return -1;
    std::memcpy(file->bytes->data() + file->position, buffer, size_t(size));
    file->position = end;
    return size;
}

// Moves the shared position and returns it. toff_t is unsigned, so a backward move arrives as a
// huge offset and the addition wraps round to the right place: position 100 with an offset of -20
// gives 80.
toff_t seekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<MemoryFile*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->size();
    // With SEEK_SET the base stays 0 and the offset is the target itself.
    const toff_t target = base + offset;
    if (file->readOnly && target > file->size())
        return toff_t(-1);
    // A file being read can be positioned at its very end but not beyond, while a file being
    // written can, since writeProc extends the array later.
    file->position = target;
    return target;
}

// There is nothing to close: the byte array belongs to whoever made the MemoryFile.
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size(); }
// Returning 0 says that the file cannot be mapped, so libtiff fetches its data through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Notes the error in the MemoryFile passed as user data, where failure() and the error count
// comparisons find it. A text longer than 511 characters is cut by vsnprintf.
int errorHandler(TIFF*, void* userData, const char* module, const char* format, va_list args)
{
    auto* file = static_cast<MemoryFile*>(userData);
    ++file->errors;
    if (file->message.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        file->message = std::string(module ? module : "TIFF") + ": " + text;
    }
    // A non-zero result tells libtiff that the message is dealt with, so it does not also go to
    // the process-wide handler, which would print it.
    return 1;
}

// Swallows warnings without counting them: a page with odd but readable tags must not look like a
// damaged one to the code that compares error counts.
int warningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Lets unique_ptr close the handle on every return path. TIFFClose can still call the client
// procedures, to write out what is pending, so a MemoryFile is declared before its handle and
// destroyed after it.
struct TiffCloser
{
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens a MemoryFile with handlers of its own, so errors of several files being handled at once do
// not mix. The result is null when libtiff refuses the file, with the reason in file.message.
TiffHandle openTiff(MemoryFile& file, const char* mode)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, &file);
    // One allocation above this is a hostile header, not a photo's strip.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 31);
    TIFF* tiff = TIFFClientOpenExt("memory", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                   mapProc, unmapProc, options);
    // The options are only needed during the open call; libtiff keeps its own copy of the handlers
    // and the limit.
    TIFFOpenOptionsFree(options);
    return TiffHandle(tiff);
}

// Callers may pass a null `error` when they do not want the reason, so messages go through here
// rather than being assigned directly.
void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

// Adds libtiff's first message in brackets when there is one, as in "Damaged TIFF tiles (module:
// text)".
std::string failure(const MemoryFile& file, const std::string& what)
{
    return file.message.empty() ? what : what + " (" + file.message + ")";
}

// Opens the data read-only at one page; null with a message when that fails.
TiffHandle openPage(MemoryFile& file, const QByteArray& data, int page, std::string* error)
{
    // Only the address is kept, so `data` has to outlive the returned handle. The "m" in the mode
    // below switches off memory mapping.
    file.readOnly = &data;
    TiffHandle tiff = openTiff(file, "rm");
    // Pages count from 0. The range is checked before the cast, so a negative or very large number
    // cannot turn into the index of some other page.
    if (!tiff || page < 0 || page >= 65536 || !TIFFSetDirectory(tiff.get(), tdir_t(page))) {
        setError(error, failure(file, "Not a readable TIFF file"));
        return nullptr;
    }
    return tiff;
}

// What the tags of one page say, reduced to what the decoder has to decide. The initial values
// stand when a tag is absent and has no default. colorSamples is the switch: as long as it is 0
// the page is read through decodeRGBA and the alpha fields are not filled in.
struct Layout
{
    std::uint32_t width = 0, height = 0;
    std::uint16_t samplesPerPixel = 1, bitsPerSample = 1, sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    int colorSamples = 0;    // 1 gray, 3 RGB or Lab, 4 CMYK; 0 when libtiff's RGBA reader must be used
    int alphaSample = -1;    // index of the alpha sample, -1 without
    bool associatedAlpha = false;
    // CMYK with a profile and Lab convert to sRGB as they are read (contiguous samples only).
    std::optional<ColorTransform::Source> converted;
    // Set for CIELab only; ICCLab already holds a and b with an offset, so convertSamples passes
    // it on unchanged.
    bool signedLab = false; // CIELab stores a and b as signed numbers
};

// Returns a copy, because the memory libtiff points to belongs to the handle and goes away with
// the page. An empty result stands for no profile, an empty one, or one of 64 MiB and more.
std::vector<std::uint8_t> iccProfileOf(TIFF* tiff)
{
    std::uint32_t length = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) && profile && length > 0 && length < (64u << 20)) {
        const auto* bytes = static_cast<const std::uint8_t*>(profile);
        return std::vector<std::uint8_t>(bytes, bytes + length);
    }
    return {};
}

// CMYK pages with a profile of their own and CIELab pages are read as samples and converted;
// CMYK without a profile is left to libtiff's plain formula.
void readConvertedModel(TIFF* tiff, Layout& l)
{
    // The default ink set is CMYK, so a page without this tag counts as CMYK, while one that names
    // other inks does not get converted here.
    std::uint16_t inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
    if (l.photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK && l.samplesPerPixel >= 4
        && !iccProfileOf(tiff).empty()) {
        l.colorSamples = 4;
        l.converted = ColorTransform::Source::CMYK;
    } else if ((l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB) && l.samplesPerPixel >= 3) {
        l.colorSamples = 3;
        l.converted = ColorTransform::Source::Lab;
        l.signedLab = l.photometric == PHOTOMETRIC_CIELAB;
    }
}

// Fills a Layout from the page that is current in `tiff`. It returns early with colorSamples still
// 0 for any sample type the row code cannot place, such as 1-bit or 4-bit pages. Palette and YCbCr
// pages pass the depth test but match none of the colour models, so they end up at 0 as well.
Layout readLayout(TIFF* tiff)
{
    Layout l;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samplesPerPixel);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &l.compression);
    // Without a photometric tag, the sample count decides: three or more are taken as RGB, fewer
    // as gray with 0 as black.
    if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;

    // The sizes a PixelFormat component can take directly: integers of one or two bytes and floats
    // of four. From here on bitsPerSample / 8 is exact.
    const bool intDepth = l.sampleFormat == SAMPLEFORMAT_UINT && (l.bitsPerSample == 8 || l.bitsPerSample == 16);
    const bool floatDepth = l.sampleFormat == SAMPLEFORMAT_IEEEFP && l.bitsPerSample == 32;
    if (!intDepth && !floatDepth)
        return l;
    if (l.photometric == PHOTOMETRIC_RGB && l.samplesPerPixel >= 3)
        l.colorSamples = 3;
    else if ((l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE)
             && l.samplesPerPixel >= 1)
        l.colorSamples = 1;
    else if (l.planar == PLANARCONFIG_CONTIG && l.sampleFormat == SAMPLEFORMAT_UINT)
        readConvertedModel(tiff, l);
    if (l.colorSamples == 0)
        return l;
    // Only the first extra sample can be alpha, and it follows the colours directly: index 1 for
    // gray, 3 for RGB, 4 for CMYK. An extra sample of unspecified meaning leaves alphaSample at -1
    // and is skipped when rows are placed.
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (l.samplesPerPixel > l.colorSamples && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extra)
        && extraCount > 0 && extra
        && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
        l.alphaSample = l.colorSamples;
        l.associatedAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    // The transform takes pixels packed as colours plus optional alpha and is told of no other
    // samples. A CMYK page with five samples, the fifth not alpha, would be read out of step, so
    // it goes back to the RGBA reader.
    if (l.converted && l.samplesPerPixel != l.colorSamples + (l.alphaSample >= 0 ? 1 : 0)) {
        l.colorSamples = 0;
        l.converted.reset();
    }
    return l;
}

// The pixel format a page is decoded to. It keeps the file's depth, so 16-bit and float pages lose
// nothing; 8-bit and converted pages follow the same rule.
PixelFormat outputFormat(const Layout& l)
{
    PixelFormat f;
    f.component = l.sampleFormat == SAMPLEFORMAT_IEEEFP ? ComponentType::Float32
        : l.bitsPerSample == 16                          ? ComponentType::UInt16
                                                         : ComponentType::UInt8;
    // libtiff swaps samples to the host's order as it reads, whatever order the file uses, so the
    // pixels are always in host order.
    f.byteOrder16 = std::endian::native == std::endian::little ? ByteOrder16::Little : ByteOrder16::Big;
    if (l.alphaSample < 0)
        f.alpha = AlphaLayout::None;
    else
        f.alpha = l.associatedAlpha && !l.converted ? AlphaLayout::PremultipliedLast : AlphaLayout::Last;
    return f;
}

// Converts one run of CMYK or Lab samples into output pixels.
void convertSamples(const Layout& l, const ColorTransform& transform, const std::uint8_t* samples,
                    std::uint32_t count, std::vector<std::uint8_t>& scratch, std::uint8_t* out)
{
    // Samples that need no change go from the read buffer straight to the transform, without
    // touching `scratch`.
    if (!l.signedLab) {
        transform.apply(samples, out, count);
        return;
    }
    // Signed a and b become the ICC encoding: offset by half the range.
    const int bytes = l.bitsPerSample / 8;
    // Bytes per source pixel, alpha included. The copy is needed because `samples` is const;
    // `scratch` is passed in so that its memory is reused from row to row.
    const std::size_t stride = std::size_t(l.samplesPerPixel) * bytes;
    scratch.assign(samples, samples + stride * count);
    for (std::size_t i = 0; i < count; ++i) {
        // Component 0 is L, which is unsigned, and component 3 may be alpha; only 1 and 2 are
        // changed. Flipping the top bit adds half the range: in 8 bits -128 (0x80) becomes 0, 0
        // becomes 128 and 127 (0x7F) becomes 255.
        for (int c = 1; c < 3; ++c) {
            std::uint8_t* value = scratch.data() + i * stride + std::size_t(c) * bytes;
            if (bytes == 1) {
                *value ^= 0x80;
            } else {
                // Copied in and out with memcpy since the byte buffer gives no typed 16-bit object
                // to work on; the same is done wherever 16-bit samples are changed.
                std::uint16_t v;
                std::memcpy(&v, value, 2);
                v ^= 0x8000;
                std::memcpy(value, &v, 2);
            }
        }
    }
    transform.apply(scratch.data(), out, count);
}

// Grey samples of B bytes (with alpha at `alphaOffset` bytes into the pixel, or none) into
// R G B (A) pixels.
template <int B>
void placeGrey(const std::uint8_t* in, std::size_t inStride, int alphaOffset, std::uint32_t count, std::uint8_t* out,
               std::size_t outStride, bool invert)
{
    // The two strides are independent: the input steps over any samples that are not used, the
    // output over a whole pixel of three or four components.
    for (std::uint32_t x = 0; x < count; ++x, in += inStride, out += outStride) {
        std::uint8_t value[B];
        std::memcpy(value, in, B);
        // Turns min-is-white samples round, so that 0 becomes 255 in 8 bits and 65535 in 16 bits.
        // The four-byte instance is only called with `invert` false.
        if (invert) {
            if constexpr (B == 1) {
                value[0] = std::uint8_t(255 - value[0]);
            } else if constexpr (B == 2) {
                std::uint16_t v;
                std::memcpy(&v, value, 2);
                v = std::uint16_t(65535 - v);
                std::memcpy(value, &v, 2);
            }
        }
        std::memcpy(out, value, B);
        std::memcpy(out + B, value, B);
        std::memcpy(out + 2 * B, value, B);
        // Alpha is copied as stored: inversion concerns the gray value, not the coverage. A
        // negative offset means that this run of samples carries no alpha.
        if (alphaOffset >= 0)
            std::memcpy(out + 3 * B, in + alphaOffset, B);
    }
}

// Copies sample values (already host order) of one pixel row into the output layout.
void placeSamples(const Layout& l, const std::uint8_t* samples, int sampleStride, int firstSample,
                  int sampleCount, std::uint32_t count, std::uint8_t* out, int outStride)
{
    // Has three ways through: whole RGB pixels, gray with optional alpha, and a general loop that
    // places single samples. Contiguous pages take one of the first two, and separate planes use
    // the general loop, except that the first plane of a gray page also fits the gray path.
    const int bytes = l.bitsPerSample / 8;
    const bool invert = l.photometric == PHOTOMETRIC_MINISWHITE && l.sampleFormat == SAMPLEFORMAT_UINT;
    // Whole pixels of contiguous samples: red, green and blue (and alpha) in the output's order.
    if (firstSample == 0 && l.colorSamples == 3 && sampleCount >= 3) {
        // Copies alpha along with the colours when it is the fourth sample; otherwise three
        // samples are taken and any others are left out.
        const int copied = l.alphaSample == 3 && sampleCount >= 4 ? 4 : 3;
        const std::size_t pixelBytes = std::size_t(copied) * std::size_t(bytes);
        // When source and output pixels have the same size, the whole run is one block: 8-bit RGBA
        // has 4 bytes on both sides.
        if (int(pixelBytes) == outStride && sampleStride == outStride) {
            std::memcpy(out, samples, std::size_t(count) * pixelBytes);
            return;
        }
        // Pixels of different size are copied one by one. An 8-bit RGB page with two unused extra
        // samples steps 5 bytes through the source and takes 3 of them.
        for (std::uint32_t x = 0; x < count; ++x)
            std::memcpy(out + std::size_t(x) * std::size_t(outStride), samples + std::size_t(x) * std::size_t(sampleStride),
                        pixelBytes);
        return;
    }
    if (firstSample == 0 && l.colorSamples == 1 && (bytes != 4 || !invert)) {
        // With separate planes sampleCount is 1, so alpha at index 1 lies outside this run and the
        // offset is -1. The alpha plane arrives in a later call with firstSample 1 and goes to the
        // loop at the end.
        const int alphaOffset = l.alphaSample >= 0 && l.alphaSample < sampleCount ? l.alphaSample * bytes : -1;
        const std::size_t inStride = std::size_t(sampleStride), outStep = std::size_t(outStride);
        switch (bytes) {
        case 1: placeGrey<1>(samples, inStride, alphaOffset, count, out, outStep, invert); return;
        case 2: placeGrey<2>(samples, inStride, alphaOffset, count, out, outStep, invert); return;
        case 4: placeGrey<4>(samples, inStride, alphaOffset, count, out, outStep, false); return;
        default: break;
        }
    }
    // One plane of separate samples, one sample at a time.
    for (std::uint32_t x = 0; x < count; ++x) {
        // The samples of one call start at firstSample, so positions within `in` are relative to
        // it while `s` stays the sample's index in the page.
        const std::uint8_t* in = samples + std::size_t(x) * sampleStride;
        std::uint8_t* pixel = out + std::size_t(x) * outStride;
        for (int s = firstSample; s < firstSample + sampleCount; ++s) {
            const std::uint8_t* value = in + (s - firstSample) * bytes;
            // Output components that this sample fills, -1 for unused places. Gray fills red,
            // green and blue, a colour sample fills its own place, and alpha goes to place 3 even
            // when its index in the file is 1.
            int targets[3] = {-1, -1, -1};
            if (s < l.colorSamples) {
                if (l.colorSamples == 1)
                    targets[0] = 0, targets[1] = 1, targets[2] = 2;
                else
                    targets[0] = s;
            } else if (s == l.alphaSample) {
                targets[0] = 3;
            }
            for (int t : targets) {
                if (t < 0)
                    continue;
                std::memcpy(pixel + t * bytes, value, size_t(bytes));
                // Place 3 is alpha and keeps its value on min-is-white pages.
                if (invert && t < 3) {
                    if (bytes == 1) {
                        pixel[t] = std::uint8_t(255 - pixel[t]);
                    } else {
                        std::uint16_t v;
                        std::memcpy(&v, pixel + t * 2, 2);
                        v = std::uint16_t(65535 - v);
                        std::memcpy(pixel + t * 2, &v, 2);
                    }
                }
            }
        }
    }
}

// The largest strip or tile buffer libtiff may take for a page it decodes whole: a tile
// larger than the image needs no buffer larger than the image.
bool tileBufferFits(TIFF* tiff, const Layout& l, std::uint64_t bufferBytes, const ImageLimits& limits,
                    std::string* error)
{
    // Depths below 8 bits count as 8, because the decoded form takes at least a byte per sample.
    // The product is formed in 64 bits, as it can exceed 32 bits for large pages.
    const std::uint64_t imageBytes = std::uint64_t(l.width) * l.height * l.samplesPerPixel
        * std::max<std::uint16_t>(l.bitsPerSample, 8) / 8;
    // A 100 x 100 RGB page of 8 bits is 30,000 bytes, so its bound is the 16 MiB floor; one of
    // 8000 x 6000 is 144,000,000 bytes and may have a buffer of that size. limits.maxBytes caps
    // both.
    if (bufferBytes <= std::min<std::uint64_t>(limits.maxBytes, std::max<std::uint64_t>(kSmallBuffer, imageBytes)))
        return true;
    std::uint32_t tileWidth = 0, tileHeight = 0;
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
    setError(error, "The TIFF file's " + std::string(TIFFIsTiled(tiff) ? "tiles" : "strips") + " of "
                        + std::to_string(bufferBytes) + " bytes are too large for its " + std::to_string(l.width)
                        + " x " + std::to_string(l.height) + " pixels");
    return false;
}

// Refuses a page whose strips or tiles hold fewer bytes than its coding needs for the
// declared size. Codings without a known bound pass; their rows are still checked as they
// arrive.
bool pageFitsData(TIFF* tiff, const Layout& l, std::uint64_t fileSize, std::string* error)
{
    // The most decoded bytes one stored byte can give in the page's coding; fitsData weighs the
    // declared size against it.
    std::uint64_t ratio = 0;
    switch (l.compression) {
    case COMPRESSION_NONE: ratio = ImageLimits::kRawRatio; break;
    case COMPRESSION_PACKBITS: ratio = ImageLimits::kPackBitsRatio; break;
    case COMPRESSION_LZW: ratio = ImageLimits::kLzwRatio; break;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: ratio = ImageLimits::kDeflateRatio; break;
    // JPEG and fax codings, among others, take this way out.
    default: return true;
    }
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t striles = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t decoded = 0;
    // Tile counts already cover all planes and whole tiles, padding at the edges included.
    if (tiled) {
        decoded = std::uint64_t(striles) * std::uint64_t(TIFFTileSize64(tiff));
    } else {
        // With separate planes a scanline holds one sample per pixel, so the rows are counted once
        // for each plane.
        const std::uint64_t planes = l.planar == PLANARCONFIG_SEPARATE ? l.samplesPerPixel : 1;
        decoded = std::uint64_t(l.height) * std::uint64_t(TIFFScanlineSize64(tiff)) * planes;
    }
    std::uint64_t stored = 0;
    // Sums the bytes that really lie in the file. An entry of 500 bytes at offset 900 of a
    // 1000-byte file counts as 100, and one that starts past the end or cannot be looked up counts
    // as nothing. Entries may point at the same bytes, so the loop can stop once the sum reaches
    // the file's size.
    for (std::uint32_t i = 0; i < striles && stored < fileSize; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
        const std::uint64_t count = failed ? 0 : TIFFGetStrileByteCountWithErr(tiff, i, &failed);
        if (!failed && offset < fileSize)
            stored += std::min(count, fileSize - offset);
    }
    return ImageLimits::fitsData(l.width, l.height, decoded, stored, ratio, "TIFF", error);
}

// Decodes every strip or tile of the page into one scratch buffer of `bufferBytes`, keeping
// nothing: whether the whole page decodes. False with the reason.
bool everyStrileDecodes(TIFF* tiff, MemoryFile& file, std::uint64_t bufferBytes, std::string* error)
{
    std::vector<std::uint8_t> scratch;
    // Taken once and reused for each strip or tile, so the memory needed does not grow with the
    // page.
    if (!withMemory([&] { scratch.resize(std::size_t(bufferBytes)); }, error, "a TIFF strip"))
        return false;
    const bool tiled = TIFFIsTiled(tiff);
    const std::uint32_t count = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // A codec can report an error and still return data, so the return value alone would let a
    // damaged strip through. The count is compared with its value before the loop, because opening
    // the page may already have reported something.
    const int errorsBefore = file.errors;
    for (std::uint32_t i = 0; i < count; ++i) {
        const tmsize_t read = tiled ? TIFFReadEncodedTile(tiff, i, scratch.data(), tmsize_t(scratch.size()))
                                    : TIFFReadEncodedStrip(tiff, i, scratch.data(), tmsize_t(scratch.size()));
        if (read < 0 || file.errors != errorsBefore) {
            // The number in the message counts from 1, unlike the index passed to libtiff.
            setError(error, failure(file, "The TIFF image is damaged in " + std::string(tiled ? "tile " : "strip ")
                                              + std::to_string(i + 1) + " of " + std::to_string(count)));
            return false;
        }
    }
    return true;
}

// Decodes a page through libtiff's RGBA reader, which deals with palettes, low bit depths, YCbCr
// and the other layouts readLayout leaves at colorSamples 0. The result has 8 bits per component
// and is tagged sRGB. Memory checks come first, then for some pages a trial decode, and only then
// are the pixels allocated.
std::shared_ptr<const Bitmap> decodeRGBA(TIFF* tiff, MemoryFile& file, const Layout& l, const ImageLimits& limits,
                                         std::string* error, const DecodeTarget& target = {})
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message)) {
        setError(error, std::string("Unsupported TIFF layout: ") + message);
        return nullptr;
    }
    // For strips this is the size of a full strip. The same figure is used for the size check and
    // for the scratch buffer of the trial decode.
    const std::uint64_t buffer =
        TIFFIsTiled(tiff) ? std::uint64_t(TIFFTileSize64(tiff)) : std::uint64_t(TIFFStripSize64(tiff));
    if (!tileBufferFits(tiff, l, buffer, limits, error))
        return nullptr;
    int outWidth = int(l.width), outHeight = int(l.height);
    RowScaler::outputSize(outWidth, outHeight, target.width, target.height, outWidth, outHeight);
    // With a target that asks for fewer pixels the output is smaller in at least one direction;
    // otherwise outputSize gives back the page's own size.
    const bool scales = outWidth < int(l.width) || outHeight < int(l.height);
    // The trial decode is skipped when scaling, where only a band of rows and the small output are
    // allocated.
    if (!scales && ImageLimits::checkBeforeTaking(std::uint64_t(l.width) * l.height * 4, file.size())
        && !everyStrileDecodes(tiff, file, buffer, error))
        return nullptr;
    // Scaled down, the rows are read in bands that the scaler takes as they come.
    RowBuffer pixels, out;
    RowScaler scaler;
    // Unscaled, the band is the whole page and the loop below runs once. Scaled, a page of 1000
    // rows is read in 15 bands of 64 rows and a last one of 40.
    const std::uint32_t bandRows = scales ? std::min<std::uint32_t>(l.height, kScaledBandRows) : l.height;
    if (!pixels.allocate(int(l.width), int(bandRows), PixelFormat::rgba8(), limits, error, "The TIFF image")
        || (scales
            && (!out.allocate(outWidth, outHeight, PixelFormat::rgba8(), limits, error, "The TIFF image")
                || !scaler.start(int(l.width), int(l.height), out, error))))
        return nullptr;
    // Ask for the rows in stored order: orientation is applied by the caller, not here. A
    // damaged strip stops the read instead of leaving its rows blank.
    TIFFRGBAImage image;
    // The third argument makes the reader stop at the first error. Once this call has succeeded,
    // TIFFRGBAImageEnd must be called on each way out.
    if (!TIFFRGBAImageBegin(&image, tiff, 1, message)) {
        setError(error, std::string("Unsupported TIFF layout: ") + message);
        return nullptr;
    }
    std::uint16_t stored = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &stored);
    image.req_orientation = stored;
    const int errorsBefore = file.errors;
    for (std::uint32_t first = 0; first < l.height; first += bandRows) {
        const std::uint32_t rows = std::min(bandRows, l.height - first);
        // Selects the first page row of this band. The band is written from row 0 of `pixels` each
        // time, over the previous one, as one block of l.width words per row; this relies on the
        // buffer's rows being adjacent.
        image.row_offset = int(first);
        const int ok = TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(pixels.row(0)), l.width, rows);
        if (!ok || file.errors != errorsBefore) {
            TIFFRGBAImageEnd(&image);
            setError(error, failure(file, "Cannot decode the TIFF image"));
            return nullptr;
        }
        for (std::uint32_t y = 0; y < rows; ++y) {
            std::uint8_t* row = pixels.row(int(y));
            // Packed ABGR words: R, G, B, A in memory on little-endian hosts; premultiplied.
            if constexpr (std::endian::native == std::endian::big)
                for (std::size_t i = 0; i < std::size_t(l.width) * 4; i += 4)
                    std::reverse(row + i, row + i + 4);
            // Rows must reach the scaler in order from the top, each exactly once, and before the
            // next band overwrites them.
            if (scales)
                scaler.addRow(row);
        }
    }
    TIFFRGBAImageEnd(&image);
    if (scales)
        return out.finish(ColorSpace::sRGB(), error);
    // libtiff wrote directly into the buffer, so the buffer has to be told how many rows are
    // filled. In the scaled case above the scaler does the counting for `out`.
    pixels.setRowsDone(int(l.height));
    return pixels.finish(ColorSpace::sRGB(), error);
}

// An embedded profile comes first. Without one, one-sample pages are taken as generic gray and the
// others, including those read as RGBA, as sRGB.
ColorSpace readColorSpace(TIFF* tiff, const Layout& l)
{
    if (std::vector<std::uint8_t> profile = iccProfileOf(tiff); !profile.empty())
        return ColorSpace::fromICCProfile(std::move(profile));
    return l.colorSamples == 1 ? ColorSpace::genericGray() : ColorSpace::sRGB();
}

// Writes a text as UTF-8 and leaves the tag out when the text is absent or empty. libtiff copies
// the string, so the temporary may go at the end of the statement.
void setTextTag(TIFF* tiff, ttag_t tag, const Dictionary& group, std::string_view key)
{
    if (auto text = group.string(key); text && !text->isEmpty())
        TIFFSetField(tiff, tag, text->toUtf8().constData());
}

} // namespace

// Looks at the header only: the byte order mark "II" or "MM", then the version in that order, 42
// for classic TIFF or 43 for BigTIFF. Fewer than 8 bytes cannot hold a classic header.
bool TiffCodec::sniff(const QByteArray& data)
{
    if (data.size() < 8)
        return false;
    const char* p = data.constData();
    return (p[0] == 'I' && p[1] == 'I' && (p[2] == 42 || p[2] == 43) && p[3] == 0)
        || (p[0] == 'M' && p[1] == 'M' && p[2] == 0 && (p[3] == 42 || p[3] == 43));
}

// Counts the pages by walking the directories, without decoding pixels. Opening the file has
// already read the first directory, so the count starts at 1; a directory that cannot be read ends
// it with the pages found so far.
int TiffCodec::pageCount(const QByteArray& data, std::string* error)
{
    MemoryFile file;
    file.readOnly = &data;
    TiffHandle tiff = openTiff(file, "rm");
    if (!tiff) {
        setError(error, failure(file, "Not a readable TIFF file"));
        return 0;
    }
    // Bounded: a looping directory chain is detected by libtiff, a very long one cut here.
    int count = 1;
    while (count < 10000 && TIFFReadDirectory(tiff.get()))
        ++count;
    return count;
}

// Fills `properties` from the page's tags without decoding pixels. When the page cannot be opened,
// it returns false before setting anything.
bool TiffCodec::readProperties(const QByteArray& data, int page, Dictionary& properties, std::string* error)
{
    MemoryFile file;
    TiffHandle tiff = openPage(file, data, page, error);
    if (!tiff)
        return false;
    TIFF* t = tiff.get();
    const Layout l = readLayout(t);
    properties.set(kImagePropertyPixelWidth, std::int64_t(l.width));
    properties.set(kImagePropertyPixelHeight, std::int64_t(l.height));
    // Reports the depth the decoder would deliver rather than the stored one where they differ: a
    // 1-bit page goes through the RGBA reader and is given as 8.
    properties.set(kImagePropertyDepth, std::int64_t(l.colorSamples ? l.bitsPerSample : 8));
    const bool gray = l.photometric == PHOTOMETRIC_MINISBLACK || l.photometric == PHOTOMETRIC_MINISWHITE;
    properties.set(kImagePropertyColorModel, l.photometric == PHOTOMETRIC_SEPARATED ? kImagePropertyColorModelCMYK
                                                 : gray ? kImagePropertyColorModelGray
                                                        : kImagePropertyColorModelRGB);
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    // Read from the tag rather than from the Layout, whose alphaSample stays -1 for pages that
    // take the RGBA path even if they have alpha.
    const bool alpha = TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount > 0 && extra
        && (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    properties.set(kImagePropertyHasAlpha, alpha);
    if (l.sampleFormat == SAMPLEFORMAT_IEEEFP)
        properties.set(kImagePropertyIsFloat, true);
    if (l.photometric == PHOTOMETRIC_PALETTE)
        properties.set(kImagePropertyIsIndexed, true);
    const ColorSpace space = readColorSpace(t, l);
    if (space.iccProfile)
        properties.set(kImagePropertyProfileName, space.name);

    // Works on the group already in `properties`, adds to it and puts it back at the end, so
    // entries it does not set itself are kept.
    Dictionary tiffGroup = properties.dictionary(kImagePropertyTIFFDictionary);
    tiffGroup.set(kImagePropertyTIFFCompression, std::int64_t(l.compression));
    tiffGroup.set(kImagePropertyTIFFPhotometricInterpretation, std::int64_t(l.photometric));
    std::uint16_t orientation = 0;
    // Recorded both in the TIFF group and at the top level, and only when the file has the tag, so
    // that a default is not mistaken for a stored value.
    if (TIFFGetField(t, TIFFTAG_ORIENTATION, &orientation)) {
        tiffGroup.set(kImagePropertyTIFFOrientation, std::int64_t(orientation));
        properties.set(kImagePropertyOrientation, std::int64_t(orientation));
    }
    float xResolution = 0, yResolution = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Turns pixels per centimetre into pixels per inch: 100 per centimetre is 254 per inch. The
    // TIFF group keeps the figure as stored, together with its unit.
    const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &xResolution) && std::isfinite(xResolution)) {
        tiffGroup.set(kImagePropertyTIFFXResolution, double(xResolution));
        // Without a unit the two resolutions only describe the pixel's shape, so no DPI is derived
        // from them.
        if (unit != RESUNIT_NONE)
            properties.set(kImagePropertyDPIWidth, double(xResolution) * perInch);
    }
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &yResolution) && std::isfinite(yResolution)) {
        tiffGroup.set(kImagePropertyTIFFYResolution, double(yResolution));
        if (unit != RESUNIT_NONE)
            properties.set(kImagePropertyDPIHeight, double(yResolution) * perInch);
    }
    tiffGroup.set(kImagePropertyTIFFResolutionUnit, std::int64_t(unit));
    const std::pair<ttag_t, std::string_view> texts[] = {
        {TIFFTAG_MAKE, kImagePropertyTIFFMake},           {TIFFTAG_MODEL, kImagePropertyTIFFModel},
        {TIFFTAG_SOFTWARE, kImagePropertyTIFFSoftware},   {TIFFTAG_DATETIME, kImagePropertyTIFFDateTime},
        {TIFFTAG_ARTIST, kImagePropertyTIFFArtist},       {TIFFTAG_COPYRIGHT, kImagePropertyTIFFCopyright},
        {TIFFTAG_HOSTCOMPUTER, kImagePropertyTIFFHostComputer},
        {TIFFTAG_IMAGEDESCRIPTION, kImagePropertyTIFFImageDescription},
        {TIFFTAG_DOCUMENTNAME, kImagePropertyTIFFDocumentName},
    };
    // The text belongs to libtiff and is copied into the QString, at most 65536 bytes of it.
    for (const auto& [tag, key] : texts) {
        char* text = nullptr;
        if (TIFFGetField(t, tag, &text) && text)
            tiffGroup.set(key, QString::fromUtf8(text, qsizetype(strnlen(text, 65536))));
    }
    properties.set(kImagePropertyTIFFDictionary, tiffGroup);
    return true;
}

// Decodes one page, trying the cheaper ways first: sharing the file's bytes, scaling while
// reading, then a full read. The sizes that the loops rely on are checked before a buffer is
// taken, and damage anywhere in a read gives null, not a partly filled image.
std::shared_ptr<const Bitmap> TiffCodec::decode(const QByteArray& data, int page, const ImageLimits& limits,
                                                std::string* error, const DecodeTarget& target)
{
    MemoryFile file;
    TiffHandle tiff = openPage(file, data, page, error);
    if (!tiff)
        return nullptr;
    TIFF* t = tiff.get();
    const Layout l = readLayout(t);
    // Sides are checked as unsigned numbers before they are cast to int further down. It also
    // rules out a height of 0, which the strip arithmetic could not take.
    if (l.width == 0 || l.height == 0 || l.width > std::uint32_t(Bitmap::kMaxSide)
        || l.height > std::uint32_t(Bitmap::kMaxSide)) {
        limits.allows(l.width, l.height, 4, error);
        return nullptr;
    }
    if (!limits.allows(l.width, l.height, 4, error) || !pageFitsData(t, l, std::uint64_t(data.size()), error))
        return nullptr;
    if (l.samplesPerPixel > kMaxSamplesPerPixel) {
        setError(error, "TIFF images of " + std::to_string(l.samplesPerPixel)
                            + " samples per pixel are not supported (at most " + std::to_string(kMaxSamplesPerPixel)
                            + ")");
        return nullptr;
    }
    // Layouts that the row code cannot place leave here, so below this line a sample is 1, 2 or 4
    // whole bytes and there is at least one colour sample.
    if (l.colorSamples == 0 || (l.planar != PLANARCONFIG_CONTIG && l.planar != PLANARCONFIG_SEPARATE))
        return decodeRGBA(t, file, l, limits, error, target);

    const PixelFormat format = outputFormat(l);
    const int sampleBytes = l.bitsPerSample / 8;
    // Samples up to and including alpha, or just the colours: 2 for gray with alpha, 3 for RGB
    // with two unspecified extras. With separate planes, the planes after these are never read.
    const int usedSamples = std::min<int>(l.samplesPerPixel, l.alphaSample >= 0 ? l.alphaSample + 1 : l.colorSamples);
    const bool contig = l.planar == PLANARCONFIG_CONTIG;
    const int planes = contig ? 1 : usedSamples;
    // Distance between two pixels in a decoded row. A contiguous page of five 16-bit samples steps
    // 10 bytes, a separate plane of the same page 2.
    const std::size_t pixelStride = std::size_t(contig ? l.samplesPerPixel : 1) * sampleBytes;
    const bool tiled = TIFFIsTiled(t);
    std::uint32_t tileWidth = 0, tileHeight = 0;
    std::uint64_t tileRowBytes = 0;
    std::vector<std::uint8_t> buffer;
    if (tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &tileHeight);
        const std::uint64_t tileSize = std::uint64_t(TIFFTileSize64(t));
        tileRowBytes = std::uint64_t(TIFFTileRowSize64(t));
        // The placing loops step through a tile by tileRowBytes and pixelStride. These conditions
        // make sure that a row holds tileWidth pixels and a tile holds tileHeight rows, so those
        // steps stay inside the buffer.
        if (tileWidth == 0 || tileHeight == 0 || tileSize == 0 || tileRowBytes < std::uint64_t(tileWidth) * pixelStride
            || tileSize < tileRowBytes * tileHeight) {
            setError(error, failure(file, "Damaged TIFF tiles"));
            return nullptr;
        }
        // Only the rows of a tile that lie in the image are decoded: a tile taller than the
        // image costs no more than the image's rows.
        const std::uint64_t bufferBytes = tileRowBytes * std::min(tileHeight, l.height);
        if (!tileBufferFits(t, l, bufferBytes, limits, error)
            || !withMemory([&] { buffer.resize(std::size_t(bufferBytes)); }, error, "a TIFF tile"))
            return nullptr;
    } else {
        const tmsize_t lineSize = TIFFScanlineSize(t);
        // The same guarantee for strips: one scanline must hold l.width pixels at pixelStride
        // before place() walks along it.
        if (lineSize <= 0 || std::size_t(lineSize) < std::size_t(l.width) * pixelStride) {
            setError(error, failure(file, "Damaged TIFF scanline size"));
            return nullptr;
        }
        if (!tileBufferFits(t, l, std::uint64_t(lineSize), limits, error)
            || !withMemory([&] { buffer.resize(std::size_t(lineSize)); }, error, "a TIFF row"))
            return nullptr;
    }

    std::shared_ptr<const ColorTransform> transform;
    std::vector<std::uint8_t> labScratch;
    // Strips: decoded whole, into a buffer of at most kStripBufferBytes (larger ones row by row),
    // or straight into the bitmap's rows when the file's samples are its pixels.
    std::uint32_t rowsPerStrip = l.height;
    std::uint32_t stripsPerPlane = 1;
    tmsize_t lineSize = 0;
    // True when a strip's bytes are exactly the bitmap's rows, so that they can be decoded into
    // place or even shared with the file.
    bool direct = false;
    std::vector<std::uint8_t> strip;
    if (l.converted) {
        const std::vector<std::uint8_t> profile = iccProfileOf(t);
        // Built once and used for every row. A CMYK page whose profile gives no transform can
        // still be read with libtiff's plain formula; Lab has no such second way here, so it
        // fails.
        transform = ColorTransform::fromSamples(*l.converted, sampleBytes, l.alphaSample >= 0, &profile, format, error);
        if (!transform)
            return l.converted == ColorTransform::Source::CMYK ? decodeRGBA(t, file, l, limits, error, target)
                                                               : nullptr;
    }

    if (!tiled) {
        // The tag's default means one strip for the whole page, a value far above the height.
        // Clamping gives l.height then, and it also turns 0 into 1 before the division below.
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, l.height);
        // Rounds up without adding to a possibly large rowsPerStrip: 1000 rows in strips of 300
        // give 999 / 300 + 1 = 4.
        stripsPerPlane = (l.height - 1) / rowsPerStrip + 1;
        lineSize = TIFFScanlineSize(t);
        const std::uint32_t expected = TIFFNumberOfStrips(t);
        // Each condition rules out a difference between file and bitmap: samples in planes,
        // colours to convert or invert, gray to spread over three components, extra samples, or
        // padding at the end of a row.
        direct = contig && !l.converted && l.photometric != PHOTOMETRIC_MINISWHITE && l.colorSamples == 3
            && l.samplesPerPixel == format.componentsPerPixel() && std::size_t(lineSize) == pixelStride * l.width
            && pixelStride == std::size_t(format.bytesPerPixel());
        // Strips above the bound leave `strip` empty. They are then decoded straight into the
        // bitmap if `direct` allows it, and row by row otherwise.
        const std::uint64_t stripBytes = std::uint64_t(rowsPerStrip) * std::uint64_t(lineSize);
        // Separate planes have a full set of strips for every sample, including those that are not
        // used.
        if (expected != stripsPerPlane * std::uint32_t(contig ? 1 : l.samplesPerPixel)) {
            direct = false; // a strip table that does not match the rows: read row by row
        } else if (stripBytes <= kStripBufferBytes
                   && !withMemory([&] { strip.resize(std::size_t(stripBytes)); }, error, "a TIFF strip")) {
            return nullptr;
        }
    }

    // Reads every row, placing them in `pixels` when given; false with a message at the first
    // damaged strip or tile. With a scaler, `pixels` holds one band of rows (a row of tiles, a
    // strip or one row) that goes to the scaler once complete.
    const int errorsBefore = file.errors;
    // Serves three callers: with a full-size buffer it fills the bitmap, with a band and a scaler
    // it feeds the scaler, and with two nulls it only decodes, to find out whether the page is
    // whole.
    const auto readRows = [&](RowBuffer* pixels, RowScaler* scaler) {
        // Rows that are complete in all planes, used in the failure message and to set the row
        // count at the end.
        std::uint32_t done = 0;
        // The page row that sits in row 0 of `pixels`. It stays 0 for a full-size buffer and moves
        // along with the band when scaling.
        std::uint32_t bandStart = 0;
        // Without a scaler the loop condition fails at once, so the three reading loops can call
        // this regardless.
        const auto handOver = [&](std::uint32_t rows) {
            for (std::uint32_t r = 0; scaler && r < rows; ++r)
                scaler->addRow(pixels->row(int(r)));
        };
        const auto failed = [&](const char* what) {
            setError(error, failure(file, "The TIFF image ends after " + std::to_string(done) + " of "
                                              + std::to_string(l.height) + " rows (" + what + ")"));
            return false;
        };
        // Puts `count` pixels of page row y, starting at column x, into `pixels`. In a trial read
        // `pixels` is null and nothing is stored, so only the decoding counts.
        const auto place = [&](const std::uint8_t* samples, int plane, std::uint32_t count, std::uint32_t x,
                               std::uint32_t y) {
            if (pixels && transform)
                convertSamples(l, *transform, samples, count, labScratch,
                               pixels->row(int(y - bandStart)) + std::size_t(x) * format.bytesPerPixel());
            else if (pixels)
                placeSamples(l, samples, int(pixelStride), contig ? 0 : plane, contig ? usedSamples : 1, count,
                             pixels->row(int(y - bandStart)) + std::size_t(x) * format.bytesPerPixel(),
                             format.bytesPerPixel());
        };
        if (tiled) {
            for (std::uint32_t ty = 0; ty < l.height; ty += tileHeight) {
                // The last row of tiles may reach below the page: with 250 rows and tiles of 100
                // the third one gives 50. The read below asks only for these rows, which is what
                // the buffer was sized for.
                const std::uint32_t rows = std::min(tileHeight, l.height - ty);
                bandStart = scaler ? ty : 0;
                for (int plane = 0; plane < planes; ++plane) {
                    for (std::uint32_t tx = 0; tx < l.width; tx += tileWidth) {
                        const ttile_t index = TIFFComputeTile(t, tx, ty, 0, tsample_t(plane));
                        if (TIFFReadEncodedTile(t, index, buffer.data(), tmsize_t(tileRowBytes * rows)) < 0
                            || file.errors != errorsBefore)
                            return failed("damaged tile");
                        // The last tile of a row may also reach past the right edge, so its pixel
                        // count is cut to what is left of the width.
                        for (std::uint32_t r = 0; r < rows; ++r)
                            place(buffer.data() + std::size_t(r * tileRowBytes), plane,
                                  std::min(tileWidth, l.width - tx), tx, ty + r);
                    }
                }
                // Handed over only after all planes of this row of tiles are placed, so the pixels
                // are complete even for separate planes. That is why tiled pages can be scaled
                // whatever their planar layout.
                handOver(rows);
                done = ty + rows;
            }
        } else if (!strip.empty() || (pixels && direct && !scaler)) {
            // A strip at a time: straight into the rows when they are laid out as the file's
            // samples, else through one strip's buffer.
            for (int plane = 0; plane < planes; ++plane) {
                // Strips are numbered plane by plane: with 4 strips per plane, strip 1 of plane 2
                // has index 2 * 4 + 1 = 9.
                for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
                    const std::uint32_t y0 = s * rowsPerStrip;
                    const std::uint32_t rows = std::min(rowsPerStrip, l.height - y0);
                    // The last strip holds only the rows left over, 100 for a page of 1000 rows in
                    // strips of 300, so the expected size is worked out for each strip.
                    const tmsize_t wanted = tmsize_t(std::uint64_t(rows) * std::uint64_t(lineSize));
                    const bool straight = pixels && direct && !scaler;
                    std::uint8_t* into = straight ? pixels->row(int(y0)) : strip.data();
                    const tmsize_t got =
                        TIFFReadEncodedStrip(t, tstrip_t(std::uint32_t(plane) * stripsPerPlane + s), into, wanted);
                    // A strip that decodes to fewer bytes than its rows need counts as damaged
                    // too; otherwise its last rows would show what was in the buffer before.
                    if (got != wanted || file.errors != errorsBefore)
                        return failed("damaged strip");
                    bandStart = scaler ? y0 : 0;
                    if (!straight)
                        for (std::uint32_t r = 0; r < rows; ++r)
                            place(strip.data() + std::size_t(r) * std::size_t(lineSize), plane, l.width, 0, y0 + r);
                    handOver(rows);
                    // Until the last plane is in, the rows above still lack some of their
                    // components and do not count as done.
                    if (plane == planes - 1)
                        done = y0 + rows;
                }
            }
        } else {
            // The way that needs least memory, one scanline at a time. It takes strips too large
            // for a buffer and strip tables that do not match the rows. Rows are asked for in
            // ascending order, since compressed strips can only be decoded from their start.
            for (int plane = 0; plane < planes; ++plane) {
                for (std::uint32_t y = 0; y < l.height; ++y) {
                    if (TIFFReadScanline(t, buffer.data(), y, std::uint16_t(plane)) < 0 || file.errors != errorsBefore)
                        return failed("damaged strip");
                    bandStart = scaler ? y : 0;
                    place(buffer.data(), plane, l.width, 0, y);
                    handOver(1);
                    if (plane == planes - 1)
                        done = y + 1;
                }
            }
        }
        // With a scaler, `pixels` is just a band that is used again and again, and the scaler
        // counts the rows of the real output.
        if (pixels && !scaler)
            pixels->setRowsDone(int(done));
        return true;
    };
    // Converted pixels are sRGB: the file's CMYK profile no longer describes them.
    const auto space = [&] { return l.converted ? ColorSpace::sRGB() : readColorSpace(t, l); };

    // An uncompressed page whose strips follow one another in the file, each holding its rows
    // as the bitmap lays them out: the bitmap is the file's bytes, shared instead of copied.
    const auto rowsInPlace = [&]() -> std::shared_ptr<const Bitmap> {
        // Bytes that are not the data's own (raw data another owner keeps) are never kept.
        if (tiled || !direct || l.compression != COMPRESSION_NONE || (sampleBytes > 1 && TIFFIsByteSwapped(t))
            || data.capacity() < data.size())
            return nullptr;
        // The size of a full strip, which is also the distance there must be between the starts of
        // two neighbouring strips.
        const std::uint64_t stripBytes = std::uint64_t(rowsPerStrip) * std::uint64_t(lineSize);
        const std::uint64_t start = TIFFGetStrileOffset(t, 0);
        for (std::uint32_t s = 0; s < stripsPerPlane; ++s) {
            const std::uint64_t rows = std::min(rowsPerStrip, l.height - s * rowsPerStrip);
            // One strip out of place, or too short for its rows, means that the rows cannot be
            // seen as one block. The caller then goes on to the copying read.
            if (TIFFGetStrileOffset(t, s) != start + s * stripBytes
                || TIFFGetStrileByteCount(t, s) < rows * std::uint64_t(lineSize))
                return nullptr;
        }
        // Checked against the file as a subtraction after start <= fileSize is known, so that a
        // large offset cannot wrap round in a sum.
        const std::uint64_t size = std::uint64_t(l.height) * std::uint64_t(lineSize);
        const auto fileSize = std::uint64_t(data.size());
        // Samples of two or four bytes stay aligned.
        if (start % std::uint64_t(sampleBytes) != 0 || start > fileSize || size > fileSize - start)
            return nullptr;
        // Copying a QByteArray shares its bytes, so this small object keeps the file's data alive
        // for as long as the bitmap uses it.
        auto owner = std::make_shared<const QByteArray>(data);
        const auto* rows = reinterpret_cast<const std::uint8_t*>(owner->constData()) + start;
        return Bitmap::makeWithStorage(int(l.width), int(l.height), format, std::move(owner), rows, std::size_t(size),
                                       std::size_t(lineSize), space(), error);
    };

    // Scaled down as the rows arrive: strips of separate planes, which give the whole image
    // plane by plane, are read whole.
    int outWidth = int(l.width), outHeight = int(l.height);
    RowScaler::outputSize(outWidth, outHeight, target.width, target.height, outWidth, outHeight);
    // The scaler takes finished rows from the top down. Separate planes in strips would give the
    // whole page in one component before the next begins, so they are left to the full-size read
    // below.
    if ((outWidth < int(l.width) || outHeight < int(l.height)) && (tiled || planes == 1)) {
        // The band has to hold what one step of readRows places before it hands rows over: a row
        // of tiles, a strip, or a single scanline.
        const std::uint32_t bandRows = tiled ? std::min(tileHeight, l.height) : !strip.empty() ? rowsPerStrip : 1;
        RowBuffer band, out;
        RowScaler scaler;
        // The order matters: the scaler starts on an `out` that is already allocated, and both
        // must be ready before readRows passes the first row.
        if (!band.allocate(int(l.width), int(bandRows), format, limits, error, "The TIFF image")
            || !out.allocate(outWidth, outHeight, format, limits, error, "The TIFF image")
            || !scaler.start(int(l.width), int(l.height), out, error) || !readRows(&band, &scaler))
            return nullptr;
        return out.finish(space(), error);
    }
    // Tried before the trial read and the allocation, since sharing the bytes needs neither.
    if (std::shared_ptr<const Bitmap> inPlace = rowsInPlace())
        return inPlace;
    // A small file declaring a large image is read through once first, keeping nothing.
    if (ImageLimits::checkBeforeTaking(std::uint64_t(l.width) * l.height * format.bytesPerPixel(),
                                       std::uint64_t(data.size()))
        && !readRows(nullptr, nullptr))
        return nullptr;
    RowBuffer pixels;
    if (!pixels.allocate(int(l.width), int(l.height), format, limits, error, "The TIFF image")
        || !readRows(&pixels, nullptr))
        return nullptr;
    return pixels.finish(space(), error);
}

// Writes each page as a directory of one file, built in a local array. `out` is assigned only at
// the very end, so a failure at any page leaves the caller's bytes as they were.
bool TiffCodec::encode(const std::vector<Page>& pages, QByteArray& out, std::string* error)
{
    if (pages.empty()) {
        setError(error, "No image to write");
        return false;
    }
    QByteArray bytes;
    // Declared before the handle, as is `bytes`: on an early return the handle closes first and
    // may still write to them.
    MemoryFile file;
    file.bytes = &bytes;
    TiffHandle tiff = openTiff(file, "w");
    if (!tiff) {
        setError(error, failure(file, "Cannot start the TIFF file"));
        return false;
    }
    TIFF* t = tiff.get();
    for (const Page& page : pages) {
        if (!page.bitmap) {
            setError(error, "No image to write");
            return false;
        }
        const Bitmap& source = *page.bitmap;
        const Dictionary tiffGroup = page.properties.dictionary(kImagePropertyTIFFDictionary);

        PixelFormat format;
        // Sources of 1 to 7 bits are written at 8: never wider than the source needs.
        const std::int64_t depth = page.properties.integer(kImagePropertyDepth).value_or(source.bitsPerComponent());
        // A depth of 4 is written as 8. Zero, negative numbers and sizes such as 12 reach the
        // default case and are refused.
        switch (depth > 0 && depth < 8 ? 8 : depth) {
        case 8: format.component = ComponentType::UInt8; break;
        case 16: format.component = ComponentType::UInt16; break;
        case 32: format.component = ComponentType::Float32; break;
        default:
            setError(error, "Unsupported TIFF depth "
                                + std::to_string(depth)
                                + " (8, 16 or 32 bits per component)");
            return false;
        }
        format.byteOrder16 = std::endian::native == std::endian::little ? ByteOrder16::Little : ByteOrder16::Big;
        // Alpha keeps the form it has in the source, premultiplied or straight, and the extra
        // sample tag below records which of the two it is.
        format.alpha = !source.hasAlpha()             ? AlphaLayout::None
            : source.format().isPremultiplied()       ? AlphaLayout::PremultipliedLast
                                                      : AlphaLayout::Last;
        auto pixels = PixelConverter::convert(page.bitmap, format, error);
        if (!pixels)
            return false;

        const std::int64_t compression = tiffGroup.integer(kImagePropertyTIFFCompression).value_or(COMPRESSION_NONE);
        if (compression != COMPRESSION_NONE && compression != COMPRESSION_LZW && compression != COMPRESSION_ADOBE_DEFLATE
            && compression != COMPRESSION_DEFLATE && compression != COMPRESSION_PACKBITS) {
            setError(error, "Unsupported TIFF compression " + std::to_string(compression)
                                + " (1 none, 5 LZW, 8 Deflate, 32773 PackBits)");
            return false;
        }
        // A grey photo stays a grey file with its own profile; colour painted over it needs RGB.
        const bool gray = source.colorSpace().isGray() && !format.isFloat() && codec::isNeutral(*pixels);
        // A gray page has 1 sample per pixel, or 2 with alpha, while the converted bitmap still
        // has three or four components; grayRow reduces them when the rows are written.
        const int samples = gray ? (source.hasAlpha() ? 2 : 1) : format.componentsPerPixel();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(pixels->width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(pixels->height()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(format.bitsPerComponent()));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format.isFloat() ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, gray ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(compression));
        // The predictor tag belongs to the LZW and Deflate codings, so it is set only after the
        // compression has been chosen, and in the variant that suits the sample type.
        if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE
            || compression == COMPRESSION_DEFLATE)
            TIFFSetField(t, TIFFTAG_PREDICTOR, format.isFloat() ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL);
        if (source.hasAlpha()) {
            const std::uint16_t extra = format.isPremultiplied() ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
        }
        // libtiff works out the strip height from the size of a scanline, so width, depth and
        // sample count have to be set before this.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        // The top-level orientation takes precedence over the one in the TIFF group. Values
        // outside 1 to 8 have no meaning in TIFF, and the tag is then left out.
        auto orientation = page.properties.integer(kImagePropertyOrientation);
        if (!orientation)
            orientation = tiffGroup.integer(kImagePropertyTIFFOrientation);
        if (orientation && *orientation >= 1 && *orientation <= 8)
            TIFFSetField(t, TIFFTAG_ORIENTATION, std::uint16_t(*orientation));
        auto dpiX = page.properties.number(kImagePropertyDPIWidth);
        auto dpiY = page.properties.number(kImagePropertyDPIHeight);
        if (!dpiX)
            dpiX = tiffGroup.number(kImagePropertyTIFFXResolution);
        if (!dpiY)
            dpiY = tiffGroup.number(kImagePropertyTIFFYResolution);
        // The resolution is written only when both directions have a usable value; with only one
        // of them, all three tags are left out.
        if (dpiX && dpiY && *dpiX > 0 && *dpiY > 0 && std::isfinite(*dpiX) && std::isfinite(*dpiY)) {
            TIFFSetField(t, TIFFTAG_XRESOLUTION, float(*dpiX));
            TIFFSetField(t, TIFFTAG_YRESOLUTION, float(*dpiY));
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        setTextTag(t, TIFFTAG_SOFTWARE, tiffGroup, kImagePropertyTIFFSoftware);
        setTextTag(t, TIFFTAG_DATETIME, tiffGroup, kImagePropertyTIFFDateTime);
        setTextTag(t, TIFFTAG_MAKE, tiffGroup, kImagePropertyTIFFMake);
        setTextTag(t, TIFFTAG_MODEL, tiffGroup, kImagePropertyTIFFModel);
        setTextTag(t, TIFFTAG_ARTIST, tiffGroup, kImagePropertyTIFFArtist);
        setTextTag(t, TIFFTAG_COPYRIGHT, tiffGroup, kImagePropertyTIFFCopyright);
        setTextTag(t, TIFFTAG_HOSTCOMPUTER, tiffGroup, kImagePropertyTIFFHostComputer);
        setTextTag(t, TIFFTAG_IMAGEDESCRIPTION, tiffGroup, kImagePropertyTIFFImageDescription);
        setTextTag(t, TIFFTAG_DOCUMENTNAME, tiffGroup, kImagePropertyTIFFDocumentName);
        // A gray page takes the source's gray profile as it is, since its samples stay gray. Other
        // pages hold RGB samples and need a profile that describes RGB.
        const auto icc = gray ? source.colorSpace().iccProfile : ColorTransform::rgbProfileToEmbed(source.colorSpace());
        if (icc && !icc->empty())
            TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc->size()), icc->data());

        // The predictor rewrites the row it is given, so each row goes through a copy.
        const std::size_t rowBytes = std::size_t(pixels->width()) * std::size_t(samples) * format.bytesPerComponent();
        std::vector<std::uint8_t> row;
        if (!withMemory([&] { row.resize(rowBytes); }, error, "a TIFF row"))
            return false;
        // Rows go out from top to bottom, as compressed strips can only be written in sequence.
        for (int y = 0; y < pixels->height(); ++y) {
            if (gray)
                codec::grayRow(*pixels, y, row.data());
            else
                std::memcpy(row.data(), pixels->row(y), rowBytes);
            if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) {
                setError(error, failure(file, "Cannot encode the TIFF image"));
                return false;
            }
        }
        // Ends this page and starts an empty directory, so the next pass sets all its tags afresh.
        if (!TIFFWriteDirectory(t)) {
            setError(error, failure(file, "Cannot finish the TIFF page"));
            return false;
        }
    }
    // Closing can still write, and only a closed file is complete in `bytes`. The message is
    // therefore looked at afterwards, which also catches errors reported by a call that returned
    // success.
    tiff.reset();
    if (!file.message.empty()) {
        setError(error, "Cannot write the TIFF file (" + file.message + ")");
        return false;
    }
    out = std::move(bytes);
    return true;
}
