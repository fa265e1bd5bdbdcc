// Colour management from file to screen and back to file: profiles made here with LittleCMS,
// files written here, and LittleCMS's own transforms as the reference.

#include "platform/appkit/DisplayProfile.h"
#include "platform/appkit/Picture.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/ColorTransform.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "support/TestColorProfiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <lcms2.h>
#include <png.h>

#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <functional>

#include <jpeglib.h>

namespace {

using namespace testprofiles;

// A CMYK input profile whose table is a plain ink model through sRGB.
int cmykToLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* toLab)
{
    // Inks run from 0 to 65535 and k is what black leaves of the light. Inks of 20, 150, 200 and
    // 30 out of 255 give k = 0.88 and RGB of about 0.78, 0.36 and 0.18. The factors differ per
    // channel, so exchanged channels would give another colour.
    const double k = 1.0 - in[3] / 65535.0;
    const float rgb[3] = {float((1.0 - in[0] / 65535.0) * k * 0.9 + 0.05), float((1.0 - in[1] / 65535.0) * k),
                          float((1.0 - in[2] / 65535.0) * k * 0.95)};
    cmsCIELab lab;
    cmsDoTransform(toLab, rgb, &lab, 1);
    cmsFloat2LabEncoded(out, &lab);
    // A zero here would make LittleCMS stop sampling and leave the table unfinished.
    return 1;
}

// Built on the first call and kept for the whole run, so every caller gets the same bytes and a
// stored profile can be compared with them exactly.
const Bytes& cmykProfile()
{
    static const Bytes p = [] {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        // Passed to the sampler as its user data, so it has to live until the table is filled.
        cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_FLT, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
        cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
        cmsSetProfileVersion(profile, 4.3);
        // An input profile needs just the direction from ink to Lab. With no table for the way
        // back it can be a source but not a destination.
        cmsSetDeviceClass(profile, cmsSigInputClass);
        cmsSetColorSpace(profile, cmsSigCmykData);
        cmsSetPCS(profile, cmsSigLabData);
        cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
        // Nine grid points per ink make 9 x 9 x 9 x 9 = 6561 nodes of three Lab values each;
        // colours between nodes are interpolated.
        cmsStage* table = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
        cmsStageSampleCLut16bit(table, cmykToLab, toLab, 0);
        // A version 4 table is written with curves on both sides of it.
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
        cmsPipelineInsertStage(pipeline, cmsAT_END, table);
        cmsPipelineInsertStage(pipeline, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
        cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
        // cmsWriteTag() stored a copy, so the pipeline can go now, and the stages inserted into it
        // go with it.
        cmsPipelineFree(pipeline);
        cmsDeleteTransform(toLab);
        cmsCloseProfile(srgb);
        cmsCloseProfile(lab);
        return saved(profile);
    }();
    return p;
}

ColorSpace spaceOf(const Bytes& profile) { return ColorSpace::fromICCProfile(profile); }

// 32 × 32 pixels: the patch (x, y < 16) in `patch`, a grey ramp elsewhere.
std::shared_ptr<const Bitmap> fixtureBitmap(PixelFormat format, std::array<std::uint16_t, 3> patch, ColorSpace space)
{
    const int bytes = format.bytesPerComponent();
    std::vector<std::uint8_t> pixels(std::size_t(32 * 32 * 3 * bytes));
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int full = bytes == 1 ? 255 : 65535;
                // Multiplying before dividing keeps the ramp fine: x + y is at most 62, which
                // gives exactly full, and (16, 0) in 8 bits gives 255 * 16 / 62 = 65. In 8 bits a
                // patch value must not exceed 255.
                const std::uint16_t v = x < 16 && y < 16 ? patch[std::size_t(c)] : std::uint16_t(full * (x + y) / 62);
                // For 8-bit formats just the first byte of v is copied, which is the low one on a
                // little-endian machine.
                std::memcpy(pixels.data() + std::size_t(((y * 32 + x) * 3 + c) * bytes), &v, std::size_t(bytes));
            }
        }
    }
    return Bitmap::make(32, 32, format, std::move(pixels), 0, std::move(space));
}

