/*
 * Checks that pictures and metadata survive a trip through ImageDestination and ImageSource in
 * TIFF, PNG and JPEG, and that failed writes and damaged files are reported. The usual path is to
 * synthesise a bitmap, encode it to bytes in memory, decode those bytes and compare pixels or
 * properties. The TIFF layout test instead writes its files directly with libtiff, so the reader
 * meets layouts that do not come from ImageDestination. Bitmaps come from a seeded generator or a
 * formula, so a failure repeats from run to run. The tests share no state: each builds its own
 * data, and those that need files use their own temporary folder.
 */
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/PixelConverter.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <tiffio.h>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// Pixels with every component different and (for straight alpha) alpha varying.
std::shared_ptr<const Bitmap> noise(int w, int h, const PixelFormat& format, unsigned seed = 1)
{
    // The fixed seed gives the same pixels on every run, so two calls with equal arguments return
    // equal bitmaps.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * format.bytesPerPixel());
    // The loop below counts components, not pixels: i runs through the whole picture and only the
    // byte offset depends on the component's size.
    const int components = w * h * format.componentsPerPixel();
    for (int i = 0; i < components; ++i) {
        std::uint8_t* p = pixels.data() + std::size_t(i) * format.bytesPerComponent();
        // The remainder by 4 is looked at only for formats with alpha, and it relies on those
        // having four components per pixel. With alpha last, at index 3, components 3, 7, 11 and
        // so on are alpha.
        const bool isAlpha = format.hasAlpha() && i % 4 == format.alphaIndex();
        // Premultiplied formats keep colour <= alpha: use opaque alpha there.
        const bool opaque = isAlpha && format.isPremultiplied();
        if (format.component == ComponentType::UInt8) {
            *p = opaque ? 255 : std::uint8_t(random());
        } else if (format.component == ComponentType::UInt16) {
            // The value goes in through memcpy because the buffer is made of bytes; this avoids
            // writing through a pointer of another type.
            const std::uint16_t v = opaque ? 65535 : std::uint16_t(random());
            std::memcpy(p, &v, 2);
        } else {
            // Floats fall on 100,000 steps from 0 up to 0.99999, so colours stay inside the range
            // 0 to 1. Opaque alpha is exactly 1.
            const float v = opaque ? 1.0f : float(random() % 100000) / 100000.0f;
            std::memcpy(p, &v, 4);
        }
    }
    return Bitmap::make(w, h, format, std::move(pixels));
}

// A smooth picture, so that JPEG sizes respond to quality rather than to noise.
std::shared_ptr<const Bitmap> gradient(int w, int h)
{
    // Three bytes per pixel with no padding between rows, the layout that the offset computed in
    // the loop assumes.
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = pixels.data() + (std::size_t(y) * w + x) * 3;
            // Red rises from left to right and green from top to bottom. The division is by the
            // width, not the width less one, so the last column stays below 255: at width 160, x =
            // 159 gives 159 * 255 / 160 = 253.
            p[0] = std::uint8_t(x * 255 / w);
            p[1] = std::uint8_t(y * 255 / h);
            // Blue follows the product of both coordinates and starts again from 0 at 251, which
            // adds some edges to the otherwise smooth ramps.
            p[2] = std::uint8_t((x * y) % 251);
        }
    return Bitmap::make(w, h, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels));
}

// Writes one image into memory and returns the file's bytes. Problems are recorded with EXPECT
// because gtest's ASSERT macros can only be used in functions returning void. The destination is
// created for exactly one image, and the data is fetched only after finalize has completed the
// file.
QByteArray encode(const std::shared_ptr<const Bitmap>& bitmap, std::string_view type, const Dictionary& properties)
{
    std::string error;
    auto destination = ImageDestination::createWithData(type, 1, &error);
    EXPECT_TRUE(destination) << error;
    destination->addImage(bitmap, properties);
    EXPECT_TRUE(destination->finalize(&error)) << error;
    return destination->data();
}

// Returns the first image, or null when either the source or the image cannot be made. Both steps
// get the same error string, so a caller that passes one sees the message of whichever step
// failed.
std::shared_ptr<const Bitmap> decode(const QByteArray& data, std::string* error = nullptr)
{
    auto source = ImageSource::createWithData(data, error);
    return source ? source->createImageAtIndex(0, error) : nullptr;
}

} // namespace

