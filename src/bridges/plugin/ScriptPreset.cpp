/*
 * Moves presets and filter parameters between the plug-in and its three outside stores: the host's
 * scripting descriptor, the host's registry and files in /tmp. Descriptor access goes through two
 * templates that open, run a caller's lambda and close, so that the ownership of the host's
 * descriptor is handled in one place each for reading and writing. A read consumes the descriptor
 * and a write installs a new one. The temporary file functions make, recognise and read the files
 * that carry a preset, and the last functions query host properties and decode the document's
 * title.
 */
#include "bridges/plugin/ScriptPreset.h"

#include "bridges/plugin/PluginRecords.h"
#include "bridges/plugin/PrivateFiles.h"
#include "platform/foundation/UUID.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr FourCharCode kHostSuite = hostFourCharCode("8BIM");
constexpr FourCharCode kPlayingActionProperty = hostFourCharCode("plip");
constexpr FourCharCode kTitleProperty = hostFourCharCode("titl");
constexpr FourCharCode kAmountKey = hostFourCharCode("Amnt");
constexpr FourCharCode kDispositionKey = hostFourCharCode("disP");
constexpr FourCharCode kIgnoreSelectionKey = hostFourCharCode("ignS");
constexpr FourCharCode kDispositionType = hostFourCharCode("mooD");
constexpr FourCharCode kPercentUnit = hostFourCharCode("#Prc");
// A private marker for "no reader opened"; both callers of readDescriptor turn it into
// kHostNoError, so it does not leave this code.
constexpr HostError kNoReader = -1;
// 256 shifted left by 20 is 268435456 bytes, which also fits the int32_t sizes the host's handles
// take.
constexpr qint64 kMaxPresetBytes = qint64(256) << 20;

// Makes a deep copy, so the bytes outlive the handle. The handle stays the caller's to dispose of.
// A failed lock or a size of zero or less gives an empty array.
QByteArray copyHandle(const HostHandleProcs& procs, HostHandle handle, uint8_t moveHigh)
{
    QByteArray bytes;
    const int32_t size = procs.getSizeProc(handle);
    if (const char* data = procs.lockProc(handle, moveHigh)) {
        if (size > 0)
            bytes = QByteArray(data, size);
        procs.unlockProc(handle);
    }
    return bytes;
}

// Reads the host's descriptor key by key while `readKey` answers no error, then consumes the
// descriptor. Answers the loop's error, or the reader's close when `closeDecides`; kNoReader when
// no descriptor could be read (nothing is consumed then).
template <typename ReadKey>
HostError readDescriptor(HostFilterRecord& record, const FourCharCode* keys, bool closeDecides, ReadKey readKey)
{
    HostDescriptorParameters& parameters = *record.descriptorParameters;
    const HostReadDescriptorProcs& read = *parameters.readDescriptorProcs;
    HostReadRef reader = read.openReadDescriptorProc(parameters.descriptor, keys);
    if (!reader)
        return kNoReader;
    HostError error = kHostNoError;
    FourCharCode key = 0, type = 0;
    int32_t flags = 0;
    // The lambda's first error, such as an unexpected key, ends the loop; keys after it are not
    // handled.
    while (read.getKeyProc(reader, &key, &type, &flags) && error == kHostNoError)
        error = readKey(read, reader, key);
    const HostError closed = read.closeReadDescriptorProc(reader);
    // With closeDecides the close's answer replaces a loop error: an unexpected key followed by a
    // clean close gives kHostNoError. Without it, the close counts only when the loop went well.
    if (closeDecides || error == kHostNoError)
        error = closed;
    record.handleProcs->disposeProc(parameters.descriptor);
    // The pointer must be cleared with the disposal, or writeDescriptor would dispose of the same
    // descriptor again.
    parameters.descriptor = nullptr;
    return error;
}

bool canReadDescriptor(const HostFilterRecord& record)
{
    const HostDescriptorParameters* parameters = record.descriptorParameters;
    return parameters && parameters->readDescriptorProcs && record.handleProcs && parameters->descriptor;
}