// Writes one image to memory in the given type. Errors use EXPECT because ASSERT cannot be used in
// a function that returns a value.
QByteArray encoded(const std::shared_ptr<const Bitmap>& bitmap, std::string_view type, Dictionary properties = {})
{
    auto destination = ImageDestination::createWithData(type, 1);
    destination->addImage(bitmap, properties);
    std::string error;
    EXPECT_TRUE(destination->finalize(&error)) << error;
    return destination->data();
}

// Returns null after recording a failure, so callers have to check the result before using it.
std::shared_ptr<const Bitmap> decoded(const QByteArray& data)
{
    std::string error;
    auto source = ImageSource::createWithData(data, &error);
    EXPECT_TRUE(source) << error;
    auto bitmap = source ? source->createImageAtIndex(0, &error) : nullptr;
    EXPECT_TRUE(bitmap) << error;
    return bitmap;
}

// Writes the JPEG with libjpeg directly, which gives full control over the stored ink bytes and
// the embedded profile.
QByteArray cmykJpeg(std::array<std::uint8_t, 4> ink)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The standard handler ends the process on a fatal error, so no return codes are checked
    // below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and may replace it as it grows; out and size are final
    // after jpeg_finish_compress().
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 32;
    info.image_height = 32;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    // Has to follow in_color_space, from which it picks the file's colour space. For CMYK this
    // also turns on the Adobe marker.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Allowed only between the start and the first row, because the profile goes into markers
    // ahead of the image data.
    jpeg_write_icc_profile(&info, cmykProfile().data(), unsigned(cmykProfile().size()));
    std::vector<std::uint8_t> row(32 * 4);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            for (int c = 0; c < 4; ++c) // stored inverted, as the Adobe marker says
                row[std::size_t(x * 4 + c)] = std::uint8_t(255 - (x < 16 && y < 16 ? ink[std::size_t(c)] : 40 * c));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Copies the bytes, so the library's buffer can be freed on the next line.
    QByteArray data(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return data;
}

// Writes an 8-bit PNG with one grey channel and the given profile, holding the patch at the top
// left and a ramp from 0 to 248 elsewhere.
QByteArray grayPng(std::uint8_t patch, const Bytes& profile)
{
    QByteArray data;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Sends the output to the byte array, which libpng hands back through png_get_io_ptr().
    png_set_write_fn(
        png, &data,
        [](png_structp p, png_bytep bytes, png_size_t length) {
            static_cast<QByteArray*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(bytes), qsizetype(length));
        },
        nullptr);
    png_set_IHDR(png, info, 32, 32, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Set before png_write_info(), since the profile chunk has to precede the pixels. The name is
    // a label; readers take the colours from the profile's bytes.
    png_set_iCCP(png, info, "Gray 2.2", PNG_COMPRESSION_TYPE_BASE, profile.data(), png_uint_32(profile.size()));
    png_write_info(png, info);
    std::vector<std::uint8_t> row(32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            row[std::size_t(x)] = x < 16 && y < 16 ? patch : std::uint8_t(x * 8);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return data;
}

// The colour after conversion to the current display profile, so the result depends on what the
// fixture or the test has set.
std::array<int, 3> shown(const Bitmap& bitmap, int x, int y)
{
    const QRgb p = Picture::displayImageFromBitmap(bitmap).pixel(x, y);
    return {qRed(p), qGreen(p), qBlue(p)};
}

// The first three stored bytes of a pixel, unconverted. They are the three channels of an 8-bit
// bitmap; in a 16-bit one they are both bytes of the first channel and one of the second, which
// still serves for comparing two bitmaps of one format.
std::array<int, 3> numbers8(const Bitmap& bitmap, int x, int y)
{
    const std::uint8_t* p = bitmap.row(y) + std::size_t(x) * bitmap.bytesPerPixel();
    return {p[0], p[1], p[2]};
}

// One level of difference is allowed per channel, for rounding to 8 bits on either side.
void expectNear(std::array<int, 3> actual, std::array<int, 3> expected, const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(actual[std::size_t(c)], expected[std::size_t(c)], 1) << what << " channel " << c;
}

class ColorManagementTest : public ::testing::Test
{
protected:
    // The display profile is process-wide. Tests start with a screen unlike sRGB, so a missing
    // conversion shows, and sRGB is put back afterwards.
    void SetUp() override { DisplayProfile::setCurrentForTesting(spaceOf(monitor())); }
    void TearDown() override { DisplayProfile::setCurrentForTesting(ColorSpace::sRGB()); }
};

} // namespace

