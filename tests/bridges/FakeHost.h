#pragma once

// A host for the filter plug-in: it keeps one document in planes, answers the plug-in's
// callbacks from it, and drives PluginMain from the built library loaded with dlopen.

#include "bridges/plugin/HostInterface.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct FakeHandle
{
    std::vector<char> bytes;
    int locks = 0;
};

struct FakeHost
{
    FakeHost();
    ~FakeHost();

    // The document.
    int width = 8, height = 6, planes = 3, depth = 8;
    int16_t mode = kImageModeRGBColor;
    std::vector<std::vector<uint16_t>> samples; // [plane][y * width + x]
    std::vector<uint8_t> selection;              // empty: no selection; else one byte per pixel
    HostRect32 filter{0, 0, 6, 8};

    void fill(uint16_t (*value)(int plane, int x, int y));
    uint16_t sample(int plane, int x, int y) const { return samples[plane][std::size_t(y) * width + x]; }

    // Host answers.
    std::optional<intptr_t> playingAction;
    std::optional<QByteArray> title;
    bool abortAfterFirstCheck = false;
    int progressReports = 0;
    int advanceCalls = 0;
    std::vector<std::pair<FourCharCode, QByteArray>> descriptorEntries; // the step's descriptor
    bool hasDescriptor = false;
    int32_t playInfo = kPlayInfoDisplay;

    HostFilterRecord record{};
    HostBigDocument bigDocument{};
    HostHandleProcs handleProcs{};
    HostPropertyProcs propertyProcs{};
    HostDescriptorParameters descriptorParameters{};
    HostReadDescriptorProcs readProcs{};
    HostWriteDescriptorProcs writeProcs{};
    intptr_t dataSlot = 0;
    std::vector<std::vector<char>> inBuffers;

    // Prepares the record for a run from the document above.
    void setUp();
    int16_t call(int16_t selector);
    // The descriptor the plug-in left in the host's parameters, decoded.
    std::vector<std::pair<FourCharCode, QByteArray>> storedDescriptor() const;
    int liveHandles() const;
    // Descriptor entries as this host encodes them.
    static QByteArray unitFloatEntry(FourCharCode unit, double value);
    static QByteArray enumeratedEntry(FourCharCode type, FourCharCode value);

    // Loaded plug-in.
    static void* library();
    static void (*pluginMain())(int16_t, void*, intptr_t*, int16_t*);

    // Pixel traffic.
    HostError advance();
    void commitOutput();
    HostRect32 pendingOut{};
    int pendingPlane = -1;
    std::vector<char> outBuffer;
    std::vector<uint8_t> maskBuffer;
};
