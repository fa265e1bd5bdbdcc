/*
 * Reads and writes JPEG through libjpeg, working between byte arrays in memory and 8-bit
 * three-channel bitmaps. Each libjpeg stage runs in a small wrapper that sets its own jump target
 * and turns an error into a non-zero return, with the text left in the shared error record.
 * Reading keeps one session per pass: the header comes first, then size limits are tested, and
 * only then does decompression start, rows follow and the end of the file is consumed. Large
 * results may be decoded once into a scratch row before the real bitmap is allocated. Writing
 * prepares the row pointers and settings first, then compresses in one call.
 */
#include "platform/graphics/JpegCodec.h"

#include "platform/graphics/CodecSupport.h"
#include "platform/graphics/ColorTransform.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelConverter.h"
#include "platform/graphics/RowBuffer.h"

#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports errors by longjmp: the functions that call setjmp hold only plain locals,
// and every buffer they fill is allocated by their callers beforehand.

namespace {

// Error state shared by the callbacks and the wrappers. The manager has to stay the first member:
// libjpeg only knows a jpeg_error_mgr pointer, and the callbacks cast that pointer back to this
// whole structure.
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    char warning[JMSG_LENGTH_MAX]; // the first damage libjpeg read past
};

// Replaces libjpeg's default handler, which would end the process. It formats the text first,
// since the message parameters live in the manager, then lands in the setjmp of the wrapper now
// running. That wrapper must still be on the stack, which is why each one sets the jump again
// instead of relying on an earlier one.
void errorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// Whether the compressed data ended before the image did: the file ended, or a marker other
// than a restart marker (after which libjpeg resynchronises) cut a scan short.
bool dataEndedEarly(j_common_ptr info)
{
    if (info->err->msg_code == JWRN_JPEG_EOF)
        return true;
    // The unread marker exists only in a decompress structure, so the is_decompressor test has to
    // come before the cast below.
    if (info->err->msg_code != JWRN_HIT_MARKER || !info->is_decompressor)
        return false;
    // Restart markers run from 0xD0 to 0xD7. Hitting 0xD3 inside a scan gives false and decoding
    // goes on; hitting the end marker 0xD9 there gives true, because no more data for that scan
    // will come.
    const int marker = reinterpret_cast<j_decompress_ptr>(info)->unread_marker;
    return marker < JPEG_RST0 || marker > JPEG_RST0 + 7;
}

// libjpeg reads on past damaged data (stray bytes between segments, a bad code in one
// block): the first such warning is kept so the caller can say the file is damaged. Data
// that ends early is refused instead: the missing rows would come out grey.
void emitMessage(j_common_ptr info, int level)
{
    // Levels of zero and above are trace output; warnings are negative. The two codes let through
    // concern an unfamiliar JFIF major version and an unknown Adobe transform value, not damaged
    // pixels, so they neither stop decoding nor fill the warning.
    if (level >= 0 || info->err->msg_code == JWRN_JFIF_MAJOR || info->err->msg_code == JWRN_ADOBE_XFORM)
        return;
    // errorExit does not return: the early end becomes a failure of whichever wrapper is running,
    // with this warning's text as the error message.
    if (dataEndedEarly(info))
        errorExit(info);
    auto* error = reinterpret_cast<JpegError*>(info->err);
    if (!error->warning[0])
        (*info->err->format_message)(info, error->warning);
}

// Silences libjpeg, whose default writes messages to stderr; callers get the text through their
// error string instead.
void outputMessage(j_common_ptr) {}

// Plain copy of the header values, so it can be filled under setjmp. The ICC bytes are a malloc
// block that the owner of this structure must free.
struct JpegHeader
{
    JDIMENSION width, height;
    int components;
    J_COLOR_SPACE colorSpace;
    bool progressive;
    bool hasJFIF;
    UINT8 jfifMajor, jfifMinor, densityUnit;
    UINT16 xDensity, yDensity;
    bool adobeInverted;
    JOCTET* icc;
    unsigned int iccLength;
};

