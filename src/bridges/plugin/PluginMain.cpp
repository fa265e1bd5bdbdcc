/*
 * Turns the host's numbered selector calls into one filter run. PluginMain wraps the call's
 * pointers in a PluginCall, runs one step and then unlocks the two host handles. Parameters and
 * Prepare create those handles when missing; Start does the real work: it reads the preset, takes
 * the image, has it filtered and puts the result back. Between calls state lives in the host's
 * handles, above all the preset path that Start stores and Finish reads. Failures travel through
 * the host's result cell, which the steps check before going on.
 */
#include "bridges/plugin/HostInterface.h"
#include "bridges/plugin/ImageHandOver.h"
#include "bridges/plugin/PluginRecords.h"
#include "bridges/plugin/PluginSettings.h"
#include "bridges/plugin/PrivateFiles.h"
#include "bridges/plugin/FilterRects.h"
#include "bridges/plugin/ScriptPreset.h"
#include "bridges/plugin/TKFilterController.h"

#include <QApplication>

#include <algorithm>
#include <cstring>

namespace {

// The host keeps the handle as a plain integer in its data cell; zero there reads as a null
// handle, meaning none was made yet.
HostHandle dataHandle(const PluginCall& call)
{
    return reinterpret_cast<HostHandle>(*call.dataHandle);
}

// Widgets need an application object; a host that has none gets one for the plug-in's life.
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so they are static and live as long as the
    // application object, which is never deleted.
    static int argc = 1;
    static char name[] = "KelvanePlugin";
    static char* argv[] = {name, nullptr};
    static QApplication* application = new QApplication(argc, argv);
    (void)application;
}

void CreateParametersHandle(const PluginCall& call)
{
    HostFilterRecord& record = *call.filterRecord;
    record.parameters = record.handleProcs->newProc(sizeof(ParameterRecord));
    if (!record.parameters)
        call.setResult(kHostMemoryFull);
}

// The cell is written even when the allocation fails, so it then holds zero and later checks see
// that no handle exists.
void CreateDataHandle(const PluginCall& call)
{
    HostHandle handle = call.filterRecord->handleProcs->newProc(sizeof(DataRecord));
    if (!handle)
        call.setResult(kHostMemoryFull);
    *call.dataHandle = reinterpret_cast<intptr_t>(handle);
}

// Needs both handles to exist. On success call.params and call.data point into locked host memory
// until UnlockHandles; callers must look at the result cell before using either pointer.
void LockHandles(PluginCall& call)
{
    HostFilterRecord& record = *call.filterRecord;
    if (!record.parameters || !dataHandle(call)) {
        call.setResult(kHostBadParameters);
        return;
    }
    call.params = reinterpret_cast<ParameterRecord*>(record.handleProcs->lockProc(record.parameters, true));
    call.data = reinterpret_cast<DataRecord*>(record.handleProcs->lockProc(dataHandle(call), true));
    if (!call.params || !call.data)
        call.setResult(kHostMemoryFull);
}

// Safe to reach with one or both handles missing, since each is tested first. The pointers are
// cleared because they hold only while the handles are locked.
void UnlockHandles(PluginCall& call)
{
    HostFilterRecord& record = *call.filterRecord;
    if (dataHandle(call))
        record.handleProcs->unlockProc(dataHandle(call));
    if (record.parameters)
        record.handleProcs->unlockProc(record.parameters);
    call.params = nullptr;
    call.data = nullptr;
}

void InitParameters(const PluginCall& call)
{
    call.params->amount = 50;
    call.params->disposition = 1;
    call.params->ignoreSelection = false;
}

// Zeroing the record also empties presetPath, so a Finish without a stored path finds nothing to
// read.
void InitData(const PluginCall& call)
{
    std::memset(call.data, 0, sizeof(DataRecord));
    call.data->askForParameters = true;
    call.data->scaleFactor = 1.0f;
}

