// Every readable type through ImageSource: camera raw (a DNG written here), JPEG 2000,
// OpenEXR, layered documents, GIF and BMP.
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/RawCodec.h"
#include "support/FormatFixtures.h"
#include "support/NoNewThreads.h"

#include <ImfMultiPartOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

using namespace fixtures;

namespace {

// Components of pixel (x, y) as 0..1 floats (straight alpha for straight formats).
std::vector<double> pixelAt(const Bitmap& bitmap, int x, int y)
{
    std::vector<double> out;
    // The row's address comes from the bitmap, not from x and y alone, so padding between rows
    // does not shift the pixel read. The caller keeps x and y inside the bitmap; nothing here
    // checks them.
    const std::uint8_t* p = bitmap.row(y) + std::size_t(x) * std::size_t(bitmap.bytesPerPixel());
    for (int c = 0; c < bitmap.format().componentsPerPixel(); ++c) {
        switch (bitmap.format().component) {
        case ComponentType::UInt8:
            out.push_back(p[c] / 255.0);
            break;
        case ComponentType::UInt16: {
            std::uint16_t v;
            // Copied out byte by byte: the pixel bytes promise no alignment for a 16-bit or float
            // value, so reading through a cast pointer would be undefined.
            std::memcpy(&v, p + 2 * c, 2);
            out.push_back(v / 65535.0);
            break;
        }
        case ComponentType::Float32: {
            float v;
            std::memcpy(&v, p + 4 * c, 4);
            // Floats are passed on unscaled and unclamped, so a value above 1 survives. The "exr
            // float rgb" row relies on it: linear 2.0 is expected as about 1.353.
            out.push_back(v);
            break;
        }
        }
    }
    return out;
}

QByteArray srgbProfile()
{
    return QColorSpace(QColorSpace::SRgb).iccProfile();
}

// w × h, every pixel the same components (8 or 16 bits as the format says).
std::shared_ptr<const Bitmap> filled(int w, int h, const PixelFormat& format, std::vector<double> components,
                                     ColorSpace space = ColorSpace::sRGB())
{
    // Needs one value per component of the format. Fewer leave the remaining bytes of each pixel
    // 0; more would run into the next pixel and, at the last one, past the buffer.
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * format.bytesPerPixel());
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i)
        for (std::size_t c = 0; c < components.size(); ++c) {
            if (format.component == ComponentType::UInt8) {
                // Rounded to the nearest step, not cut off: 0.5 becomes 127.5 and is stored as
                // 128, where a plain cast would store 127.
                pixels[i * format.bytesPerPixel() + c] = std::uint8_t(std::lround(components[c] * 255));
            } else {
                const auto v = std::uint16_t(std::lround(components[c] * 65535));
                std::memcpy(&pixels[i * format.bytesPerPixel() + 2 * c], &v, 2);
            }
        }
    return Bitmap::make(w, h, format, std::move(pixels), 0, std::move(space));
}

