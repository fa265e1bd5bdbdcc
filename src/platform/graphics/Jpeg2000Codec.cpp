/*
 * Recognises, describes, reads and writes JPEG 2000 images through OpenJPEG, either as a bare
 * codestream or inside the JP2 container. Reading starts with a small parser of its own that fills
 * a Geometry from the size marker, so sizes are checked before the library allocates by them. A
 * Decoder then feeds the bytes to the library through callbacks, describePlanes settles what the
 * components mean, and toBitmap turns the samples into interleaved pixels, for the whole image or
 * for one band at a time. Encoding runs the other way and puts the ICC profile into the container
 * at the end.
 */
#include "platform/graphics/Jpeg2000Codec.h"

#include "platform/graphics/CodecSupport.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelConverter.h"
#include "platform/graphics/RowBuffer.h"
#include "platform/graphics/RowScaler.h"

#include <openjpeg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using codec::setError;

namespace {

constexpr char kJp2Signature[] = "\x00\x00\x00\x0CjP  \r\n\x87\n";
// The length is given apart because the signature begins with zero bytes, so measuring it as a C
// string would answer 0.
constexpr int kJp2SignatureLength = 12;
// Planes::colour and the encoder's parameter array have four slots, so CMYK with a separate alpha
// component, which makes five, is refused.
constexpr int kMaxComponents = 4;
// A tile-part header numbers its tile in 16 bits, which bounds how many tiles a codestream can
// address.
constexpr std::uint64_t kMaxTiles = 65535;
// What the library takes for each tile while it reads the header (its coding parameters).
constexpr std::uint64_t kBytesPerTile = 10u << 10;
// What one band of rows may cost while an image is decoded and scaled down band by band.
constexpr std::uint64_t kBandBytes = 64u << 20;
// Below this many pixels starting the library's worker threads costs more than it saves.
constexpr std::int64_t kThreadedPixels = 1 << 20;

bool isJp2Container(const QByteArray& data)
{
    return data.size() >= kJp2SignatureLength && std::memcmp(data.constData(), kJp2Signature, kJp2SignatureLength) == 0;
}

// A bare codestream opens with its start marker and then the size marker. It has no boxes around
// it, so iccProfile finds nothing for such data.
bool isCodestream(const QByteArray& data)
{
    return data.size() >= 4 && data.startsWith("\xFF\x4F\xFF\x51");
}

// One box of the container. Both offsets count from the start of the whole file, also for boxes
// nested in another one, so they can be used on the data directly.
struct Box
{
    std::uint32_t type = 0;
    qint64 contentAt = 0; // first byte after the box header
    qint64 end = 0;       // one past the last byte
};

// The boxes between from and to, in order; stops at the first that does not fit.
std::vector<Box> boxes(const QByteArray& data, qint64 from, qint64 to)
{
    std::vector<Box> found;
    codec::ByteReader in(data, from);
    while (in.ok() && to - in.position() >= 8) {
        const qint64 start = in.position();
        std::uint64_t length = in.u32();
        Box box;
        box.type = in.u32();
        // A length of 1 means that a 64-bit length follows the type, and 0 means that the box runs
        // to the end of its parent. The length counts the header too: a box at 12 with length 20
        // has its content at 20 and ends at 32.
        if (length == 1)
            length = in.u64();
        else if (length == 0)
            length = std::uint64_t(to - start);
        box.contentAt = in.position();
        // The lower bound is the header just read, 8 or 16 bytes. Without it a box could end
        // before its own content and the loop would step backwards or stand still.
        if (!in.ok() || length < std::uint64_t(box.contentAt - start) || length > std::uint64_t(to - start))
            break;
        box.end = start + qint64(length);
        found.push_back(box);
        in.seek(box.end);
    }
    return found;
}

// Box types are compared as the big-endian number of their four letters.
constexpr std::uint32_t kHeaderBox = 0x6A703268;      // 'jp2h'
constexpr std::uint32_t kColourBox = 0x636F6C72;      // 'colr'
constexpr std::uint32_t kCodestreamBox = 0x6A703263;  // 'jp2c'

// The ICC profile held in the container's colour box ("colr"), empty when there is none.
std::vector<std::uint8_t> iccProfile(const QByteArray& data)
{
    if (!isJp2Container(data))
        return {};
    for (const Box& header : boxes(data, kJp2SignatureLength, data.size())) {
        if (header.type != kHeaderBox)
            continue;
        for (const Box& colour : boxes(data, header.contentAt, header.end)) {
            // Method 2 marks an ICC profile. Three bytes (method, precedence, approximation) come
            // before it, so the box must hold more than three for the profile to be non-empty.
            if (colour.type == kColourBox && colour.end - colour.contentAt > 3 && data[colour.contentAt] == 2) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.constData());
                return std::vector<std::uint8_t>(bytes + colour.contentAt + 3, bytes + colour.end);
            }
        }
    }
    return {};
}

// The image and tile sizes of the codestream's SIZ marker, read before the library sees the
// file so that nothing it allocates is sized by an unchecked field.
struct Geometry
{
    std::int64_t width = 0;
    std::int64_t height = 0;
    int components = 0;
    int maxPrecision = 0;
    std::uint64_t tiles = 0;
    qint64 codestreamStart = 0; // the SOC marker
    qint64 codestreamEnd = 0; // one past the codestream's last byte
};

