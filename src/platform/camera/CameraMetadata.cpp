#include "platform/camera/CameraMetadata.h"

#include "platform/graphics/ImageMetadata.h"
#include "platform/graphics/ImagePropertyKeys.h"

namespace {

const QByteArray kExifHeader("Exif\0\0", 6);
// An APP1 segment's length field counts itself and must fit 16 bits.
constexpr qsizetype kMaxSegmentPayload = 0xFFFF - 2;

// The smallest JPEG the metadata reader takes: start of image, one APP1 segment, end of image.
QByteArray jpegWithExif(const QByteArray& payload)
{
    QByteArray jpeg("\xFF\xD8\xFF\xE1", 4);
    const qsizetype length = payload.size() + 2;
    jpeg.append(char((length >> 8) & 0xFF));
    jpeg.append(char(length & 0xFF));
    jpeg.append(payload);
    jpeg.append("\xFF\xD9", 2);
    return jpeg;
}

// The EXIF segment's payload from the head of a JPEG file: the markers are walked up to the
// image data; a length that leaves the data ends the walk.
QByteArray exifPayloadOfJpeg(const QByteArray& jpeg)
{
    qsizetype position = 2;
    while (position + 4 <= jpeg.size() && uchar(jpeg[position]) == 0xFF) {
        const uchar marker = uchar(jpeg[position + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const qsizetype length = (qsizetype(uchar(jpeg[position + 2])) << 8) | uchar(jpeg[position + 3]);
        if (length < 2 || position + 2 + length > jpeg.size())
            break;
        const QByteArray payload = jpeg.mid(position + 4, length - 2);
        if (marker == 0xE1 && payload.startsWith(kExifHeader))
            return payload;
        position += 2 + length;
    }
    return {};
}

} // namespace

Dictionary CameraMetadata::fromExifData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kMaxExifBytes)
        return {};
    QByteArray payload;
    if (data.startsWith("\xFF\xD8"))
        payload = exifPayloadOfJpeg(data);
    else
        payload = data.startsWith(kExifHeader) ? data : kExifHeader + data;
    if (payload.size() <= kExifHeader.size() || payload.size() > kMaxSegmentPayload)
        return {};
    Dictionary read;
    ImageMetadata::read(jpegWithExif(payload), read);
    Dictionary groups;
    for (std::string_view group : {kImagePropertyExifDictionary, kImagePropertyTIFFDictionary}) {
        const Dictionary values = read.dictionary(group);
        if (!values.isEmpty())
            groups.set(group, values);
    }
    return groups;
}