// Writes 6 formats with 4 compressions each, 24 files, and demands identical pixels back, floats
// and premultiplied alpha included. It also reads the properties, so a writer that silently fell
// back to another compression or depth would fail even if the pixels matched.
TEST(ImageIO, TiffRoundTripsBitExactForEveryDepthAndCompression)
{
    const PixelFormat formats[] = {
        {ComponentType::UInt8, AlphaLayout::Last},
        {ComponentType::UInt8, AlphaLayout::None},
        {ComponentType::UInt16, AlphaLayout::None},
        {ComponentType::UInt16, AlphaLayout::PremultipliedLast},
        {ComponentType::Float32, AlphaLayout::None},
        {ComponentType::Float32, AlphaLayout::Last},
    };
    for (const PixelFormat& format : formats) {
        // These are the TIFF tag values for no compression, LZW, deflate and PackBits. All four
        // are lossless, which is why an exact comparison is fair.
        for (int compression : {1, 5, 8, 32773}) {
            // Both sides are odd, so code that assumes even or aligned row lengths would show up
            // in the comparison.
            auto original = noise(37, 23, format);
            const Dictionary properties{
                {std::string(kImagePropertyTIFFDictionary), Dictionary{{"Compression", compression}}}};
            const QByteArray file = encode(original, kImageTypeTIFF, properties);
            std::string error;
            auto back = decode(file, &error);
            ASSERT_TRUE(back) << error;
            EXPECT_TRUE(back->samePixels(*original)) << format.description() << " compression " << compression;
            auto source = ImageSource::createWithData(file);
            EXPECT_EQ(source->propertiesAtIndex(0).dictionary("{TIFF}").integer("Compression"), compression);
            // Depth counts the bits of one component, not of a whole pixel: 16 for 16-bit RGB, not
            // 48.
            EXPECT_EQ(source->propertiesAtIndex(0).integer("Depth"), format.bitsPerComponent());
        }
    }
    // EXIF groups are added to the file afterwards; pixels and compression stay.
    auto original = noise(19, 11, {ComponentType::UInt16, AlphaLayout::None});
    const QByteArray file = encode(original, kImageTypeTIFF,
                                   Dictionary{{"{TIFF}", Dictionary{{"Compression", 5}}},
                                              {"{Exif}", Dictionary{{"ISOSpeedRatings", Value::Array{400}}}}});
    auto source = ImageSource::createWithData(file);
    EXPECT_TRUE(source->createImageAtIndex(0)->samePixels(*original));
    EXPECT_EQ(source->propertiesAtIndex(0).dictionary("{TIFF}").integer("Compression"), 5);
    // The ISO rating is an array even with a single entry, so it is compared with an array holding
    // 400 and not with the plain number.
    EXPECT_EQ(source->propertiesAtIndex(0).dictionary("{Exif}").value("ISOSpeedRatings"), Value(Value::Array{400}));
}