// Fills g from the size marker and refuses what the rest of the code cannot handle. Reads are not
// checked one by one: the reader remembers a failure, and ok() is asked before the values are
// used.
bool readGeometry(const QByteArray& data, Geometry& g, std::string* error)
{
    codec::ByteReader in(data);
    if (isJp2Container(data)) {
        const std::vector<Box> top = boxes(data, kJp2SignatureLength, data.size());
        const auto codestream = std::find_if(top.begin(), top.end(), [](const Box& b) { return b.type == kCodestreamBox; });
        if (codestream == top.end()) {
            setError(error, "The JPEG 2000 file has no codestream");
            return false;
        }
        in.seek(codestream->contentAt);
        // The codestream ends with its box, not with the file, so boxes that follow it are not
        // taken for tile data.
        g.codestreamEnd = codestream->end;
    } else {
        g.codestreamEnd = data.size();
    }
    g.codestreamStart = in.position();
    if (in.u16() != 0xFF4F || in.u16() != 0xFF51) {
        setError(error, "The JPEG 2000 codestream does not start with its size marker");
        return false;
    }
    in.u16(); // Lsiz
    in.u16(); // Rsiz
    // Each variable is initialised before the next, so the reads follow the order of the fields in
    // the file. They are held in 64 bits so that the differences and round-ups below cannot wrap.
    const std::int64_t xsiz = in.u32(), ysiz = in.u32(), xosiz = in.u32(), yosiz = in.u32();
    const std::int64_t xtsiz = in.u32(), ytsiz = in.u32(), xtosiz = in.u32(), ytosiz = in.u32();
    const int csiz = in.u16();
    if (!in.ok()) {
        setError(error, "The JPEG 2000 codestream is truncated");
        return false;
    }
    // These tests keep the width and height positive and the divisors below non-zero, and make the
    // tile grid start at or before the image, so that the tile counts are positive too.
    if (xsiz <= xosiz || ysiz <= yosiz || xtsiz == 0 || ytsiz == 0 || xtosiz > xosiz || ytosiz > yosiz) {
        setError(error, "The JPEG 2000 image has inconsistent sizes");
        return false;
    }
    g.width = xsiz - xosiz;
    g.height = ysiz - yosiz;
    // The grid is counted from the tile origin, rounding up: with both origins at 0, an image 1000
    // wide in tiles of 256 takes (1000 + 255) / 256 = 4 columns.
    const std::uint64_t tiles = std::uint64_t((xsiz - xtosiz + xtsiz - 1) / xtsiz) * std::uint64_t((ysiz - ytosiz + ytsiz - 1) / ytsiz);
    g.tiles = tiles;
    if (tiles > kMaxTiles) {
        setError(error, "The JPEG 2000 image has " + std::to_string(tiles) + " tiles, more than "
                     + std::to_string(kMaxTiles));
        return false;
    }
    // The library sets up every tile's coding parameters as it reads the header, before any
    // tile is looked at.
    if (!ImageLimits::plausible(g.width, g.height, tiles * kBytesPerTile, std::uint64_t(data.size()), "JPEG 2000",
                                error))
        return false;
    if (csiz < 1 || csiz > kMaxComponents) {
        setError(error, "JPEG 2000 images of " + std::to_string(csiz) + " components are not supported");
        return false;
    }
    g.components = csiz;
    for (int c = 0; c < csiz; ++c) {
        // The low seven bits hold the precision less one and the top bit the sign, so 0x07 is 8
        // bits unsigned and 0x8B is 12 bits signed. The sign is dropped here; PlaneReader takes it
        // from the library.
        const int precision = (in.u8() & 0x7F) + 1;
        const int dx = in.u8();
        const int dy = in.u8();
        if (!in.ok() || dx < 1 || dy < 1) {
            setError(error, "The JPEG 2000 codestream has an invalid component");
            return false;
        }
        // The deepest output is 16 bits per sample, and toBitmap applies the same bound to what
        // the library reports.
        if (precision > 16) {
            setError(error, "JPEG 2000 samples of " + std::to_string(precision) + " bits are not supported");
            return false;
        }
        g.maxPrecision = std::max(g.maxPrecision, precision);
    }
    return true;
}

// Walks the codestream's tile-parts by their lengths: every tile of the grid must have a part,
// and as many parts as it declares. The library fills a missing tile with grey and reports
// nothing, so a file cut after its first tile would pass for a photo.
bool everyTileIsPresent(const QByteArray& data, const Geometry& g, std::string* error)
{
    // Needs a Geometry that readGeometry accepted: the walk starts at the codestream's first
    // marker, and the grid's tile count sizes the tables below.
    codec::ByteReader in(data, g.codestreamStart);
    in.skip(2); // SOC
    const auto damaged = [&](const std::string& what) {
        setError(error, "The JPEG 2000 codestream is damaged (" + what + ")");
        return false;
    };
    // The main header's marker segments, up to the first tile-part.
    std::uint16_t marker = 0;
    for (int segments = 0;; ++segments) {
        marker = in.u16();
        if (!in.ok() || in.position() > g.codestreamEnd || segments > 65536)
            return damaged("its header ends early");
        if (marker == 0xFF90)
            break;
        if ((marker & 0xFF00) != 0xFF00 || marker == 0xFFD9)
            return damaged("no tile follows its header");
        if (marker >= 0xFF30 && marker <= 0xFF3F)
            continue; // markers without a segment
        const std::uint16_t length = in.u16();
        if (length < 2)
            return damaged("a marker segment of length " + std::to_string(length));
        // A segment's length includes its own two bytes, which are already read. That is also why
        // a length below 2 is refused above: the subtraction would wrap.
        in.skip(length - 2u);
    }
    // Parts seen and parts declared for each tile; a declared count of 0 means that no header of
    // that tile has told it yet.
    std::vector<std::uint16_t> parts(g.tiles), declared(g.tiles);
    while (marker == 0xFF90) {
        // A part's length counts from the first byte of its marker, which is two bytes back
        // because the marker has been read.
        const qint64 at = in.position() - 2;
        const std::uint16_t length = in.u16();
        const std::uint16_t tile = in.u16();
        const std::uint32_t partLength = in.u32();
        in.u8(); // index of this part
        const std::uint8_t count = in.u8();
        // The tile number is checked before it indexes the two tables.
        if (!in.ok() || length != 10 || tile >= g.tiles)
            return damaged("a tile-part header");
        ++parts[tile];
        // A header may leave the count at 0, but those that give one must agree within a tile.
        if (count != 0 && declared[tile] != 0 && declared[tile] != count)
            return damaged("tile " + std::to_string(tile + 1) + " declares different numbers of parts");
        if (count != 0)
            declared[tile] = count;
        if (partLength == 0) // the last part, which runs to the end
            break;
        // A part needs at least 14 bytes: 12 for this marker segment and 2 for the marker that
        // starts its data. The upper bound catches a file cut inside a tile, and the lower one
        // keeps the walk moving forward.
        if (partLength < 14 || partLength > std::uint64_t(g.codestreamEnd - at)) {
            setError(error,
                     "The JPEG 2000 codestream ends inside tile " + std::to_string(tile + 1) + " of "
                         + std::to_string(g.tiles));
            return false;
        }
        in.seek(at + qint64(partLength));
        // A codestream that stops right after a complete part, without an end marker, is accepted
        // here; the count below decides whether anything is missing.
        if (in.position() + 2 > g.codestreamEnd)
            break;
        marker = in.u16();
    }
    // A tile is missing when it has no part, or when its parts differ from the number it declared.
    // With 3 declared and 2 found it counts as one missing tile.
    std::uint64_t missing = 0;
    for (std::uint64_t t = 0; t < g.tiles; ++t)
        if (parts[t] == 0 || (declared[t] != 0 && parts[t] != declared[t]))
            ++missing;
    if (missing > 0) {
        setError(error,
                 "The JPEG 2000 codestream lacks " + std::to_string(missing) + " of its " + std::to_string(g.tiles)
                     + (g.tiles == 1 ? " tile" : " tiles") + " or their parts");
        return false;
    }
    return true;
}

