/*
 * Paints a reduced copy of the filter rectangle by asking the host for subsampled pixels and
 * handing them back to the host for display. Each paint works out the scale, sets the request in
 * the filter record, fetches one plane at a time into a host-allocated buffer as 8-bit samples,
 * and has the host draw that buffer centred. Sizes, scale and buffers are kept in the call's data
 * record, where other code can use them after the paint. The buffers live until the next paint
 * replaces them or TKDeleteProxyBuffer is called.
 */
#include "bridges/plugin/TKProxyView.h"

#include "bridges/plugin/FilterRects.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <cstring>

// The factor is the size ratio plus one, so its whole part always exceeds the ratio and the result
// fits. A 1000 by 500 rectangle drawn in 204 by 104 has 200 by 100 to use: both sides give 6, the
// sampling is 6 and the preview is 166 by 83. The lower limit of 1 on the usable size prevents a
// division by zero.
PreviewScale previewScaleFor(const HostRect32& filter, int drawnWidth, int drawnHeight)
{
    PreviewScale scale;
    const int fw = filter.right - filter.left;
    const int fh = filter.bottom - filter.top;
    // Two points of margin on every side.
    const int pw = std::max(1, std::min(drawnWidth - 4, fw));
    const int ph = std::max(1, std::min(drawnHeight - 4, fh));
    // Whole quotients are compared, so sides that differ only in the fraction count as equal, and
    // a tie goes to the height.
    const bool alongWidth = (fw + pw) / pw > (fh + ph) / ph;
    const float factor = alongWidth ? float(fw + pw) / float(pw) : float(fh + ph) / float(ph);
    scale.sampling = std::max(1, int(factor));
    scale.previewRect = {filter.top / scale.sampling, filter.left / scale.sampling, filter.bottom / scale.sampling,
                         filter.right / scale.sampling};
    const int previewWidth = scale.previewRect.right - scale.previewRect.left;
    const int previewHeight = scale.previewRect.bottom - scale.previewRect.top;
    // Measured again from the truncated preview, so it matches what is shown: 500 / 83 is about
    // 6.02, not 6. A preview side of zero falls back to the unrounded factor.
    if (alongWidth)
        scale.scaleFactor = previewWidth > 0 ? float(fw) / float(previewWidth) : factor;
    else
        scale.scaleFactor = previewHeight > 0 ? float(fh) / float(previewHeight) : factor;
    return scale;
}

int16_t displayModeFor(int16_t mode)
{
    switch (mode) {
    case kImageModeGray16:
    case kImageModeGray32: return kImageModeGrayScale;
    case kImageModeRGB48:
    case kImageModeRGB96: return kImageModeRGBColor;
    case kImageModeLab48: return kImageModeLabColor;
    case kImageModeCMYK64: return kImageModeCMYKColor;
    case kImageModeDeepMultichannel: return kImageModeMultichannel;
    case kImageModeDuotone16: return kImageModeDuotone;
    default: return mode;
    }
}

// The samples are copied out with memcpy because the byte pointer need not be aligned for wider
// types. At 16 bits, 32768 becomes 327680 / 1285 = 255. Float samples are clamped to 0 to 1 first,
// as converting an out-of-range value to a byte is undefined; 0.5 gives 127.
uint8_t previewSample(const uint8_t* sample, int depth)
{
    if (depth == 16) {
        uint16_t value;
        std::memcpy(&value, sample, 2);
        return uint8_t(value * 10 / 1285);
    }
    if (depth == 32) {
        float value;
        std::memcpy(&value, sample, 4);
        return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f);
    }
    return *sample;
}

// Keeps its own copy of the call, but the filter record and data record are reached through
// pointers in it, so both must outlive every paint.
TKProxyView::TKProxyView(const PluginCall& call, QWidget* parent)
    : QWidget(parent)
    , call_(call)
{
}

TKProxyView::~TKProxyView() = default;

void TKProxyView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    updatePreview(event->rect(), &painter);
}

