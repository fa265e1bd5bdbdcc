#pragma once

#include "bridges/plugin/PluginRecords.h"

#include <QWidget>

// How the filter rectangle is shrunk into a preview of the drawn size.
struct PreviewScale
{
    HostRect32 previewRect{};
    float scaleFactor = 1.0f;
    int sampling = 1; // whole part of the factor: every n-th pixel
};
PreviewScale previewScaleFor(const HostRect32& filterRect, int drawnWidth, int drawnHeight);

// The 8-bit display mode of a document mode.
int16_t displayModeFor(int16_t documentMode);

// One preview sample from a host sample of `depth` bits.
uint8_t previewSample(const uint8_t* sample, int depth);

// Shows a scaled copy of the document's filter rectangle, drawn by the host. Works while the
// call it is given is in progress.
class TKProxyView : public QWidget
{
public:
    TKProxyView(const PluginCall& call, QWidget* parent = nullptr);
    ~TKProxyView() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updatePreview(const QRect& drawn, void* painter);

    PluginCall call_;
};

// Releases the preview and work buffers of the data record.
void TKDeleteProxyBuffer(const PluginCall& call);