// The library's reading position in the data. The three callbacks below share it, and it borrows
// the bytes, which must outlive it.
struct ReadStream
{
    const QByteArray* data;
    std::uint64_t position = 0;
};

OPJ_SIZE_T readData(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<ReadStream*>(user);
    const std::uint64_t size = std::uint64_t(s->data->size());
    // At the end the library expects -1 rather than 0; short reads before that are allowed and
    // answer the number of bytes copied.
    if (s->position >= size)
        return OPJ_SIZE_T(-1);
    const std::uint64_t n = std::min<std::uint64_t>(count, size - s->position);
    std::memcpy(buffer, s->data->constData() + s->position, n);
    s->position += n;
    return OPJ_SIZE_T(n);
}

OPJ_OFF_T skipData(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<ReadStream*>(user);
    const std::uint64_t size = std::uint64_t(s->data->size());
    // The position never passes the size, so the subtraction cannot wrap. A skip too far leaves
    // the stream at its end, so the next read reports the end as well.
    if (count < 0 || std::uint64_t(count) > size - s->position) {
        s->position = size;
        return -1;
    }
    s->position += std::uint64_t(count);
    return count;
}

OPJ_BOOL seekData(OPJ_OFF_T position, void* user)
{
    auto* s = static_cast<ReadStream*>(user);
    // A position equal to the size is accepted: it stands at the end, where the next read answers
    // -1.
    if (position < 0 || std::uint64_t(position) > std::uint64_t(s->data->size()))
        return OPJ_FALSE;
    s->position = std::uint64_t(position);
    return OPJ_TRUE;
}

// The library's writing position in a growing byte array. It can lie before the end, because the
// library goes back to fill in box lengths once they are known.
struct WriteStream
{
    QByteArray* out;
    std::uint64_t position = 0;
};

OPJ_SIZE_T writeData(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<WriteStream*>(user);
    const std::uint64_t end = s->position + count;
    // Grows the array only when the write passes its end, so a write after seeking back replaces
    // bytes and leaves those behind it in place.
    if (end > std::uint64_t(s->out->size()))
        s->out->resize(qsizetype(end));
    std::memcpy(s->out->data() + s->position, buffer, count);
    s->position = end;
    return count;
}

OPJ_OFF_T skipWritten(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<WriteStream*>(user);
    if (count < 0 && std::uint64_t(-count) > s->position)
        return -1;
    // The count may be negative, which moves back; the test above keeps the position from going
    // below 0. A move past the end fills the gap with zeros, so that the array covers the
    // position.
    s->position = std::uint64_t(OPJ_OFF_T(s->position) + count);
    if (s->position > std::uint64_t(s->out->size()))
        s->out->resize(qsizetype(s->position), '\0');
    return count;
}

OPJ_BOOL seekWritten(OPJ_OFF_T position, void* user)
{
    auto* s = static_cast<WriteStream*>(user);
    if (position < 0)
        return OPJ_FALSE;
    s->position = std::uint64_t(position);
    if (s->position > std::uint64_t(s->out->size()))
        s->out->resize(qsizetype(s->position), '\0');
    return OPJ_TRUE;
}

void keepMessage(const char* message, void* user)
{
    auto* text = static_cast<std::string*>(user);
    // Only the first message is kept, since later ones tend to be consequences of it. The library
    // ends its messages with a line break, which is trimmed so that the text fits inside another
    // sentence.
    if (text->empty() && message) {
        *text = message;
        while (!text->empty() && (text->back() == '\n' || text->back() == ' '))
            text->pop_back();
    }
}

void ignoreMessage(const char*, void*) {}

// Keeps the codec's first error in *message and drops its warnings and notes.
void listen(opj_codec_t* codec, std::string* message)
{
    opj_set_error_handler(codec, keepMessage, message);
    opj_set_warning_handler(codec, ignoreMessage, nullptr);
    opj_set_info_handler(codec, ignoreMessage, nullptr);
}

int threadCount()
{
    // hardware_concurrency may answer 0 when the number is unknown; the clamp turns that into one
    // thread.
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
}

// One decoder over the file: codec, stream and image, released together.
struct Decoder
{
    // The stream keeps a pointer to this member, and the codec one to message. A copy would leave
    // them pointing into the other object, so copying is deleted.
    ReadStream source;
    opj_codec_t* codec = nullptr;
    opj_stream_t* stream = nullptr;
    opj_image_t* image = nullptr;
    std::string message;