QByteArray bmpFile()
{
    QImage image(7, 5, QImage::Format_RGB32);
    // The fill differs from the corner pixel set next, so a reader that got the row order wrong
    // would return 10, 20, 30 at (0, 0) and fail the table's check there.
    image.fill(qRgb(10, 20, 30));
    image.setPixel(0, 0, qRgb(200, 100, 50)); // top left: rows are stored bottom-up
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QByteArray gifFile()
{
    // Four entries of red, green and blue: black, red, blue, white.
    const std::uint8_t palette[12] = {0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255};
    // Two frames of 8 x 6 = 48 pixels, the first all index 1 (red) and the second all index 2
    // (blue). The expected red pixel therefore shows that image 0 is the first frame.
    return makeGif(8, 6, {std::vector<std::uint8_t>(48, 1), std::vector<std::uint8_t>(48, 2)}, palette);
}

QByteArray psdFile(int depth, bool runLength, bool alpha)
{
    PsdSpec s;
    s.depth = depth;
    s.runLength = runLength;
    s.mergedAlpha = alpha;
    s.icc = srgbProfile();
    // Full scale of one sample. The planes are built at the same depth, so the expected 0..1
    // components do not depend on it.
    const std::uint32_t full = depth == 8 ? 255 : 65535;
    // A red left half and a blue right half; with alpha the right half is half transparent,
    // saved over white as the composite is.
    auto red = [=](int x, int) { return x < 10 ? full : (alpha ? full / 2 : 0); };
    // At 8 bits with alpha, the right half stores 127 in red and green, 255 in blue and 128 in
    // alpha. White shows through by 255 - 128 = 127, so taking it out again leaves red and green
    // at 0 and blue at full, which is the {0, 0, 1, 0.502} the table expects.
    auto green = [=](int x, int) { return x < 10 ? 0 : (alpha ? full / 2 : 0); };
    s.planes = {plane(20, 10, depth, red), plane(20, 10, depth, green),
                plane(20, 10, depth, [=](int x, int) { return x < 10 ? 0 : full; })};
    if (alpha)
        s.planes.push_back(plane(20, 10, depth, [=](int x, int) { return x < 10 ? full : (full + 1) / 2; }));
    return makePsd(s);
}

struct Row
{
    // Names the row in the trace of a failed check.
    const char* name;
    QByteArray file;
    // A view, not a copy: it must refer to text that outlives the row, as the kImageType constants
    // do.
    std::string_view type;
    // The size as stored, before the orientation is applied: "dng turned" is still 64 x 48
    // although it displays upright as a portrait. Depth is in bits per component.
    int width, height, depth;
    bool alpha;
    int orientation;
    // A pixel and its expected components, compared within tolerance.
    int x, y;
    // Left empty where no exact value is known beforehand, as for the developed camera raw rows;
    // the pixel check is then skipped.
    std::vector<double> expected;
    double tolerance;
};

std::vector<Row> everyType()
{
    const PixelFormat rgb8{ComponentType::UInt8, AlphaLayout::None};
    const PixelFormat rgba16{ComponentType::UInt16, AlphaLayout::Last};
    // Quality 1.0 is the reversible setting (the round trip test below holds it to identical
    // pixels), so the tolerances of the JPEG 2000 rows need to cover only the rounding in
    // filled(). At 16 bits 0.1 is 6553.5 steps, stored up to half a step off, about 0.000008
    // against the 0.00002 allowed.
    const Dictionary lossless{{std::string(kImageDestinationLossyCompressionQuality), 1.0}};
    // Orientation 6 is a quarter turn, so this row also covers a picture whose sides swap when it
    // is shown upright.
    DngSpec turned;
    turned.orientation = 6;
    // About 0.735.
    const double encodedHalf = 1.055 * std::pow(0.5, 1 / 2.4) - 0.055; // linear 0.5 on the sRGB curve
    // OpenEXR colours are linear and already multiplied by alpha. In "exr half rgba" 0.25 at alpha
    // 0.5 is a colour of linear 0.5; it is encoded to 0.735 and multiplied by alpha again, which
    // gives the expected 0.368. Applying the curve straight to 0.25 would give 0.537 and fail.
    return {
        {"jp2 8-bit", encoded(filled(33, 17, rgb8, {0.2, 0.4, 0.6}), kImageTypeJPEG2000, lossless),
         kImageTypeJPEG2000, 33, 17, 8, false, 1, 5, 5, {0.2, 0.4, 0.6}, 0.003},
        {"jp2 16-bit alpha", encoded(filled(21, 13, rgba16, {0.1, 0.5, 0.9, 0.25}), kImageTypeJPEG2000, lossless),
         kImageTypeJPEG2000, 21, 13, 16, true, 1, 20, 12, {0.1, 0.5, 0.9, 0.25}, 0.00002},
        {"exr half rgba",
         makeExr(12, 8, true, true, [](int, int, float p[4]) { p[0] = p[1] = p[2] = 0.25f; p[3] = 0.5f; }),
         kImageTypeOpenEXR, 12, 8, 16, true, 1, 3, 3, {encodedHalf * 0.5, encodedHalf * 0.5, encodedHalf * 0.5, 0.5}, 0.002},
        {"exr float rgb",
         makeExr(9, 7, false, false, [](int x, int, float p[4]) { p[0] = x == 4 ? 0.5f : 0.0f; p[1] = 1.0f; p[2] = 2.0f; }),
         kImageTypeOpenEXR, 9, 7, 32, false, 1, 4, 2, {encodedHalf, 1.0, 1.055 * std::pow(2.0, 1 / 2.4) - 0.055}, 0.0005},
        {"psd 8-bit rle", psdFile(8, true, false), kImageTypePhotoshop, 20, 10, 8, false, 1, 15, 5, {0, 0, 1}, 0},
        {"psd 16-bit raw", psdFile(16, false, false), kImageTypePhotoshop, 20, 10, 16, false, 1, 2, 2, {1, 0, 0}, 0},
        {"psd 8-bit alpha", psdFile(8, true, true), kImageTypePhotoshop, 20, 10, 8, true, 1, 15, 5, {0, 0, 1, 0.502}, 0.01},
        {"dng", makeDng(DngSpec{}), kImageTypeRaw, 64, 48, 16, false, 1, 12, 20, {}, 0},
        {"dng turned", makeDng(turned), kImageTypeRaw, 64, 48, 16, false, 6, 50, 20, {}, 0},
        {"gif first frame", gifFile(), kImageTypeGIF, 8, 6, 8, true, 1, 7, 5, {1, 0, 0, 1}, 0},
        {"bmp", bmpFile(), kImageTypeBMP, 7, 5, 8, false, 1, 0, 0, {200 / 255.0, 100 / 255.0, 50 / 255.0, 1}, 0},
    };
}

// Answers the failure message, or "" when an image came out.
std::string decodeMessage(const QByteArray& data, const ImageLimits& limits = {})
{
    // A refusal may come from opening the source or from decoding its image, and either counts. A
    // refusal that leaves the error empty is turned into "no message", so that callers can tell it
    // from success, which is the empty string.
    std::string error;
    auto source = ImageSource::createWithData(data, &error, limits);
    if (!source)
        return error.empty() ? "no message" : error;
    auto bitmap = source->createImageAtIndex(0, &error);
    if (bitmap)
        return {};
    return error.empty() ? "no message" : error;
}

void putBE32(QByteArray& bytes, qsizetype at, std::uint32_t v)
{
    // Highest byte first: 200000 (0x00030D40) is written as 00 03 0D 40. The four bytes must
    // already exist, as nothing is inserted.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (24 - 8 * i));
}

void putLE32(QByteArray& bytes, qsizetype at, std::uint32_t v)
{
    // Lowest byte first: 200000 is written as 40 0D 03 00.
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(v >> (8 * i));
}

// The file with its declared width and height replaced.
QByteArray withSize(const Row& row, std::uint32_t w, std::uint32_t h)
{
    // The byte array is detached on the first write, so the row's own file stays whole for the
    // checks that follow. GIF and BMP have no branch below and come back unchanged.
    QByteArray f = row.file;
    if (row.type == kImageTypeJPEG2000) {
        // Start of the SIZ marker segment. The marker, its length and the capabilities take two
        // bytes each, so the far corner's x is at 6 and its y at 10.
        const qsizetype siz = f.indexOf("\xFF\x51");
        putBE32(f, siz + 6, w); // origin is 0, so the size is the far corner
        putBE32(f, siz + 10, h);
    } else if (row.type == kImageTypeOpenEXR) {
        // Skips the attribute's name (10 characters and a zero), its type "box2i" with its zero
        // (6) and the 4-byte value size, to reach the box: minimum x and y, then maximum x and y.
        const qsizetype window = f.indexOf("dataWindow") + 10 + 1 + 6 + 4;
        // The maximum is inclusive, hence the - 1. A width of 0 wraps round to 0xFFFFFFFF, which
        // reads as -1: with a minimum of 0, an empty window.
        putLE32(f, window + 8, w - 1);
        putLE32(f, window + 12, h - 1);
    } else if (row.type == kImageTypePhotoshop) {
        // Signature (4), version (2), reserved bytes (6) and channel count (2) come first, and the
        // height is stored ahead of the width.
        putBE32(f, 14, h);
        putBE32(f, 18, w);
    } else if (row.type == kImageTypeRaw) {
        // Width and length entries of the first directory (little-endian LONG values).
        const int entries = std::uint8_t(f[8]) | std::uint8_t(f[9]) << 8;
        for (int i = 0; i < entries; ++i) {
            // An entry is 12 bytes: tag (2), type (2), count (4), value (4). The first is at byte
            // 10, so its value is at 18.
            const qsizetype at = 10 + i * 12;
            const int tag = std::uint8_t(f[at]) | std::uint8_t(f[at + 1]) << 8;
            if (tag == 256)
                putLE32(f, at + 8, w);
            if (tag == 257)
                putLE32(f, at + 8, h);
        }
    }
    return f;
}

} // namespace

