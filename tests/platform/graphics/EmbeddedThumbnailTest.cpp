#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

namespace {

QByteArray jpeg(int w, int h, std::uint8_t value, const Dictionary& properties = {})
{
    auto bitmap = Bitmap::make(w, h, {ComponentType::UInt8, AlphaLayout::None},
                               std::vector<std::uint8_t>(std::size_t(w) * h * 3, value));
    auto destination = ImageDestination::createWithData(kImageTypeJPEG, 1);
    destination->addImage(bitmap, properties);
    EXPECT_TRUE(destination->finalize());
    return destination->data();
}

// A 400 x 300 photo (grey 200) carrying a 40 x 30 EXIF thumbnail (grey 20).
QByteArray photoWithThumbnail()
{
    const QByteArray photo = jpeg(400, 300, 200, Dictionary{{"Orientation", 6}});
    const QByteArray thumbnail = jpeg(40, 30, 20);
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(photo.constData()), long(photo.size()));
    image->readMetadata();
    Exiv2::ExifData exif = image->exifData();
    Exiv2::ExifThumb(exif).setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(thumbnail.constData()),
                                            long(thumbnail.size()));
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    QByteArray out(qsizetype(io.size()), '\0');
    io.read(reinterpret_cast<Exiv2::byte*>(out.data()), long(out.size()));
    io.close();
    return out;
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
    EXPECT_NEAR(thumbnail->data()[0], 20, 3);

    ThumbnailOptions turned = embeddedOnly;
    turned.createWithTransform = true;
    turned.createFromImageIfAbsent = true;
    thumbnail = source->createThumbnailAtIndex(0, turned);
    EXPECT_EQ(thumbnail->width(), 30);
    EXPECT_EQ(thumbnail->height(), 40);

    ThumbnailOptions fromImage = turned;
    fromImage.createFromImageAlways = true;
    thumbnail = source->createThumbnailAtIndex(0, fromImage);
    EXPECT_EQ(thumbnail->width(), 75);
    EXPECT_EQ(thumbnail->height(), 100);
    EXPECT_NEAR(thumbnail->data()[0], 200, 3);
}