    // Only sets up the codec and its stream; nothing is parsed until readHeader. The data is
    // borrowed and must outlive the decoder.
    explicit Decoder(const QByteArray& data) : source{&data}
    {
        codec = opj_create_decompress(isJp2Container(data) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
        listen(codec, &message);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        opj_setup_decoder(codec, &parameters);
        // A codestream that ends early is an error rather than a partly decoded image.
        opj_decoder_set_strict_mode(codec, OPJ_TRUE);
        stream = opj_stream_create(1 << 16, OPJ_TRUE);
        // No release function is passed, because source belongs to this object. The length set
        // next tells the library where the data ends.
        opj_stream_set_user_data(stream, &source, nullptr);
        opj_stream_set_user_data_length(stream, OPJ_UINT64(data.size()));
        opj_stream_set_read_function(stream, readData);
        opj_stream_set_skip_function(stream, skipData);
        opj_stream_set_seek_function(stream, seekData);
    }
    ~Decoder()
    {
        if (image)
            opj_image_destroy(image);
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Must succeed before the image, the resolution levels or the decode area are used: it creates
    // image, which the destructor then frees.
    bool readHeader(std::string* error)
    {
        if (opj_read_header(stream, codec, &image) && image && image->numcomps >= 1)
            return true;
        fail(error, "Cannot read the JPEG 2000 header");
        return false;
    }
    void fail(std::string* error, const std::string& what)
    {
        setError(error, message.empty() ? what : what + " (" + message + ")");
    }
};

// The library marks opacity with a non-zero value, plain or premultiplied; both count as alpha
// here.
bool isColourPlane(const opj_image_comp_t& c)
{
    return c.alpha == 0;
}

// What the components mean: colour model, the colour and alpha component indices.
struct Planes
{
    // Indices into the image's components; only the first colourCount entries mean anything. An
    // alpha of -1 means there is none.
    int colour[4] = {0, 0, 0, 0};
    int colourCount = 0;
    int alpha = -1;
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNSPECIFIED;
};

// Sorts the components into colour and alpha, then settles the colour space. On success there are
// one, three or four colour planes, and space is grey, sRGB, sYCC or CMYK, the four cases toBitmap
// tells apart.
bool describePlanes(const opj_image_t& image, Planes& p, std::string* error)
{
    const int n = int(image.numcomps);
    for (int c = 0; c < n; ++c) {
        if (isColourPlane(image.comps[c])) {
            if (p.colourCount < 4)
                p.colour[p.colourCount++] = c;
        } else if (p.alpha < 0) {
            p.alpha = c;
        }
    }
    if (p.colourCount == 0) {
        setError(error, "The JPEG 2000 image has no colour component");
        return false;
    }
    p.space = image.color_space;
    // Decided before unmarked alpha is looked for, since otherwise the K of a CMYK image would be
    // taken for its opacity.
    const bool cmyk = p.space == OPJ_CLRSPC_CMYK && p.colourCount >= 4;
    // Files that do not mark their opacity component: grey + alpha, RGB + alpha.
    if (p.alpha < 0 && !cmyk && (p.colourCount == 2 || p.colourCount == 4))
        p.alpha = p.colour[--p.colourCount];
    // Two colour planes can remain only beside a marked alpha. The first is used as grey and the
    // second is ignored.
    if (p.colourCount == 2)
        p.colourCount = 1;
    if (p.space == OPJ_CLRSPC_EYCC) {
        setError(error, "JPEG 2000 images in the e-sYCC colour space are not supported");
        return false;
    }
    if (!cmyk && p.colourCount == 4)
        p.colourCount = 3;
    if (cmyk)
        return true;
    // Three components with subsampled chroma are luma and chroma whatever the header says.
    if (p.colourCount == 3 && p.space != OPJ_CLRSPC_SYCC && image.comps[p.colour[0]].dx == 1
        && (image.comps[p.colour[1]].dx > 1 || image.comps[p.colour[1]].dy > 1))
        p.space = OPJ_CLRSPC_SYCC;
    // Whatever else the header says about three planes, an unspecified space included, they are
    // shown as sRGB; an embedded RGB profile can still replace that in colorSpaceOf.
    if (p.colourCount == 3 && p.space != OPJ_CLRSPC_SYCC)
        p.space = OPJ_CLRSPC_SRGB;
    if (p.colourCount == 1)
        p.space = OPJ_CLRSPC_GRAY;
    return true;
}

// Relies on describePlanes having settled the space: CMYK is named as the file's model although
// toBitmap delivers RGB.
std::string_view colorModel(const Planes& p)
{
    if (p.space == OPJ_CLRSPC_CMYK)
        return kImagePropertyColorModelCMYK;
    return p.colourCount == 1 ? kImagePropertyColorModelGray : kImagePropertyColorModelRGB;
}

ColorSpace colorSpaceOf(const QByteArray& data, const Planes& p)
{
    std::vector<std::uint8_t> icc = iccProfile(data);
    // Bytes 16 to 19 of an ICC header name the profile's colour space. Only an RGB profile fits
    // the RGB pixels that toBitmap makes, so grey and CMYK profiles are passed over.
    if (icc.size() >= 20 && p.colourCount == 3 && std::memcmp(icc.data() + 16, "RGB ", 4) == 0)
        return ColorSpace::fromICCProfile(std::move(icc));
    return p.colourCount == 1 ? ColorSpace{"Gray", nullptr} : ColorSpace::sRGB();
}

// Reads one component at output pixel positions, scaled to 0..1.
struct PlaneReader
{
    const opj_image_comp_t* comp = nullptr;
    std::vector<std::uint32_t> columns; // output x -> component column
    float scale = 1.0f;
    std::int32_t offset = 0;
    std::int32_t maximum = 0;

    // Needs a component with samples and a precision of 1 to 16, which toBitmap checks first;
    // otherwise the last column and the shifts would be out of range.
    void setUp(const opj_image_comp_t& c, int width)
    {
        comp = &c;
        columns.resize(std::size_t(width));
        // With dx = 2 and three columns, output x from 0 to 5 reads columns 0, 0, 1, 1, 2, 2.
        // Beyond the last column its sample repeats. Working this out once saves a division for
        // each pixel.
        for (int x = 0; x < width; ++x)
            columns[std::size_t(x)] = std::min<std::uint32_t>(std::uint32_t(x) / c.dx, c.w - 1);
        maximum = std::int32_t((1u << c.prec) - 1);
        // Moves signed samples up to start at 0: for 8 bits, -128 to 127 becomes 0 to 255, the
        // range of unsigned ones.
        offset = c.sgnd ? std::int32_t(1u << (c.prec - 1)) : 0;
        scale = 1.0f / float(maximum);
    }
    const OPJ_INT32* row(int y) const
    {
        return comp->data + std::size_t(std::min<std::uint32_t>(std::uint32_t(y) / comp->dy, comp->h - 1)) * comp->w;
    }
    float at(const OPJ_INT32* r, int x) const
    {
        // Clamped because lossy decoding can overshoot the component's range.
        return float(std::clamp(r[columns[std::size_t(x)]] + offset, 0, maximum)) * scale;
    }
};

template <typename T>
void storeRow(const float* rgba, int width, int channels, T* out)
{
    // Rounds to the nearest step, so 0.5 becomes 128 in 8 bits. The clamp matters for sYCC, where
    // full luma with strong chroma gives values above 1.
    constexpr float full = float(std::numeric_limits<T>::max());
    for (int i = 0; i < width * channels; ++i)
        out[i] = T(std::lround(std::clamp(rgba[i], 0.0f, 1.0f) * full));
}

// Whether every component used is unsigned, full-size and already at the output depth, so
// samples copy over without scaling or colour conversion (the usual RGB and grey files).
bool copiesDirectly(const opj_image_t& image, const Planes& p, std::int64_t width, std::int64_t height, int depth)
{
    // sYCC and CMYK need arithmetic, so they go through PlaneReader. So do depths between the two
    // outputs: a 12-bit sample must be stretched to 16 bits, not copied.
    if (p.space != OPJ_CLRSPC_SRGB && p.space != OPJ_CLRSPC_GRAY)
        return false;
    auto plain = [&](int c) {
        const opj_image_comp_t& comp = image.comps[c];
        return comp.dx == 1 && comp.dy == 1 && comp.w == width && comp.h == height && int(comp.prec) == depth
            && !comp.sgnd;
    };
    for (int i = 0; i < p.colourCount; ++i)
        if (!plain(p.colour[i]))
            return false;
    return p.alpha < 0 || plain(p.alpha);
}

template <typename T>
void copyPlanes(const opj_image_t& image, const Planes& p, int width, int height, int channels, std::uint8_t* pixels,
                std::size_t rowBytes)
{
    // Holds only after copiesDirectly answered true: the components are then exactly width by
    // height, so width also serves as their row stride.
    constexpr OPJ_INT32 full = std::numeric_limits<T>::max();
    const int grey = p.space == OPJ_CLRSPC_GRAY;
    for (int c = 0; c < channels; ++c) {
        // Grey is written to all three colour channels. The fourth channel exists only when there
        // is an alpha plane, so p.alpha is a valid index there.
        const int component = c == 3 ? p.alpha : p.colour[grey ? 0 : c];
        for (int y = 0; y < height; ++y) {
            const OPJ_INT32* in = image.comps[component].data + std::size_t(y) * std::size_t(width);
            T* out = reinterpret_cast<T*>(pixels + std::size_t(y) * rowBytes) + c;
            // The samples are 32-bit and may lie outside the range of T; clamping before the cast
            // keeps an overshoot of 256 from wrapping to 0.
            for (int x = 0; x < width; ++x)
                out[std::size_t(x) * std::size_t(channels)] = T(std::clamp<OPJ_INT32>(in[x], 0, full));
        }
    }
}

// Builds an interleaved RGB or RGBA bitmap from whatever the library decoded, be it the full
// image, a smaller resolution level or one band. The size is therefore taken from the components,
// not from the Geometry.
std::shared_ptr<const Bitmap> toBitmap(const opj_image_t& image, const Planes& p, ColorSpace space,
                                       const ImageLimits& limits, std::string* error)
{
    std::int64_t width = 0, height = 0;
    int precision = 0;
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& comp = image.comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0 || comp.prec < 1 || comp.prec > 16) {
            setError(error, "The JPEG 2000 image has an empty or invalid component");
            return nullptr;
        }
        width = std::max(width, std::int64_t(comp.w) * comp.dx);
        height = std::max(height, std::int64_t(comp.h) * comp.dy);
        precision = std::max(precision, int(comp.prec));
    }
    // One component above 8 bits makes the whole bitmap 16-bit, so no component loses precision.
    const bool deep = precision > 8;
    const bool alpha = p.alpha >= 0;
    const PixelFormat format{deep ? ComponentType::UInt16 : ComponentType::UInt8,
                             alpha ? AlphaLayout::Last : AlphaLayout::None,
                             std::endian::native == std::endian::little ? ByteOrder16::Little : ByteOrder16::Big};
    if (!limits.allows(width, height, format.bytesPerPixel(), error))
        return nullptr;
    std::size_t rowBytes = 0;
    if (!Bitmap::checkedLayout(int(width), int(height), format, rowBytes, error))
        return nullptr;