// Returns 0 with the header filled, or 1 on failure. The source keeps a pointer to the data
// instead of copying it, so the bytes must outlive the decompress structure.
int readHeader(jpeg_decompress_struct* info, JpegError* error, const unsigned char* data, unsigned long size,
               JpegHeader* header)
{
    if (setjmp(error->jump))
        return 1;
    jpeg_create_decompress(info);
    jpeg_mem_src(info, data, size);
    // ICC profiles travel in APP2 segments, which libjpeg discards unless told to save them before
    // the header is read. The length 0xFFFF keeps segments whole; without this call
    // jpeg_read_icc_profile would find nothing.
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK)
        return 1;
    header->width = info->image_width;
    header->height = info->image_height;
    header->components = info->num_components;
    header->colorSpace = info->jpeg_color_space;
    header->progressive = info->progressive_mode;
    header->hasJFIF = info->saw_JFIF_marker;
    header->jfifMajor = info->JFIF_major_version;
    header->jfifMinor = info->JFIF_minor_version;
    header->densityUnit = info->density_unit;
    header->xDensity = info->X_density;
    header->yDensity = info->Y_density;
    header->adobeInverted = info->saw_Adobe_marker;
    // Cleared before the profile is read, so a file without one leaves a null pointer that can
    // still be passed to free.
    header->icc = nullptr;
    header->iccLength = 0;
    jpeg_read_icc_profile(info, &header->icc, &header->iccLength);
    return 0;
}

// Must follow readHeader, since the choice of output colours depends on the file's own. For a file
// with several scans, such as a progressive one, libjpeg reads the scans here, so truncated data
// can fail at this point before a row is requested.
int startDecompress(jpeg_decompress_struct* info, JpegError* error, int scaleDenominator)
{
    if (setjmp(error->jump))
        return 1;
    info->scale_num = 1;
    info->scale_denom = unsigned(scaleDenominator);
    // libjpeg can turn YCCK into CMYK but not either of them into RGB, so four-component files
    // come out with 4 bytes per pixel and decode converts them. Grey and YCbCr are delivered as
    // RGB with 3 bytes per pixel.
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    info->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(info);
    return 0;
}

// The row must hold output_width times output_components bytes. Anything but exactly one row
// delivered counts as failure.
int readLine(jpeg_decompress_struct* info, JpegError* error, unsigned char* row)
{
    if (setjmp(error->jump))
        return 1;
    return jpeg_read_scanlines(info, &row, 1) == 1 ? 0 : 1;
}

// Call it after the last row. libjpeg reads on to the end marker here, so data that stops short of
// it is reported even when the rows are complete.
int finishDecompress(jpeg_decompress_struct* info, JpegError* error)
{
    if (setjmp(error->jump))
        return 1;
    jpeg_finish_decompress(info);
    return 0;
}

// Encoder input gathered before setjmp is entered. Zero densities mean no resolution is written,
// and a null icc means no profile; rows passed alongside hold 1 byte per pixel when gray is set,
// otherwise 3.
struct JpegWriteSettings
{
    JDIMENSION width, height;
    int quality;
    bool fullChroma;
    UINT16 dpiX, dpiY;
    bool gray;
    const JOCTET* icc;
    unsigned int iccLength;
};

int writeImage(jpeg_compress_struct* info, JpegError* error, const JpegWriteSettings* s, unsigned char** out,
               unsigned long* outSize, unsigned char** rows)
{
    if (setjmp(error->jump))
        return 1;
    jpeg_create_compress(info);
    jpeg_mem_dest(info, out, outSize);
    info->image_width = s->width;
    info->image_height = s->height;
    info->input_components = s->gray ? 1 : 3;
    info->in_color_space = s->gray ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set above; quality, sampling and
    // density come afterwards because this call would overwrite them.
    jpeg_set_defaults(info);
    jpeg_set_quality(info, s->quality, TRUE);
    // The default for RGB input halves chroma in both directions. Factors of 1 for each component
    // keep it at full resolution, which preserves sharp coloured edges at the cost of a larger
    // file.
    if (s->fullChroma) {
        for (int c = 0; c < info->num_components; ++c) {
            info->comp_info[c].h_samp_factor = 1;
            info->comp_info[c].v_samp_factor = 1;
        }
    }
    // Builds Huffman tables from this image's own statistics, giving a smaller file for an
    // additional pass over the coefficients.
    info->optimize_coding = TRUE;
    if (s->dpiX && s->dpiY) {
        info->density_unit = 1;
        info->X_density = s->dpiX;
        info->Y_density = s->dpiY;
    }
    jpeg_start_compress(info, TRUE);
    // The profile goes into marker segments, which libjpeg accepts only between starting
    // compression and the first scanline.
    if (s->icc)
        jpeg_write_icc_profile(info, s->icc, s->iccLength);
    while (info->next_scanline < info->image_height)
        jpeg_write_scanlines(info, rows + info->next_scanline, info->image_height - info->next_scanline);
    jpeg_finish_compress(info);
    return 0;
}

