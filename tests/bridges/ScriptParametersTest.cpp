/*
 * Checks how the filter's parameters travel through the host's two stores. The first tests write a
 * ParameterRecord into the fake host's scripting descriptor and read it back, including unknown
 * keys, a missing descriptor and a missing result cell. The registry test supplies its own small
 * host: suites are acquired by name and version, a descriptor is filled and registered under a
 * key, and a later read gets a new descriptor holding the same items. Counters for descriptors and
 * suites show that calls are balanced.
 */
#include "FakeHost.h"

#include "bridges/plugin/PluginRecords.h"
#include "bridges/plugin/ScriptPreset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

TEST(ScriptParametersTest, DispositionEnumerationBothWays)
{
    const struct {
        const char* script;
        int16_t dialog;
    } cases[] = {{"moD0", 0}, {"moD1", 1}, {"moD2", 2}, {"moD3", 3}};
    for (const auto& c : cases) {
        // hostFourCharCode takes an array of five chars, four letters and the terminator. The
        // table holds plain pointers, so the cast restores the array type.
        const FourCharCode code = hostFourCharCode(*reinterpret_cast<const char(*)[5]>(c.script));
        EXPECT_EQ(ScriptToDialog(code), c.dialog);
        EXPECT_EQ(DialogToScript(c.dialog), code);
    }
    // Both directions fall back to disposition 1 for a value they don't know.
    EXPECT_EQ(ScriptToDialog(hostFourCharCode("zzzz")), 1);
    EXPECT_EQ(DialogToScript(7), hostFourCharCode("moD1"));
}

TEST(ScriptParametersTest, WrittenParametersReadBack)
{
    // The expected entry count differs because ignoreSelection is stored only when it is true: 3
    // entries with it, 2 without.
    const struct {
        ParameterRecord written;
        size_t entries;
    } cases[] = {{{75, 3, true}, 3}, {{20, 0, false}, 2}};
    for (const auto& c : cases) {
        FakeHost host;
        host.setUp();
        host.descriptorParameters.recordInfo = 1;
        EXPECT_EQ(WriteScriptParameters(host.record, c.written), 0);
        EXPECT_EQ(host.descriptorParameters.recordInfo, 0);
        const auto stored = host.storedDescriptor();
        ASSERT_EQ(stored.size(), c.entries);
        EXPECT_EQ(stored[0].second, FakeHost::unitFloatEntry(hostFourCharCode("#Prc"), c.written.amount));

        // Amount and disposition start at values found in neither written record, so a match
        // proves they were read. ignoreSelection starts false, which is what a descriptor without
        // that key has to leave behind.
        ParameterRecord read{50, 1, false};
        bool showDialog = false;
        host.descriptorParameters.playInfo = kPlayInfoDontDisplay;
        EXPECT_EQ(ReadScriptParameters(host.record, read, true, &showDialog), 0);
        EXPECT_EQ(read.amount, c.written.amount);
        EXPECT_EQ(read.disposition, c.written.disposition);
        EXPECT_EQ(read.ignoreSelection, c.written.ignoreSelection);
        EXPECT_FALSE(showDialog);
        EXPECT_EQ(host.descriptorParameters.descriptor, nullptr);
    }
}

TEST(ScriptParametersTest, ReadingStopsAtAnUnknownKeyAndNeedsAResultCell)
{
    FakeHost host;
    host.hasDescriptor = true;
    // Entries are read in this order. The amount before the unknown key is taken over, and the
    // flag after it is never reached, so a failed read can leave the record partly updated.
    host.descriptorEntries = {{hostFourCharCode("Amnt"), FakeHost::unitFloatEntry(hostFourCharCode("#Prc"), 30)},
                              {hostFourCharCode("what"), "x"},
                              {hostFourCharCode("ignS"), QByteArray(1, 1)}};
    host.setUp();
    ParameterRecord read{50, 1, false};
    // Without a cell for the show-dialog answer the call is refused, and the descriptor must still
    // be readable by the next call.
    EXPECT_EQ(ReadScriptParameters(host.record, read, true, nullptr), kHostDescriptorNoWriter);
    bool showDialog = false;
    EXPECT_EQ(ReadScriptParameters(host.record, read, false, &showDialog), kHostDescriptorUnexpectedKey);
    EXPECT_EQ(read.amount, 30);
    EXPECT_FALSE(read.ignoreSelection);
    EXPECT_TRUE(showDialog);

    // Having no descriptor is not an error: the read succeeds and asks for the dialog.
    FakeHost empty;
    empty.setUp();
    showDialog = false;
    EXPECT_EQ(ReadScriptParameters(empty.record, read, true, &showDialog), 0);
    EXPECT_TRUE(showDialog);
}

