/*
 * Moves single planes between the host's data pointers and an interleaved four-channel buffer,
 * passing over unselected pixels and rescaling 16-bit samples. TKCreateCGImageWithFilterRecord
 * requests up to four planes of the whole filter rectangle and hands each to
 * TKUpdateDataWithPlane; TKUpdatePlaneWithData goes the other way. Neither plane function advances
 * the host, so the record must already describe the wanted plane when they are called.
 * CreateBitmapContext makes a zeroed bitmap for the document's depth.
 */
#include "bridges/plugin/PlaneTransfer.h"

#include "bridges/plugin/FilterRects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Takes the host's 32768 to 65280, since 32768 * 1.9921875 = 65280, and division takes it back.
// handOverSample16 doubles instead, so samples scaled by one must not be undone with the other.
constexpr double kSixteenBitScale = 255.0 / 128.0;

bool skipped(const PluginCall& call, int x, int y)
{
    const HostFilterRecord& record = *call.filterRecord;
    // With the selection ignored or no mask present, no pixel is skipped. Otherwise x and y count
    // from the corner of the mask rectangle.
    if ((call.params && call.params->ignoreSelection) || !record.haveMask || !record.maskData)
        return false;
    return static_cast<const uint8_t*>(record.maskData)[std::size_t(y) * record.maskRowBytes + x] == 0;
}

uint16_t readSample(const uint8_t* at, int bytes)
{
    if (bytes == 1)
        return *at;
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

void writeSample(uint8_t* at, int bytes, uint16_t value)
{
    if (bytes == 1)
        *at = uint8_t(value);
    else
        std::memcpy(at, &value, 2);
}

uint16_t opaque(int bytes)
{
    // Full opacity in the host's scale, to compare with saved samples, which are not rescaled.
    return bytes == 1 ? 255 : 32768;
}

} // namespace

void TKUpdateDataWithPlane(const PluginCall& call, int channel, FourChannelBuffer& buffer)
{
    const HostFilterRecord& record = *call.filterRecord;
    const int bytes = buffer.bytesPerSample;
    // The buffer's width and height must match the requested rectangle, because x and y index the
    // host's data as well as the buffer.
    const auto* input = static_cast<const uint8_t*>(record.inData);
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x) {
            if (skipped(call, x, y))
                continue;
            uint16_t value = readSample(input + std::size_t(y) * record.inRowBytes + std::size_t(x) * bytes, bytes);
            // The cap matters for samples above 32896, whose product would no longer fit in 16
            // bits.
            if (bytes == 2)
                value = uint16_t(std::min(65535.0, value * kSixteenBitScale));
            writeSample(buffer.samples.data() + ((std::size_t(y) * buffer.width + x) * 4 + channel) * bytes, bytes,
                        value);
        }
}

void TKUpdatePlaneWithData(const PluginCall& call, int channel, const FourChannelBuffer& buffer,
                           const SavedPlane* savedPlane)
{
    const HostFilterRecord& record = *call.filterRecord;
    const int bytes = buffer.bytesPerSample;
    auto* output = static_cast<uint8_t*>(record.outData);
    for (int y = 0; y < buffer.height; ++y)
        for (int x = 0; x < buffer.width; ++x) {
            if (skipped(call, x, y))
                continue;
            const std::size_t pixel = std::size_t(y) * buffer.width + x;
            uint16_t value = readSample(buffer.samples.data() + (pixel * 4 + channel) * bytes, bytes);
            if (bytes == 2)
                value = uint16_t(value / kSixteenBitScale);
            // A saved sample below full opacity replaces the edited one, while a fully opaque one
            // lets the edited alpha stand: in 8 bits, a saved 200 is written back as 200, but a
            // saved 255 gives way to the buffer's value.
            if (channel == 3 && savedPlane) {
                const uint16_t saved = readSample(savedPlane->data() + pixel * bytes, bytes);
                if (saved != opaque(bytes))
                    value = saved;
            }
            writeSample(output + std::size_t(y) * record.outRowBytes + std::size_t(x) * bytes, bytes, value);
        }
}

std::shared_ptr<const Bitmap> TKCreateCGImageWithFilterRecord(const PluginCall& call)
{
    HostFilterRecord& record = *call.filterRecord;
    const HostRect32 filter = FilterRects::filterRect(record);
    FourChannelBuffer buffer;
    buffer.width = filter.right - filter.left;
    buffer.height = filter.bottom - filter.top;
    buffer.bytesPerSample = record.depth == 16 ? 2 : 1;
    const PixelFormat format{buffer.bytesPerSample == 1 ? ComponentType::UInt8 : ComponentType::UInt16,
                             AlphaLayout::Last, ByteOrder16::Little};
    if (Bitmap::checkedBytesPerRow(buffer.width, buffer.height, format) == 0)
        return nullptr;
    buffer.samples.assign(std::size_t(buffer.width) * buffer.height * 4 * buffer.bytesPerSample, 0);
    // With no fourth plane to read, alpha is filled in beforehand, for skipped pixels too; the
    // zeroed buffer would otherwise leave the image transparent.
    if (record.planes < 4)
        for (std::size_t pixel = 0; pixel < std::size_t(buffer.width) * buffer.height; ++pixel)
            writeSample(buffer.samples.data() + (pixel * 4 + 3) * buffer.bytesPerSample, buffer.bytesPerSample,
                        buffer.bytesPerSample == 1 ? 255 : 65535);
    FilterRects::setInRect(record, filter);
    if (record.haveMask)
        FilterRects::setMaskRect(record, filter);
    // The buffer has four channels per pixel, so further planes are not read.
    for (int p = 0; p < std::min<int>(record.planes, 4); ++p) {
        record.inLoPlane = record.inHiPlane = int16_t(p);
        if (const HostError error = record.advanceState()) {
            call.setResult(error);
            return nullptr;
        }
        TKUpdateDataWithPlane(call, p, buffer);
    }
    return Bitmap::make(buffer.width, buffer.height, format, std::move(buffer.samples));
}

// Uses just the size of `image`; its pixels are not copied. A failed allocation is caught and
// answered with null.
std::shared_ptr<const Bitmap> CreateBitmapContext(const PluginCall& call, const Bitmap& image, std::size_t& rowBytes)
{
    const HostFilterRecord& record = *call.filterRecord;
    const int bytes = record.depth == 16 ? 2 : 1;
    const PixelFormat format{bytes == 1 ? ComponentType::UInt8 : ComponentType::UInt16,
                             AlphaLayout::PremultipliedLast, ByteOrder16::Little};
    // Set before anything can fail, so the caller receives it even with a null result: a width of
    // 100 at 16 bits gives 800.
    rowBytes = std::size_t(image.width()) * 4 * bytes;
    std::vector<uint8_t> pixels;
    try {
        pixels.assign(rowBytes * image.height(), 0);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Memory not allocated!\n");
        return nullptr;
    }
    auto context = Bitmap::make(image.width(), image.height(), format, std::move(pixels), rowBytes,
                                documentColorSpace(record));
    if (!context)
        std::fprintf(stderr, "Context not created!\n");
    return context;
}