// TIFF layouts other programs write, read strip by strip: grey (also white for zero), 16-bit,
// separate planes, an extra sample that is not alpha, associated alpha, one strip larger than
// the strip buffer (read straight into the bitmap) and strips of many rows with a short last one.
TEST(ImageIO, TiffLayoutsOfOtherProgramsGiveTheirPixels)
{
    // The folder and all the TIFF files in it are deleted when this object goes out of scope at
    // the end of the test.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct Case
    {
        // Serves as the trace label and, with spaces turned into underscores, as the file name.
        // The damaged-file part at the end of this test spells one of these names out, so renaming
        // that case means changing the path there too.
        const char* what;
        int width, height, samples, bits;
        std::uint16_t photometric, planar, compression;
        // Decides where strips end. The case of 257 rows at 16 per strip makes 16 full strips and
        // a last one of a single row, while 1100 x 700 with three 16-bit samples in one strip
        // comes to 4,620,000 bytes.
        std::uint32_t rowsPerStrip;
        std::uint16_t extra; // EXTRASAMPLE_* of a fourth sample, or 0xffff for none
        // Has a default so that only the big-endian case needs to name it. With plain "w", libtiff
        // writes in the byte order of the machine running the test.
        const char* mode = "w"; // "wb": big-endian
    };
    const Case cases[] = {
        {"grey", 33, 20, 1, 8, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 3, 0xffff},
        {"grey, white for zero, 16-bit", 17, 9, 1, 16, PHOTOMETRIC_MINISWHITE, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 4,
         0xffff},
        {"separate planes", 21, 13, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE, COMPRESSION_ADOBE_DEFLATE, 5, 0xffff},
        {"an extra sample that is not alpha", 19, 11, 4, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_PACKBITS,
         2, EXTRASAMPLE_UNSPECIFIED},
        {"associated alpha, 16-bit", 23, 7, 4, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 3,
         EXTRASAMPLE_ASSOCALPHA},
        {"one strip larger than the strip buffer", 1100, 700, 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG,
         COMPRESSION_ADOBE_DEFLATE, 700, 0xffff},
        {"strips of many rows, the last one short", 300, 257, 3, 8, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG,
         COMPRESSION_NONE, 16, 0xffff},
        {"uncompressed 16-bit, a strip a row", 31, 12, 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 1,
         0xffff},
        {"uncompressed 16-bit, big-endian", 31, 12, 3, 16, PHOTOMETRIC_RGB, PLANARCONFIG_CONTIG, COMPRESSION_NONE, 5,
         0xffff, "wb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder.filePath(QString::fromLatin1(c.what).replace(' ', '_') + ".tiff");
        const int bytes = c.bits / 8;
        // Sample s of pixel (x, y), as stored.
        const auto sample = [&](int x, int y, int s) -> std::uint32_t {
            // Gives each sample a value from 0 to 250 that can be worked out again when checking,
            // so no copy of the picture is kept. Pixel (5, 3), sample 0, gives 35 + 39 = 74.
            const std::uint32_t v = std::uint32_t(x * 7 + y * 13 + s * 50) % 251;
            // Multiplying by 257 puts the same byte in both halves: 74 becomes 19018, or 0x4A4A.
            // Adding s then makes the halves differ for every sample after the first, so swapped
            // bytes are noticed. The largest possible result, 250 * 257 + 3 = 64253, still fits 16
            // bits.
            return bytes == 1 ? v : v * 257 + std::uint32_t(s);
        };
        TIFF* tiff = TIFFOpen(qPrintable(path), c.mode);
        ASSERT_TRUE(tiff);
        // All the tags are set before the first scanline, because libtiff fixes the layout once
        // writing starts and refuses later changes to it.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(c.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(c.height));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(c.samples));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(c.bits));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, c.photometric);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, c.planar);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, c.compression);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, c.rowsPerStrip);
        // The tag takes a count and a pointer to that many values. It has to follow the
        // samples-per-pixel tag, since libtiff checks the count against it.
        if (c.extra != 0xffff) {
            const std::uint16_t extra[] = {c.extra};
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, std::uint16_t(1), extra);
        }
        // Interleaved files are written in one pass with all samples in each row, separate planes
        // in one pass per sample with one value per pixel. The 21 x 13 case with separate planes
        // therefore takes 3 * 13 = 39 rows of 21 bytes.
        const int planes = c.planar == PLANARCONFIG_SEPARATE ? c.samples : 1;
        const int perRow = c.planar == PLANARCONFIG_SEPARATE ? 1 : c.samples;
        std::vector<std::uint8_t> row(std::size_t(c.width) * perRow * bytes);
        // Planes are the outer loop and rows go from top to bottom, because libtiff writes
        // compressed scanlines in sequence within a strip.
        for (int plane = 0; plane < planes; ++plane) {
            for (int y = 0; y < c.height; ++y) {
                for (int x = 0; x < c.width; ++x)
                    for (int s = 0; s < perRow; ++s) {
                        // Either plane or s is 0 here, depending on the layout, so their sum is
                        // the sample's index in both.
                        const std::uint32_t v = sample(x, y, plane + s);
                        std::uint8_t* at = row.data() + (std::size_t(x) * perRow + s) * bytes;
                        if (bytes == 1)
                            *at = std::uint8_t(v);
                        else {
                            // The row is filled in the machine's own byte order, also for the
                            // big-endian file; libtiff swaps the bytes as it writes. It may do so
                            // in the caller's buffer, which is why each row is filled afresh.
                            const std::uint16_t v16 = std::uint16_t(v);
                            std::memcpy(at, &v16, 2);
                        }
                    }
                ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), std::uint16_t(plane)), 1);
            }
        }
        // Closing writes the directory that describes the strips, so the file can be read only
        // after this.
        TIFFClose(tiff);

        std::string error;
        auto source = ImageSource::createWithFile(path, &error);
        ASSERT_TRUE(source) << error;
        auto bitmap = source->createImageAtIndex(0, &error);
        ASSERT_TRUE(bitmap) << error;
        ASSERT_EQ(bitmap->width(), c.width);
        ASSERT_EQ(bitmap->bitsPerComponent(), c.bits);
        // The checks follow the format the bitmap reports, so the loop covers only the components
        // it really has. A stored sample that the bitmap does not keep is not compared.
        const PixelFormat format = bitmap->format();
        const bool grey = c.photometric == PHOTOMETRIC_MINISBLACK || c.photometric == PHOTOMETRIC_MINISWHITE;
        // The largest value of a sample, used to undo white-for-zero storage: a stored 19018 must
        // be shown as 65535 - 19018 = 46517.
        const std::uint32_t top = bytes == 1 ? 255 : 65535;
        // Checking every third row and every fifth column keeps the test quick: the largest
        // picture needs 234 * 220 = 51,480 pixels instead of 770,000.
        for (int y = 0; y < c.height; y += 3) {
            for (int x = 0; x < c.width; x += 5) {
                const std::uint8_t* pixel = bitmap->row(y) + std::size_t(x) * format.bytesPerPixel();
                for (int component = 0; component < format.componentsPerPixel(); ++component) {
                    std::uint32_t shown = 0;
                    if (bytes == 1) {
                        shown = pixel[component];
                    } else {
                        std::uint16_t v16;
                        std::memcpy(&v16, pixel + component * 2, 2);
                        shown = v16;
                    }
                    // A grey file has a single sample, so red, green and blue must all equal
                    // sample 0. In the other cases the component number is the sample number.
                    std::uint32_t stored = sample(x, y, grey && component < 3 ? 0 : component);
                    if (c.photometric == PHOTOMETRIC_MINISWHITE)
                        stored = top - stored;
                    ASSERT_EQ(shown, stored) << x << "," << y << " component " << component;
                }
            }
        }
    }

    // A strip whose data ends early: refused, with the rows it got to.
    const QString damaged = folder.filePath("strips_of_many_rows,_the_last_one_short.tiff");
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The strips follow the header; cut the file in the middle of its pixels, offsets kept.
    bytes.truncate(8 + 300 * 3 * 100);
    // Emptying the file also brings the position back from its end, where reading left it, so the
    // shortened bytes are written from the start. They come to 8 + 300 * 3 * 100 = 90,008 bytes,
    // against 231,300 for the pixels alone.
    file.resize(0);
    file.write(bytes);
    file.close();
    std::string error;
    auto source = ImageSource::createWithFile(damaged, &error);
    // The refusal may come from opening the file or from decoding it, and both count. The short
    // circuit avoids asking a null source for an image.
    EXPECT_FALSE(source && source->createImageAtIndex(0, &error));
    EXPECT_NE(error.find("TIFF"), std::string::npos) << error;
}