// This host's descriptors.
struct HostActionDescriptor
{
    std::map<FourCharCode, QByteArray> items;
};

namespace {

// Maps a key to a copy of the items and the persistence flag. It lives as long as the process, and
// the preset test counts on its key being absent at the first read.
std::map<std::string, std::pair<std::map<FourCharCode, QByteArray>, bool>> registry;
int liveDescriptors = 0;
int acquired = 0;

HostError make(HostDescriptorRef* descriptor)
{
    ++liveDescriptors;
    *descriptor = new HostActionDescriptor;
    return 0;
}

HostError freeDescriptor(HostDescriptorRef descriptor)
{
    --liveDescriptors;
    delete descriptor;
    return 0;
}

// The explicit length keeps zero bytes inside the data, and the copy lets the caller reuse its own
// buffer.
HostError putData(HostDescriptorRef descriptor, FourCharCode key, int32_t length, const void* data)
{
    descriptor->items[key] = QByteArray(static_cast<const char*>(data), length);
    return 0;
}

HostError getDataLength(HostDescriptorRef descriptor, FourCharCode key, int32_t* length)
{
    const auto found = descriptor->items.find(key);
    if (found == descriptor->items.end())
        return -1;
    *length = int32_t(found->second.size());
    return 0;
}

// Writes the whole item without a size check, so the caller must have asked getDataLength first. A
// key that is absent throws from at().
HostError getData(HostDescriptorRef descriptor, FourCharCode key, void* data)
{
    const QByteArray& bytes = descriptor->items.at(key);
    std::memcpy(data, bytes.constData(), std::size_t(bytes.size()));
    return 0;
}

// Stores a copy of the items, so the caller still owns the descriptor and has to free it.
HostError registerDescriptor(const char* key, HostDescriptorRef descriptor, uint8_t persistent)
{
    registry[key] = {descriptor->items, persistent != 0};
    return 0;
}

// Success hands the caller a new descriptor to free, and changing it leaves the registry as it
// was. For an unknown key nothing is created and the output stays untouched.
HostError getDescriptor(const char* key, HostDescriptorRef* descriptor)
{
    const auto found = registry.find(key);
    if (found == registry.end())
        return -2;
    make(descriptor);
    (*descriptor)->items = found->second.first;
    return 0;
}

const HostActionDescriptorSuite actionSuite{make, freeDescriptor, putData, getDataLength, getData};
const HostDescriptorRegistrySuite registrySuite{registerDescriptor, getDescriptor};

// Name and version must both match. The count goes up only on success, so a refused suite must not
// be released.
HostError acquireSuite(const char* name, int32_t version, const void** suite)
{
    if (std::string(name) == kHostDescriptorRegistrySuite && version == 1)
        *suite = &registrySuite;
    else if (std::string(name) == kHostActionDescriptorSuite && version == 3)
        *suite = &actionSuite;
    else
        return -3;
    ++acquired;
    return 0;
}

HostError releaseSuite(const char*, int32_t)
{
    --acquired;
    return 0;
}

} // namespace

TEST(RegistryPresetTest, StoredPersistentlyAndReadBack)
{
    HostBasicSuite basic{acquireSuite, releaseSuite};
    QByteArray read("untouched");
    // The host's own error comes through unchanged, and the output keeps its old content.
    EXPECT_EQ(ReadRegistryPreset(&basic, read), -2);
    EXPECT_EQ(read, "untouched");

    // The length of 8 is needed because the second byte is zero; measured as a C string the preset
    // would end after one byte.
    const QByteArray preset("\x01\x00preset", 8);
    EXPECT_EQ(WriteRegistryPreset(&basic, preset), 0);
    ASSERT_EQ(registry.count(kRegistryPresetIdentifier), 1u);
    EXPECT_TRUE(registry[kRegistryPresetIdentifier].second);
    EXPECT_EQ(ReadRegistryPreset(&basic, read), 0);
    EXPECT_EQ(read, preset);
    // These totals also cover the failed read above, so the error path has to release its suites
    // too.
    EXPECT_EQ(liveDescriptors, 0);
    EXPECT_EQ(acquired, 0);

    EXPECT_EQ(ReadRegistryPreset(nullptr, read), kHostNoBasicSuite);
    EXPECT_EQ(WriteRegistryPreset(nullptr, preset), kHostNoBasicSuite);
}
