/*
 * Checks that UndoStateFile returns a written bitmap with the same size, depth, alpha kind, pixels
 * and colour profile, and that it refuses compressed, shortened and missing files. The layout test
 * builds its bitmaps with sample() and compares them as rendered floats, so pixels are judged by
 * value and not by byte layout. The second test works on one small tagged bitmap, and its steps
 * are ordered because the good file is cut in half near the end.
 */
#include "PaintModelTestSupport.h"

#include "canvas/model/UndoImageCache.h"
#include "canvas/model/UndoStateFile.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace model_test;

// A 7 × 5 bitmap whose every component differs, in the given layout (rows padded by 8 bytes).
std::shared_ptr<const Bitmap> sample(const PixelFormat& format)
{
    const int width = 7, height = 5;
    // With 4 bytes per pixel a row takes 36 bytes, not 28, so code that ignores the row length
    // would read shifted pixels.
    const std::size_t rowBytes = std::size_t(width) * format.bytesPerPixel() + 8;
    std::vector<std::uint8_t> bytes(rowBytes * height);
    // The value wraps at a byte. As 37 is odd, it repeats only after 256 bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(i * 37 + 11);
    // Arbitrary bytes could form a NaN, which never equals itself and would fail the comparison,
    // so float layouts get values from 0 to below 1.
    if (format.isFloat()) {
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width * format.componentsPerPixel(); ++i) {
                // For y = 1 and i = 2 this is 45 / 97, about 0.46.
                const float value = float((y * 31 + i * 7) % 97) / 97.0f;
                std::memcpy(bytes.data() + std::size_t(y) * rowBytes + std::size_t(i) * 4, &value, 4);
            }
    }
    if (format.hasAlpha() && format.isPremultiplied()) {
        // Colour never above alpha in premultiplied pixels: an opaque alpha keeps every value valid.
        const int a = format.alphaIndex();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = bytes.data() + std::size_t(y) * rowBytes + std::size_t(x) * format.bytesPerPixel();
                // All bits set is full alpha for 8-bit and 16-bit integers in either byte order,
                // but a NaN for floats, so those are overwritten with 1.0 below.
                std::memset(p + a * format.bytesPerComponent(), 0xFF, std::size_t(format.bytesPerComponent()));
                if (format.isFloat()) {
                    const float one = 1.0f;
                    std::memcpy(p + a * 4, &one, 4);
                }
            }
    }
    return Bitmap::make(width, height, format, std::move(bytes), rowBytes);
}

TEST(UndoStateFileTest, EveryLayoutComesBackWithItsPixels)
{
    QTemporaryDir folder;
    const std::vector<PixelFormat> formats{
        PixelFormat::argb8(),
        PixelFormat::rgba8(),
        {ComponentType::UInt8, AlphaLayout::None},
        {ComponentType::UInt8, AlphaLayout::NoneSkipFirst},
        {ComponentType::UInt8, AlphaLayout::First},
        {ComponentType::UInt16, AlphaLayout::NoneSkipLast, ByteOrder16::Little},
        {ComponentType::UInt16, AlphaLayout::PremultipliedFirst, ByteOrder16::Big},
        PixelFormat::rgbaF(),
    };
    for (const PixelFormat& format : formats) {
        SCOPED_TRACE(format.description());
        const auto bitmap = sample(format);
        // The same path serves each layout, so from the second round on write has to replace an
        // existing file.
        const QString path = folder.filePath("state.tiff");
        std::string error;
        ASSERT_TRUE(UndoStateFile::write(*bitmap, path, &error)) << error;
        const auto back = UndoStateFile::read(path, &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(back->size(), bitmap->size());
        EXPECT_EQ(back->bitsPerComponent(), bitmap->bitsPerComponent());
        // Only these traits are compared, not the whole format, so component or byte order may
        // differ as long as the rendered floats match.
        EXPECT_EQ(back->format().hasAlpha(), format.hasAlpha());
        EXPECT_EQ(back->format().isPremultiplied(), format.isPremultiplied());
        const Rect all(0, 0, 7, 5);
        // Both bitmaps go through the same rendering, so exact equality can be asked for even with
        // floats.
        EXPECT_EQ(floats(ci::Image::imageWithBitmap(back), all), floats(ci::Image::imageWithBitmap(bitmap), all));
    }
}

TEST(UndoStateFileTest, TheProfileTravelsAndOtherFilesGoToTheGeneralReader)
{
    QTemporaryDir folder;
    // The profile is only compared byte for byte, so filler bytes are enough.
    const std::vector<std::uint8_t> profile(200, 7);
    auto tagged = Bitmap::make(3, 2, PixelFormat::rgba8(), std::vector<std::uint8_t>(24, 200), 0,
                               ColorSpace::fromICCProfile(profile));
    const QString path = folder.filePath("tagged.tiff");
    ASSERT_TRUE(UndoStateFile::write(*tagged, path));
    ASSERT_TRUE(UndoStateFile::read(path));
    // Stops the test here if the profile is absent, because the next line dereferences it.
    ASSERT_TRUE(UndoStateFile::read(path)->colorSpace().iccProfile);
    EXPECT_EQ(*UndoStateFile::read(path)->colorSpace().iccProfile, profile);

    // A compressed TIFF is not a state file; the cache still reads it, through the general reader.
    const QString compressed = folder.filePath("lzw.tiff");
    auto destination = ImageDestination::createWithFile(compressed, "public.tiff", 1);
    Dictionary tiff;
    tiff.set(kImagePropertyTIFFCompression, std::int64_t(5));
    Dictionary properties;
    properties.set(kImagePropertyTIFFDictionary, tiff);
    destination->addImage(tagged, properties);
    // The destination has to be finalized before the file is read back.
    ASSERT_TRUE(destination->finalize());
    EXPECT_FALSE(UndoStateFile::read(compressed));
    UndoImageCache cache;
    EXPECT_TRUE(cache.read(compressed));

    // A file cut short, or no file at all: none, without a crash.
    QFile file(path);
    // This file was read successfully above, so a refusal now can only come from the missing half.
    ASSERT_TRUE(file.resize(file.size() / 2));
    // Starts empty, so text in it afterwards proves that the failed read gave a reason.
    std::string error;
    EXPECT_FALSE(UndoStateFile::read(path, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(UndoStateFile::read(folder.filePath("missing.tiff")));
    EXPECT_FALSE(UndoStateFile::write(*tagged, folder.filePath("no/such/folder.tiff"), &error));
}

} // namespace