void setError(std::string* error, const std::string& message)
{
    if (error)
        *error = message;
}

// Owns one pass over a file: construction reads the header, destruction releases libjpeg's memory
// on whatever path the caller leaves by. info.err points into this same object, so a session must
// stay where it was built. When ok is false the header must not be used.
struct DecompressSession
{
    jpeg_decompress_struct info{};
    JpegError error{};
    JpegHeader header{};
    bool ok = false;

    explicit DecompressSession(const QByteArray& data)
    {
        // The standard manager is installed first because it fills in the callbacks, three of
        // which are then replaced. This precedes readHeader, as even creating the decompressor can
        // report an error.
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = errorExit;
        error.manager.emit_message = emitMessage;
        error.manager.output_message = outputMessage;
        ok = readHeader(&info, &error, reinterpret_cast<const unsigned char*>(data.constData()),
                        static_cast<unsigned long>(data.size()), &header) == 0;
    }
    ~DecompressSession()
    {
        // jpeg_read_icc_profile allocates this with malloc outside libjpeg's pools, so destroying
        // the decompressor would not release it.
        std::free(header.icc);
        jpeg_destroy_decompress(&info);
    }
    std::string message(const char* what) const
    {
        return error.message[0] ? std::string(what) + " (" + error.message + ")" : std::string(what);
    }
    std::string failure(const std::string& what) const
    {
        // Raised when the memory cap is reached and libjpeg has no temporary storage to spill
        // into. The library's own text would not tell the user that the file's size set the cap.
        if (error.manager.msg_code == JERR_NO_BACKING_STORE)
            return "The JPEG file needs more working memory than a file of its size can justify";
        return message(what.c_str());
    }
};

// Reads every row of the file into one scratch row, keeping none: whether the whole file
// decodes. False with the reason.
bool decodesWhole(const QByteArray& data, std::uint64_t workingMemory, int denominator, std::string* error)
{
    // A separate session is needed because a decompressor reads its data once; the caller's
    // session stays at the header, ready for the real pass. Cap and denominator match that pass,
    // so both do the same work.
    DecompressSession check(data);
    if (!check.ok) {
        setError(error, check.message("Not a readable JPEG file"));
        return false;
    }
    check.info.mem->max_memory_to_use = long(std::min<std::uint64_t>(workingMemory, LONG_MAX));
    if (startDecompress(&check.info, &check.error, denominator) != 0) {
        setError(error, check.failure("Cannot decode the JPEG image"));
        return false;
    }
    std::vector<std::uint8_t> scratch;
    if (!withMemory([&] { scratch.resize(std::size_t(check.info.output_width) * check.info.output_components); },
                    error, "a JPEG row"))
        return false;
    for (JDIMENSION y = 0; y < check.info.output_height; ++y) {
        if (readLine(&check.info, &check.error, scratch.data()) != 0) {
            setError(error, check.failure("The JPEG image ends after " + std::to_string(y) + " of "
                                          + std::to_string(check.info.output_height) + " rows"));
            return false;
        }
    }
    if (finishDecompress(&check.info, &check.error) != 0) {
        setError(error, check.failure("Cannot decode the JPEG image"));
        return false;
    }
    return true;
}

} // namespace

bool JpegCodec::sniff(const QByteArray& data)
{
    // The start-of-image marker is FF D8, and the next FF opens the following marker. The length
    // test comes first so that short input is not indexed.
    return data.size() >= 3 && std::uint8_t(data[0]) == 0xFF && std::uint8_t(data[1]) == 0xD8
        && std::uint8_t(data[2]) == 0xFF;
}

