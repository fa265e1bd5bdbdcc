/*
 * Carries an RGB document's pixels from the host into one interleaved bitmap and back into the
 * host's planes. CreateImage gathers the filter rectangle by tile and plane, scaling 16-bit
 * samples up, and keeps an unscaled copy of a fourth plane. UpdateImage brings the edited bitmap
 * to a known layout through CreateBitmapDataForImage, then writes whole planes, with the kept copy
 * replacing the edited alpha. Both work through the filter record in a fixed order: set rectangles
 * and plane numbers, call advanceState, then read the data pointers.
 */
#include "bridges/plugin/ImageHandOver.h"

#include "bridges/plugin/FilterRects.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/PixelConverter.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The value 1 in 16.16 fixed point, used for the input and mask rates; the pixel loops step one
// sample per document pixel.
constexpr Fixed16 kFixedOne = 0x10000;

// Of the documents isSupportedDocument lets through, these are the ones that get an alpha channel
// in the bitmap and a SavedPlane.
bool isAlphaCase(const HostFilterRecord& record)
{
    return (record.imageMode == kImageModeRGBColor || record.imageMode == kImageModeRGB48) && record.planes == 4;
}

bool isSupportedDocument(const HostFilterRecord& record)
{
    // Depth is tested along with the mode because CreateImage takes depth / 8 as the sample size
    // and handles 1 and 2 bytes.
    const bool rgb = record.imageMode == kImageModeRGBColor || record.imageMode == kImageModeRGB48;
    return rgb && (record.planes == 3 || record.planes == 4) && (record.depth == 8 || record.depth == 16);
}

void setPlanes(HostFilterRecord& record, int16_t plane)
{
    // Low and high are equal, so each advance concerns a single plane; the pixel loops rely on
    // that when they step from one sample to the next.
    record.inLoPlane = record.inHiPlane = plane;
    record.outLoPlane = record.outHiPlane = plane;
}

bool aborted(const HostFilterRecord& record)
{
    // A host without an abort callback counts as not aborting.
    return record.abortProc && record.abortProc();
}

void reportProgress(const HostFilterRecord& record, int32_t done, int32_t total)
{
    if (record.progressProc)
        record.progressProc(done, total);
}

// The preview's scratch buffer is not needed once the image is back.
void releaseWorkBuffer(const PluginCall& call)
{
    DataRecord* data = call.data;
    if (!data || !data->workBufferID || !call.filterRecord->bufferProcs)
        return;
    // Unlocking comes before freeing, and clearing both fields lets the guard above stop a second
    // call from freeing the same buffer.
    auto buffer = static_cast<HostBufferID>(data->workBufferID);
    call.filterRecord->bufferProcs->unlockProc(buffer);
    call.filterRecord->bufferProcs->freeProc(buffer);
    data->workBufferID = nullptr;
    data->workBuffer = nullptr;
}

} // namespace

// Copies the profile out while its handle is locked, so the result does not depend on the host's
// memory afterwards. A failed lock or an empty copy also ends in device RGB.
ColorSpace documentColorSpace(const HostFilterRecord& record)
{
    if (record.canUseICCProfiles && record.iCCprofileData && record.iCCprofileSize > 0 && record.handleProcs) {
        const HostHandleProcs& procs = *record.handleProcs;
        // The smaller of the stated size and the handle's own size bounds the read; a negative
        // result becomes 0 below and gives an empty copy.
        const int32_t size = std::min(record.iCCprofileSize, procs.getSizeProc(record.iCCprofileData));
        if (const char* bytes = procs.lockProc(record.iCCprofileData, false)) {
            std::vector<uint8_t> profile(bytes, bytes + std::max<int32_t>(size, 0));
            procs.unlockProc(record.iCCprofileData);
            if (!profile.empty())
                return ColorSpace::fromICCProfile(std::move(profile));
        }
    }
    return ColorSpace::deviceRGB();
}

uint16_t handOverSample16(uint16_t sample)
{
    // 16384 becomes 32768, but 32768 would become 65536, one past what the type holds, so it is
    // capped at 65535.
    return uint16_t(std::min(float(sample) * 2.0f, 65535.0f));
}