// Unlike reading, writing needs no existing descriptor, since a new one is made.
bool canWriteDescriptor(const HostFilterRecord& record)
{
    const HostDescriptorParameters* parameters = record.descriptorParameters;
    return parameters && parameters->writeDescriptorProcs && record.handleProcs;
}

// Replaces the host's descriptor with one holding what `putItems` writes; the step's dialog
// becomes optional on replay. Answers -1715 when no writer opens, else what `putItems` answers
// (or the writer's close when `closeDecides`).
template <typename PutItems>
HostError writeDescriptor(HostFilterRecord& record, bool closeDecides, PutItems putItems)
{
    HostDescriptorParameters& parameters = *record.descriptorParameters;
    const HostWriteDescriptorProcs& write = *parameters.writeDescriptorProcs;
    HostWriteRef writer = write.openWriteDescriptorProc();
    // Returning before anything is disposed of leaves the host's old descriptor in place.
    if (!writer)
        return kHostDescriptorNoWriter;
    const HostError put = putItems(write, writer);
    if (parameters.descriptor)
        record.handleProcs->disposeProc(parameters.descriptor);
    parameters.descriptor = nullptr;
    // The close is what produces the new descriptor, so it runs even when putItems failed; the old
    // one has to be gone by then because its pointer is overwritten.
    const HostError closed = write.closeWriteDescriptorProc(writer, &parameters.descriptor);
    parameters.recordInfo = kPlayInfoDontDisplay;
    return closeDecides ? closed : put;
}

} // namespace

// Both outputs get defaults first: no preset and the dialog shown. A call without a descriptor
// therefore counts as success with those defaults.
HostError ReadScriptPreset(HostFilterRecord& record, std::optional<QByteArray>& presetData, bool& showDialog)
{
    presetData.reset();
    showDialog = true;
    if (!canReadDescriptor(record))
        return kHostNoError;
    const HostHandleProcs& handles = *record.handleProcs;
    // The key list ends with a zero entry.
    const FourCharCode keys[] = {kPresetKey, 0};
    HostError error = readDescriptor(record, keys, true,
                                     [&](const HostReadDescriptorProcs& read, HostReadRef reader, FourCharCode key) {
        if (key != kPresetKey)
            return HostError(kHostDescriptorUnexpectedKey);
        HostHandle alias = nullptr;
        const HostError got = read.getAliasProc(reader, &alias);
        if (got == kHostNoError && alias) {
            // The bytes are copied before the alias handle, which is ours to dispose of, goes
            // away. An alias that exists but is empty still sets presetData, to an empty array.
            presetData = copyHandle(handles, alias, true);
            handles.disposeProc(alias);
        }
        return got;
    });
    if (error == kNoReader)
        error = kHostNoError;
    // playInfo belongs to the parameter block rather than to the descriptor, so it can still be
    // read after the descriptor was consumed.
    showDialog = record.descriptorParameters->playInfo == kPlayInfoDisplay;
    return error;
}

// Stores the bytes under the key that ReadScriptPreset looks for. The size must fit an int32_t;
// bytes that come from readPresetFile do, thanks to its limit.
HostError WriteScriptPreset(HostFilterRecord& record, const QByteArray& presetData)
{
    if (!canWriteDescriptor(record))
        return kHostNoError;
    const HostHandleProcs& handles = *record.handleProcs;
    // closeDecides is false here, so a failed allocation or put is what the caller hears about,
    // not the close.
    return writeDescriptor(record, false, [&](const HostWriteDescriptorProcs& write, HostWriteRef writer) {
        HostHandle bytes = handles.newProc(int32_t(presetData.size()));
        if (!bytes)
            return HostError(kHostMemoryFull);
        if (char* data = handles.lockProc(bytes, true)) {
            std::memcpy(data, presetData.constData(), std::size_t(presetData.size()));
            handles.unlockProc(bytes);
        }
        const HostError put = write.putAliasProc(writer, kPresetKey, bytes);
        // The temporary handle is disposed of whether or not the put succeeded.
        handles.disposeProc(bytes);
        return put;
    });
}