TEST(ImageFormats, EveryTypeDecodesWithItsSizeDepthAlphaOrientationAndPixels)
{
    for (const Row& row : everyType()) {
        // Adds the row's name to failures below. A failed ASSERT leaves the whole test, so the
        // rows after it are then not tried; a failed EXPECT carries on.
        SCOPED_TRACE(row.name);
        std::string error;
        auto source = ImageSource::createWithData(row.file, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->type(), row.type);
        // At least one, not exactly one, because the GIF holds two frames.
        EXPECT_GE(source->count(), 1u);
        const Dictionary p = source->propertiesAtIndex(0, &error);
        EXPECT_EQ(p.integer(kImagePropertyPixelWidth), row.width) << error;
        EXPECT_EQ(p.integer(kImagePropertyPixelHeight), row.height);
        // For GIF and BMP the table's alpha and depth columns are not compared. The "bmp" row, for
        // example, says no alpha but expects a fourth component of 1 from its pixel.
        const bool ours = row.type != kImageTypeGIF && row.type != kImageTypeBMP;
        if (ours) {
            // A missing key counts as opaque, and below a missing orientation counts as 1,
            // upright; a missing width or height does fail.
            EXPECT_EQ(p.boolean(kImagePropertyHasAlpha).value_or(false), row.alpha);
            EXPECT_EQ(p.integer(kImagePropertyDepth), row.depth);
        }
        EXPECT_EQ(p.integer(kImagePropertyOrientation).value_or(1), row.orientation);

        auto bitmap = source->createImageAtIndex(0, &error);
        ASSERT_TRUE(bitmap) << error;
        EXPECT_EQ(bitmap->width(), row.width);
        EXPECT_EQ(bitmap->height(), row.height);
        if (ours) {
            EXPECT_EQ(bitmap->hasAlpha(), row.alpha);
        }
        // An OpenEXR bitmap only has to be float. The file's own depth, 16 for half and 32 for
        // float, is checked through the properties above.
        if (ours && row.type != kImageTypeOpenEXR) {
            EXPECT_EQ(bitmap->bitsPerComponent(), row.depth);
        }
        if (row.type == kImageTypeOpenEXR) {
            EXPECT_TRUE(bitmap->isFloat());
        }
        if (!row.expected.empty()) {
            const std::vector<double> got = pixelAt(*bitmap, row.x, row.y);
            // Must stop the test on a mismatch, as the loop indexes both vectors by the same
            // number.
            ASSERT_EQ(got.size(), row.expected.size());
            // The extra 1e-9 lets rows with tolerance 0 pass despite the division in pixelAt,
            // while still rejecting a difference of one 16-bit step, about 0.000015.
            for (std::size_t c = 0; c < got.size(); ++c)
                EXPECT_NEAR(got[c], row.expected[c], row.tolerance + 1e-9) << "component " << c;
        }

        // A thumbnail turned upright by the orientation.
        ThumbnailOptions options;
        options.maxPixelSize = 32;
        options.createWithTransform = true;
        // Makes the thumbnail from the decoded picture even where the file carries a preview.
        options.createFromImageAlways = true;
        auto thumbnail = source->createThumbnailAtIndex(0, options, &error);
        ASSERT_TRUE(thumbnail) << error;
        // Orientations 5 to 8 swap the sides. "dng turned" is 64 x 48 with orientation 6, so its
        // thumbnail must be taller than wide. No row is square, so the comparison can tell the two
        // shapes apart.
        const bool turned = row.orientation >= 5;
        EXPECT_EQ(thumbnail->width() > thumbnail->height(), turned ? row.height > row.width : row.width > row.height);
    }
}

TEST(ImageFormats, CameraRawDevelopsColoursAndCarriesTheCameraProperties)
{
    auto source = ImageSource::createWithData(makeDng(DngSpec{}));
    std::string error;
    auto bitmap = source->createImageAtIndex(0, &error);
    ASSERT_TRUE(bitmap) << error;
    EXPECT_EQ(bitmap->colorSpace().name, "sRGB");
    // Left half red, right half green, away from the edge the demosaic blends.
    const std::vector<double> red = pixelAt(*bitmap, 12, 20);
    const std::vector<double> green = pixelAt(*bitmap, 50, 20);
    // Bounds instead of exact values: the numbers depend on how the sensor data is interpolated
    // and converted, but the main component must stand out at least four to one.
    EXPECT_GT(red[0], 0.5);
    EXPECT_LT(red[1], red[0] / 4);
    EXPECT_LT(red[2], red[0] / 4);
    EXPECT_GT(green[1], 0.5);
    EXPECT_LT(green[0], green[1] / 4);
    EXPECT_LT(green[2], green[1] / 4);

    // The keys the information bar and the metadata panel read.
    const Dictionary p = source->propertiesAtIndex(0);
    const Dictionary tiff = p.dictionary(kImagePropertyTIFFDictionary);
    const Dictionary exif = p.dictionary(kImagePropertyExifDictionary);
    EXPECT_EQ(tiff.string(kImagePropertyTIFFMake), QString("Kelvane"));
    EXPECT_EQ(tiff.string(kImagePropertyTIFFModel), QString("Test Camera"));
    // 1/125 s. A missing key becomes 0 here, so it fails the check and does not read an empty
    // optional.
    EXPECT_NEAR(exif.number(kImagePropertyExifExposureTime).value_or(0), 0.008, 1e-6);
    EXPECT_NEAR(exif.number(kImagePropertyExifFNumber).value_or(0), 2.8, 1e-6);
    EXPECT_NEAR(exif.number(kImagePropertyExifFocalLength).value_or(0), 35.0, 1e-6);
    // Speed ratings are a list in Exif, so a plain number 400 would not compare equal.
    EXPECT_EQ(exif.value(kImagePropertyExifISOSpeedRatings), Value(Value::Array{400}));
    EXPECT_EQ(exif.string(kImagePropertyExifDateTimeOriginal), QString("2024:05:06 07:08:09"));
}

