#pragma once

#include "bridges/plugin/PluginRecords.h"
#include "platform/foundation/Dictionary.h"
#include "platform/graphics/Bitmap.h"

#include <cstdint>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The transparency plane of an RGB document, kept as the host gave it while the image is away.
using SavedPlane = std::vector<uint8_t>;

// The document's pixels inside the filter rectangle as one image; sets the result cell on
// failure. `savedPlane` receives the transparency plane in the alpha case.
std::shared_ptr<const Bitmap> CreateImage(const PluginCall& call, std::unique_ptr<SavedPlane>& savedPlane);

// The hand-over file's properties: the document's resolution.
Dictionary imagePropertiesFromFilterRecord(const HostFilterRecord& record);

// The edited image as four premultiplied components per pixel in its own depth: 8-bit A R G B,
// 16-bit R G B A, or float R G B A clamped to 0..1.
std::shared_ptr<const Bitmap> CreateBitmapDataForImage(const std::shared_ptr<const Bitmap>& image,
                                                       const ColorSpace& colorSpace);

// Writes the edited image into the document's planes inside the filter rectangle. Answers why
// the image cannot be placed there, before anything is written; nothing when it was written or
// the host stopped the writing (its code is then in the result cell).
std::optional<QString> UpdateImage(const PluginCall& call, const std::shared_ptr<const Bitmap>& edited,
                                   const SavedPlane* savedPlane);

// The document's ICC profile when the host offers one, else device RGB.
ColorSpace documentColorSpace(const HostFilterRecord& record);

// The sample written back for a normalised value: 8-bit and 16-bit documents.
uint8_t documentSample8(float value);
uint16_t documentSample16(float value);
// The hand-over value of a 16-bit document sample (host range 0..32768).
uint16_t handOverSample16(uint16_t sample);