// Creates only the handles that are missing, but resets the contents of both, even of one that
// already existed. A failed allocation leaves an error in the result cell, which skips the locking
// and the defaults.
void createAndInitialiseHandles(PluginCall& call)
{
    if (!call.filterRecord->parameters)
        CreateParametersHandle(call);
    if (!dataHandle(call))
        CreateDataHandle(call);
    if (call.currentResult() == kHostNoError) {
        LockHandles(call);
        if (call.currentResult() == kHostNoError) {
            InitParameters(call);
            InitData(call);
        }
    }
}

void DoAbout()
{
    ensureApplication();
    PluginSettings::shared().showAlert(TKFilterController::appName(),
                                       QStringLiteral("A filter that opens the image in %1.")
                                           .arg(TKFilterController::appName()));
    qInfo("DoAbout ok clicked.\n");
}

void DoParameters(PluginCall& call)
{
    createAndInitialiseHandles(call);
}

// Existing handles are only locked, so their values carry over from an earlier run; if either is
// missing, both records get their defaults.
void DoPrepare(PluginCall& call)
{
    HostFilterRecord& record = *call.filterRecord;
    if (record.parameters && dataHandle(call))
        LockHandles(call);
    else
        createAndInitialiseHandles(call);

    record.bufferSpace = 0;
    const HostRect32 filter = FilterRects::filterRect(record);
    // The space request covers a tile of at most 256 x 256 with two bytes per sample. A 1000 x 600
    // rectangle with 3 planes and a mask gives 256 x 256 x 4 x 2 = 524288 bytes. The host's
    // maxSpace is only ever lowered to this, and the 64-bit arithmetic keeps large coordinates
    // from overflowing the subtraction.
    const int64_t height = std::min<int64_t>(int64_t(filter.bottom) - filter.top, 256);
    const int64_t width = std::min<int64_t>(int64_t(filter.right) - filter.left, 256);
    const int64_t planes = record.planes + (record.haveMask ? 1 : 0);
    const int64_t budget = height * width * planes * 2;
    if (record.maxSpace > budget)
        record.maxSpace = int32_t(budget);
}

// Keeps the preset file's path for Finish; an empty path keeps none.
void storePresetPath(const PluginCall& call, const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    std::memset(call.data->presetPath, 0, sizeof call.data->presetPath);
    // A path that does not fit whole is not kept at all.
    if (std::size_t(bytes.size()) < sizeof call.data->presetPath)
        std::memcpy(call.data->presetPath, bytes.constData(), std::size_t(bytes.size()));
}

void DoStart(PluginCall& call)
{
    LockHandles(call);
    if (call.currentResult() != kHostNoError)
        return;
    ensureApplication();
    HostFilterRecord& record = *call.filterRecord;
    const bool playingAction = hostIsPlayingAction(record);
    call.data->askForParameters = false;

    std::optional<QByteArray> presetData;
    bool showDialog = true;
    // Reading consumes the host's descriptor, so this one call must deliver both the preset and
    // the dialog choice.
    ReadScriptPreset(record, presetData, showDialog);
    const std::optional<QString> documentName = hostDocumentName(record);

    std::unique_ptr<SavedPlane> savedPlane;
    // Leaving here comes before the preset file is made, so there is no file to remove.
    const auto image = CreateImage(call, savedPlane);
    if (!image)
        return;

    // The preset file is made whenever its path is sent, so that the path is this user's file.
    const bool writePreset = presetData && (playingAction || !showDialog);
    const QString presetFile = CreateTempPresetFile(writePreset ? *presetData : QByteArray());
    storePresetPath(call, presetFile);
    // Without a file of ours a path is still sent, but Finish reads nothing from it.
    const QString presetPath = presetFile.isEmpty() ? GetTempPresetPath() : presetFile;

    const Dictionary properties = imagePropertiesFromFilterRecord(record);
    const FilteredImage filtered = CreateFilteredImage(image, properties, presetPath, showDialog, documentName);
    // A problem text may come along with a usable image, so the alert below does not by itself
    // mean failure; the result cell does.
    QString problem = filtered.problem;
    if (filtered.image) {
        // UpdateImage answers a text only when placing failed; no value means the image is in the
        // document.
        if (const auto placed = UpdateImage(call, filtered.image, savedPlane.get())) {
            problem = *placed + QStringLiteral(" The document is unchanged.");
            call.setResult(kHostErrorReported);
        }
    } else {
        call.setResult(filtered.error);
    }
    if (!problem.isEmpty())
        PluginSettings::shared().showAlert(QStringLiteral("Error"), problem);
    // A failed run stores no preset: the file goes now rather than waiting for a Finish that the
    // host may never send.
    if (call.currentResult() != kHostNoError) {
        if (!presetFile.isEmpty())
            removeOwnFile(presetFile);
        storePresetPath(call, {});
    }
}