void TKProxyView::updatePreview(const QRect& drawn, void* painter)
{
    qInfo("in drawRect, %f %f %f %f", double(drawn.x()), double(drawn.y()), double(drawn.width()),
          double(drawn.height()));
    HostFilterRecord& record = *call_.filterRecord;
    DataRecord& data = *call_.data;
    if (!record.bufferProcs || !record.displayPixels || !record.advanceState)
        return;
    const HostRect32 filter = FilterRects::filterRect(record);
    const PreviewScale scale = previewScaleFor(filter, drawn.width(), drawn.height());
    data.scaleFactor = scale.scaleFactor;
    data.previewRect = scale.previewRect;
    const HostRect32 scaled = scale.previewRect;
    FilterRects::setInRect(record, scaled);
    FilterRects::setMaskRect(record, scaled);
    // The rate is a 16.16 fixed-point number, so the whole sampling step goes into the upper half:
    // 6 becomes 393216.
    record.inputRate = record.maskRate = Fixed16(scale.sampling << 16);
    record.inputPadding = record.maskPadding = 255;
    data.previewWidth = scaled.right - scaled.left;
    data.previewHeight = scaled.bottom - scaled.top;
    data.previewPlaneSize = data.previewWidth * data.previewHeight;
    if (data.previewPlaneSize <= 0)
        return;

    // Must come before the new allocations, which overwrite the stored identifiers; the previous
    // paint's buffers could not be freed afterwards.
    TKDeleteProxyBuffer(call_);
    const HostBufferProcs& buffers = *record.bufferProcs;
    HostBufferID preview = nullptr, work = nullptr;
    if (buffers.allocateProc(data.previewPlaneSize * record.planes, &preview) != 0 || !preview)
        return;
    // Stored before locking, so TKDeleteProxyBuffer can still release the buffer when the lock
    // yields no address. The work buffer is handled alike, but the preview is drawn even without
    // it.
    data.previewBufferID = preview;
    data.previewBuffer = buffers.lockProc(preview, true);
    if (buffers.allocateProc(data.previewPlaneSize, &work) == 0 && work) {
        data.workBufferID = work;
        data.workBuffer = buffers.lockProc(work, true);
        if (data.workBuffer)
            std::memset(data.workBuffer, 1, std::size_t(data.previewPlaneSize));
    }
    if (!data.previewBuffer)
        return;

    const int bytes = record.depth / 8;
    auto* target = static_cast<uint8_t*>(data.previewBuffer);
    // Low and high plane are the same, so each advanceState call delivers one plane. The target
    // holds whole planes one after another without row padding, while the host's rows are
    // inRowBytes apart. A failed call ends the paint with nothing displayed.
    for (int p = 0; p < record.planes; ++p) {
        record.inLoPlane = record.inHiPlane = int16_t(p);
        if (record.advanceState() != 0 || !record.inData)
            return;
        const auto* input = static_cast<const uint8_t*>(record.inData);
        for (int y = 0; y < data.previewHeight; ++y)
            for (int x = 0; x < data.previewWidth; ++x)
                target[std::size_t(p) * data.previewPlaneSize + std::size_t(y) * data.previewWidth + x] =
                    previewSample(input + std::size_t(y) * record.inRowBytes + std::size_t(x) * bytes, record.depth);
    }

    HostPixelMap map{};
    map.version = 1;
    map.bounds = scaled;
    // The samples have been reduced to 8 bits, so a deep document mode must be replaced by its
    // 8-bit counterpart to match the buffer.
    map.imageMode = displayModeFor(record.imageMode);
    map.rowBytes = data.previewWidth;
    map.colBytes = 1;
    map.planeBytes = data.previewPlaneSize;
    map.baseAddr = data.previewBuffer;
    // Centred: a smaller copy moves in by half the difference, a larger one is cut on both sides.
    HostRect32 source = scaled;
    // Row and column are in widget coordinates, while source stays in preview coordinates. A
    // preview 83 high in a drawn height of 104 moves down by 10. Equal sizes take the else branch
    // with a shift of zero.
    int32_t row = drawn.y(), column = drawn.x();
    if (data.previewHeight < drawn.height())
        row += (drawn.height() - data.previewHeight) / 2;
    else {
        source.top += (data.previewHeight - drawn.height()) / 2;
        source.bottom = source.top + drawn.height();
    }
    if (data.previewWidth < drawn.width())
        column += (drawn.width() - data.previewWidth) / 2;
    else {
        source.left += (data.previewWidth - drawn.width()) / 2;
        source.right = source.left + drawn.width();
    }
    record.displayPixels(&map, &source, row, column, painter);
}

// Each buffer is unlocked before it is freed, and its identifier is then cleared, so a repeated
// call finds nothing to release. The addresses are cleared too, since they point into the freed
// memory.
void TKDeleteProxyBuffer(const PluginCall& call)
{
    HostFilterRecord& record = *call.filterRecord;
    DataRecord& data = *call.data;
    if (!record.bufferProcs)
        return;
    for (auto* id : {&data.previewBufferID, &data.workBufferID}) {
        if (*id) {
            auto buffer = static_cast<HostBufferID>(*id);
            record.bufferProcs->unlockProc(buffer);
            record.bufferProcs->freeProc(buffer);
            *id = nullptr;
        }
    }
    data.previewBuffer = nullptr;
    data.workBuffer = nullptr;
}