// Covers the formats with straight alpha or none. Premultiplied ones are left out because PNG
// defines its alpha as straight, so writing them would mean converting the pixels.
TEST(ImageIO, PngRoundTripsBitExactAt8And16Bits)
{
    for (const PixelFormat& format : {PixelFormat{ComponentType::UInt8, AlphaLayout::Last},
                                      PixelFormat{ComponentType::UInt8, AlphaLayout::None},
                                      PixelFormat{ComponentType::UInt16, AlphaLayout::Last},
                                      PixelFormat{ComponentType::UInt16, AlphaLayout::None}}) {
        auto original = noise(41, 17, format, 7);
        auto back = decode(encode(original, kImageTypePNG, {}));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->samePixels(*original)) << format.description();
    }
}

// An explicit Depth lowers 16-bit pixels to 8. Without one the file type decides: floats become
// 16-bit in PNG, which has no float samples and stops at 16 bits, and stay 32-bit in TIFF.
TEST(ImageIO, DepthPropertyChoosesTheWrittenDepth)
{
    auto deep = noise(8, 8, {ComponentType::UInt16, AlphaLayout::None});
    auto eight = decode(encode(deep, kImageTypeTIFF, Dictionary{{"Depth", 8}}));
    EXPECT_EQ(eight->bitsPerComponent(), 8);
    auto floats = noise(8, 8, {ComponentType::Float32, AlphaLayout::None});
    EXPECT_EQ(decode(encode(floats, kImageTypePNG, {}))->bitsPerComponent(), 16);
    EXPECT_EQ(decode(encode(floats, kImageTypeTIFF, {}))->bitsPerComponent(), 32);
}

