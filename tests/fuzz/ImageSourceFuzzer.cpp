// libFuzzer entry: every decoder and the metadata reader over arbitrary bytes.
#include "platform/graphics/ImageSource.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Small limits keep each run fast; the checks are the same as at full size.
    const ImageLimits limits{4'000'000, 64ull << 20};
    auto source = ImageSource::createWithData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                              nullptr, limits);
    if (!source)
        return 0;
    source->properties();
    for (std::size_t i = 0; i < source->count() && i < 3; ++i) {
        source->propertiesAtIndex(i);
        source->createImageAtIndex(i);
    }
    // Reduced: resolution levels, scaled decoding and rows scaled down as they are read.
    source->createImageAtIndex(0, DecodeTarget{37, 23});
    ThumbnailOptions options;
    options.maxPixelSize = 32;
    options.createWithTransform = true;
    options.createFromImageIfAbsent = true;
    source->createThumbnailAtIndex(0, options);
    return 0;
}