TEST(ImageFormats, CameraRawThumbnailIsTheEmbeddedPreview)
{
    DngSpec spec;
    spec.withPreview = true;
    // A quarter turn, so the preview's sides show whether it was applied: 16 x 12 as stored, 12
    // wide once the transform is asked for.
    spec.orientation = 8;
    auto source = ImageSource::createWithData(makeDng(spec));
    ASSERT_EQ(source->type(), kImageTypeRaw);
    ThumbnailOptions options;
    // The image is decoded for a thumbnail only if the file has no preview. Size and colour below
    // tell which one was used, as the sensor image is 64 wide and red at that place.
    options.createFromImageIfAbsent = true;
    std::string error;
    auto preview = source->createThumbnailAtIndex(0, options, &error);
    ASSERT_TRUE(preview) << error;
    EXPECT_EQ(preview->width(), 16);
    EXPECT_EQ(preview->height(), 12);
    EXPECT_EQ(pixelAt(*preview, 5, 5)[2], 1.0); // the preview's blue, not the sensor's red
    options.createWithTransform = true;
    EXPECT_EQ(source->createThumbnailAtIndex(0, options)->width(), 12);
    // The full image is the sensor data, at its own size.
    EXPECT_EQ(source->createImageAtIndex(0)->width(), 64);
}

TEST(ImageFormats, PlainTiffFromACameraStaysTiff)
{
    // A camera make alone does not make a TIFF a raw file.
    auto bitmap = filled(30, 24, {ComponentType::UInt8, AlphaLayout::None}, {0.5, 0.5, 0.5});
    // This is the make the DNG fixture carries too, so a reader that went by the make would take
    // both for camera raw.
    const QByteArray tiff = encoded(bitmap, kImageTypeTIFF, Dictionary{{"{TIFF}", Dictionary{{"Make", "Kelvane"}}}});
    EXPECT_EQ(ImageSource::createWithData(tiff)->type(), kImageTypeTIFF);
}

TEST(ImageFormats, LayeredDocumentsKeepTheirProfileResolutionAndPalette)
{
    auto source = ImageSource::createWithData(psdFile(8, true, false));
    const Dictionary p = source->propertiesAtIndex(0);
    EXPECT_EQ(p.string(kImagePropertyProfileName), QString("sRGB"));
    // The resolution and the profile travel as separate data beside the pixels, so a reader can
    // get the picture right and still lose them.
    EXPECT_EQ(p.number(kImagePropertyDPIWidth), 300.0);
    ASSERT_TRUE(source->createImageAtIndex(0)->colorSpace().iccProfile);

    // Indexed, with a transparent entry; grey; CMYK (stored inverted); the large-document variant.
    PsdSpec indexed;
    // Photoshop's colour mode numbers: 1 grey, 2 indexed, 4 CMYK.
    indexed.mode = 2;
    // The palette is stored by component: 256 reds, then 256 greens, then 256 blues. Entry 3
    // therefore has its red at 3 and its blue at 512 + 3.
    indexed.palette = QByteArray(768, '\0');
    indexed.palette[3] = char(255);       // entry 3 red
    indexed.palette[512 + 3] = char(128); // and half blue
    // Index 0 fills columns 0 to 4. The cases read column 2 for the transparent entry and column
    // 10 for entry 3, and both expect four components.
    indexed.transparentIndex = 0;
    indexed.planes = {plane(20, 10, 8, [](int x, int) { return x < 5 ? 0u : 3u; })};
    PsdSpec grey;
    grey.mode = 1;
    grey.planes = {plane(20, 10, 16, [](int, int) { return 0x8000u; })};
    // Must agree with the depth the plane was built with. The expected value has three equal
    // components: grey comes out spread over red, green and blue.
    grey.depth = 16;
    PsdSpec cmyk;
    cmyk.mode = 4;
    cmyk.runLength = false;
    // Stored inverted, 0 is full ink and 255 none: full cyan alone, which absorbs red and gives
    // {0, 1, 1}.
    cmyk.planes = {plane(20, 10, 8, [](int, int) { return 0u; }), plane(20, 10, 8, [](int, int) { return 255u; }),
                   plane(20, 10, 8, [](int, int) { return 255u; }), plane(20, 10, 8, [](int, int) { return 255u; })};
    // Copied after grey is complete, so it differs in the version alone and must give the same
    // pixels.
    PsdSpec large = grey;
    large.version = 2;
    struct Case
    {
        const char* name;
        PsdSpec spec;
        int x;
        std::vector<double> expected;
    };
    for (const Case& c : {Case{"indexed", indexed, 10, {1, 0, 128 / 255.0, 1}}, Case{"indexed clear", indexed, 2, {0, 0, 0, 0}},
                          Case{"grey", grey, 4, {0x8000 / 65535.0, 0x8000 / 65535.0, 0x8000 / 65535.0}},
                          Case{"cmyk cyan", cmyk, 4, {0, 1, 1}}, Case{"large document", large, 4, {0x8000 / 65535.0, 0x8000 / 65535.0, 0x8000 / 65535.0}}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto bitmap = ImageSource::createWithData(makePsd(c.spec))->createImageAtIndex(0, &error);
        ASSERT_TRUE(bitmap) << error;
        const std::vector<double> got = pixelAt(*bitmap, c.x, 3);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-6) << i;
    }
}