    PixelBuffer pixels = PixelBuffer::allocate(rowBytes * std::size_t(height), error);
    if (!pixels)
        return nullptr;
    const int channels = alpha ? 4 : 3;
    if (copiesDirectly(image, p, width, height, deep ? 16 : 8)) {
        if (deep)
            copyPlanes<std::uint16_t>(image, p, int(width), int(height), channels, pixels.data(), rowBytes);
        else
            copyPlanes<std::uint8_t>(image, p, int(width), int(height), channels, pixels.data(), rowBytes);
        return Bitmap::makeWithBuffer(int(width), int(height), format, std::move(pixels), rowBytes, std::move(space),
                                      error);
    }

    // One reader for each colour plane in order, with alpha last, so readers.back() is alpha
    // whenever there is one.
    std::vector<PlaneReader> readers(std::size_t(p.colourCount + (alpha ? 1 : 0)));
    for (int i = 0; i < p.colourCount; ++i)
        readers[std::size_t(i)].setUp(image.comps[p.colour[i]], int(width));
    if (alpha)
        readers.back().setUp(image.comps[p.alpha], int(width));

    std::vector<float> rgba(std::size_t(width) * std::size_t(channels));
    std::vector<const OPJ_INT32*> rows(readers.size());
    for (int y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < readers.size(); ++i)
            rows[i] = readers[i].row(y);
        float* out = rgba.data();
        for (int x = 0; x < width; ++x, out += channels) {
            float r, g, b;
            if (p.space == OPJ_CLRSPC_GRAY) {
                r = g = b = readers[0].at(rows[0], x);
            } else if (p.space == OPJ_CLRSPC_SYCC) {
                const float luma = readers[0].at(rows[0], x);
                // Chroma is stored around the middle of its range; subtracting 0.5 makes it signed
                // for the conversion.
                const float cb = readers[1].at(rows[1], x) - 0.5f;
                const float cr = readers[2].at(rows[2], x) - 0.5f;
                r = luma + 1.402f * cr;
                g = luma - 0.344136f * cb - 0.714136f * cr;
                b = luma + 1.772f * cb;
            } else if (p.space == OPJ_CLRSPC_CMYK) {
                // Ink amounts become light by a plain formula without a profile: cyan 0.2 with
                // black 0.5 gives red (1 - 0.2) * 0.5 = 0.4.
                const float k = 1.0f - readers[3].at(rows[3], x);
                r = (1.0f - readers[0].at(rows[0], x)) * k;
                g = (1.0f - readers[1].at(rows[1], x)) * k;
                b = (1.0f - readers[2].at(rows[2], x)) * k;
            } else {
                r = readers[0].at(rows[0], x);
                g = readers[1].at(rows[1], x);
                b = readers[2].at(rows[2], x);
            }
            out[0] = r;
            out[1] = g;
            out[2] = b;
            if (alpha)
                out[3] = readers.back().at(rows.back(), x);
        }
        std::uint8_t* dest = pixels.data() + std::size_t(y) * rowBytes;
        if (deep)
            storeRow(rgba.data(), width, channels, reinterpret_cast<std::uint16_t*>(dest));
        else
            storeRow(rgba.data(), width, channels, dest);
    }
    return Bitmap::makeWithBuffer(int(width), int(height), format, std::move(pixels), rowBytes, std::move(space), error);
}