bool JpegCodec::readProperties(const QByteArray& data, Dictionary& properties, std::string* error)
{
    DecompressSession session(data);
    if (!session.ok) {
        setError(error, session.message("Not a readable JPEG file"));
        return false;
    }
    const JpegHeader& h = session.header;
    properties.set(kImagePropertyPixelWidth, std::int64_t(h.width));
    properties.set(kImagePropertyPixelHeight, std::int64_t(h.height));
    properties.set(kImagePropertyDepth, std::int64_t(8));
    properties.set(kImagePropertyHasAlpha, false);
    properties.set(kImagePropertyColorModel, h.components == 1 ? kImagePropertyColorModelGray
                                                 : h.components == 4 ? kImagePropertyColorModelCMYK
                                                                     : kImagePropertyColorModelRGB);
    if (h.icc && h.iccLength > 0) {
        const std::string name = ColorSpace::iccProfileDescription(std::vector<std::uint8_t>(h.icc, h.icc + h.iccLength));
        if (!name.empty())
            properties.set(kImagePropertyProfileName, name);
    }
    Dictionary jfif;
    if (h.hasJFIF) {
        jfif.set(kImagePropertyJFIFVersion, Value::Array{std::int64_t(h.jfifMajor), std::int64_t(h.jfifMinor)});
        jfif.set(kImagePropertyJFIFDensityUnit, std::int64_t(h.densityUnit));
        jfif.set(kImagePropertyJFIFXDensity, std::int64_t(h.xDensity));
        jfif.set(kImagePropertyJFIFYDensity, std::int64_t(h.yDensity));
        // Unit 1 is dots per inch and unit 2 dots per centimetre; other units give only an aspect
        // ratio, so no DPI is set. For example, 118 per centimetre becomes 118 * 2.54 = 299.72 per
        // inch.
        if ((h.densityUnit == 1 || h.densityUnit == 2) && h.xDensity > 0 && h.yDensity > 0) {
            const double perInch = h.densityUnit == 2 ? 2.54 : 1.0;
            properties.set(kImagePropertyDPIWidth, h.xDensity * perInch);
            properties.set(kImagePropertyDPIHeight, h.yDensity * perInch);
        }
    }
    // Set outside the JFIF test, so the dictionary is present with this one entry even for files
    // without a JFIF marker.
    jfif.set(kImagePropertyJFIFIsProgressive, h.progressive);
    properties.set(kImagePropertyJFIFDictionary, jfif);
    return true;
}