TEST(ImageFormats, BadFilesOfEveryNewDecoderAreRefusedWithAMessage)
{
    for (const Row& row : everyType()) {
        if (row.type == kImageTypeGIF || row.type == kImageTypeBMP)
            continue;
        SCOPED_TRACE(row.name);
        const QByteArray& whole = row.file;
        // Cuts inside the signature, a little way in, in the middle and just before the end. The
        // last leaves the header intact, so the loss has to be noticed while the data is read.
        for (qsizetype length : {qsizetype(4), qsizetype(30), whole.size() / 2, whole.size() - 9}) {
            const std::string message = decodeMessage(whole.left(length));
            EXPECT_FALSE(message.empty()) << "cut to " << length;
            EXPECT_NE(message, "no message") << "cut to " << length;
        }
        // Declared sizes far past the limits, or none at all.
        const std::string huge = decodeMessage(withSize(row, 200000, 200000));
        // Both checks are needed: an empty string means an image came out, and "no message" means
        // a refusal without a reason.
        EXPECT_FALSE(huge.empty());
        EXPECT_NE(huge, "no message");
        const std::string empty = decodeMessage(withSize(row, 0, 0));
        EXPECT_FALSE(empty.empty());
        EXPECT_NE(empty, "no message");
        // The limits are checked before the decoder allocates: tiny limits refuse every file.
        const std::string limited = decodeMessage(row.file, ImageLimits{100, 1000});
        // The text is checked as well, so a refusal for some other reason does not pass for the
        // limit check.
        EXPECT_NE(limited.find("limit"), std::string::npos) << limited;
    }
}

TEST(ImageFormats, MultiPartOpenExrOpensWithItsFirstPart)
{
    // Every part's header is checked before the library reads the file: a sound file of two
    // parts of other sizes must still open, as its first part.
    std::vector<Imf::Header> headers;
    // One plane for each header, at the same index. The frame buffers below point into these
    // vectors, which must live until the pixels are written.
    std::vector<std::vector<half>> planes;
    // The parts differ in both size and value, so the result shows which was read: 6 x 4 of 1.0
    // for the first, 9 x 7 of 0.0 for the second.
    for (const auto& [width, height, value] : {std::tuple{6, 4, 1.0f}, std::tuple{9, 7, 0.0f}}) {
        // Parts share their display window.
        Imf::Header header(Imath::Box2i({0, 0}, {8, 6}), Imath::Box2i({0, 0}, {width - 1, height - 1}));
        header.channels().insert("Y", Imf::Channel(Imf::HALF));
        // A file of several parts needs a distinct name and a type in each header. The count
        // before the push gives "0" and "1".
        header.setName(std::to_string(headers.size()));
        header.setType(Imf::SCANLINEIMAGE);
        headers.push_back(header);
        planes.emplace_back(std::size_t(width) * std::size_t(height), half(value));
    }
    // Declared outside the block on purpose: the file object finishes its output when it is
    // destroyed, so the bytes are complete only after the closing brace.
    ExrMemoryOutput out;
    {
        Imf::MultiPartOutputFile file(out, headers.data(), int(headers.size()));
        for (int part = 0; part < 2; ++part) {
            Imf::OutputPart writer(file, part);
            const Imath::Box2i window = headers[std::size_t(part)].dataWindow();
            Imf::FrameBuffer frame;
            char* base = reinterpret_cast<char*>(planes[std::size_t(part)].data());
            // Steps in bytes, 2 from pixel to pixel and 2 x width from row to row, 12 for the
            // first part. The width can be taken as max.x + 1 because both data windows start at
            // 0.
            frame.insert("Y", Imf::Slice(Imf::HALF, base, sizeof(half), sizeof(half) * std::size_t(window.max.x + 1)));
            writer.setFrameBuffer(frame);
            writer.writePixels(window.max.y + 1);
        }
    }
    std::string error;
    auto bitmap = ImageSource::createWithData(out.bytes)->createImageAtIndex(0, &error);
    ASSERT_TRUE(bitmap) << error;
    EXPECT_EQ(bitmap->width(), 6);
    EXPECT_EQ(bitmap->height(), 4);
    // The last pixel of the smaller part. Linear 1.0 stays 1.0 on the sRGB curve, so no conversion
    // is needed here.
    EXPECT_NEAR(pixelAt(*bitmap, 5, 3)[0], 1.0, 1e-6);
}

TEST(ImageFormats, CameraRawWithDamagedDirectoriesIsRefusedBeforeLibRawReadsIt)
{
    // Found by the fuzzer: a DNG version entry of no known type and a 36-entry CFA pattern
    // pointing past the end crashed LibRaw's directory parser.
    QByteArray dng = makeDng(DngSpec{});
    // The same walk over the first directory as in withSize: count at byte 8, entries of 12 bytes
    // from byte 10.
    const int entries = std::uint8_t(dng[8]) | std::uint8_t(dng[9]) << 8;
    for (int i = 0; i < entries; ++i) {
        const qsizetype at = 10 + i * 12;
        const int tag = std::uint8_t(dng[at]) | std::uint8_t(dng[at + 1]) << 8;
        if (tag == 50706)
            dng[at + 3] = char(2); // type 513
        // Changes the low byte of the count. Up to 4 bytes are held in the entry itself; at 36 the
        // same field is taken as an offset, so the pattern's own bytes become a position in the
        // file.
        if (tag == 33422)
            dng[at + 4] = char(36);
    }
    std::string error;
    auto source = ImageSource::createWithData(dng, &error);
    // Opening still succeeds: the file is merely not recognised as camera raw, and the refusal
    // comes when an image is asked for.
    ASSERT_TRUE(source);
    EXPECT_NE(source->type(), kImageTypeRaw);
    EXPECT_FALSE(source->createImageAtIndex(0, &error));
    EXPECT_FALSE(error.empty());
    // Calls the codec directly, past the type detection that already turned the file away, to show
    // that it checks the directories itself. The dictionary is a throwaway that lives until the
    // end of the statement.
    EXPECT_FALSE(RawCodec::readProperties(dng, *std::make_unique<Dictionary>(), &error));
    EXPECT_EQ(error, "The camera raw file's directories are damaged");
}

namespace {
// One ISO media box: its size, its type and what it holds.
QByteArray box(const char* type, const QByteArray& content)
{
    QByteArray b(4, '\0');
    // The size counts its own 4 bytes and the 4 of the type, so an empty box says 8. The type must
    // be exactly four characters.
    qToBigEndian(quint32(8 + content.size()), b.data());
    return b + type + content;
}
} // namespace