// Resolution levels the decoder may skip for a thumbnail of at least minimumSide.
unsigned reductionFor(opj_codec_t* codec, const Geometry& g, int minimumSide)
{
    if (minimumSide <= 0)
        return 0;
    opj_codestream_info_v2_t* info = opj_get_cstr_info(codec);
    if (!info)
        return 0;
    // Components may have different numbers of levels, and the smallest one bounds what can be
    // skipped. Without this information a single level is assumed and nothing is skipped.
    unsigned levels = info->m_default_tile_info.tccp_info ? info->m_default_tile_info.tccp_info[0].numresolutions : 1;
    for (OPJ_UINT32 c = 1; info->m_default_tile_info.tccp_info && c < info->nbcomps; ++c)
        levels = std::min(levels, info->m_default_tile_info.tccp_info[c].numresolutions);
    opj_destroy_cstr_info(&info);
    unsigned reduce = 0;
    // Goes one level further while both sides, halved and rounded up, still reach the minimum. For
    // 4000 x 3000 and a minimum of 500: 2000 x 1500 and 1000 x 750 pass, 500 x 375 does not, so
    // the answer is 2. At least one level is always left to decode.
    while (reduce + 1 < levels && ((g.width + (std::int64_t(1) << (reduce + 1)) - 1) >> (reduce + 1)) >= minimumSide
           && ((g.height + (std::int64_t(1) << (reduce + 1)) - 1) >> (reduce + 1)) >= minimumSide)
        ++reduce;
    return reduce;
}

// The file with its colour box ("colr") replaced by one holding the ICC profile. The library's
// writer cannot embed a profile itself, so the header box is rebuilt after encoding; nothing in
// the codestream refers to file positions.
QByteArray withProfile(const QByteArray& file, const std::vector<std::uint8_t>& icc)
{
    // Expects 8-byte box headers, as in the file encode has just written: both the copying and the
    // rebuilding step back 8 bytes from a box's content.
    for (const Box& header : boxes(file, kJp2SignatureLength, file.size())) {
        if (header.type != kHeaderBox)
            continue;
        QByteArray content;
        for (const Box& box : boxes(file, header.contentAt, header.end)) {
            if (box.type != kColourBox) {
                content += file.mid(box.contentAt - 8, box.end - box.contentAt + 8);
                continue;
            }
            // Method 2: a restricted ICC profile.
            codec::putBE32(content, 8 + 3 + std::uint32_t(icc.size()));
            content.append("colr\x02\x00\x00", 7);
            content.append(reinterpret_cast<const char*>(icc.data()), qsizetype(icc.size()));
        }
        // What precedes and follows the header box is kept as it is. Its length is written anew,
        // since the new colour box has a different size.
        QByteArray rebuilt = file.left(header.contentAt - 8);
        codec::putBE32(rebuilt, 8 + std::uint32_t(content.size()));
        rebuilt.append("jp2h");
        return rebuilt + content + file.mid(header.end);
    }
    return file;
}

} // namespace

bool Jpeg2000Codec::sniff(const QByteArray& data)
{
    return isJp2Container(data) || isCodestream(data);
}

