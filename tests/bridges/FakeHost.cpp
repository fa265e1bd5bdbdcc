/*
 * Serves a filter plug-in from memory so that tests can run it and inspect what it did. The
 * constructor fills tables of callbacks, setUp puts the document and those tables into the record,
 * and call enters the plug-in with it. During that call the plug-in asks for pixels through
 * advanceState, and each request first stores the output of the one before; call stores the last.
 * Descriptors travel as bytes in a handle, which a reader unpacks and a writer packs again. The
 * callbacks share two file-level variables, the host now in use and the set of live handles, so
 * one host runs at a time.
 */
#include "FakeHost.h"

#include <cstring>
#include <dlfcn.h>
#include <set>
#include <stdexcept>

namespace {

// The callbacks are plain functions that receive no host, so they find it here. The constructor
// and call set it, and the destructor clears it.
FakeHost* current = nullptr;
// newHandle adds to this and disposeHandle removes from it; whatever is left has not been disposed
// of. It is shared by all hosts in the process.
std::set<FakeHandle*> liveHandleSet;

FakeHandle* asFake(HostHandle handle)
{
    return reinterpret_cast<FakeHandle*>(handle);
}

HostHandle newHandle(int32_t size)
{
    auto* handle = new FakeHandle;
    // A negative size gives an empty handle. The filler is not zero, so code that reads the bytes
    // before writing them does not find zeros.
    handle->bytes.assign(std::size_t(std::max(size, 0)), '\x5a');
    liveHandleSet.insert(handle);
    return reinterpret_cast<HostHandle>(handle);
}

HostHandle handleWith(const QByteArray& bytes)
{
    HostHandle handle = newHandle(int32_t(bytes.size()));
    std::memcpy(asFake(handle)->bytes.data(), bytes.constData(), std::size_t(bytes.size()));
    return handle;
}

void disposeHandle(HostHandle handle)
{
    // Erasing comes before the delete and tells whether the handle was live, so a second disposal
    // throws instead of freeing the memory twice.
    if (!liveHandleSet.erase(asFake(handle)))
        throw std::logic_error("disposing of a handle that does not exist");
    delete asFake(handle);
}

int32_t handleSize(HostHandle handle)
{
    return int32_t(asFake(handle)->bytes.size());
}

char* lockHandle(HostHandle handle, uint8_t)
{
    // Locks are only counted; a locked handle can still be disposed of.
    ++asFake(handle)->locks;
    return asFake(handle)->bytes.data();
}

void unlockHandle(HostHandle handle)
{
    --asFake(handle)->locks;
}

// "plip" answers through simple and "titl" through complex. The title is a new handle at each
// request and the host keeps no reference to it, so it counts as live until the receiver disposes
// of it.
HostError getProperty(FourCharCode signature, FourCharCode key, int32_t index, intptr_t* simple, HostHandle* complex)
{
    if (signature != hostFourCharCode("8BIM") || index != 0)
        return -1;
    if (key == hostFourCharCode("plip")) {
        if (!current->playingAction)
            return -1;
        *simple = *current->playingAction;
        return 0;
    }
    if (key == hostFourCharCode("titl")) {
        if (!current->title)
            return -1;
        *complex = handleWith(*current->title);
        return 0;
    }
    return -1;
}

// A descriptor handle holds entries of key (4 bytes), length (4 bytes) and bytes.
QByteArray encodeDescriptor(const std::vector<std::pair<FourCharCode, QByteArray>>& entries)
{
    // Numbers are stored in the machine's own byte order. A Boolean entry takes 4 + 4 + 1 = 9
    // bytes.
    QByteArray encoded;
    for (const auto& [key, bytes] : entries) {
        encoded.append(reinterpret_cast<const char*>(&key), 4);
        const int32_t size = int32_t(bytes.size());
        encoded.append(reinterpret_cast<const char*>(&size), 4);
        encoded.append(bytes);
    }
    return encoded;
}

std::vector<std::pair<FourCharCode, QByteArray>> decodeDescriptor(const std::vector<char>& bytes)
{
    std::vector<std::pair<FourCharCode, QByteArray>> entries;
    std::size_t at = 0;
    // Fewer than 8 bytes left cannot hold an entry's head and end the loop. With a single 9-byte
    // entry, at goes from 0 to 9, and 17 <= 9 fails.
    while (at + 8 <= bytes.size()) {
        FourCharCode key;
        int32_t size;
        std::memcpy(&key, bytes.data() + at, 4);
        std::memcpy(&size, bytes.data() + at + 4, 4);
        entries.emplace_back(key, QByteArray(bytes.data() + at + 8, size));
        at += 8 + std::size_t(size);
    }
    return entries;
}

struct Reader
{
    std::vector<std::pair<FourCharCode, QByteArray>> entries;
    std::size_t next = 0;
};

struct Writer
{
    std::vector<std::pair<FourCharCode, QByteArray>> entries;
};

HostReadRef openReader(HostHandle descriptor, const FourCharCode*)
{
    // The reader holds its own decoded copy, so it does not depend on the handle afterwards.
    // closeReader frees it.
    auto* reader = new Reader{decodeDescriptor(asFake(descriptor)->bytes)};
    return reinterpret_cast<HostReadRef>(reader);
}

HostError closeReader(HostReadRef reader)
{
    delete reinterpret_cast<Reader*>(reader);
    return 0;
}

// Looks at the next entry without moving past it; only reading the value advances. The type is
// reported as "alis" for every entry, so the caller has to choose the getter by key.
uint8_t getKey(HostReadRef ref, FourCharCode* key, FourCharCode* type, int32_t* flags)
{
    auto* reader = reinterpret_cast<Reader*>(ref);
    if (reader->next >= reader->entries.size())
        return false;
    *key = reader->entries[reader->next].first;
    *type = hostFourCharCode("alis");
    *flags = 0;
    return true;
}

HostError getAlias(HostReadRef ref, HostHandle* alias)
{
    auto* reader = reinterpret_cast<Reader*>(ref);
    *alias = handleWith(reader->entries[reader->next++].second);
    return 0;
}

// Returns the entry and steps past it, so a getter that then rejects the size has still consumed
// it. Call it only after getKey has returned true, as the position is not checked here.
QByteArray& currentEntry(HostReadRef ref)
{
    auto* reader = reinterpret_cast<Reader*>(ref);
    return reader->entries[reader->next++].second;
}

HostError getUnitFloat(HostReadRef ref, FourCharCode* unit, double* value)
{
    const QByteArray& bytes = currentEntry(ref);
    // 4 bytes of unit and 8 of double, as unitFloatEntry lays them out.
    if (bytes.size() != 12)
        return -1;
    std::memcpy(unit, bytes.constData(), 4);
    std::memcpy(value, bytes.constData() + 4, 8);
    return 0;
}

HostError getEnumerated(HostReadRef ref, FourCharCode* value)
{
    const QByteArray& bytes = currentEntry(ref);
    if (bytes.size() != 8)
        return -1;
    // The first 4 bytes hold the enumeration's type, which is skipped.
    std::memcpy(value, bytes.constData() + 4, 4);
    return 0;
}

HostError getBoolean(HostReadRef ref, uint8_t* value)
{
    const QByteArray& bytes = currentEntry(ref);
    if (bytes.size() != 1)
        return -1;
    *value = uint8_t(bytes[0]);
    return 0;
}

HostWriteRef openWriter()
{
    return reinterpret_cast<HostWriteRef>(new Writer);
}

// Hands the caller a new handle and frees the writer, so the reference must not be used again.
// With no entries the handle is empty but not null.
HostError closeWriter(HostWriteRef ref, HostHandle* descriptor)
{
    auto* writer = reinterpret_cast<Writer*>(ref);
    *descriptor = handleWith(encodeDescriptor(writer->entries));
    delete writer;
    return 0;
}

HostError putAlias(HostWriteRef ref, FourCharCode key, HostHandle alias)
{
    // The bytes are copied, so the alias handle stays with the caller.
    const auto& bytes = asFake(alias)->bytes;
    reinterpret_cast<Writer*>(ref)->entries.emplace_back(key, QByteArray(bytes.data(), int(bytes.size())));
    return 0;
}

HostError putUnitFloat(HostWriteRef ref, FourCharCode key, FourCharCode unit, const double* value)
{
    reinterpret_cast<Writer*>(ref)->entries.emplace_back(key, FakeHost::unitFloatEntry(unit, *value));
    return 0;
}

HostError putEnumerated(HostWriteRef ref, FourCharCode key, FourCharCode type, FourCharCode value)
{
    reinterpret_cast<Writer*>(ref)->entries.emplace_back(key, FakeHost::enumeratedEntry(type, value));
    return 0;
}

HostError putBoolean(HostWriteRef ref, FourCharCode key, uint8_t value)
{
    reinterpret_cast<Writer*>(ref)->entries.emplace_back(key, QByteArray(1, char(value)));
    return 0;
}

HostError advanceState()
{
    return current->advance();
}

uint8_t abortTest()
{
    // The flag is returned as it stands at every check, the first included.
    return current->abortAfterFirstCheck;
}

void progress(int32_t, int32_t)
{
    ++current->progressReports;
}

} // namespace

