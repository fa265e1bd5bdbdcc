/*
 * Keeps a list of local cameras and moves their listings, details and downloads between a backend
 * and a delegate. Public calls run on the main thread and queue tasks on one serial worker, where
 * the backend is called; results return through onMain, which finds the browser through Shared and
 * drops them once its owner is null. Tasks capture Shared rather than the browser, so the browser
 * can be destroyed while work is still queued. A session number, raised by each openSession, ends
 * the chain of detail reads belonging to an earlier one.
 */
#include "platform/camera/CameraDeviceBrowser.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What the worker's tasks share with the browser: the backend, whether the browser still
// exists, and which session is current.
struct CameraDeviceBrowser::Shared
{
    // Set in the constructor before a task can be queued and not replaced afterwards, so the
    // worker reads it without a lock.
    std::shared_ptr<CameraBackend> backend;
    // Read and written on the main thread only.
    CameraDeviceBrowser* owner = nullptr;
    // Raised on the main thread and compared on the worker as well, hence atomic.
    std::atomic<int> session{0};
    // Counts tasks and main-thread results that are queued or running; waitUntilIdle returns when
    // it is zero.
    std::atomic<int> pending{0};
};

namespace {

constexpr int kMaxNameBytes = 255;
constexpr int kMaxNameAttempts = 100;

// Tells the main thread; nothing arrives once the browser is gone.
template <class Call>
void onMain(const std::shared_ptr<CameraDeviceBrowser::Shared>& shared, Call call)
{
    // Counted before it is queued. A worker task that posts its result therefore raises the count
    // before its own share is taken off, and the count cannot touch zero between the two.
    ++shared->pending;
    Dispatch::mainQueue().async([shared, call = std::move(call)]() mutable {
        --shared->pending;
        // The owner is set and cleared on the main thread, where this runs too, so the browser
        // cannot vanish between the check and the call.
        if (shared->owner)
            call(*shared->owner);
    });
}

// Queues work on the worker, counted until it has run.
void onWorker(const std::shared_ptr<CameraDeviceBrowser::Shared>& shared, DispatchQueue& worker,
              std::function<void()> task)
{
    ++shared->pending;
    worker.async([shared, task = std::move(task)] {
        // The task runs before the count drops, so whatever it queues is already counted.
        task();
        --shared->pending;
    });
}

// Attempt 1 keeps the name; later ones put the number before the last suffix. "IMG_0001.JPG" at
// attempt 2 becomes "IMG_0001 2.JPG", and "README" becomes "README 2".
QString candidateName(const QString& name, int attempt)
{
    if (attempt == 1)
        return name;
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    return suffix.isEmpty() ? QStringLiteral("%1 %2").arg(base).arg(attempt)
                            : QStringLiteral("%1 %2.%3").arg(base).arg(attempt).arg(suffix);
}

// Creates a new file for the download, never opening one that exists or a link.
int createDownloadFile(const QString& folder, const QString& name, QString* path)
{
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const QString candidate = QDir(folder).filePath(candidateName(name, attempt));
        // O_EXCL makes the check for an existing file and the creation one step, so another
        // process cannot slip a file in between. Mode 0600 leaves the file to its owner alone.
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *path = candidate;
            return fd;
        }
        // Only a taken name is worth another try; a missing folder or a lack of permission would
        // fail for the next name as well.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// One file's details per task, so that a download asked for meanwhile waits for one file at
// most, not for all of them. A newer session stops the chain.
void readDetails(const std::shared_ptr<CameraDeviceBrowser::Shared>& shared, const std::shared_ptr<DispatchQueue>& worker,
                 int session, std::shared_ptr<const std::vector<CameraItem>> items, std::size_t index)
{
    // Checked before the camera is touched: the end of the list, an empty list or a newer session
    // ends the chain here.
    if (index >= items->size() || shared->session != session)
        return;
    CameraItem item = (*items)[index];
    shared->backend->readDetails(item);
    onMain(shared, [shared, session, item](CameraDeviceBrowser& browser) {
        // Checked again on the main thread, because another session may have been opened while
        // this result was waiting.
        if (shared->session == session && browser.delegate())
            browser.delegate()->deviceDidReadDetails(item);
    });
    // The next file goes to the back of the queue, behind downloads requested meanwhile. Capturing
    // the worker keeps the queue alive for the chain.
    onWorker(shared, *worker, [shared, worker, session, items, index] { readDetails(shared, worker, session, items, index + 1); });
}

} // namespace

