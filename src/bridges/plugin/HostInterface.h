#pragma once

// The filter interface between a host application and a filter plug-in: the records the host
// passes to PluginMain and the callbacks the plug-in reaches through them. Plain C layout, so a
// host in any language can fill it.

#include <cstdint>

extern "C" {

typedef int16_t HostError;
typedef int32_t Fixed16; // 16.16 fixed point
typedef uint32_t FourCharCode;
typedef struct HostHandleRecord* HostHandle;
typedef struct HostReadDescriptor* HostReadRef;
typedef struct HostWriteDescriptor* HostWriteRef;

enum : int16_t {
    kFilterSelectorAbout = 0,
    kFilterSelectorParameters = 1,
    kFilterSelectorPrepare = 2,
    kFilterSelectorStart = 3,
    kFilterSelectorContinue = 4,
    kFilterSelectorFinish = 5,
};

enum : HostError {
    kHostNoError = 0,
    kHostUserCanceled = -128,
    kHostMemoryFull = -108,
    kHostDiskFull = -34,
    kHostIOError = -36,
    kHostBadParameters = -30100,
    kHostNoBasicSuite = -30900,
    kHostDescriptorUnexpectedKey = -19,
    kHostDescriptorNoWriter = -1715,
    // A positive result: the plug-in has already told the user why the filter failed, so the
    // host adds no message of its own.
    kHostErrorReported = 1,
};

enum : int16_t {
    kImageModeGrayScale = 1,
    kImageModeRGBColor = 3,
    kImageModeCMYKColor = 4,
    kImageModeMultichannel = 7,
    kImageModeDuotone = 8,
    kImageModeLabColor = 9,
    kImageModeGray16 = 10,
    kImageModeRGB48 = 11,
    kImageModeLab48 = 12,
    kImageModeCMYK64 = 13,
    kImageModeDeepMultichannel = 14,
    kImageModeDuotone16 = 15,
    kImageModeRGB96 = 16,
    kImageModeGray32 = 17,
};

constexpr FourCharCode hostFourCharCode(const char (&code)[5])
{
    return (FourCharCode(uint8_t(code[0])) << 24) | (FourCharCode(uint8_t(code[1])) << 16)
        | (FourCharCode(uint8_t(code[2])) << 8) | FourCharCode(uint8_t(code[3]));
}

typedef struct HostRect32 {
    int32_t top, left, bottom, right;
} HostRect32;

typedef struct HostHandleProcs {
    HostHandle (*newProc)(int32_t size);
    void (*disposeProc)(HostHandle handle);
    int32_t (*getSizeProc)(HostHandle handle);
    char* (*lockProc)(HostHandle handle, uint8_t moveHigh);
    void (*unlockProc)(HostHandle handle);
} HostHandleProcs;

typedef struct HostPropertyProcs {
    // Simple properties answer through `simpleProperty`, complex ones through a new handle the
    // caller disposes of.
    HostError (*getPropertyProc)(FourCharCode signature, FourCharCode key, int32_t index,
                                 intptr_t* simpleProperty, HostHandle* complexProperty);
} HostPropertyProcs;

typedef struct HostReadDescriptorProcs {
    HostReadRef (*openReadDescriptorProc)(HostHandle descriptor, const FourCharCode* keys);
    HostError (*closeReadDescriptorProc)(HostReadRef reader);
    uint8_t (*getKeyProc)(HostReadRef reader, FourCharCode* key, FourCharCode* type, int32_t* flags);
    HostError (*getAliasProc)(HostReadRef reader, HostHandle* alias);
    HostError (*getUnitFloatProc)(HostReadRef reader, FourCharCode* unit, double* value);
    HostError (*getEnumeratedProc)(HostReadRef reader, FourCharCode* value);
    HostError (*getBooleanProc)(HostReadRef reader, uint8_t* value);
} HostReadDescriptorProcs;

typedef struct HostWriteDescriptorProcs {
    HostWriteRef (*openWriteDescriptorProc)(void);
    HostError (*closeWriteDescriptorProc)(HostWriteRef writer, HostHandle* descriptor);
    HostError (*putAliasProc)(HostWriteRef writer, FourCharCode key, HostHandle alias);
    HostError (*putUnitFloatProc)(HostWriteRef writer, FourCharCode key, FourCharCode unit, const double* value);
    HostError (*putEnumeratedProc)(HostWriteRef writer, FourCharCode key, FourCharCode type, FourCharCode value);
    HostError (*putBooleanProc)(HostWriteRef writer, FourCharCode key, uint8_t value);
} HostWriteDescriptorProcs;

enum : int32_t { kPlayInfoDontDisplay = 0, kPlayInfoDisplay = 1, kPlayInfoSilent = 2 };

typedef struct HostDescriptorParameters {
    HostHandle descriptor; // owned by whoever holds it; the plug-in disposes of what it takes
    int32_t playInfo;
    int32_t recordInfo;
    HostReadDescriptorProcs* readDescriptorProcs;
    HostWriteDescriptorProcs* writeDescriptorProcs;
} HostDescriptorParameters;

typedef struct HostBigDocument {
    int32_t pluginUsing32BitCoordinates;
    HostRect32 filterRect32, inRect32, outRect32, maskRect32;
} HostBigDocument;

// Suites reached through the basic suite (the records' sSPBasic).
typedef struct HostBasicSuite {
    HostError (*acquireSuite)(const char* name, int32_t version, const void** suite);
    HostError (*releaseSuite)(const char* name, int32_t version);
} HostBasicSuite;

typedef struct HostActionDescriptor* HostDescriptorRef;

#define kHostDescriptorRegistrySuite "kelvane.host.DescriptorRegistry"
enum : int32_t { kHostDescriptorRegistrySuiteVersion = 1 };
typedef struct HostDescriptorRegistrySuite {
    HostError (*registerDescriptor)(const char* key, HostDescriptorRef descriptor, uint8_t persistent);
    HostError (*getDescriptor)(const char* key, HostDescriptorRef* descriptor);
} HostDescriptorRegistrySuite;

#define kHostActionDescriptorSuite "kelvane.host.ActionDescriptor"
enum : int32_t { kHostActionDescriptorSuiteVersion = 3 };
typedef struct HostActionDescriptorSuite {
    HostError (*make)(HostDescriptorRef* descriptor);
    HostError (*free)(HostDescriptorRef descriptor);
    HostError (*putData)(HostDescriptorRef descriptor, FourCharCode key, int32_t length, const void* data);
    HostError (*getDataLength)(HostDescriptorRef descriptor, FourCharCode key, int32_t* length);
    HostError (*getData)(HostDescriptorRef descriptor, FourCharCode key, void* data);
} HostActionDescriptorSuite;

typedef struct HostBufferRecord* HostBufferID;
typedef struct HostBufferProcs {
    HostError (*allocateProc)(int32_t size, HostBufferID* buffer);
    char* (*lockProc)(HostBufferID buffer, uint8_t moveHigh);
    void (*unlockProc)(HostBufferID buffer);
    void (*freeProc)(HostBufferID buffer);
} HostBufferProcs;

// Planar 8-bit pixels for the host to draw.
typedef struct HostPixelMap {
    int32_t version;
    HostRect32 bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
    void* mat;
    void* masks;
} HostPixelMap;

// Draws `source` of the pixel map with its top-left corner at (dstRow, dstCol) of the platform
// drawing context (for this plug-in a QPainter*).
typedef HostError (*HostDisplayPixelsProc)(const HostPixelMap* source, const HostRect32* srcRect, int32_t dstRow,
                                           int32_t dstCol, void* platformContext);

typedef HostError (*HostAdvanceStateProc)(void);
typedef uint8_t (*HostAbortProc)(void);
typedef void (*HostProgressProc)(int32_t done, int32_t total);

typedef struct HostFilterRecord {
    void* sSPBasic;
    HostHandle parameters;

    int32_t maxSpace;
    int32_t bufferSpace;

    int16_t imageMode;
    int16_t planes;
    int16_t depth; // bits per sample: 8, 16 or 32
    Fixed16 imageHRes, imageVRes;

    // 16-bit rectangles, used when the host has no big-document record
    HostRect32 filterRect, inRect, outRect, maskRect;
    HostBigDocument* bigDocumentData;

    int16_t inLoPlane, inHiPlane, outLoPlane, outHiPlane;
    Fixed16 inputRate, maskRate;
    int16_t inputPadding, maskPadding;
    int16_t outTileHeight, outTileWidth;

    // Filled by the host on advance-state for the requested rectangles and plane.
    const void* inData;
    int32_t inRowBytes;
    void* outData;
    int32_t outRowBytes;
    uint8_t haveMask;
    const void* maskData;
    int32_t maskRowBytes;

    HostAdvanceStateProc advanceState;
    HostAbortProc abortProc;
    HostProgressProc progressProc;
    HostHandleProcs* handleProcs;
    HostBufferProcs* bufferProcs;
    HostDisplayPixelsProc displayPixels;
    HostPropertyProcs* propertyProcs;
    HostDescriptorParameters* descriptorParameters;

    uint8_t canUseICCProfiles;
    HostHandle iCCprofileData;
    int32_t iCCprofileSize;
} HostFilterRecord;

typedef struct HostAboutRecord {
    void* sSPBasic;
    void* plugInRef;
} HostAboutRecord;

// The plug-in's one entry point. `data` is the host's slot for the plug-in's data handle.
void PluginMain(int16_t selector, void* record, intptr_t* data, int16_t* result);

} // extern "C"
