#pragma once

#include "bridges/plugin/ImageHandOver.h"

#include <cstdint>
#include <memory>
#include <vector>

// Whole-rectangle transfers between the host's planes and a four-channel interleaved buffer
// (R G B A, samples of the document's depth), for callers that work in that layout.

struct FourChannelBuffer
{
    int width = 0;
    int height = 0;
    int bytesPerSample = 1;
    std::vector<uint8_t> samples; // width x height x 4 samples
};

// Copies the host's current input plane (the filter rectangle after advance-state) into
// `channel`; unselected pixels are skipped unless the selection is ignored. 16-bit samples are
// scaled by 255/128.
void TKUpdateDataWithPlane(const PluginCall& call, int channel, FourChannelBuffer& buffer);
// Copies `channel` back into the host's current output plane the same way (16-bit samples
// divided by 255/128); the fourth channel keeps a saved transparency sample that is not fully
// opaque.
void TKUpdatePlaneWithData(const PluginCall& call, int channel, const FourChannelBuffer& buffer,
                           const SavedPlane* savedPlane);
// Reads every plane of the filter rectangle into a four-channel image (opaque without a fourth
// plane); sets the result cell when the host refuses a plane.
std::shared_ptr<const Bitmap> TKCreateCGImageWithFilterRecord(const PluginCall& call);
// An empty four-channel bitmap of the image's size in the document's depth and colour space.
std::shared_ptr<const Bitmap> CreateBitmapContext(const PluginCall& call, const Bitmap& image, std::size_t& rowBytes);