TEST(ImageFormats, CanonIsoMediaRawGoesToTheRawReader)
{
    // A file of brand "crx " is camera raw whatever LibRaw then makes of it: these hold no sensor
    // data, and the refusal says it was read as camera raw, not that the format is unknown.
    const QByteArray ftyp = box("ftyp", QByteArray("crx ") + QByteArray("\0\0\0\1", 4) + "crx isom");
    QByteArray cut = ftyp + box("moov", box("uuid", QByteArray(16, '\x85')));
    // The movie box declares 8 + 24 = 32 bytes and keeps 27 of them.
    cut.truncate(cut.size() - 5);
    const struct
    {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"type box only", ftyp},
        {"empty movie", ftyp + box("moov", {})},
        {"box cut short", cut},
        {"box larger than the file", ftyp + QByteArray("\x7f\xff\xff\xffmoov", 8) + QByteArray(64, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto source = ImageSource::createWithData(c.file, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_EQ(source->type(), kImageTypeRaw);
        EXPECT_FALSE(source->createImageAtIndex(0, &error));
        // Compares the opening 31 characters, the length of that sentence, so the reader may add
        // its reason after it.
        EXPECT_EQ(QString::fromStdString(error).left(31), "Cannot read the camera raw file");
    }
}

TEST(ImageFormats, CameraRawBitmapPreviewLongerThanItsDataIsNotUnpacked)
{
    // Found by the fuzzer: with its width entry and compression tag damaged, the preview is
    // read by LibRaw as a layered one, three times its declared 576 bytes into a buffer of
    // three times its pixels (shown by the address-sanitizer build). It is not unpacked; the
    // image still gives the thumbnail.
    DngSpec spec;
    spec.width = 32;
    spec.height = 24;
    spec.orientation = 6;
    spec.withPreview = true;
    QByteArray dng = makeDng(spec);
    const int entries = std::uint8_t(dng[8]) | std::uint8_t(dng[9]) << 8;
    for (int i = 0; i < entries; ++i) {
        const qsizetype at = 10 + i * 12;
        const int tag = std::uint8_t(dng[at]) | std::uint8_t(dng[at + 1]) << 8;
        // Only the low bytes of the count and the value change. The tag was read before any edit,
        // so the two conditions do not affect each other.
        if (tag == 256) {
            dng[at + 4] = char(65);
            dng[at + 8] = char(126);
        }
        if (tag == 259)
            std::swap(dng[at], dng[at + 1]);
    }
    ThumbnailOptions options;
    options.maxPixelSize = 32;
    options.createFromImageIfAbsent = true;
    std::string error;
    auto source = ImageSource::createWithData(dng, &error);
    ASSERT_TRUE(source) << error;
    // The result is not compared. The test is about the call returning without reading or writing
    // out of bounds, which the address-sanitizer build reports.
    source->createThumbnailAtIndex(0, options, &error);
}

TEST(ImageFormats, GarbageAfterEachSignatureNeverCrashes)
{
    // A fixed seed: the same bytes are damaged on each run, so a crash can be repeated.
    std::mt19937 random(7);
    for (const Row& row : everyType()) {
        for (int round = 0; round < 12; ++round) {
            // A fresh copy for each round, so the damage does not add up from one round to the
            // next.
            QByteArray file = row.file;
            // Overwrite a few bytes past the first 16 with random values.
            for (int k = 0; k < 6; ++k)
                file[16 + qsizetype(random() % std::uint32_t(file.size() - 16))] = char(random());
            // The answer is ignored, since some damage leaves a readable picture. The limits keep
            // a damaged size field from asking for huge amounts of memory.
            decodeMessage(file, ImageLimits{4'000'000, 64ull << 20});
        }
    }
}

TEST(ImageFormats, Jpeg2000RoundTripsAtSixteenBitsAndQualityShrinksIt)
{
    std::mt19937 random(3);
    // Three components of two bytes. Random noise has no structure to compress, so each loss of
    // quality shows in the file's size, and a lost low bit shows in the comparison.
    std::vector<std::uint8_t> pixels(40 * 30 * 6);
    for (auto& b : pixels)
        b = std::uint8_t(random());
    auto original = Bitmap::make(40, 30, {ComponentType::UInt16, AlphaLayout::None}, std::move(pixels));
    std::string error;
    auto back = ImageSource::createWithData(encoded(original, kImageTypeJPEG2000,
                                                    Dictionary{{std::string(kImageDestinationLossyCompressionQuality), 1.0}}))
                    ->createImageAtIndex(0, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(back->samePixels(*original));

    // The save panel's JPEG 2000 properties: 16 bits at the default quality.
    const QByteArray lossy = encoded(original, kImageTypeJPEG2000,
                                     Dictionary{{"Depth", 16}, {std::string(kImageDestinationLossyCompressionQuality), 0.85}});
    auto source = ImageSource::createWithData(lossy);
    EXPECT_EQ(source->propertiesAtIndex(0).integer(kImagePropertyDepth), 16);
    EXPECT_EQ(source->createImageAtIndex(0)->bitsPerComponent(), 16);
    // Starting at 0 makes the first size count too; from then on each higher quality must give a
    // strictly larger file.
    qsizetype previous = 0;
    for (double quality : {0.2, 0.6, 0.9, 1.0}) {
        const qsizetype size = encoded(original, kImageTypeJPEG2000,
                                       Dictionary{{std::string(kImageDestinationLossyCompressionQuality), quality}})
                                   .size();
        EXPECT_GT(size, previous) << quality;
        previous = size;
    }
    // Metadata and the profile travel with the file.
    const QByteArray profile = srgbProfile();
    auto tagged = filled(16, 16, {ComponentType::UInt8, AlphaLayout::None}, {0.5, 0.5, 0.5},
                         ColorSpace::fromICCProfile(std::vector<std::uint8_t>(profile.begin(), profile.end())));
    auto withMetadata = ImageSource::createWithData(encoded(
        tagged, kImageTypeJPEG2000, Dictionary{{"{Exif}", Dictionary{{"DateTimeOriginal", "2023:01:02 03:04:05"}}}}));
    const Dictionary p = withMetadata->propertiesAtIndex(0);
    EXPECT_EQ(p.dictionary(kImagePropertyExifDictionary).string("DateTimeOriginal"), QString("2023:01:02 03:04:05"));
    EXPECT_EQ(p.string(kImagePropertyProfileName), QString("sRGB"));
}

TEST(ImageFormats, GreyTiffsFromCameraMakersAreOrdinaryTiffs)
{
    // A camera's name in the first directory does not make a file raw: these grey photos are
    // read as the TIFFs they are, pixel for pixel (LibRaw took them for sensor data).
    for (const char* make : {"Canon", "FUJIFILM", "Leaf", "SONY", "NIKON CORPORATION", "SEIKO EPSON CORP.",
                             "Hasselblad", "EASTMAN KODAK COMPANY", "Phase One"}) {
        for (std::uint32_t depth : {8u, 16u}) {
            SCOPED_TRACE(std::string(make) + " " + std::to_string(depth));
            const std::uint32_t w = 64, h = 48;
            QByteArray pixels;
            // The 8-bit values repeat every 251 pixels, which is no multiple of the 64-pixel row,
            // so a row read from the wrong place does not match. The 16-bit values use both bytes,
            // so swapped bytes show as well.
            for (std::uint32_t i = 0; i < w * h; ++i)
                putLE(pixels, depth == 8 ? i % 251 : i * 97 % 65536, int(depth / 8));
            // One uncompressed strip with black as zero, starting right after the 8-byte header.
            // The tags are listed in ascending order, as TIFF asks.
            const std::vector<TiffTag> tags{longs(256, {w}), longs(257, {h}), shorts(258, {depth}), shorts(259, {1}),
                                            shorts(262, {1}), ascii(271, make), ascii(272, "Model 1"),
                                            longs(273, {8}), shorts(277, {1}), longs(278, {h}),
                                            longs(279, {std::uint32_t(pixels.size())})};
            // The directory follows the pixels: at 8 + 3072 = 3080 for 8 bits, 6152 for 16. It is
            // passed on to directory() because TIFF offsets count from the start of the file.
            const std::uint32_t ifd = 8 + std::uint32_t(pixels.size());
            // The length is given because the text contains a zero: without it the array would
            // stop after three bytes.
            QByteArray file("II*\0", 4);
            putLE(file, ifd, 4);
            file += pixels + directory(tags, ifd);
            auto source = ImageSource::createWithData(file);
            ASSERT_EQ(source->type(), kImageTypeTIFF);
            std::string error;
            auto bitmap = source->createImageAtIndex(0, &error);
            ASSERT_TRUE(bitmap) << error;
            ASSERT_EQ(bitmap->width(), int(w));
            for (std::uint32_t y = 0; y < h; y += 5)
                for (std::uint32_t x = 0; x < w; x += 7) {
                    const std::uint32_t i = y * w + x;
                    const double expected = depth == 8 ? (i % 251) / 255.0 : (i * 97 % 65536) / 65535.0;
                    // Reads the second component, so grey has to come out spread over several
                    // components, not as a single one.
                    EXPECT_NEAR(pixelAt(*bitmap, int(x), int(y))[1], expected, 1e-9) << x << "," << y;
                }
        }
    }
}

TEST(ImageFormatsDeathTest, ReadersDecodeOnTheCallingThreadWhenNoThreadCanStart)
{
    // A refused thread ended the process (OpenEXR's pool, LibRaw's team); the readers that
    // start threads decode on the calling thread instead.
    if (!canForbidNewThreads())
        GTEST_SKIP() << "this system cannot refuse threads to a process (no seccomp filters)";
    // Runs the child as a fresh start of the test program, not as a plain fork, which would copy
    // the state of threads that do not exist in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The files are made before threads are forbidden, so only the readers meet the refusal, and
    // only in the child. Its exit code tells the cases apart: 0 when all three files decoded, 2
    // when threads could not be forbidden, 3 when a picture failed. _Exit leaves without running
    // destructors.
    EXPECT_EXIT(
        {
            const QByteArray exr =
                makeExr(64, 4096, true, false, [](int x, int, float p[4]) { p[0] = p[1] = p[2] = x / 64.0f; });
            const QByteArray dng = makeDng(DngSpec{});
            const QByteArray jp2 = encoded(
                filled(1200, 1000, {ComponentType::UInt8, AlphaLayout::None}, {0.2, 0.4, 0.6}), kImageTypeJPEG2000);
            if (!forbidNewThreads())
                std::_Exit(2);
            int decoded = 0;
            for (const QByteArray& file : {exr, dng, jp2})
                decoded += bool(ImageSource::createWithData(file)->createImageAtIndex(0));
            std::_Exit(decoded == 3 ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

namespace {

// A w x h grey TIFF in tiles of 32 x 32 with the pattern's first component, or the same
// values as indices into a grey palette.
QByteArray tiledGreyTiff(int w, int h, const std::function<double(int, int, int)>& pattern, bool palette)
{
    // Rounded up so that the edge is covered: 96 x 63 takes 3 x 2 tiles.
    const int across = (w + 31) / 32, down = (h + 31) / 32;
    QByteArray tiles;
    std::vector<std::uint32_t> offsets, counts;
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx) {
            // Taken before the tile's bytes are added, so it is the tile's start in the file: 8,
            // 1032, 2056 and so on. Tiles run left to right, then down, the order the offsets must
            // follow.
            offsets.push_back(8 + std::uint32_t(tiles.size()));
            // Edge tiles are stored at full size too, with zeros outside the picture. At height 63
            // that is the last row of the lower tiles.
            counts.push_back(32 * 32);
            for (int y = ty * 32; y < ty * 32 + 32; ++y)
                for (int x = tx * 32; x < tx * 32 + 32; ++x)
                    tiles += char(x < w && y < h ? std::lround(pattern(x, y, 0) * 255) : 0);
        }
    std::vector<TiffTag> tags{longs(256, {std::uint32_t(w)}),
                              longs(257, {std::uint32_t(h)}),
                              shorts(258, {8}),
                              shorts(259, {1}),
                              shorts(262, {palette ? 3u : 1u}),
                              shorts(277, {1}),
                              longs(322, {32}),
                              longs(323, {32}),
                              longs(324, offsets),
                              longs(325, counts)};
    if (palette) {
        std::vector<std::uint32_t> map(768);
        // Palette entries are 16 bits wide and stored as all reds, all greens, all blues.
        // Multiplying by 257 maps 255 to 65535, so index v stands for grey v and both variants
        // show the same picture.
        for (std::size_t i = 0; i < map.size(); ++i)
            map[i] = std::uint32_t(i % 256) * 257;
        tags.push_back(shorts(320, map));
    }
    const std::uint32_t ifd = 8 + std::uint32_t(tiles.size());
    QByteArray file("II*\0", 4);
    putLE(file, ifd, 4);
    return file + tiles + directory(tags, ifd);
}

} // namespace

TEST(ImageFormats, RowsScaledWhileReadingAreAreaAverages)
{
    // Pictures read for a third of their size: each pixel is the mean of the 3 x 3 block it
    // stands for, its colour weighted by straight alpha.
    const int w = 96, h = 63;
    // Whole 255ths, which both 8 and 16 bits hold exactly (k becomes 257 k). Neighbours and
    // components differ, so picking one pixel of a block, or mixing up components, does not give
    // the mean.
    const auto pattern = [](int x, int y, int c) { return double((x * 7 + y * 13 + c * 29) % 256) / 255.0; };
    const auto picture = [&](const PixelFormat& format) {
        std::vector<std::uint8_t> pixels(std::size_t(w) * h * format.bytesPerPixel());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < format.componentsPerPixel(); ++c) {
                    std::uint8_t* at = &pixels[(std::size_t(y) * w + x) * format.bytesPerPixel()];
                    if (format.component == ComponentType::UInt8) {
                        at[c] = std::uint8_t(std::lround(pattern(x, y, c) * 255));
                    } else {
                        const auto v = std::uint16_t(std::lround(pattern(x, y, c) * 65535));
                        std::memcpy(at + 2 * c, &v, 2);
                    }
                }
        return Bitmap::make(w, h, format, std::move(pixels));
    };
    const struct
    {
        const char* name;
        QByteArray file;
        // An 8-bit result is rounded to a whole step and so may be off by half a step; 0.6 / 255
        // leaves a little for the arithmetic.
        double tolerance;
        bool linearLight = false;
    } cases[] = {
        {"PNG 8-bit RGB", encoded(picture({ComponentType::UInt8, AlphaLayout::None}), kImageTypePNG), 0.6 / 255},
        {"PNG 16-bit RGBA", encoded(picture({ComponentType::UInt16, AlphaLayout::Last}), kImageTypePNG), 2e-4},
        {"TIFF 8-bit RGB", encoded(picture({ComponentType::UInt8, AlphaLayout::None}), kImageTypeTIFF), 0.6 / 255},
        {"TIFF grey in tiles", tiledGreyTiff(w, h, pattern, false), 0.6 / 255},
        {"TIFF of a palette, read through RGBA", tiledGreyTiff(w, h, pattern, true), 0.6 / 255},
        {"OpenEXR float RGBA",
         makeExr(w, h, false, true,
                 [&](int x, int y, float p[4]) {
                     for (int c = 0; c < 4; ++c)
                         p[c] = float(pattern(x, y, c) * pattern(x, y, 3));
                     p[3] = float(pattern(x, y, 3));
                 }),
         1e-4, true},
    };
    // OpenEXR holds linear light, averaged before the curve is applied (to colour over alpha).
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The inverse of linear: the two straight parts meet at 0.0031308 x 12.92 = 0.04045.
    const auto curve = [](double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = ImageSource::createWithData(c.file);
        std::string error;
        auto full = source->createImageAtIndex(0, &error);
        ASSERT_TRUE(full) << error;
        // Exactly a third of 96 x 63, so each result pixel covers whole source pixels and the mean
        // needs no fractions of them.
        auto reduced = source->createImageAtIndex(0, DecodeTarget{32, 21}, &error);
        ASSERT_TRUE(reduced) << error;
        ASSERT_EQ(reduced->width(), 32);
        ASSERT_EQ(reduced->height(), 21);
        // True for the RGBA PNG only. OpenEXR colours come multiplied by alpha, so they can be
        // added up as they are.
        const bool straight = full->hasAlpha() && !full->format().isPremultiplied();
        for (int y = 0; y < 21; y += 4)
            for (int x = 0; x < 32; x += 3) {
                std::vector<double> sum(std::size_t(full->format().componentsPerPixel()), 0.0);
                for (int dy = 0; dy < 3; ++dy)
                    for (int dx = 0; dx < 3; ++dx) {
                        std::vector<double> p = pixelAt(*full, 3 * x + dx, 3 * y + dy);
                        for (std::size_t k = 0; c.linearLight && k < 3; ++k)
                            p[k] = p[3] > 0 ? linear(p[k] / p[3]) * p[3] : 0.0;
                        const double weight = straight ? p[3] : 1.0;
                        // Alpha itself, component 3, is summed unweighted. A red pixel of alpha 1
                        // among eight clear ones thus gives full red at alpha 1/9, not red at a
                        // ninth.
                        for (std::size_t k = 0; k < sum.size(); ++k)
                            sum[k] += p[k] * (k == 3 ? 1.0 : weight);
                    }
                const std::vector<double> got = pixelAt(*reduced, x, y);
                for (std::size_t k = 0; k < sum.size(); ++k) {
                    // The divisor cannot be 0: within a 3 x 3 block the pattern gives nine
                    // different alphas, so at most one of them is 0.
                    double expected = straight && k < 3 ? sum[k] / sum[3] : sum[k] / 9;
                    if (c.linearLight && k < 3)
                        expected = curve(sum[k] / sum[3]) * sum[3] / 9;
                    EXPECT_NEAR(got[k], expected, c.tolerance) << x << "," << y << " component " << k;
                }
            }
    }
    // JPEG 2000 skips the resolution levels it does not need (48 x 32 here), then scales the
    // rest in that level's shape.
    auto jp2 =
        ImageSource::createWithData(encoded(picture({ComponentType::UInt8, AlphaLayout::None}), kImageTypeJPEG2000));
    // One halving of 96 x 63 gives 48 x 32, rounded up; a second would give 24 x 16, smaller than
    // asked for.
    auto reduced = jp2->createImageAtIndex(0, DecodeTarget{32, 21});
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->width(), 32);
    // One more than the 21 asked for: 48 x 32 brought to a width of 32 is 21.33 rows high, and the
    // part row is kept.
    EXPECT_EQ(reduced->height(), 22);
}