// Values go into params one key at a time, so keys read before an error keep their new values and
// keys the descriptor lacks keep their old ones.
HostError ReadScriptParameters(HostFilterRecord& record, ParameterRecord& params, bool askForParameters,
                               bool* showDialog)
{
    if (!showDialog)
        return kHostDescriptorNoWriter;
    *showDialog = askForParameters;
    if (!canReadDescriptor(record))
        return kHostNoError;
    const FourCharCode keys[] = {kAmountKey, kDispositionKey, kIgnoreSelectionKey, 0};
    HostError error = readDescriptor(record, keys, false,
                                     [&](const HostReadDescriptorProcs& read, HostReadRef reader, FourCharCode key) {
        HostError got = kHostDescriptorUnexpectedKey;
        if (key == kAmountKey) {
            FourCharCode unit = 0;
            double amount = 0;
            got = read.getUnitFloatProc(reader, &unit, &amount);
            // The cast drops the fraction: 49.9 becomes 49.
            if (got == kHostNoError)
                params.amount = int16_t(amount);
        } else if (key == kDispositionKey) {
            FourCharCode value = 0;
            got = read.getEnumeratedProc(reader, &value);
            if (got == kHostNoError)
                params.disposition = ScriptToDialog(value);
        } else if (key == kIgnoreSelectionKey) {
            uint8_t value = 0;
            got = read.getBooleanProc(reader, &value);
            if (got == kHostNoError)
                params.ignoreSelection = value != 0;
        }
        return got;
    });
    if (error == kNoReader)
        error = kHostNoError;
    *showDialog = record.descriptorParameters->playInfo == kPlayInfoDisplay;
    return error;
}

HostError WriteScriptParameters(HostFilterRecord& record, const ParameterRecord& params)
{
    if (!canWriteDescriptor(record))
        return kHostNoError;
    // The answers of the single puts are not collected; with closeDecides set, the close's answer
    // stands for the whole write.
    return writeDescriptor(record, true, [&](const HostWriteDescriptorProcs& write, HostWriteRef writer) {
        const double amount = params.amount;
        write.putUnitFloatProc(writer, kAmountKey, kPercentUnit, &amount);
        write.putEnumeratedProc(writer, kDispositionKey, kDispositionType, DialogToScript(params.disposition));
        if (params.ignoreSelection)
            write.putBooleanProc(writer, kIgnoreSelectionKey, true);
        return HostError(kHostNoError);
    });
}

namespace {

// The two suites the registry operations use, released when it goes.
struct RegistrySuites
{
    // Acquires the second suite only after the first succeeded. Users must check `error` before
    // touching either pointer, and the basic suite must outlive this object because only a
    // reference is kept.
    explicit RegistrySuites(const HostBasicSuite& basic)
        : basic(basic)
    {
        const void* suite = nullptr;
        error = basic.acquireSuite(kHostDescriptorRegistrySuite, kHostDescriptorRegistrySuiteVersion, &suite);
        registry = static_cast<const HostDescriptorRegistrySuite*>(suite);
        if (error == kHostNoError) {
            suite = nullptr;
            error = basic.acquireSuite(kHostActionDescriptorSuite, kHostActionDescriptorSuiteVersion, &suite);
            descriptors = static_cast<const HostActionDescriptorSuite*>(suite);
        }
        // A host may report success and still hand out no suite; that is turned into an error so
        // that a clean `error` means both pointers are usable.
        if (error == kHostNoError && (!registry || !descriptors))
            error = kHostNoBasicSuite;
    }
    ~RegistrySuites()
    {
        // The null tests make this right for a half-finished constructor run too: a suite that was
        // not acquired is not released.
        if (registry)
            basic.releaseSuite(kHostDescriptorRegistrySuite, kHostDescriptorRegistrySuiteVersion);
        if (descriptors)
            basic.releaseSuite(kHostActionDescriptorSuite, kHostActionDescriptorSuiteVersion);
    }