CameraDeviceBrowser::CameraDeviceBrowser(std::shared_ptr<CameraBackend> backend)
    : shared_(std::make_shared<Shared>()), worker_(Dispatch::createSerialQueue("camera"))
{
    shared_->backend = std::move(backend);
    shared_->owner = this;
}

CameraDeviceBrowser::~CameraDeviceBrowser()
{
    nextPoll_.cancel();
    // From here on, results already waiting on the main thread are dropped.
    shared_->owner = nullptr;
    // Drops what is still queued for the details of the last session.
    ++shared_->session;
    std::shared_ptr<Shared> shared = shared_;
    std::vector<CameraDevice> devices = devices_;
    // Closing happens on the worker, after the tasks queued earlier, because those may still use
    // the devices. The list is copied since the browser is gone by then.
    worker_->async([shared, devices] {
        for (const CameraDevice& device : devices)
            shared->backend->closeDevice(device.identifier);
    });
}

void CameraDeviceBrowser::start()
{
    if (browsing_)
        return;
    browsing_ = true;
    poll();
}

void CameraDeviceBrowser::stop()
{
    browsing_ = false;
    nextPoll_.cancel();
}

void CameraDeviceBrowser::refresh()
{
    poll();
}

void CameraDeviceBrowser::poll()
{
    // A refresh takes the place of the poll that was scheduled, and the waiting time starts anew
    // once its result is in.
    nextPoll_.cancel();
    std::shared_ptr<Shared> shared = shared_;
    onWorker(shared, *worker_, [shared] {
        std::vector<CameraDevice> found = shared->backend->devices();
        onMain(shared, [found = std::move(found)](CameraDeviceBrowser& browser) mutable {
            browser.devicesFound(std::move(found));
            browser.scheduleNextPoll();
        });
    });
}

void CameraDeviceBrowser::scheduleNextPoll()
{
    // When a refresh overlaps a poll, both results end up here; the second finds a call pending
    // and adds none. After stop() a late result still updates the list but schedules nothing.
    if (!browsing_ || nextPoll_.isPending())
        return;
    std::weak_ptr<Shared> weak = shared_;
    nextPoll_ = Dispatch::mainQueue().after(pollInterval_, [weak] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (shared && shared->owner && shared->owner->browsing_)
            shared->owner->poll();
    });
}

// Compares the new list with the old by identifier. With A and B known and B and C found, A is
// reported as removed and C as added, while B is only replaced by its newer description.
void CameraDeviceBrowser::devicesFound(std::vector<CameraDevice> found)
{
    std::erase_if(found, [](const CameraDevice& device) { return device.location != CameraDeviceLocation::Local; });
    const auto contains = [](const std::vector<CameraDevice>& list, const QString& identifier) {
        return std::any_of(list.begin(), list.end(),
                           [&](const CameraDevice& device) { return device.identifier == identifier; });
    };
    std::vector<CameraDevice> removed;
    for (const CameraDevice& device : devices_)
        if (!contains(found, device.identifier))
            removed.push_back(device);
    std::vector<CameraDevice> added;
    for (const CameraDevice& device : found)
        if (!contains(devices_, device.identifier))
            added.push_back(device);
    // Replaced before the delegate is told, so devices() already answers the new list inside the
    // callbacks.
    devices_ = std::move(found);

    std::shared_ptr<Shared> shared = shared_;
    for (const CameraDevice& device : removed) {
        // Queued whether or not a delegate is set, so that the backend lets go of a camera that
        // has left.
        worker_->async([shared, identifier = device.identifier] { shared->backend->closeDevice(identifier); });
        if (delegate_)
            delegate_->deviceBrowserDidRemoveDevice(device);
    }
    for (const CameraDevice& device : added)
        if (delegate_)
            delegate_->deviceBrowserDidAddDevice(device);
}