// A grey PNG of 1, 2 or 4 bits per sample, each row counting up through the levels.
static QByteArray lowBitGreyPng(int depth, int width, int height)
{
    // Collects the uncompressed scanlines; each one begins with a byte naming its filter, as PNG
    // requires.
    QByteArray raw;
    const int levels = 1 << depth;
    for (int y = 0; y < height; ++y) {
        raw += '\0'; // no filter
        // Rows are rounded up to whole bytes: 16 pixels take 2 bytes at 1 bit, 4 bytes at 2 bits
        // and 8 bytes at 4 bits.
        QByteArray row((width * depth + 7) / 8, '\0');
        for (int x = 0; x < width; ++x) {
            const int bit = x * depth;
            // PNG packs the leftmost pixel into the highest bits. With depth 2 and x = 5 the bit
            // position is 10, so level 5 % 4 = 1 goes into byte 1, shifted by 8 - 2 - 2 = 4. As
            // depth divides 8, no sample crosses a byte and the shift never goes below 0.
            row[bit / 8] = char(row[bit / 8] | ((x % levels) << (8 - depth - bit % 8)));
        }
        raw += row;
    }
    // qCompress puts a four-byte length in front of the zlib stream. PNG image data must start
    // with the stream itself, so those bytes are dropped.
    return hostile::greyPng(std::uint32_t(width), std::uint32_t(height), depth, qCompress(raw).mid(4));
}

// The source reports the file's real depth of 1, 2 or 4, while the bitmap made from it has 8 bits.
// Handing those properties back to the writer must therefore not be taken as a request for 1, 2 or
// 4 bits, nor widen the result, and the pixels must stay the same.
TEST(ImageIO, LowBitGreyIsWrittenAtEightBitsNeverWider)
{
    for (int depth : {1, 2, 4}) {
        SCOPED_TRACE(depth);
        std::string error;
        // A width of 16 lets a row reach the top level at every depth tested, 15 being the highest
        // at 4 bits.
        auto source = ImageSource::createWithData(lowBitGreyPng(depth, 16, 3), &error);
        ASSERT_TRUE(source) << error;
        const Dictionary properties = source->propertiesAtIndex(0);
        EXPECT_EQ(properties.integer("Depth"), depth);
        auto bitmap = source->createImageAtIndex(0, &error);
        ASSERT_TRUE(bitmap) << error;
        // Pixel x holds level x until the levels repeat, so the top level first appears at x =
        // levels - 1. With three bytes per pixel and depth 4 that is byte 15 * 3 = 45 of the row.
        EXPECT_EQ(bitmap->row(0)[((1 << depth) - 1) * 3], 255); // the top level is white
        // Saved with the file's own properties, as the editor and the erase tool do.
        for (std::string_view type : {kImageTypePNG, kImageTypeTIFF}) {
            auto written = decode(encode(bitmap, type, properties), &error);
            ASSERT_TRUE(written) << type << ": " << error;
            EXPECT_EQ(written->bitsPerComponent(), 8) << type;
            EXPECT_TRUE(written->samePixels(*bitmap)) << type;
        }
    }
}

