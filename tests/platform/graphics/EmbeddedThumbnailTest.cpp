/*
 * Checks when a thumbnail comes from the one embedded in a JPEG and when it is made from the photo
 * itself. The fixture gives the two different greys, so one pixel tells which was used, and
 * different sizes, so the dimensions show scaling and rotation.
 */
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

namespace {

QByteArray jpeg(int w, int h, std::uint8_t value, const Dictionary& properties = {})
{
    auto bitmap = Bitmap::make(w, h, {ComponentType::UInt8, AlphaLayout::None},
                               std::vector<std::uint8_t>(std::size_t(w) * h * 3, value));
    // The destination is finalized before its data is taken, as the file is complete only then.
    auto destination = ImageDestination::createWithData(kImageTypeJPEG, 1);
    destination->addImage(bitmap, properties);
    EXPECT_TRUE(destination->finalize());
    return destination->data();
}

// A 400 x 300 photo (grey 200) carrying a 40 x 30 EXIF thumbnail (grey 20).
QByteArray photoWithThumbnail()
{
    return hostile::withExifThumbnail(jpeg(400, 300, 200, Dictionary{{"Orientation", 6}}), jpeg(40, 30, 20));
}

} // namespace

TEST(EmbeddedThumbnail, UsedWhenAllowedAndTurnedWithTheImage)
{
    auto source = ImageSource::createWithData(photoWithThumbnail());
    ASSERT_TRUE(source);

    ThumbnailOptions embeddedOnly;
    embeddedOnly.maxPixelSize = 100;
    auto thumbnail = source->createThumbnailAtIndex(0, embeddedOnly);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width(), 40); // never enlarged
    // JPEG is lossy, so the grey may be off by a few levels.
    EXPECT_NEAR(thumbnail->data()[0], 20, 3);

    ThumbnailOptions turned = embeddedOnly;
    turned.createWithTransform = true;
    turned.createFromImageIfAbsent = true;
    thumbnail = source->createThumbnailAtIndex(0, turned);
    // The embedded thumbnail is still preferred, as one exists; orientation 6 is a quarter turn,
    // so 40 x 30 becomes 30 x 40.
    EXPECT_EQ(thumbnail->width(), 30);
    EXPECT_EQ(thumbnail->height(), 40);

    ThumbnailOptions fromImage = turned;
    fromImage.createFromImageAlways = true;
    thumbnail = source->createThumbnailAtIndex(0, fromImage);
    // The 400 x 300 photo shrinks to 100 x 75 to fit the limit of 100, then turns to 75 x 100.
    EXPECT_EQ(thumbnail->width(), 75);
    EXPECT_EQ(thumbnail->height(), 100);
    EXPECT_NEAR(thumbnail->data()[0], 200, 3);
}
