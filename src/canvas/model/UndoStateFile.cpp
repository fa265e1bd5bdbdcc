/*
 * Saves a bitmap as an uncompressed RGB or RGBA TIFF and loads it back through libtiff. write()
 * describes the layout in tags, then sends strips either directly from the bitmap or through a
 * buffer in which fileRow() reorders each row. read() first checks the tags against that same
 * layout and only then allocates and fills the pixels, so a change to what write() emits needs a
 * matching change in those checks. Both open the file through open(), which directs libtiff's
 * errors into a Messages object that fail() adds to the caller's error text.
 */
#include "canvas/model/UndoStateFile.h"

#include "platform/graphics/PixelFormat.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Rows of about a megabyte go in one strip.
constexpr std::size_t kStripBytes = std::size_t(1) << 20;

// Must outlive the TIFF handle, which reports into it even while closing. Both users therefore
// declare it before the handle, so that it is destroyed after it.
struct Messages
{
    std::string first;
};

int onError(TIFF*, void* data, const char* module, const char* format, va_list args)
{
    auto* messages = static_cast<Messages*>(data);
    // Keeps the first message only, as later ones are often just consequences of it. Text beyond
    // 511 characters is cut by vsnprintf.
    if (messages->first.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->first = std::string(module ? module : "TIFF") + ": " + text;
    }
    // A non-zero result tells libtiff that the message is dealt with, so its global handler is not
    // called as well.
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list)
{
    // Warnings are dropped: reporting them as handled keeps them off the global handler, and they
    // never reach the error text.
    return 1;
}

struct Closer
{
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Handle = std::unique_ptr<TIFF, Closer>;

Handle open(const QString& path, const char* mode, Messages& messages)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &messages);
    // Caps a single allocation inside libtiff at 2 GiB (1 << 31 bytes), so a damaged tag cannot
    // ask for more.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(1) << 31);
    TIFF* tiff = TIFFOpenExt(path.toLocal8Bit().constData(), mode, options);
    // The options are needed only during the open call; the handlers set through them stay with
    // the TIFF.
    TIFFOpenOptionsFree(options);
    return Handle(tiff);
}

void fail(std::string* error, const std::string& what, const Messages& messages)
{
    // Callers may pass no error string. With a libtiff message the result reads "Cannot create
    // <path> (<module>: <text>)", without one just the first part.
    if (error)
        *error = messages.first.empty() ? what : what + " (" + messages.first + ")";
}

bool alphaFirst(const PixelFormat& format)
{
    // Red at index 1 means that one component, alpha or padding, stands before the colours.
    return format.redIndex() == 1;
}

// One row as the file holds it: colour first, the fourth component (alpha or padding) last,
// 16-bit components in the host's order.
void fileRow(const PixelFormat& format, const std::uint8_t* source, std::uint8_t* out, int width)
{
    const int component = format.bytesPerComponent();
    const int pixel = format.bytesPerPixel();
    if (!alphaFirst(format)) {
        std::memcpy(out, source, std::size_t(width) * pixel);
    } else if (component == 1) {
        // A R G B bytes to R G B A: one rotation of each 32-bit pixel (little-endian host).
        for (int x = 0; x < width; ++x) {
            // Bytes 80 10 20 30 (A R G B) load as 0x30201080; shifted right by 8 and joined with
            // the low byte moved to the top they give 0x80302010, stored as 10 20 30 80 (R G B A).
            // The memcpy calls avoid any demand on the row's alignment.
            std::uint32_t p;
            std::memcpy(&p, source + std::size_t(x) * 4, 4);
            p = (p >> 8) | (p << 24);
            std::memcpy(out + std::size_t(x) * 4, &p, 4);
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = source + std::size_t(x) * pixel;
            std::uint8_t* q = out + std::size_t(x) * pixel;
            // With 16-bit components this moves 6 bytes from offset 2 to the front, then the 2
            // bytes of the first component to offset 6.
            std::memcpy(q, p + component, std::size_t(3 * component));
            std::memcpy(q + 3 * component, p, std::size_t(component));
        }
    }
    // Swapped in the output after reordering, so the bitmap's own row stays untouched. The count
    // is in components, not pixels.
    if (format.component == ComponentType::UInt16 && format.byteOrder16 == ByteOrder16::Big)
        TIFFSwabArrayOfShort(reinterpret_cast<std::uint16_t*>(out), tmsize_t(width) * format.componentsPerPixel());
}