// Sizes must grow strictly from one quality to the next, so a writer that ignored the property
// would fail at the second step with an equal size. The last part encodes without any quality and
// checks that the default also gives a readable picture.
TEST(ImageIO, JpegSizeGrowsWithQuality)
{
    auto picture = gradient(160, 120);
    qsizetype previous = 0;
    for (double quality : {0.1, 0.4, 0.7, 0.9, 1.0}) {
        const QByteArray file = encode(picture, kImageTypeJPEG,
                                       Dictionary{{std::string(kImageDestinationLossyCompressionQuality), quality}});
        EXPECT_GT(file.size(), previous) << "quality " << quality;
        previous = file.size();
    }
    auto back = decode(encode(picture, kImageTypeJPEG, {}));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 160);
    EXPECT_EQ(back->height(), 120);
}

// The same properties go into all three file types, so the metadata has to be carried by PNG as
// well as by JPEG and TIFF. Orientation is given once at the top level but must come back both
// there and in the {TIFF} group.
TEST(ImageIO, OrientationSoftwareAndDateSurviveEveryFormat)
{
    const Dictionary properties{
        {"Orientation", 6},
        {"{TIFF}", Dictionary{{"Software", "Kelvane 1.0"}, {"DateTime", "2024:05:06 07:08:09"}}},
        {"{Exif}", Dictionary{{"DateTimeDigitized", "2024:05:06 07:08:09"}}},
    };
    for (std::string_view type : {kImageTypeJPEG, kImageTypePNG, kImageTypeTIFF}) {
        auto source = ImageSource::createWithData(encode(gradient(20, 10), type, properties));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->type(), type);
        const Dictionary read = source->propertiesAtIndex(0);
        EXPECT_EQ(read.integer("Orientation"), 6) << type;
        EXPECT_EQ(read.dictionary("{TIFF}").integer("Orientation"), 6) << type;
        EXPECT_EQ(read.dictionary("{TIFF}").string("Software"), QString("Kelvane 1.0")) << type;
        EXPECT_EQ(read.dictionary("{TIFF}").string("DateTime"), QString("2024:05:06 07:08:09")) << type;
        EXPECT_EQ(read.dictionary("{Exif}").string("DateTimeDigitized"), QString("2024:05:06 07:08:09")) << type;
        // Pixels are stored as given; orientation is only a tag.
        EXPECT_EQ(source->createImageAtIndex(0)->width(), 20);
    }
}

// Writes one JPEG with values from several metadata groups and reads them back under the same
// keys. The size, depth, colour model and alpha keys are not among the written properties, so they
// must come from the picture itself.
TEST(ImageIO, JpegPropertiesCarryTheKeysTheApplicationReads)
{
    const Dictionary written{
        {"DPIWidth", 300},
        {"DPIHeight", 300},
        {"{TIFF}", Dictionary{{"Make", "Maker"}, {"Model", "Model X"}}},
        {"{Exif}", Dictionary{{"ISOSpeedRatings", Value::Array{200}},
                              {"FocalLength", 35.0},
                              {"ExposureTime", 0.008},
                              {"ApertureValue", 4.0},
                              {"Flash", 16},
                              {"ExposureMode", 1},
                              {"ExposureProgram", 3},
                              {"MeteringMode", 5},
                              {"DateTimeDigitized", "2023:01:02 03:04:05"}}},
        {"{GPS}", Dictionary{{"Latitude", 48.5}, {"LatitudeRef", "N"}, {"Longitude", 2.25}, {"LongitudeRef", "E"}}},
        {"{IPTC}", Dictionary{{"Keywords", Value::Array{"sea", "boat"}}, {"By-line", Value::Array{"Someone"}}}},
    };
    auto source = ImageSource::createWithData(encode(gradient(64, 48), kImageTypeJPEG, written));
    const Dictionary p = source->propertiesAtIndex(0);
    EXPECT_EQ(p.integer("PixelWidth"), 64);
    EXPECT_EQ(p.integer("PixelHeight"), 48);
    EXPECT_EQ(p.integer("Depth"), 8);
    EXPECT_EQ(p.string("ColorModel"), QString("RGB"));
    EXPECT_EQ(p.boolean("HasAlpha"), false);
    EXPECT_EQ(p.number("DPIWidth"), 300.0);
    // No {JFIF} group was given, so this density has to come from the DPI values written into the
    // file.
    EXPECT_EQ(p.dictionary("{JFIF}").integer("XDensity"), 300);
    EXPECT_EQ(p.dictionary("{TIFF}").string("Make"), QString("Maker"));
    EXPECT_EQ(p.dictionary("{TIFF}").string("Model"), QString("Model X"));
    const Dictionary exif = p.dictionary("{Exif}");
    EXPECT_EQ(exif.value("ISOSpeedRatings"), Value(Value::Array{200}));
    // Falling back to 0 turns a missing key into a failed comparison, since none of the expected
    // numbers is 0.
    EXPECT_DOUBLE_EQ(exif.number("FocalLength").value_or(0), 35.0);
    EXPECT_DOUBLE_EQ(exif.number("ExposureTime").value_or(0), 0.008);
    EXPECT_DOUBLE_EQ(exif.number("ApertureValue").value_or(0), 4.0);
    EXPECT_EQ(exif.integer("Flash"), 16);
    EXPECT_EQ(exif.integer("ExposureMode"), 1);
    EXPECT_EQ(exif.integer("ExposureProgram"), 3);
    EXPECT_EQ(exif.integer("MeteringMode"), 5);
    EXPECT_EQ(exif.string("DateTimeDigitized"), QString("2023:01:02 03:04:05"));
    // EXIF stores coordinates as degrees, minutes and seconds in fractions, so 48.5 goes through
    // 48 degrees 30 minutes and is compared with a small tolerance.
    EXPECT_NEAR(p.dictionary("{GPS}").number("Latitude").value_or(0), 48.5, 1e-6);
    EXPECT_EQ(p.dictionary("{GPS}").string("LongitudeRef"), QString("E"));
    EXPECT_EQ(p.dictionary("{IPTC}").value("Keywords"), Value(Value::Array{"sea", "boat"}));
}