void CameraDeviceBrowser::openSession(const QString& deviceIdentifier)
{
    const int session = ++shared_->session;
    std::shared_ptr<Shared> shared = shared_;
    std::shared_ptr<DispatchQueue> worker = worker_;
    onWorker(shared, *worker_, [shared, worker, session, deviceIdentifier] {
        QString error;
        // The list is shared and constant, so the result for the main thread and each link of the
        // detail chain use it without copying it.
        auto items = std::make_shared<const std::vector<CameraItem>>(shared->backend->items(deviceIdentifier, &error));
        onMain(shared, [deviceIdentifier, items, error](CameraDeviceBrowser& browser) {
            if (browser.delegate_)
                browser.delegate_->deviceDidOpenSession(deviceIdentifier, *items, error);
        });
        // Runs the first link directly in this task. After a failed listing the list is empty and
        // the chain ends at once.
        readDetails(shared, worker, session, items, 0);
    });
}

void CameraDeviceBrowser::downloadItem(const CameraItem& item, const QString& folder)
{
    std::shared_ptr<Shared> shared = shared_;
    const std::optional<QString> name = safeFileName(item.name);
    onWorker(shared, *worker_, [shared, item, folder, name] {
        QString path;
        QString error;
        // Checks made before a file is created come first, so refusals leave nothing on disk. A
        // size of -1 (unknown) passes the limit.
        if (!name) {
            error = QStringLiteral("The camera gave the file a name that cannot be used here.");
        } else if (item.size > kMaxDownloadBytes) {
            error = QStringLiteral("The file is too large to open.");
        } else {
            const int fd = createDownloadFile(folder, *name, &path);
            if (fd < 0) {
                error = QStringLiteral("The file could not be created in the download folder.");
            } else {
                error = shared->backend->download(item, fd);
                struct stat written {};
                if (error.isEmpty() && ::fstat(fd, &written) == 0) {
                    // With 5000 bytes announced and 4096 written, the download counts as cut
                    // short. With an unknown size only an empty file can be recognised as such.
                    if (written.st_size == 0 || (item.size >= 0 && written.st_size != item.size))
                        error = QStringLiteral("The download ended before the whole file had arrived.");
                }
                // Some file systems report a failed write only on close, so its result counts too.
                // An earlier error is kept, as it is closer to the cause.
                if (::close(fd) != 0 && error.isEmpty())
                    error = QStringLiteral("The file could not be written to the disk.");
                if (!error.isEmpty()) {
                    ::unlink(QFile::encodeName(path).constData());
                    path.clear();
                }
            }
        }
        onMain(shared, [item, path, error](CameraDeviceBrowser& browser) {
            if (browser.delegate_)
                browser.delegate_->deviceDidDownloadItem(item, path, error);
        });
    });
}

void CameraDeviceBrowser::waitUntilIdle()
{
    // A result may queue new work, and a detail chain can advance by as little as one file per
    // turn, so worker and main queue are emptied in alternation. The turn limit keeps this from
    // looping forever.
    for (int turn = 0; turn < 10'000; ++turn) {
        worker_->sync([] {});
        Dispatch::drainMainQueue();
        if (shared_->pending == 0)
            return;
    }
}

std::optional<QString> CameraDeviceBrowser::safeFileName(const QString& cameraName)
{
    if (cameraName.isEmpty() || cameraName == u"." || cameraName.contains(QStringLiteral("..")))
        return std::nullopt;
    // File systems count bytes, not characters: 100 characters of three UTF-8 bytes each make 300
    // and are refused.
    if (cameraName.toUtf8().size() > kMaxNameBytes)
        return std::nullopt;
    for (const QChar c : cameraName) {
        // The line and paragraph separators have Unicode categories of their own, so the control
        // character test does not cover them.
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            return std::nullopt;
    }
    return cameraName;
}