// Reads only the headers and does not look for missing tiles, so a file cut short can still have
// properties although decode refuses it.
bool Jpeg2000Codec::readProperties(const QByteArray& data, Dictionary& properties, std::string* error)
{
    Geometry g;
    if (!readGeometry(data, g, error))
        return false;
    Decoder decoder(data);
    if (!decoder.readHeader(error))
        return false;
    Planes planes;
    if (!describePlanes(*decoder.image, planes, error))
        return false;
    properties.set(kImagePropertyPixelWidth, g.width);
    properties.set(kImagePropertyPixelHeight, g.height);
    // The depth of the bitmap decode would make, not that of the file: a 12-bit image is reported
    // as 16.
    properties.set(kImagePropertyDepth, std::int64_t(g.maxPrecision > 8 ? 16 : 8));
    properties.set(kImagePropertyHasAlpha, planes.alpha >= 0);
    properties.set(kImagePropertyColorModel, colorModel(planes));
    const ColorSpace space = colorSpaceOf(data, planes);
    if (space.iccProfile)
        properties.set(kImagePropertyProfileName, space.name);
    return true;
}

std::shared_ptr<const Bitmap> Jpeg2000Codec::decode(const QByteArray& data, const ImageLimits& limits,
                                                    std::string* error, const DecodeTarget& target)
{
    // The checks run from cheap to costly: sizes, limits and the tile walk need only the bytes,
    // and the library is started after they pass.
    Geometry g;
    if (!readGeometry(data, g, error))
        return nullptr;
    // The library holds every component as 32-bit samples while it decodes.
    if (!limits.allows(g.width, g.height, 4 * g.components + 8, error) || !everyTileIsPresent(data, g, error))
        return nullptr;
    Decoder decoder(data);
    if (!decoder.readHeader(error))
        return nullptr;
    Planes planes;
    if (!describePlanes(*decoder.image, planes, error))
        return nullptr;
    // This refers to the decoder's own image, so it changes as the library works on that image.
    const opj_image_t& header = *decoder.image;
    // The levels are known only once the header is read, and the factor must be set before
    // decoding starts.
    const unsigned reduce = reductionFor(decoder.codec, g, target.minimumSide(g.width, g.height));
    if (reduce)
        opj_set_decoded_resolution_factor(decoder.codec, reduce);
    if (opj_has_thread_support() && g.width * g.height >= kThreadedPixels)
        opj_codec_set_threads(decoder.codec, threadCount());
    // The size at that resolution level, and what each of its pixels costs while decoding.
    const auto atLevel = [reduce](OPJ_UINT32 from, OPJ_UINT32 to) {
        const auto up = [reduce](OPJ_UINT32 v) {
            return std::int64_t((std::uint64_t(v) + (1u << reduce) - 1) >> reduce);
        };
        // Both edges are rounded up on the level's grid and then subtracted, which is not the same
        // as halving the width. From 1 to 10 at one level down, this gives 5 - 1 = 4 columns,
        // while half of 9 rounded up would be 5.
        return up(to) - up(from);
    };
    const std::int64_t width = atLevel(header.x0, header.x1), height = atLevel(header.y0, header.y1);
    // Four bytes for each decoded component plus the output pixel: 4 * 3 + 4 = 16 bytes for 8-bit
    // RGB.
    const std::uint64_t pixelCost = 4u * std::uint64_t(g.components) + (g.maxPrecision > 8 ? 8 : 4);
    int outWidth = int(width), outHeight = int(height);
    RowScaler::outputSize(int(width), int(height), target.width, target.height, outWidth, outHeight);
    bool subsampled = false;
    for (OPJ_UINT32 c = 0; c < header.numcomps; ++c)
        subsampled |= header.comps[c].dx != 1 || header.comps[c].dy != 1;
    const ColorSpace space = colorSpaceOf(data, planes);

    // Subsampled images are decoded whole even when a smaller size was asked for, so the caller
    // may get more pixels than its target.
    if ((outWidth == width && outHeight == height) || subsampled) {
        if (!ImageLimits::plausible(g.width, g.height, std::uint64_t(width) * std::uint64_t(height) * pixelCost,
                                    std::uint64_t(data.size()), "JPEG 2000", error))
            return nullptr;
        if (!opj_decode(decoder.codec, decoder.stream, decoder.image)
            || !opj_end_decompress(decoder.codec, decoder.stream)) {
            decoder.fail(error, "Cannot decode the JPEG 2000 image");
            return nullptr;
        }
        return toBitmap(*decoder.image, planes, space, limits, error);
    }

    // Scaled down: decoded in bands of rows, each scaled as it comes, so the level is never
    // held whole.
    const std::uint64_t outputCost = std::uint64_t(outWidth) * std::uint64_t(outHeight) * pixelCost;
    if (!ImageLimits::plausible(g.width, g.height, outputCost, std::uint64_t(data.size()), "JPEG 2000", error))
        return nullptr;
    const std::int64_t bandRows =
        std::clamp<std::int64_t>(std::int64_t(kBandBytes / (std::uint64_t(width) * pixelCost)), 16, height);
    // Copied before the loop because setting a decode area changes the bounds of the image that
    // header refers to.
    const OPJ_UINT32 x0 = header.x0, y0 = header.y0, x1 = header.x1, y1 = header.y1;
    RowBuffer out;
    RowScaler scaler;
    for (std::int64_t row = 0; row < height; row += bandRows) {
        // Band edges on the level's grid, in the full image's coordinates.
        const std::uint64_t levelTop = (std::uint64_t(y0) + (1u << reduce) - 1) >> reduce;
        // Row 100 at two levels down starts at full-image row 400 when y0 is 0. Edges made from
        // whole level rows let neighbouring bands meet without a gap or a repeated row; the last
        // one is cut at y1.
        const auto top = OPJ_UINT32(std::max<std::uint64_t>(y0, (levelTop + std::uint64_t(row)) << reduce));
        const auto bottom =
            OPJ_UINT32(std::min<std::uint64_t>(y1, (levelTop + std::uint64_t(row + bandRows)) << reduce));
        if (!opj_set_decode_area(decoder.codec, decoder.image, OPJ_INT32(x0), OPJ_INT32(top), OPJ_INT32(x1),
                                 OPJ_INT32(bottom))
            || !opj_decode(decoder.codec, decoder.stream, decoder.image)) {
            decoder.fail(error, "Cannot decode the JPEG 2000 image");
            return nullptr;
        }
        auto band = toBitmap(*decoder.image, planes, space, limits, error);
        if (!band)
            return nullptr;
        // The output waits for the first band because only that tells the pixel format.
        if (row == 0
            && (!out.allocate(outWidth, outHeight, band->format(), limits, error, "The JPEG 2000 image")
                || !scaler.start(int(width), int(height), out, error)))
            return nullptr;
        // The scaler was started for one row width and format, so a band that differs must not
        // reach addRow.
        if (band->width() != width || band->format() != out.format()) {
            setError(error, "The JPEG 2000 image changes its layout between rows");
            return nullptr;
        }
        // Rows must reach the scaler from top to bottom, each once, which the order of the bands
        // provides.
        for (int y = 0; y < band->height(); ++y)
            scaler.addRow(band->row(y));
    }
    if (!opj_end_decompress(decoder.codec, decoder.stream)) {
        decoder.fail(error, "Cannot decode the JPEG 2000 image");
        return nullptr;
    }
    return out.finish(space, error);
}