FakeHost::FakeHost()
{
    current = this;
    // These lists fill the tables by position, so their order must match the declarations in the
    // interface header.
    handleProcs = {newHandle, disposeHandle, handleSize, lockHandle, unlockHandle};
    propertyProcs = {getProperty};
    readProcs = {openReader, closeReader, getKey, getAlias, getUnitFloat, getEnumerated, getBoolean};
    writeProcs = {openWriter, closeWriter, putAlias, putUnitFloat, putEnumerated, putBoolean};
}

FakeHost::~FakeHost()
{
    // The slot must hold zero or a live handle: disposeHandle throws for anything else, and an
    // exception leaving a destructor ends the program.
    if (dataSlot)
        disposeHandle(reinterpret_cast<HostHandle>(dataSlot));
    if (record.parameters)
        disposeHandle(record.parameters);
    if (descriptorParameters.descriptor)
        disposeHandle(descriptorParameters.descriptor);
    current = nullptr;
}

void FakeHost::fill(uint16_t (*value)(int, int, int))
{
    // Sizes the planes from the current dimensions, so set width, height and planes before calling
    // this.
    samples.assign(std::size_t(planes), std::vector<uint16_t>(std::size_t(width) * height));
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                samples[p][std::size_t(y) * width + x] = value(p, x, y);
}