// Start has already moved the whole image, so the three rectangles are emptied to ask for no
// further data.
void DoContinue(const PluginCall& call)
{
    const HostRect32 empty{0, 0, 0, 0};
    FilterRects::setInRect(*call.filterRecord, empty);
    FilterRects::setOutRect(*call.filterRecord, empty);
    FilterRects::setMaskRect(*call.filterRecord, empty);
}

void DoFinish(PluginCall& call)
{
    LockHandles(call);
    if (call.currentResult() != kHostNoError)
        return;
    // One byte longer than the stored field and zero-filled, so the string ends even if the host's
    // memory holds no NUL.
    char stored[sizeof call.data->presetPath + 1] = {};
    std::memcpy(stored, call.data->presetPath, sizeof call.data->presetPath);
    const QString path = QString::fromUtf8(stored);
    // Only a preset file of the form Start makes: the stored path comes from host memory.
    if (!isTempPresetPath(path))
        return;
    // An empty file is the one Start made when there was no preset to pass on.
    if (const auto bytes = readPresetFile(path); bytes && !bytes->isEmpty())
        WriteScriptPreset(*call.filterRecord, *bytes);
    // Nothing reads the file after this.
    removeOwnFile(path);
    storePresetPath(call, {});
}

} // namespace

extern "C" __attribute__((visibility("default"))) void KelvanePluginSetTestHooks(int launchDelayMilliseconds,
                                                                                KelvanePluginAlertHook showAlert)
{
    setPluginTestHooks(launchDelayMilliseconds, showAlert);
}

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                                  int16_t* result)
{
    PluginCall call;
    call.dataHandle = data;
    call.result = result;
    // An About call passes a different record type, so it is handled before the record is read as
    // a HostFilterRecord, and it returns without touching the data handle.
    if (selector == kFilterSelectorAbout) {
        call.basicSuite = static_cast<HostAboutRecord*>(record)->sSPBasic;
        qInfo("---> filterSelectorAbout");
        DoAbout();
        return;
    }
    call.filterRecord = static_cast<HostFilterRecord*>(record);
    call.basicSuite = call.filterRecord->sSPBasic;
    // Set before the step runs, because the steps work with 32-bit rectangles; hosts without this
    // block are left as they are.
    if (call.filterRecord->bigDocumentData)
        call.filterRecord->bigDocumentData->pluginUsing32BitCoordinates = 1;

    switch (selector) {
    case kFilterSelectorParameters:
        qInfo("---> filterSelectorParameters");
        DoParameters(call);
        break;
    case kFilterSelectorPrepare:
        qInfo("---> filterSelectorPrepare");
        DoPrepare(call);
        break;
    case kFilterSelectorStart:
        qInfo("---> filterSelectorStart");
        DoStart(call);
        break;
    case kFilterSelectorContinue:
        qInfo("---> filterSelectorContinue");
        DoContinue(call);
        break;
    case kFilterSelectorFinish:
        qInfo("---> filterSelectorFinish");
        DoFinish(call);
        break;
    default:
        break;
    }
    // Runs after unknown selectors and after steps that returned early too, so a step need not
    // unlock what it locked.
    UnlockHandles(call);
}