bool Jpeg2000Codec::encode(const std::shared_ptr<const Bitmap>& bitmap, const Dictionary& properties, QByteArray& out,
                           std::string* error)
{
    if (!bitmap) {
        setError(error, "No image to write");
        return false;
    }
    // The depth asked for in the properties wins; otherwise 8-bit bitmaps stay 8-bit and all
    // others, float included, become 16-bit. Any request above 8 gives 16.
    const int depth = int(properties.integer(kImagePropertyDepth).value_or(bitmap->bitsPerComponent() == 8 ? 8 : 16));
    const bool deep = depth > 8;
    const bool alpha = bitmap->hasAlpha();
    const PixelFormat format{deep ? ComponentType::UInt16 : ComponentType::UInt8,
                             alpha ? AlphaLayout::Last : AlphaLayout::None,
                             std::endian::native == std::endian::little ? ByteOrder16::Little : ByteOrder16::Big};
    auto pixels = PixelConverter::convert(bitmap, format, error);
    if (!pixels)
        return false;
    const int width = pixels->width();
    const int height = pixels->height();
    const int channels = alpha ? 4 : 3;

    opj_image_cmptparm_t parameters[4];
    std::memset(parameters, 0, sizeof parameters);
    for (int c = 0; c < channels; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = OPJ_UINT32(width);
        parameters[c].h = OPJ_UINT32(height);
        parameters[c].prec = deep ? 16 : 8;
        parameters[c].sgnd = 0;
    }
    // The colour space is always sRGB with three colour channels, so grey bitmaps are written as
    // RGB too. A profile of the bitmap's own is added after encoding.
    opj_image_t* image = opj_image_create(OPJ_UINT32(channels), parameters, OPJ_CLRSPC_SRGB);
    if (!image) {
        setError(error, "Out of memory for the JPEG 2000 image");
        return false;
    }
    image->x0 = image->y0 = 0;
    image->x1 = OPJ_UINT32(width);
    image->y1 = OPJ_UINT32(height);
    // Marks the fourth component as opacity, which isColourPlane looks at when reading.
    if (alpha)
        image->comps[3].alpha = 1;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels->row(y);
        for (int c = 0; c < channels; ++c) {
            // The library wants one plane for each component, so the interleaved row is taken
            // apart channel by channel.
            OPJ_INT32* dest = image->comps[c].data + std::size_t(y) * std::size_t(width);
            if (deep) {
                const auto* samples = reinterpret_cast<const std::uint16_t*>(row);
                for (int x = 0; x < width; ++x)
                    dest[x] = samples[x * channels + c];
            } else {
                for (int x = 0; x < width; ++x)
                    dest[x] = row[x * channels + c];
            }
        }
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    const double quality = std::clamp(properties.number(kImageDestinationLossyCompressionQuality).value_or(0.85), 0.0, 1.0);
    // One quality layer, with its size controlled by the rate set below.
    settings.tcp_numlayers = 1;
    settings.cp_disto_alloc = 1;
    if (quality >= 1.0) {
        settings.tcp_rates[0] = 0; // lossless
        settings.irreversible = 0;
    } else {
        // The rate is a compression ratio that grows exponentially as quality falls: the default
        // 0.85 gives 2^1.975, about 3.9 to 1, and 0 gives 2^7.5, about 181 to 1.
        settings.tcp_rates[0] = float(std::exp2(1.0 + 6.5 * (1.0 - quality)));
        settings.irreversible = 1;
    }
    settings.tcp_mct = 1;
    int resolutions = 1;
    // Each further resolution halves the image, so small images get fewer: a shorter side of 10
    // gives 4, because 8 still fits and 16 does not, and from 32 up it is 6.
    while (resolutions < 6 && (1 << resolutions) <= std::min(width, height))
        ++resolutions;
    settings.numresolution = resolutions;

    std::string message;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    listen(codec, &message);
    QByteArray bytes;
    // The stream writes into bytes through this object, so both must live until the stream is
    // destroyed.
    WriteStream sink{&bytes};
    opj_stream_t* stream = opj_stream_create(1 << 20, OPJ_FALSE);
    opj_stream_set_user_data(stream, &sink, nullptr);
    opj_stream_set_write_function(stream, writeData);
    opj_stream_set_skip_function(stream, skipWritten);
    opj_stream_set_seek_function(stream, seekWritten);
    bool ok = opj_setup_encoder(codec, &settings, image);
    if (ok && opj_has_thread_support() && std::int64_t(width) * height >= kThreadedPixels)
        opj_codec_set_threads(codec, threadCount());
    // The library requires this order, and the first failure skips the rest.
    ok = ok && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
    // Released before ok is looked at, so a failed encoding frees the same objects as a successful
    // one.
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    if (!ok) {
        setError(error, "Cannot encode the JPEG 2000 image" + (message.empty() ? std::string() : " (" + message + ")"));
        return false;
    }
    if (const auto& profile = bitmap->colorSpace().iccProfile; profile && !profile->empty())
        bytes = withProfile(bytes, *profile);
    // Assigned only at the end, so the caller's array stays as it was when anything above fails.
    out = std::move(bytes);
    return true;
}