void FakeHost::setUp()
{
    record.imageMode = mode;
    record.planes = int16_t(planes);
    record.depth = int16_t(depth);
    // The whole number sits in the upper 16 bits. The two resolutions differ, so exchanged axes
    // show up.
    record.imageHRes = 72 << 16;
    record.imageVRes = 144 << 16;
    bigDocument.filterRect32 = filter;
    record.bigDocumentData = &bigDocument;
    record.outTileHeight = 4;
    record.outTileWidth = 4;
    record.haveMask = !selection.empty();
    record.advanceState = advanceState;
    record.abortProc = abortTest;
    record.progressProc = progress;
    record.handleProcs = &handleProcs;
    record.propertyProcs = &propertyProcs;
    descriptorParameters.readDescriptorProcs = &readProcs;
    descriptorParameters.writeDescriptorProcs = &writeProcs;
    descriptorParameters.playInfo = playInfo;
    // Releases the descriptor of an earlier run, including one the plug-in stored, so setUp can be
    // repeated without leaving handles behind.
    if (descriptorParameters.descriptor)
        disposeHandle(descriptorParameters.descriptor);
    descriptorParameters.descriptor = hasDescriptor ? handleWith(encodeDescriptor(descriptorEntries)) : nullptr;
    record.descriptorParameters = &descriptorParameters;
    record.maxSpace = 1 << 30;
}

int16_t FakeHost::call(int16_t selector)
{
    // Another host may have been created or destroyed since this one was constructed.
    current = this;
    int16_t result = 0;
    pluginMain()(selector, &record, &dataSlot, &result);
    // No further advance follows the last buffer, so it is stored here.
    commitOutput();
    return result;
}

std::vector<std::pair<FourCharCode, QByteArray>> FakeHost::storedDescriptor() const
{
    if (!descriptorParameters.descriptor)
        return {};
    return decodeDescriptor(asFake(descriptorParameters.descriptor)->bytes);
}

QByteArray FakeHost::unitFloatEntry(FourCharCode unit, double value)
{
    QByteArray bytes(reinterpret_cast<const char*>(&unit), 4);
    bytes.append(reinterpret_cast<const char*>(&value), 8);
    return bytes;
}

QByteArray FakeHost::enumeratedEntry(FourCharCode type, FourCharCode value)
{
    QByteArray bytes(reinterpret_cast<const char*>(&type), 4);
    bytes.append(reinterpret_cast<const char*>(&value), 4);
    return bytes;
}

int FakeHost::liveHandles() const
{
    return int(liveHandleSet.size());
}