// Finalize must either replace the target completely or leave it as it was, and must clean up
// after itself. The rest of the test separates errors found when the destination is created, which
// give null, from those that only finalize can report.
TEST(ImageIO, FailedWriteLeavesTheOldFileIntact)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("photo.tiff");
    {
        // The inner block closes the file before the destination works on the same path, so the
        // old contents are on disk by then.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old contents");
    }
    std::string error;
    auto destination = ImageDestination::createWithFile(path, kImageTypeTIFF, 1, &error);
    // The unsupported compression is accepted here without complaint; the failure appears only in
    // finalize, which has to name the cause.
    destination->addImage(gradient(4, 4), Dictionary{{"{TIFF}", Dictionary{{"Compression", 999}}}});
    EXPECT_FALSE(destination->finalize(&error));
    EXPECT_NE(error.find("compression"), std::string::npos) << error;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("old contents"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1); // no temporary file left

    // A missing image, a folder that does not exist, an unwritable type: all reported.
    auto incomplete = ImageDestination::createWithFile(path, kImageTypePNG, 1);
    EXPECT_FALSE(incomplete->finalize(&error));
    // A destination is still returned for a folder that does not exist. The path is put to the
    // test only when finalize writes.
    auto nowhere = ImageDestination::createWithFile(folder.filePath("missing/photo.png"), kImageTypePNG, 1);
    nowhere->addImage(gradient(4, 4));
    EXPECT_FALSE(nowhere->finalize(&error));
    // An unknown type and a JPEG of two images are refused at once, because the type and the count
    // are known at creation.
    EXPECT_FALSE(ImageDestination::createWithFile(path, "public.nothing", 1, &error));
    EXPECT_FALSE(ImageDestination::createWithFile(path, kImageTypeJPEG, 2, &error));

    // And a successful write replaces the file.
    auto good = ImageDestination::createWithFile(path, kImageTypePNG, 1);
    good->addImage(gradient(4, 4));
    EXPECT_TRUE(good->finalize(&error)) << error;
    // The path still ends in .tiff but now holds a PNG, so the reported type has to come from the
    // contents.
    EXPECT_EQ(ImageSource::createWithFile(path)->type(), kImageTypePNG);
}