// Each file's known patch on the screen is LittleCMS's transform of its numbers from the
// file's space into the screen's; the bitmap keeps the numbers and the profile.
TEST_F(ColorManagementTest, PatchesShowAsTheReferenceTransformOfTheirNumbers)
{
    struct Case
    {
        const char* name;
        // A function and not the bytes, so the file is made inside the loop and a failure in
        // making it is reported under the case's name.
        std::function<QByteArray()> file;
        Bytes profile;          // the file's own (empty: none kept)
        cmsUInt32Number format; // the layout the reference reads the decoded numbers in
    };
    const Case cases[] = {
        {"Adobe RGB JPEG",
         [] {
             return encoded(fixtureBitmap({ComponentType::UInt8, AlphaLayout::None}, {200, 80, 40}, spaceOf(adobeRGB())),
                            "public.jpeg", Dictionary{{std::string(kImageDestinationLossyCompressionQuality), Value(1.0)}});
         },
         adobeRGB(), TYPE_RGB_8},
        {"ProPhoto 16-bit TIFF",
         [] {
             return encoded(fixtureBitmap({ComponentType::UInt16, AlphaLayout::None}, {40000, 30000, 9000},
                                          spaceOf(proPhoto())),
                            "public.tiff");
         },
         proPhoto(), TYPE_RGB_16},
        {"CMYK JPEG with a profile", [] { return cmykJpeg({20, 150, 200, 30}); }, {}, TYPE_RGB_8},
        {"untagged PNG",
         [] {
             QImage image(32, 32, QImage::Format_RGB888);
             image.fill(QColor(30, 160, 220));
             QByteArray data;
             QBuffer buffer(&data);
             buffer.open(QIODevice::WriteOnly);
             image.save(&buffer, "PNG");
             return data;
         },
         {}, TYPE_RGB_8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bitmap = decoded(c.file());
        ASSERT_TRUE(bitmap);
        if (c.profile.empty())
            EXPECT_FALSE(bitmap->colorSpace().iccProfile); // CMYK became sRGB; untagged is sRGB
        else
            EXPECT_EQ(*bitmap->colorSpace().iccProfile, c.profile);
        // Pixel (4, 4) is well inside the patch, whose 16 x 16 pixels fill whole JPEG blocks, so
        // the ramp does not bleed into it. The reference starts from the decoded numbers, so the
        // loss in the JPEG itself does not count.
        const void* patch = bitmap->row(4) + std::size_t(4) * bitmap->bytesPerPixel();
        expectNear(shown(*bitmap, 4, 4), reference(c.profile, c.format, patch, monitor()), "shown patch");
    }
}

// Checks the decoder's own step from ink to sRGB, which the shown patch cannot do, since its
// reference starts from numbers already decoded.
TEST_F(ColorManagementTest, CmykJpegConvertsThroughItsProfile)
{
    const std::array<std::uint8_t, 4> ink = {20, 150, 200, 30};
    const auto bitmap = decoded(cmykJpeg(ink));
    ASSERT_TRUE(bitmap);
    // The bytes as the file stores them: 235, 105, 55 and 225. The reversed CMYK layout makes the
    // reference read them as the original inks.
    const std::uint8_t inverted[4] = {std::uint8_t(255 - ink[0]), std::uint8_t(255 - ink[1]),
                                      std::uint8_t(255 - ink[2]), std::uint8_t(255 - ink[3])};
    // Takes the sRGB bytes the converter itself uses, so both sides aim at the same profile and
    // not at two variants of sRGB.
    const Bytes srgb = ColorTransform::profileBytes(ColorSpace::sRGB());
    expectNear(numbers8(*bitmap, 4, 4), reference(cmykProfile(), TYPE_CMYK_8_REV, inverted, srgb), "decoded patch");
}

// Grey is held as three equal channels in memory while the colour space stays a grey one. That is
// what lets the writers choose a single-channel file again.
TEST_F(ColorManagementTest, GrayStaysGrayOnScreenAndInFiles)
{
    const auto bitmap = decoded(grayPng(90, grayGamma22()));
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(bitmap->colorSpace().isGray());
    EXPECT_EQ(numbers8(*bitmap, 4, 4), (std::array<int, 3>{90, 90, 90}));
    const std::uint8_t gray = 90;
    // The reference reads one channel through the grey profile; the three equal ones in memory
    // must give the same colour.
    expectNear(shown(*bitmap, 4, 4), reference(grayGamma22(), TYPE_GRAY_8, &gray, monitor()), "shown grey");

    for (const char* type : {"public.png", "public.jpeg", "public.tiff"}) {
        SCOPED_TRACE(type);
        std::string error;
        auto source = ImageSource::createWithData(encoded(bitmap, type), &error);
        ASSERT_TRUE(source) << error;
        // Read from the file's properties, before any pixels are decoded, so this shows the file
        // itself is grey and not just the bitmap made from it.
        EXPECT_EQ(source->propertiesAtIndex(0).string(kImagePropertyColorModel).value_or("").toStdString(),
                  std::string(kImagePropertyColorModelGray));
        auto again = source->createImageAtIndex(0);
        ASSERT_TRUE(again && again->colorSpace().iccProfile);
        EXPECT_EQ(*again->colorSpace().iccProfile, grayGamma22());
    }
}

// Colour painted over a grey photo is written in RGB, with an RGB profile of the grey's tone
// curve: the grey parts look as before and the file is valid.
TEST_F(ColorManagementTest, ColourOverGrayIsWrittenAsRgbWithTheSameToneCurve)
{
    const auto gray = decoded(grayPng(90, grayGamma22()));
    ASSERT_TRUE(gray);
    std::vector<std::uint8_t> pixels(gray->data(), gray->data() + gray->bytesPerRow() * 32);
    // The pixel at (0, 0) becomes (255, 90, 90). A single pixel with unequal channels must be
    // enough to rule out a grey file.
    pixels[0] = 255; // one red-ish pixel
    const auto painted = Bitmap::make(32, 32, gray->format(), std::move(pixels), gray->bytesPerRow(), gray->colorSpace());
    const auto again = decoded(encoded(painted, "public.png"));
    ASSERT_TRUE(again && again->colorSpace().iccProfile);
    // Profile signatures have four characters, hence the trailing space.
    EXPECT_EQ(again->colorSpace().profileColorSpace(), "RGB ");
    // The two images carry different profiles, so their shown colours are compared and not their
    // numbers.
    expectNear(shown(*again, 4, 4), shown(*gray, 4, 4), "grey after colour was painted");
}

// A saved file carries the image's profile byte for byte and its numbers unconverted.
TEST_F(ColorManagementTest, SavingKeepsTheProfileAndTheNumbers)
{
    const struct
    {
        const char* type;
        PixelFormat format;
        const Bytes& profile;
        int tolerance; // JPEG is lossy
    } cases[] = {
        {"public.tiff", {ComponentType::UInt16, AlphaLayout::None}, proPhoto(), 0},
        {"public.png", {ComponentType::UInt16, AlphaLayout::None}, proPhoto(), 0},
        {"public.png", {ComponentType::UInt8, AlphaLayout::None}, adobeRGB(), 0},
        {"public.jpeg", {ComponentType::UInt8, AlphaLayout::None}, adobeRGB(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // In the 16-bit cases 200, 80 and 40 are very dark values. With tolerance 0 their bytes
        // must return unchanged, so a detour through 8 bits would be caught.
        const auto original = fixtureBitmap(c.format, {200, 80, 40}, spaceOf(c.profile));
        const auto again = decoded(encoded(original, c.type));
        ASSERT_TRUE(again && again->colorSpace().iccProfile);
        EXPECT_EQ(*again->colorSpace().iccProfile, c.profile);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(numbers8(*again, 4, 4)[std::size_t(k)], numbers8(*original, 4, 4)[std::size_t(k)], c.tolerance);
    }
}

// A profile that does not read is kept for saving and the numbers are shown as they are.
TEST_F(ColorManagementTest, UnreadableProfileShowsTheNumbersAndIsKept)
{
    // Bytes that cannot be read as a profile. The display has a different space here, so unchanged
    // numbers show that the conversion was given up.
    Bytes garbage(300, 0x5A);
    const auto bitmap = fixtureBitmap({ComponentType::UInt8, AlphaLayout::None}, {200, 80, 40}, spaceOf(garbage));
    EXPECT_EQ(shown(*bitmap, 4, 4), (std::array<int, 3>{200, 80, 40}));
    // TIFF stores a profile as an opaque block, so even unreadable bytes can make the round trip.
    const auto again = decoded(encoded(bitmap, "public.tiff"));
    ASSERT_TRUE(again && again->colorSpace().iccProfile);
    EXPECT_EQ(*again->colorSpace().iccProfile, garbage);
}

TEST_F(ColorManagementTest, SameSpaceOnScreenConvertsNothing)
{
    // Replaces the screen set by the fixture, so the file and the screen share one space; the
    // fixture's teardown still restores sRGB.
    DisplayProfile::setCurrentForTesting(spaceOf(adobeRGB()));
    const auto bitmap = fixtureBitmap({ComponentType::UInt8, AlphaLayout::None}, {200, 80, 40}, spaceOf(adobeRGB()));
    EXPECT_EQ(shown(*bitmap, 4, 4), (std::array<int, 3>{200, 80, 40}));
    // Equal spaces give a transform that reports itself as the identity and not a null one, so
    // null can still mean failure.
    auto transform = ColorTransform::between(spaceOf(adobeRGB()), spaceOf(adobeRGB()), PixelFormat::rgba8());
    ASSERT_TRUE(transform);
    EXPECT_TRUE(transform->isIdentity());
}

TEST_F(ColorManagementTest, MonitorProfileFilesAreCheckedBeforeUse)
{
    QTemporaryDir temporary;
    const QString folder = temporary.path();
    // The file is closed when the lambda returns, so the bytes are on disk before the path is
    // opened for reading.
    const auto write = [&](const QString& name, const Bytes& bytes) {
        QFile file(folder + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return file.fileName();
    };
    const struct
    {
        const char* name;
        Bytes bytes;
        bool usable;
    } cases[] = {
        {"wide.icc", monitor(), true},
        {"gray.icc", grayGamma22(), false},
        {"cmyk.icc", cmykProfile(), false},
        {"text.icc", Bytes{'n', 'o', 't'}, false},
        {"empty.icc", Bytes{}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const ColorSpace space = DisplayProfile::profileFromFile(write(c.name, c.bytes), &problem);
        EXPECT_EQ(bool(space.iccProfile), c.usable) << problem;
        // A message is set exactly when the profile is refused.
        EXPECT_EQ(problem.empty(), c.usable);
    }
    // Missing, a folder, a pipe nobody writes to: refused without waiting.
    const QString pipe = folder + "/pipe.icc";
    // A plain open() for reading on such a pipe blocks until a writer appears, so a loader without
    // a guard would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString& path : {folder + "/missing.icc", folder, pipe}) {
        std::string problem;
        EXPECT_FALSE(DisplayProfile::profileFromFile(path, &problem).iccProfile);
        EXPECT_EQ(problem, "The profile file cannot be opened") << path.toStdString();
    }
}

// Opaque and translucent pixels in one row: each shows its colour converted, premultiplied ones
// through their straight colour, and every alpha stays as it was.
TEST_F(ColorManagementTest, TranslucentPixelsBesideOpaqueOnesConvertThroughTheirStraightColour)
{
    const std::uint8_t rgb[3] = {200, 80, 40};
    const std::array<int, 3> expected = reference(adobeRGB(), TYPE_RGB_8, rgb, monitor());
    // Opaque pixels stand in a run, alone and between translucent ones, so a conversion that works
    // in runs has to start and stop correctly. 0 and 1 are the extremes where little or no colour
    // is left.
    const int alphas[] = {255, 255, 128, 0, 255, 1, 255};
    QImage image(int(std::size(alphas)), 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qPremultiply(qRgba(rgb[0], rgb[1], rgb[2], alphas[x])));
    ASSERT_TRUE(ColorTransform::convertImage(image, spaceOf(adobeRGB()), spaceOf(monitor())));
    for (int x = 0; x < image.width(); ++x) {
        SCOPED_TRACE(x);
        // Read from the second row, so stepping from row to row is covered too.
        const QRgb p = image.pixel(x, 1);
        ASSERT_EQ(qAlpha(p), alphas[x]);
        if (alphas[x] == 255) {
            EXPECT_EQ((std::array<int, 3>{qRed(p), qGreen(p), qBlue(p)}), expected);
            continue;
        }
        // The straight colour the stored pixel stands for, converted, multiplied by alpha again.
        const QRgb straight = qUnpremultiply(qPremultiply(qRgba(rgb[0], rgb[1], rgb[2], alphas[x])));
        const std::uint8_t in[3] = {std::uint8_t(qRed(straight)), std::uint8_t(qGreen(straight)),
                                    std::uint8_t(qBlue(straight))};
        const std::array<int, 3> converted = reference(adobeRGB(), TYPE_RGB_8, in, monitor());
        const QRgb again = qPremultiply(qRgba(converted[0], converted[1], converted[2], alphas[x]));
        expectNear({qRed(p), qGreen(p), qBlue(p)}, {qRed(again), qGreen(again), qBlue(again)}, "translucent");
    }
}

// The same for deep pixels: a 16-bit premultiplied bitmap keeps its alpha and its opaque and
// translucent pixels show their straight colour converted.
TEST_F(ColorManagementTest, DeepTranslucentPixelsConvertThroughTheirStraightColour)
{
    const std::uint16_t straight[3] = {40000, 30000, 9000};
    const std::uint16_t alphas[2] = {65535, 16384};
    std::vector<std::uint16_t> samples;
    // Adding 32767 rounds to the nearest value: 40000 at alpha 16384 gives 10000. The largest
    // product, 65535 x 65535 plus that, still fits in 32 unsigned bits.
    for (const std::uint16_t a : alphas)
        for (int k = 0; k < 4; ++k)
            samples.push_back(k == 3 ? a : std::uint16_t((std::uint32_t(straight[k]) * a + 32767) / 65535));
    std::vector<std::uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    const auto bitmap = Bitmap::make(2, 1, PixelFormat::rgba16(), std::move(bytes), 0, spaceOf(proPhoto()));
    const auto converted = ColorTransform::convert(bitmap, spaceOf(monitor()));
    ASSERT_TRUE(converted);
    // One reference serves both pixels, as they have the same straight colour and 16 bits keep it
    // almost exactly even at a quarter of full alpha.
    const std::array<int, 3> expected = reference(proPhoto(), TYPE_RGB_16, straight, monitor());
    for (int x = 0; x < 2; ++x) {
        SCOPED_TRACE(x);
        const auto* p = reinterpret_cast<const std::uint16_t*>(converted->row(0)) + x * 4;
        ASSERT_EQ(p[3], alphas[x]);
        // Divides the alpha out again and then by 257, which takes 65535 to 255, so the deep
        // result is compared on the 8-bit scale of the reference.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(double(p[c]) * 65535.0 / p[3] / 257.0, expected[std::size_t(c)], 1.0) << "channel " << c;
    }
}

// Opaque pictures between the common working spaces and screens take a faster way than a
// call per pixel; it must give LittleCMS's own numbers for every colour.
TEST_F(ColorManagementTest, OpaquePicturesGetLittleCmsNumbersForEveryColour)
{
    const struct
    {
        const char* name;
        Bytes from, to; // empty: built-in sRGB
    } cases[] = {
        {"Adobe RGB on sRGB", adobeRGB(), {}},
        {"Adobe RGB on a wide screen", adobeRGB(), monitor()},
        {"ProPhoto on a wide screen", proPhoto(), monitor()},
        {"sRGB on a wide screen", {}, monitor()},
        {"wide screen's numbers on sRGB", monitor(), {}},
    };
    // Every fourth level of each channel, and every grey.
    QImage colours(256, 257, QImage::Format_RGB32);
    // The bits of i are shared out: the top six give red, the next six green and the last four
    // blue, with small additions that let red and blue reach 255. For example, i = 1025 gives (7,
    // 0, 16).
    for (int i = 0; i < 256 * 256; ++i)
        colours.setPixel(i % 256, i / 256,
                         qRgb((i >> 10) * 4 + 3 * (i & 1), ((i >> 4) & 63) * 4, (i & 15) * 16 + (i >> 12)));
    // The extra row holds the 256 greys, where a slight imbalance between channels is easiest to
    // see.
    for (int x = 0; x < 256; ++x)
        colours.setPixel(x, 256, qRgb(x, x, x));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ColorSpace from = c.from.empty() ? ColorSpace::sRGB() : spaceOf(c.from);
        const ColorSpace to = c.to.empty() ? ColorSpace::sRGB() : spaceOf(c.to);
        // QImage shares its pixels until one copy is written to, so the originals stay intact for
        // the reference and for the last check.
        QImage ours = colours;
        ASSERT_TRUE(ColorTransform::convertImage(ours, from, to));
        cmsHPROFILE in = c.from.empty() ? cmsCreate_sRGBProfile()
                                        : cmsOpenProfileFromMem(c.from.data(), cmsUInt32Number(c.from.size()));
        cmsHPROFILE out =
            c.to.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromMem(c.to.data(), cmsUInt32Number(c.to.size()));
        // The reference uses the perceptual intent with black point compensation. Exact equality
        // below holds only while the converter uses the same settings. BGRA is how a 32-bit QImage
        // pixel lies in memory on a little-endian machine.
        cmsHTRANSFORM plain =
            cmsCreateTransform(in, TYPE_BGRA_8, out, TYPE_BGRA_8, INTENT_PERCEPTUAL, cmsFLAGS_BLACKPOINTCOMPENSATION);
        QImage theirs = colours;
        // Converts each row in place, which works because both layouts have the same pixel size.
        for (int y = 0; y < theirs.height(); ++y)
            cmsDoTransform(plain, theirs.scanLine(y), theirs.scanLine(y), cmsUInt32Number(theirs.width()));
        cmsDeleteTransform(plain);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
        // Counted over the 65792 pixels, so a failure prints one number and not thousands of
        // lines. The mask leaves the unused alpha byte out of the comparison.
        int differing = 0;
        for (int y = 0; y < ours.height(); ++y)
            for (int x = 0; x < ours.width(); ++x)
                differing += (ours.pixel(x, y) & 0xFFFFFF) != (theirs.pixel(x, y) & 0xFFFFFF);
        EXPECT_EQ(differing, 0);
        // Guards against a conversion and a reference that both did nothing, which would also give
        // a count of 0.
        EXPECT_NE(ours, colours);
    }
}