// The layout a file's pixels are read into, from its fourth sample's meaning.
AlphaLayout layoutOf(int samples, std::uint16_t extra)
{
    if (samples == 3)
        return AlphaLayout::None;
    // Mirrors the choice in write(): a fourth sample without a stated alpha meaning comes back as
    // padding, not as alpha.
    switch (extra) {
    case EXTRASAMPLE_ASSOCALPHA: return AlphaLayout::PremultipliedLast;
    case EXTRASAMPLE_UNASSALPHA: return AlphaLayout::Last;
    default: return AlphaLayout::NoneSkipLast;
    }
}

} // namespace

bool UndoStateFile::write(const Bitmap& bitmap, const QString& path, std::string* error)
{
    const PixelFormat& format = bitmap.format();
    Messages messages;
    Handle tiff = open(path, "w", messages);
    if (!tiff) {
        fail(error, "Cannot create " + path.toStdString(), messages);
        return false;
    }
    const int samples = format.componentsPerPixel();
    TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, std::uint32_t(bitmap.width()));
    TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, std::uint32_t(bitmap.height()));
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples));
    TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, std::uint16_t(format.bitsPerComponent()));
    TIFFSetField(tiff.get(), TIFFTAG_SAMPLEFORMAT, std::uint16_t(format.isFloat() ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT));
    TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tiff.get(), TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_NONE));
    // The fourth sample needs its meaning on record, or read() could not tell alpha from padding.
    // Premultiplied is tested first because such a format has alpha too.
    if (samples == 4) {
        const std::uint16_t extra = format.isPremultiplied() ? EXTRASAMPLE_ASSOCALPHA
                                  : format.hasAlpha()      ? EXTRASAMPLE_UNASSALPHA
                                                           : EXTRASAMPLE_UNSPECIFIED;
        TIFFSetField(tiff.get(), TIFFTAG_EXTRASAMPLES, std::uint16_t(1), &extra);
    }
    // Without a profile no tag is written, and read() then falls back to sRGB.
    if (const auto& profile = bitmap.colorSpace().iccProfile; profile && !profile->empty())
        TIFFSetField(tiff.get(), TIFFTAG_ICCPROFILE, std::uint32_t(profile->size()), profile->data());
    const std::size_t rowBytes = std::size_t(bitmap.width()) * format.bytesPerPixel();
    // A 2999-pixel row of 4 bytes a pixel takes 11,996 bytes, so 1,048,576 / 11,996 gives 87 rows
    // a strip. A row longer than a strip gives 0, raised to 1; a small image is held to its own
    // height.
    const std::uint32_t rowsPerStrip = std::uint32_t(std::clamp<std::size_t>(kStripBytes / std::max<std::size_t>(rowBytes, 1), 1, std::size_t(bitmap.height())));
    TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    // Rows already in the file's shape go straight from the bitmap; others through a strip buffer.
    const bool asIs = !alphaFirst(format) && bitmap.bytesPerRow() == rowBytes
        && !(format.component == ComponentType::UInt16 && format.byteOrder16 == ByteOrder16::Big);
    std::vector<std::uint8_t> strip;
    try {
        if (!asIs)
            strip.resize(rowBytes * rowsPerStrip);
    } catch (const std::bad_alloc&) {
        fail(error, "Out of memory", messages);
        return false;
    }
    for (int y = 0, index = 0; y < bitmap.height(); y += int(rowsPerStrip), ++index) {
        // The last strip may be shorter: 1999 rows at 87 a strip make 22 full strips and one of
        // 85.
        const int rows = std::min(int(rowsPerStrip), bitmap.height() - y);
        void* data;
        if (asIs) {
            // libtiff's parameter is not const. Uncompressed data in the host's byte order goes
            // out as it is, so the bitmap is not altered.
            data = const_cast<std::uint8_t*>(bitmap.row(y));
        } else {
            for (int r = 0; r < rows; ++r)
                fileRow(format, bitmap.row(y + r), strip.data() + std::size_t(r) * rowBytes, bitmap.width());
            data = strip.data();
        }
        if (TIFFWriteEncodedStrip(tiff.get(), tstrip_t(index), data, tmsize_t(rowBytes * rows)) < 0) {
            fail(error, "Cannot write " + path.toStdString(), messages);
            return false;
        }
    }
    // Closing writes the directory: a full disk shows up here.
    if (!TIFFFlush(tiff.get())) {
        fail(error, "Cannot write " + path.toStdString(), messages);
        return false;
    }
    return true;
}