std::shared_ptr<const Bitmap> JpegCodec::decode(const QByteArray& data, const ImageLimits& limits, std::string* error,
                                                int minimumSide, std::string* warning)
{
    DecompressSession session(data);
    if (!session.ok) {
        setError(error, session.message("Not a readable JPEG file"));
        return nullptr;
    }
    const JpegHeader& h = session.header;
    if (h.components != 1 && h.components != 3 && h.components != 4) {
        setError(error, "Unsupported JPEG with " + std::to_string(h.components) + " components");
        return nullptr;
    }
    // Picks the strongest reduction, up to 1/8, that keeps the shorter side at least minimumSide.
    // With a shorter side of 1000 and a minimum of 200, halves give 500 and quarters 250, but
    // eighths give 125, so the denominator stays 4. Zero or less decodes at full size.
    int denominator = 1;
    if (minimumSide > 0) {
        while (denominator < 8 && JDIMENSION(std::ceil(double(std::min(h.width, h.height)) / (denominator * 2)))
                                      >= JDIMENSION(minimumSide))
            denominator *= 2;
    }
    // The full size counts even when decoding smaller: progressive files keep coefficients
    // for the whole image, so a hostile header must be refused before libjpeg allocates.
    if (!limits.allows(h.width, h.height, 4, error))
        return nullptr;
    // Huffman coding spends at least one bit on each block of the first scan of a component,
    // so a frame header claiming more blocks than the file has bits is refused here.
    if (!session.info.arith_code) {
        // The smallest component is used because subsampled chroma has fewer blocks than luma. At
        // 1600 by 1600 with chroma halved both ways, luma has 40000 blocks and each chroma plane
        // 10000, so 10000 is the count tested.
        std::uint64_t fewestBlocks = UINT64_MAX;
        for (int c = 0; c < session.info.num_components; ++c) {
            const jpeg_component_info& component = session.info.comp_info[c];
            fewestBlocks = std::min(fewestBlocks, std::uint64_t(component.width_in_blocks) * component.height_in_blocks);
        }
        if (!ImageLimits::fitsData(h.width, h.height, fewestBlocks, std::uint64_t(data.size()), 8, "JPEG", error))
            return nullptr;
    }
    // libjpeg's own buffers (the coefficients of a progressive file) are bounded by the file's
    // size as well: a small file may not make it hold gigabytes before its data runs out.
    const std::uint64_t workingMemory =
        std::min<std::uint64_t>(limits.maxBytes, std::max(ImageLimits::kCheckFirstAbove,
                                                          ImageLimits::kCheckFirstRatio * std::uint64_t(data.size())));
    // Sides are rounded up as libjpeg does when scaling: 1001 pixels at 1/4 give 251. The first
    // factor is widened so the product is computed in 64 bits.
    const std::uint64_t outputBytes = std::uint64_t((h.width + denominator - 1) / denominator)
        * ((h.height + denominator - 1) / denominator) * 3;
    // Costs a second decode, but a file that fails partway is refused before its full output is
    // allocated.
    if (ImageLimits::checkBeforeTaking(outputBytes, std::uint64_t(data.size()))
        && !decodesWhole(data, workingMemory, denominator, error))
        return nullptr;
    // Has to be set before decompression starts, when the coefficient buffers are allocated. The
    // clamp matters where long is 32 bits and could not hold the limit.
    session.info.mem->max_memory_to_use = long(std::min<std::uint64_t>(workingMemory, LONG_MAX));
    if (startDecompress(&session.info, &session.error, denominator) != 0) {
        setError(error, session.failure("Cannot decode the JPEG image"));
        return nullptr;
    }
    const JDIMENSION width = session.info.output_width;
    const JDIMENSION height = session.info.output_height;
    const bool cmyk = session.info.output_components == 4;
    RowBuffer pixels;
    if (!pixels.allocate(int(width), int(height), {ComponentType::UInt8, AlphaLayout::None}, limits, error,
                         "The JPEG image"))
        return nullptr;
    // A CMYK row needs 4 bytes per pixel while the bitmap row has 3, so it is read here first and
    // then converted into place.
    std::vector<std::uint8_t> cmykRow;
    if (cmyk && !withMemory([&] { cmykRow.resize(std::size_t(width) * 4); }, error, "a JPEG row"))
        return nullptr;
    const std::vector<std::uint8_t> icc = h.icc ? std::vector<std::uint8_t>(h.icc, h.icc + h.iccLength)
                                                : std::vector<std::uint8_t>();
    // CMYK goes through the file's own profile; without a usable one, through the plain formula.
    const auto cmykTransform = cmyk && !icc.empty()
        ? ColorTransform::fromSamples(h.adobeInverted ? ColorTransform::Source::InvertedCMYK
                                                      : ColorTransform::Source::CMYK,
                                      1, false, &icc, {ComponentType::UInt8, AlphaLayout::None})
        : nullptr;
    for (JDIMENSION y = 0; y < height; ++y) {
        std::uint8_t* row = pixels.row(int(y));
        if (readLine(&session.info, &session.error, cmyk ? cmykRow.data() : row) != 0) {
            setError(error, session.failure(pixels.shortfall()));
            return nullptr;
        }
        if (cmykTransform) {
            cmykTransform->apply(cmykRow.data(), row, width);
        } else if (cmyk) {
            // Adobe files store inverted values; multiply out to RGB.
            for (JDIMENSION x = 0; x < width; ++x) {
                const std::uint8_t* in = cmykRow.data() + std::size_t(x) * 4;
                int c = in[0], m = in[1], yel = in[2], k = in[3];
                // Both conventions are brought to inverted form, where 255 means no ink. A plain
                // cyan of 55 with black 127 becomes 200 and 128, and red is 200 * 128 / 255 = 100.
                if (!h.adobeInverted)
                    c = 255 - c, m = 255 - m, yel = 255 - yel, k = 255 - k;
                row[x * 3] = std::uint8_t(c * k / 255);
                row[x * 3 + 1] = std::uint8_t(m * k / 255);
                row[x * 3 + 2] = std::uint8_t(yel * k / 255);
            }
        }
        // Counted only once the row is read and converted, so a failure on the next row leaves the
        // finished ones correctly tallied for the message.
        pixels.setRowsDone(int(y + 1));
    }
    if (finishDecompress(&session.info, &session.error) != 0) {
        setError(error, session.failure("Cannot decode the JPEG image"));
        return nullptr;
    }
    if (warning && session.error.warning[0])
        *warning = session.error.warning;
    // CMYK pixels are sRGB now; the file's CMYK profile no longer describes them.
    ColorSpace space = h.components == 1 ? ColorSpace::genericGray() : ColorSpace::sRGB();
    if (!icc.empty() && !cmyk)
        space = ColorSpace::fromICCProfile(icc);
    return pixels.finish(std::move(space), error);
}