    const HostBasicSuite& basic;
    const HostDescriptorRegistrySuite* registry = nullptr;
    const HostActionDescriptorSuite* descriptors = nullptr;
    HostError error = kHostNoError;
};

} // namespace

// presetData changes only when the bytes were read in full. A missing descriptor or a length of
// zero returns kHostNoError with presetData untouched, so callers must not take success to mean
// that a preset was found.
HostError ReadRegistryPreset(void* basicSuite, QByteArray& presetData)
{
    if (!basicSuite)
        return kHostNoBasicSuite;
    RegistrySuites suites(*static_cast<const HostBasicSuite*>(basicSuite));
    if (suites.error != kHostNoError)
        return suites.error;
    HostDescriptorRef descriptor = nullptr;
    HostError error = suites.registry->getDescriptor(kRegistryPresetIdentifier, &descriptor);
    if (error == kHostNoError && descriptor) {
        int32_t length = 0;
        error = suites.descriptors->getDataLength(descriptor, kPresetKey, &length);
        if (error == kHostNoError && length > 0) {
            // The array gets its full length first, as getData writes straight into its memory.
            QByteArray bytes(length, '\0');
            error = suites.descriptors->getData(descriptor, kPresetKey, bytes.data());
            if (error == kHostNoError)
                presetData = bytes;
        }
    }
    if (descriptor) {
        // The descriptor is freed on the failure paths as well, and a failing free is reported
        // only when nothing failed earlier.
        const HostError freed = suites.descriptors->free(descriptor);
        if (error == kHostNoError)
            error = freed;
    }
    return error;
}

// Builds a descriptor holding the one preset entry and registers it under the identifier that
// ReadRegistryPreset asks for. Each step runs only if the one before it succeeded; the descriptor
// is freed at the end in either case.
HostError WriteRegistryPreset(void* basicSuite, const QByteArray& presetData)
{
    if (!basicSuite)
        return kHostNoBasicSuite;
    RegistrySuites suites(*static_cast<const HostBasicSuite*>(basicSuite));
    if (suites.error != kHostNoError)
        return suites.error;
    HostDescriptorRef descriptor = nullptr;
    HostError error = suites.descriptors->make(&descriptor);
    if (error == kHostNoError)
        error = suites.descriptors->putData(descriptor, kPresetKey, int32_t(presetData.size()), presetData.constData());
    if (error == kHostNoError)
        error = suites.registry->registerDescriptor(kRegistryPresetIdentifier, descriptor, true);
    if (descriptor) {
        const HostError freed = suites.descriptors->free(descriptor);
        if (error == kHostNoError)
            error = freed;
    }
    return error;
}

// Inverse of DialogToScript for 0 to 3. "moD1" has no test of its own: it and unknown codes give
// 1, the same value InitParameters starts with.
int16_t ScriptToDialog(FourCharCode value)
{
    if (value == hostFourCharCode("moD0"))
        return 0;
    if (value == hostFourCharCode("moD2"))
        return 2;
    if (value == hostFourCharCode("moD3"))
        return 3;
    return 1;
}

// Values outside 0 to 3 are written as "moD1", so 7 comes back from ScriptToDialog as 1. Keep the
// two functions in step when adding a value.
FourCharCode DialogToScript(int16_t disposition)
{
    switch (disposition) {
    case 0: return hostFourCharCode("moD0");
    case 2: return hostFourCharCode("moD2");
    case 3: return hostFourCharCode("moD3");
    default: return hostFourCharCode("moD1");
    }
}

// Only makes up a name; no file is created. Empty when no UUID could be made.
QString GetTempPresetPath()
{
    const QString uuid = UUID::createString();
    if (uuid.isEmpty())
        return {};
    return QStringLiteral("/tmp/") + uuid + QStringLiteral(".vlp");
}