std::shared_ptr<const Bitmap> UndoStateFile::read(const QString& path, std::string* error)
{
    Messages messages;
    Handle tiff = open(path, "r", messages);
    if (!tiff) {
        fail(error, "Cannot open " + path.toStdString(), messages);
        return nullptr;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 0, bits = 0, sampleFormat = SAMPLEFORMAT_UINT, photometric = 0, planar = 0, compression = 0;
    // A missing size or photometric tag leaves the 0 set above, which the shape check refuses. The
    // Defaulted calls fill in the TIFF defaults for tags a file may omit.
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_COMPRESSION, &compression);
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);

    // Only the shape write() makes; the general reader takes every other file.
    const bool floats = sampleFormat == SAMPLEFORMAT_IEEEFP && bits == 32;
    const bool integers = sampleFormat == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16);
    // The side limits also make the later casts of width and height to int lossless, and the
    // extraCount test is what allows extra[0] to be read below.
    if (TIFFIsTiled(tiff.get()) || compression != COMPRESSION_NONE || photometric != PHOTOMETRIC_RGB
        || planar != PLANARCONFIG_CONTIG || !(floats || integers) || !(samples == 3 || (samples == 4 && extraCount == 1))
        || width == 0 || height == 0 || width > std::uint32_t(Bitmap::kMaxSide) || height > std::uint32_t(Bitmap::kMaxSide)) {
        fail(error, "Not an undo-state file: " + path.toStdString(), messages);
        return nullptr;
    }
    // libtiff delivers 16-bit samples in the host's order whatever the file's own order, hence
    // Little on a little-endian host.
    const PixelFormat format{bits == 8 ? ComponentType::UInt8 : bits == 16 ? ComponentType::UInt16 : ComponentType::Float32,
                             layoutOf(samples, samples == 4 ? extra[0] : 0), ByteOrder16::Little};
    std::string sizeError;
    const std::size_t rowBytes = Bitmap::checkedBytesPerRow(int(width), int(height), format, &sizeError);
    // The strips are read straight into consecutive rows, so the bitmap's row, the unpadded row
    // and libtiff's row must all have the same length.
    if (rowBytes == 0 || rowBytes != std::size_t(width) * format.bytesPerPixel()
        || TIFFScanlineSize64(tiff.get()) != std::uint64_t(rowBytes)) {
        fail(error, sizeError.empty() ? "Unexpected row size in " + path.toStdString() : sizeError, messages);
        return nullptr;
    }
    std::vector<std::uint8_t> pixels;
    try {
        pixels.resize(rowBytes * height);
    } catch (const std::bad_alloc&) {
        fail(error, "Out of memory", messages);
        return nullptr;
    }
    // Strips land straight in their rows; a short or broken strip fails the whole read.
    const tstrip_t strips = TIFFNumberOfStrips(tiff.get());
    std::uint32_t rowsPerStrip = height;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // A file without this tag reports a huge default, which becomes the height: one strip for the
    // whole image.
    rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, height);
    // Multiplied in 64 bits to avoid wrapping. For 1999 rows at 87 a strip, 23 strips cover 2001
    // rows and pass; 22 cover 1914 and fail.
    if (std::uint64_t(strips) * rowsPerStrip < height) {
        fail(error, "Missing strips in " + path.toStdString(), messages);
        return nullptr;
    }
    for (tstrip_t strip = 0; strip < strips; ++strip) {
        const std::uint64_t firstRow = std::uint64_t(strip) * rowsPerStrip;
        // Surplus strips past the last row are ignored; reading them would run beyond the pixel
        // buffer.
        if (firstRow >= height)
            break;
        const std::uint64_t rows = std::min<std::uint64_t>(rowsPerStrip, height - firstRow);
        const tmsize_t want = tmsize_t(rows * rowBytes);
        if (TIFFReadEncodedStrip(tiff.get(), strip, pixels.data() + firstRow * rowBytes, want) != want) {
            fail(error, "Cannot read " + path.toStdString(), messages);
            return nullptr;
        }
    }
    ColorSpace colorSpace = ColorSpace::sRGB();
    std::uint32_t profileSize = 0;
    void* profile = nullptr;
    // The profile memory belongs to the TIFF handle, so the bytes are copied into a vector before
    // the handle closes.
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(profile);
        colorSpace = ColorSpace::fromICCProfile(std::vector<std::uint8_t>(bytes, bytes + profileSize));
    }
    return Bitmap::make(int(width), int(height), format, std::move(pixels), rowBytes, colorSpace, error);
}