void* FakeHost::library()
{
    // Loaded once and never closed, so the plug-in's global state lasts across hosts. If loading
    // throws, the next call tries again.
    static void* handle = [] {
        void* opened = dlopen(KELVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!opened)
            throw std::runtime_error(dlerror());
        return opened;
    }();
    return handle;
}

void (*FakeHost::pluginMain())(int16_t, void*, intptr_t*, int16_t*)
{
    return reinterpret_cast<void (*)(int16_t, void*, intptr_t*, int16_t*)>(dlsym(library(), "PluginMain"));
}

HostError FakeHost::advance()
{
    ++advanceCalls;
    // Must come first: outBuffer is refilled below, and the input read next should already contain
    // the pixels just written.
    commitOutput();
    const int bytes = depth / 8;
    const HostRect32 in = bigDocument.inRect32;
    const int plane = record.inLoPlane;
    const int inWidth = in.right - in.left;
    const int inHeight = in.bottom - in.top;
    // Each request gets its own buffer, and earlier ones are kept as long as the host, so older
    // inData pointers stay valid even when the outer vector grows.
    inBuffers.emplace_back(std::size_t(inWidth) * inHeight * bytes);
    std::vector<char>& input = inBuffers.back();
    for (int y = 0; y < inHeight; ++y)
        for (int x = 0; x < inWidth; ++x) {
            const uint16_t value = sample(plane, in.left + x, in.top + y);
            if (bytes == 1)
                input[std::size_t(y) * inWidth + x] = char(value);
            else
                std::memcpy(&input[(std::size_t(y) * inWidth + x) * 2], &value, 2);
        }
    record.inData = input.data();
    record.inRowBytes = inWidth * bytes;

    const HostRect32 out = bigDocument.outRect32;
    const int outWidth = out.right - out.left;
    const int outHeight = out.bottom - out.top;
    outBuffer.assign(std::size_t(std::max(outWidth, 0)) * std::max(outHeight, 0) * bytes, 0);
    // The output starts as the document's present pixels, so those the plug-in leaves alone are
    // stored back unchanged.
    for (int y = 0; y < outHeight; ++y)
        for (int x = 0; x < outWidth; ++x) {
            const uint16_t value = sample(record.outLoPlane, out.left + x, out.top + y);
            if (bytes == 1)
                outBuffer[std::size_t(y) * outWidth + x] = char(value);
            else
                std::memcpy(&outBuffer[(std::size_t(y) * outWidth + x) * 2], &value, 2);
        }
    record.outData = outBuffer.data();
    record.outRowBytes = outWidth * bytes;
    // Kept apart from the record, because the plug-in may already have set the next rectangle and
    // plane when this output is stored.
    pendingOut = out;
    pendingPlane = record.outLoPlane;

    if (record.haveMask) {
        const HostRect32 m = bigDocument.maskRect32;
        const int maskWidth = m.right - m.left;
        // The mask covers maskRect32 only, while selection is indexed over the whole document.
        maskBuffer.assign(std::size_t(maskWidth) * (m.bottom - m.top), 0);
        for (int y = 0; y < m.bottom - m.top; ++y)
            for (int x = 0; x < maskWidth; ++x)
                maskBuffer[std::size_t(y) * maskWidth + x] = selection[std::size_t(m.top + y) * width + m.left + x];
        record.maskData = maskBuffer.data();
        record.maskRowBytes = maskWidth;
    }
    return 0;
}

void FakeHost::commitOutput()
{
    if (pendingPlane < 0)
        return;
    const int bytes = depth / 8;
    const int outWidth = pendingOut.right - pendingOut.left;
    for (int y = 0; y < pendingOut.bottom - pendingOut.top; ++y)
        for (int x = 0; x < outWidth; ++x) {
            // The cast in the 8-bit case matters where char is signed: 200 is held as -56 and
            // would otherwise widen to 65480.
            uint16_t value;
            if (bytes == 1)
                value = uint8_t(outBuffer[std::size_t(y) * outWidth + x]);
            else
                std::memcpy(&value, &outBuffer[(std::size_t(y) * outWidth + x) * 2], 2);
            samples[pendingPlane][std::size_t(pendingOut.top + y) * width + pendingOut.left + x] = value;
        }
    // Marks the output as stored, so another commit does not put old pixels over a document
    // changed in the meantime.
    pendingPlane = -1;
}