bool isTempPresetPath(const QString& path)
{
    static const QString prefix = QStringLiteral("/tmp/");
    static const QString suffix = QStringLiteral(".vlp");
    if (!path.startsWith(prefix) || !path.endsWith(suffix))
        return false;
    // Cuts 5 characters in front and 4 at the end, leaving what must be a UUID. For "/tmp/.vlp"
    // that is 9 - 5 - 4 = 0 characters. The prefix ends in a slash and the suffix starts with a
    // dot, so they cannot overlap and the length is never negative.
    return UUID::isValid(path.mid(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

// Returns the path of a file that exists and belongs to this run, or an empty string after a
// failure or eight taken names. Empty presetData gives an empty file. The caller has to remove the
// file.
QString CreateTempPresetFile(const QByteArray& presetData)
{
    // A name someone already took is never used: another one is made instead.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString path = GetTempPresetPath();
        if (path.isEmpty())
            return {};
        // O_EXCL makes the check for an existing name and the creation one step, so no one can
        // slip a file or link in between; mode 0600 keeps the content to this user.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; other errors would most likely repeat with a
            // new name.
            if (errno == EEXIST)
                continue;
            qWarning("Cannot create %s: %s", qPrintable(path), strerror(errno));
            return {};
        }
        // Half a preset is no preset: an empty file stands for none.
        if (!writeAll(fd, presetData)) {
            qWarning("Cannot write %s: %s", qPrintable(path), strerror(errno));
            if (::ftruncate(fd, 0) != 0)
                qWarning("Cannot empty %s", qPrintable(path));
        }
        ::close(fd);
        // The path is returned even after a failed write, because the file exists and its name can
        // still be used.
        return path;
    }
    return {};
}

std::optional<QByteArray> readPresetFile(const QString& path)
{
    return readRegularFile(path, kMaxPresetBytes);
}

// A host without the property call, or one that answers with an error, counts as not playing an
// action.
bool hostIsPlayingAction(const HostFilterRecord& record)
{
    if (!record.propertyProcs || !record.propertyProcs->getPropertyProc)
        return false;
    intptr_t value = 0;
    const HostError error =
        record.propertyProcs->getPropertyProc(kHostSuite, kPlayingActionProperty, 0, &value, nullptr);
    return error == kHostNoError && value != 0;
}

// The property comes back as a handle that has to be disposed of here. An empty title gives no
// value rather than an empty string.
std::optional<QString> hostDocumentName(const HostFilterRecord& record)
{
    if (!record.propertyProcs || !record.propertyProcs->getPropertyProc || !record.handleProcs)
        return std::nullopt;
    HostHandle handle = nullptr;
    const HostError error = record.propertyProcs->getPropertyProc(kHostSuite, kTitleProperty, 0, nullptr, &handle);
    if (error != kHostNoError || !handle)
        return std::nullopt;
    const HostHandleProcs& procs = *record.handleProcs;
    std::optional<QString> name;
    if (procs.getSizeProc(handle) > 0)
        name = decodeMacRoman(copyHandle(procs, handle, false));
    procs.disposeProc(handle);
    return name;
}

// Bytes below 0x80 are ASCII and map to themselves; the others index the table after subtracting
// 0x80, so 0x80 takes entry 0, U+00C4. Every entry fits one UTF-16 unit, so the text has as many
// units as there were bytes.
QString decodeMacRoman(const QByteArray& bytes)
{
    static const char16_t high[128] = {
        0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
        0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
        0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
        0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
        0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
        0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
        0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
        0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
        0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
        0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
    };
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // char may be signed, which would make bytes from 0x80 up negative and break both the
        // comparison and the index.
        const auto byte = uint8_t(c);
        text.append(byte < 0x80 ? QChar(byte) : QChar(high[byte - 0x80]));
    }
    return text;
}