bool JpegCodec::encode(const std::shared_ptr<const Bitmap>& bitmap, const Dictionary& properties, QByteArray& out,
                       std::string* error)
{
    if (!bitmap) {
        setError(error, "No image to write");
        return false;
    }
    auto pixels = PixelConverter::convert(bitmap, {ComponentType::UInt8, AlphaLayout::None}, error);
    if (!pixels)
        return false;
    double quality = properties.number(kImageDestinationLossyCompressionQuality).value_or(0.75);
    // Tested before clamping because NaN passes through clamp unchanged. Infinity also falls back
    // to 0.75 rather than becoming 1.
    if (!std::isfinite(quality))
        quality = 0.75;
    quality = std::clamp(quality, 0.0, 1.0);

    JpegWriteSettings settings{};
    settings.width = JDIMENSION(pixels->width());
    settings.height = JDIMENSION(pixels->height());
    // Maps 0 to 1 onto libjpeg's 1 to 100: 0.75 gives 75, and 0.004 rounds to 0 and is raised to
    // 1.
    settings.quality = std::max(1, int(std::lround(quality * 100)));
    settings.fullChroma = quality >= 0.9;
    const auto dpiX = properties.number(kImagePropertyDPIWidth);
    const auto dpiY = properties.number(kImagePropertyDPIHeight);
    if (dpiX && dpiY && *dpiX >= 1 && *dpiY >= 1 && *dpiX < 65536 && *dpiY < 65536) {
        settings.dpiX = UINT16(std::lround(*dpiX));
        settings.dpiY = UINT16(std::lround(*dpiY));
    }
    // A grey photo stays a grey file with its own profile; colour painted over it needs RGB.
    settings.gray = bitmap->colorSpace().isGray() && codec::isNeutral(*pixels);
    const auto icc = settings.gray ? bitmap->colorSpace().iccProfile
                                   : ColorTransform::rgbProfileToEmbed(bitmap->colorSpace());
    if (icc && !icc->empty()) {
        // Only a pointer is stored, so icc has to stay alive until writeImage has returned.
        settings.icc = icc->data();
        settings.iccLength = unsigned(icc->size());
    }
    std::vector<unsigned char*> rows;
    std::vector<std::uint8_t> grayPixels;
    const std::size_t width = std::size_t(pixels->width());
    if (!withMemory([&] { rows.resize(std::size_t(pixels->height())); }, error, "the JPEG rows")
        || (settings.gray
            && !withMemory([&] { grayPixels.resize(width * std::size_t(pixels->height())); }, error, "the grey rows")))
        return false;
    for (int y = 0; y < pixels->height(); ++y) {
        if (settings.gray) {
            // grayPixels was sized in full beforehand, so these row pointers stay valid; growing
            // it inside the loop would move the earlier rows.
            rows[std::size_t(y)] = grayPixels.data() + width * std::size_t(y);
            codec::grayRow(*pixels, y, rows[std::size_t(y)]);
        } else {
            // The cast only satisfies libjpeg's non-const row type; compression reads the rows
            // without changing them.
            rows[std::size_t(y)] = const_cast<unsigned char*>(pixels->row(y));
        }
    }

    jpeg_compress_struct info{};
    JpegError jpegError{};
    info.err = jpeg_std_error(&jpegError.manager);
    jpegError.manager.error_exit = errorExit;
    jpegError.manager.output_message = outputMessage;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const int failed = writeImage(&info, &jpegError, &settings, &buffer, &size, rows.data());
    jpeg_destroy_compress(&info);
    if (failed || !buffer) {
        std::free(buffer);
        setError(error, std::string("Cannot encode the JPEG image") + (jpegError.message[0] ? std::string(" (") + jpegError.message + ")" : ""));
        return false;
    }
    // Makes a deep copy, so the encoder's buffer can be freed straight afterwards.
    out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return true;
}