uint8_t documentSample8(float value)
{
    // Clamping first keeps the product within 0 to 255. The cast then drops the fraction: 0.5
    // gives 127.5 and is stored as 127.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// The rounding of halves away from zero recovers the capped top value: 32768 was handed over as
// 65535, comes back as 1.0, gives 32767.5 and rounds to 32768.
uint16_t documentSample16(float value)
{
    // The exact inverse of the hand-over doubling, so that every sample from 0 to 32768 comes back.
    return uint16_t(std::lround(double(std::clamp(value, 0.0f, 1.0f)) * 32767.5));
}

// Interleaves the planes into a buffer that starts as zeros, so pixels the mask leaves out stay
// zero. Whenever the result is null, savedPlane is left empty too.
std::shared_ptr<const Bitmap> CreateImage(const PluginCall& call, std::unique_ptr<SavedPlane>& savedPlane)
{
    HostFilterRecord& record = *call.filterRecord;
    savedPlane.reset();
    if (!isSupportedDocument(record)) {
        call.setResult(kHostBadParameters);
        return nullptr;
    }
    const int bytes = record.depth / 8;
    const HostRect32 filter = FilterRects::filterRect(record);
    const int width = filter.right - filter.left;
    const int height = filter.bottom - filter.top;
    const int planes = record.planes;
    const bool alpha = isAlphaCase(record);
    const PixelFormat format{bytes == 1 ? ComponentType::UInt8 : ComponentType::UInt16,
                             alpha ? AlphaLayout::PremultipliedLast : AlphaLayout::None, ByteOrder16::Little};
    // An image that cannot be held must not pass for an unchanged document.
    if (Bitmap::checkedBytesPerRow(width, height, format) == 0) {
        call.setResult(kHostMemoryFull);
        return nullptr;
    }
    // Rows are packed without padding: 100 pixels of four 16-bit planes take 800 bytes. Casting
    // the width first keeps the products out of int arithmetic.
    const std::size_t rowBytes = std::size_t(width) * planes * bytes;
    std::vector<uint8_t> buffer(rowBytes * height, 0);
    if (alpha)
        savedPlane = std::make_unique<SavedPlane>(std::size_t(width) * height * bytes, 0);

    const int tileHeight = record.outTileHeight;
    const int tileWidth = record.outTileWidth;
    // Must come before the divisions below, which a tile size of zero would break.
    if (tileHeight <= 0 || tileWidth <= 0) {
        call.setResult(kHostBadParameters);
        savedPlane.reset();
        return nullptr;
    }
    // Rounds up so that a partial tile at the edge is counted: a height of 1000 with tiles of 256
    // gives 1255 / 256 = 4 rows, the last one holding 232 lines.
    const int tilesDown = (tileHeight - 1 + height) / tileHeight;
    const int tilesAcross = (tileWidth - 1 + width) / tileWidth;
    const int total = tilesDown * tilesAcross;
    record.inputRate = kFixedOne;
    record.maskRate = kFixedOne;

    int done = 0;
    for (int row = 0; row < tilesDown; ++row) {
        for (int column = 0; column < tilesAcross; ++column) {
            HostRect32 tile;
            tile.top = filter.top + row * tileHeight;
            tile.left = filter.left + column * tileWidth;
            tile.bottom = std::min(tile.top + tileHeight, filter.bottom);
            tile.right = std::min(tile.left + tileWidth, filter.right);
            // Input and mask get the same tile, so one pair of x and y below indexes both.
            FilterRects::setInRect(record, tile);
            if (record.haveMask)
                FilterRects::setMaskRect(record, tile);
            for (int p = 0; p < planes; ++p) {
                setPlanes(record, int16_t(p));
                if (const HostError error = record.advanceState()) {
                    call.setResult(error);
                    savedPlane.reset();
                    return nullptr;
                }
                // Fetched again after each advance, because that is when the host fills these in
                // for the requested tile and plane.
                const auto* input = static_cast<const uint8_t*>(record.inData);
                const auto* mask = record.haveMask ? static_cast<const uint8_t*>(record.maskData) : nullptr;
                for (int x = 0; x < tile.right - tile.left; ++x) {
                    for (int y = 0; y < tile.bottom - tile.top; ++y) {
                        if (mask && mask[std::size_t(y) * record.maskRowBytes + x] == 0)
                            continue;
                        const uint8_t* source = input + std::size_t(y) * record.inRowBytes + std::size_t(x) * bytes;
                        // Places count from the filter rectangle's corner, wherever it lies.
                        const int imageX = tile.left - filter.left + x;
                        const int imageY = tile.top - filter.top + y;
                        // The place in the whole image, then the plane within the pixel: with four
                        // 8-bit planes, plane 2 of the pixel at x = 5 in the first row goes to
                        // byte 5 * 4 + 2 = 22.
                        uint8_t* target = buffer.data() + std::size_t(imageY) * rowBytes
                            + (std::size_t(imageX) * planes + p) * bytes;
                        if (bytes == 1) {
                            *target = *source;
                        } else {
                            // Copied through memcpy because a byte pointer need not be aligned for
                            // a 16-bit read.
                            uint16_t sample;
                            std::memcpy(&sample, source, 2);
                            const uint16_t converted = handOverSample16(sample);
                            std::memcpy(target, &converted, 2);
                        }
                        // Takes the source and not the converted sample, so a 16-bit plane stays
                        // in the host's scale and can go back without rounding.
                        if (alpha && p == 3)
                            std::memcpy(savedPlane->data() + (std::size_t(imageY) * width + imageX) * bytes, source,
                                        bytes);
                    }
                }
            }
            reportProgress(record, ++done, total);
            // The host is asked once per tile, after all its planes are in; cancelling discards
            // the partly filled image.
            if (aborted(record)) {
                call.setResult(kHostUserCanceled);
                savedPlane.reset();
                return nullptr;
            }
        }
    }
    auto image = Bitmap::make(width, height, format, std::move(buffer), rowBytes, documentColorSpace(record));
    if (!image)
        savedPlane.reset();
    return image;
}

Dictionary imagePropertiesFromFilterRecord(const HostFilterRecord& record)
{
    Dictionary properties;
    // Turns 16.16 fixed point into a plain number: 4718592 / 65536 = 72.
    properties.set(kImagePropertyDPIWidth, double(record.imageHRes) / 65536.0);
    properties.set(kImagePropertyDPIHeight, double(record.imageVRes) / 65536.0);
    return properties;
}

// The depth of the image selects the layout, and UpdateImage computes its sample offsets from
// these same layouts, so the two must change together. Null comes back for a null image, for a
// depth other than 1, 2 or 4 bytes, and for a failed conversion.
std::shared_ptr<const Bitmap> CreateBitmapDataForImage(const std::shared_ptr<const Bitmap>& image,
                                                       const ColorSpace& colorSpace)
{
    if (!image)
        return nullptr;
    const long bytes = image->bitsPerComponent() / 8;
    qInfo("Depth: %ld", bytes);
    PixelFormat format;
    switch (bytes) {
    case 1: format = PixelFormat::argb8(); break;
    case 2: format = PixelFormat::rgba16(); break;
    case 4: format = PixelFormat::rgbaF(); break;
    default:
        qInfo("Unsupported depth : %ld", bytes);
        return nullptr;
    }
    std::string error;
    auto converted = PixelConverter::convert(image, format, &error);
    if (!converted) {
        qInfo("Unable to create bitmap context.");
        return nullptr;
    }
    // Integer samples cannot leave their range, but float ones can, so only a float bitmap is
    // copied and clamped below.
    if (bytes != 4)
        return converted->withColorSpace(colorSpace);
    std::vector<uint8_t> pixels(std::size_t(converted->width()) * 16 * converted->height());
    for (int y = 0; y < converted->height(); ++y) {
        const auto* source = reinterpret_cast<const float*>(converted->row(y));
        // Target rows are packed at 16 bytes per pixel, four floats each, while source rows are
        // found through row(), whatever their stride.
        auto* target = reinterpret_cast<float*>(pixels.data() + std::size_t(y) * converted->width() * 16);
        for (int i = 0; i < converted->width() * 4; ++i)
            target[i] = std::clamp(source[i], 0.0f, 1.0f);
    }
    return Bitmap::make(converted->width(), converted->height(), format, std::move(pixels), 0, colorSpace);
}

// Requests the whole filter rectangle once per plane instead of going by tiles. When the host
// stops it part-way, nothing here restores the planes already written.
std::optional<QString> UpdateImage(const PluginCall& call, const std::shared_ptr<const Bitmap>& edited,
                                   const SavedPlane* savedPlane)
{
    HostFilterRecord& record = *call.filterRecord;
    const HostRect32 filter = FilterRects::filterRect(record);
    const int width = filter.right - filter.left;
    const int height = filter.bottom - filter.top;
    // A null image passes this test and is turned down further on, when CreateBitmapDataForImage
    // returns null for it.
    if (edited && (edited->width() != width || edited->height() != height)) {
        // The bitmap is indexed by the filter rectangle: another size cannot be placed.
        qInfo("Edited image is %dx%d, expected %dx%d.", edited->width(), edited->height(), width, height);
        return QStringLiteral("The edited image is %1 \u00d7 %2 pixels, but %3 \u00d7 %4 were sent.")
            .arg(edited->width())
            .arg(edited->height())
            .arg(width)
            .arg(height);
    }
    const auto bitmap = CreateBitmapDataForImage(edited, documentColorSpace(record));
    if (!bitmap) {
        qInfo("Unable to create bitmap data.");
        return QStringLiteral("The edited image cannot be turned into the document's planes.");
    }
    const long bytes = bitmap->bitsPerComponent() / 8;
    const int depthBytes = record.depth / 8;
    record.inputRate = kFixedOne;
    record.maskRate = kFixedOne;
    FilterRects::setInRect(record, filter);
    FilterRects::setOutRect(record, filter);
    if (record.haveMask)
        FilterRects::setMaskRect(record, filter);
    // When set, pixels the mask leaves out are written as well.
    const bool ignoreSelection = call.params && call.params->ignoreSelection;

    for (int p = 0; p < record.planes; ++p) {
        setPlanes(record, int16_t(p));
        if (const HostError error = record.advanceState()) {
            call.setResult(error);
            return std::nullopt;
        }
        auto* output = static_cast<uint8_t*>(record.outData);
        const auto* mask = static_cast<const uint8_t*>(record.maskData);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                if (!ignoreSelection && record.haveMask && mask && mask[std::size_t(y) * record.maskRowBytes + x] == 0)
                    continue;
                const uint8_t* pixel = bitmap->row(y) + std::size_t(x) * bitmap->bytesPerPixel();
                // Samples pass through the range 0 to 1 because the edited image may differ in
                // depth from the document: an 8-bit 128 becomes about 0.502 and is stored in a
                // 16-bit document as 16448.
                float value = 0.0f;
                if (bytes == 4) {
                    std::memcpy(&value, pixel + p * 4, 4);
                } else if (bytes == 2) {
                    uint16_t sample;
                    std::memcpy(&sample, pixel + p * 2, 2);
                    value = float(sample / 65535.0);
                } else if (bytes == 1) {
                    // Alpha comes first in the 8-bit layout, so red, green and blue sit at bytes 1
                    // to 3; the other two layouts start with red and need no shift.
                    value = p < 3 ? float(pixel[p + 1] / 255.0) : 0.0f;
                } else {
                    qInfo("Invalid depth: %ld", bytes);
                }
                uint8_t* target = output + std::size_t(y) * record.outRowBytes + std::size_t(x) * depthBytes;
                const bool restoreSaved = p == 3 && savedPlane;
                // Indexed by the packed width, as CreateImage stored it, and not by the host's row
                // bytes. The saved sample is in the document's own scale, so it is copied as it
                // is.
                const uint8_t* saved = restoreSaved
                    ? savedPlane->data() + (std::size_t(y) * width + x) * depthBytes : nullptr;
                if (depthBytes == 1) {
                    *target = saved ? *saved : documentSample8(value);
                } else {
                    const uint16_t sample = documentSample16(value);
                    std::memcpy(target, saved ? static_cast<const void*>(saved) : &sample, 2);
                }
            }
        }
        // Progress is counted in planes here, not in tiles as in CreateImage, and a cancel takes
        // effect between planes.
        reportProgress(record, p + 1, record.planes);
        if (aborted(record)) {
            call.setResult(kHostUserCanceled);
            return std::nullopt;
        }
    }
    releaseWorkBuffer(call);
    return std::nullopt;
}