// Orientation 6 means a quarter turn, so the 400 x 300 picture is shown as 300 x 400. Limited to
// 100 on the longer side, it becomes 75 x 100 with the transform and 100 x 75 without.
TEST(ImageIO, ThumbnailsScaleTurnAndHonourTheirOptions)
{
    auto source = ImageSource::createWithData(encode(gradient(400, 300), kImageTypeJPEG, Dictionary{{"Orientation", 6}}));
    ThumbnailOptions options;
    options.maxPixelSize = 100;
    options.createWithTransform = true;
    options.createFromImageIfAbsent = true;
    auto thumbnail = source->createThumbnailAtIndex(0, options);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 75);
    EXPECT_EQ(thumbnail->height(), 100);

    options.createWithTransform = false;
    thumbnail = source->createThumbnailAtIndex(0, options);
    EXPECT_EQ(thumbnail->width(), 100);
    EXPECT_EQ(thumbnail->height(), 75);

    // Only an embedded thumbnail was asked for and the file has none.
    options.createFromImageIfAbsent = false;
    EXPECT_FALSE(source->createThumbnailAtIndex(0, options));
}

// The two pages differ in size and depth, which shows that each page keeps its own format and
// properties. An index equal to the count gives null.
TEST(ImageIO, MultiPageTiffAndWrongExtensions)
{
    auto destination = ImageDestination::createWithData(kImageTypeTIFF, 2);
    destination->addImage(gradient(5, 4));
    destination->addImage(noise(3, 2, {ComponentType::UInt16, AlphaLayout::None}));
    ASSERT_TRUE(destination->finalize());
    auto source = ImageSource::createWithData(destination->data());
    EXPECT_EQ(source->count(), 2u);
    EXPECT_EQ(source->createImageAtIndex(1)->bitsPerComponent(), 16);
    EXPECT_EQ(source->propertiesAtIndex(1).integer("PixelWidth"), 3);
    EXPECT_FALSE(source->createImageAtIndex(2));

    // A PNG named .jpg is read as what it is.
    QTemporaryDir folder;
    QFile file(folder.filePath("picture.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encode(gradient(3, 3), kImageTypePNG, {}));
    // Closing flushes the bytes to disk before the source opens the file by its name.
    file.close();
    auto png = ImageSource::createWithFile(file.fileName());
    EXPECT_EQ(png->type(), kImageTypePNG);
    EXPECT_TRUE(png->createImageAtIndex(0));
}

// Separates damage the decoder can skip, which gives a bitmap and a warning, from missing picture
// data, which gives an error and no bitmap even though the decoder could have filled in the rest.
TEST(ImageIO, DamagedJpegDecodesWithAWarningUnlessItsDataEndsEarly)
{
    const QByteArray sound = encode(gradient(160, 120), kImageTypeJPEG, {});
    // Stray bytes between two segments, as some cameras write them.
    QByteArray stray = sound;
    // FF DB starts a quantisation table segment, so the stray bytes land between segments and not
    // inside one. The length is given because the first byte is zero and would otherwise end the
    // string.
    stray.insert(stray.indexOf("\xFF\xDB"), QByteArray("\x00\x12\x34", 3));
    QByteArray cutByMarker = sound;
    // Overwrites two bytes in the middle with the end-of-image marker. The file keeps its length,
    // so only the scan is short, unlike in the truncated case.
    cutByMarker.replace(sound.size() / 2, 2, "\xFF\xD9");
    const struct
    {
        const char* name;
        QByteArray file;
        bool decodes;
        const char* note; // in the warning when it decodes, else in the error
    } cases[] = {
        {"sound", sound, true, ""},
        {"stray bytes between segments", stray, true, "extraneous bytes"},
        {"truncated", sound.left(sound.size() * 2 / 3), false, "Premature end of JPEG file"},
        {"scan cut short by the end marker", cutByMarker, false, "premature end of data segment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error, warning;
        // Every case keeps an intact start, so a source is expected even for the cut files; the
        // difference shows only when the image is decoded.
        const auto bitmap = ImageSource::createWithData(c.file)->createImageAtIndex(0, &error, &warning);
        ASSERT_EQ(bool(bitmap), c.decodes) << error;
        const std::string& said = c.decodes ? warning : error;
        EXPECT_NE(said.find(c.note), std::string::npos) << said;
        // Failed cases have no bitmap to compare, so they end here.
        if (!c.decodes || !*c.note)
            continue;
        // The damage is read past: the photo is the one the sound file holds.
        const auto whole = ImageSource::createWithData(sound)->createImageAtIndex(0);
        EXPECT_TRUE(bitmap->samePixels(*whole));
    }
}
