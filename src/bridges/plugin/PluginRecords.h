#pragma once

#include "bridges/plugin/HostInterface.h"

#include <cstdint>

// Kept by the host in the filter record's parameters handle.
struct ParameterRecord
{
    int16_t amount;
    int16_t disposition;
    uint8_t ignoreSelection;
};

// Kept by the host in the plug-in's data handle, from one selector and one run to the next.
struct DataRecord
{
    uint8_t askForParameters;
    void* workBufferID;
    void* workBuffer;
    HostRect32 previewRect;
    float scaleFactor;
    void* previewBufferID;
    void* previewBuffer;
    int32_t previewWidth, previewHeight, previewPlaneSize;
    char presetPath[256]; // NUL-terminated UTF-8
};

// The values one PluginMain call works with; set on entry, valid until it returns.
struct PluginCall
{
    HostFilterRecord* filterRecord = nullptr;
    intptr_t* dataHandle = nullptr;
    int16_t* result = nullptr;
    void* basicSuite = nullptr;
    ParameterRecord* params = nullptr;
    DataRecord* data = nullptr;

    void setResult(int16_t value) const { *result = value; }
    int16_t currentResult() const { return *result; }
};
