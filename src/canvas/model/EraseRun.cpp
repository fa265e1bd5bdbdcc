/*
 * Runs one erase on a worker and brings its outcome back to the main thread. start copies what the
 * job needs, the worker obtains the mask, calls the engine and sorts its answer into a report, and
 * a second job on the main queue delivers it. Both jobs hold the Shared block, which carries the
 * cancel byte and the mark that the run still exists, so the EraseRun itself may be destroyed in
 * between.
 */
#include "canvas/model/EraseRun.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ThreadContract.h"

#include <atomic>

namespace {

class BridgeEngine : public EraseEngine
{
public:
    ImageProcessor::Answer inpaint(const std::vector<std::shared_ptr<AppImage>>& images,
                                   const std::shared_ptr<AppImage>& mask, int method, float quality,
                                   unsigned char* cancelFlag, ImageProcessorDelegate* progress) override
    {
        // The bridge keeps one progress receiver for the process: this run's, while it runs.
        ImageProcessor& bridge = ImageProcessor::instance();
        // The receiver is set before the call because inpaint blocks until the erase ends.
        bridge.setDelegate(progress);
        return bridge.inpaint(images, mask, method, quality, cancelFlag);
    }
};

} // namespace

std::shared_ptr<EraseEngine> EraseEngine::bridge()
{
    static const std::shared_ptr<EraseEngine> shared = std::make_shared<BridgeEngine>();
    return shared;
}

struct EraseRun::Shared
{
    // A plain byte, since the engine takes a bare pointer to it; this file reaches it through
    // atomic_ref. It lives here so that the pointer stays valid after the run is destroyed.
    std::uint8_t cancel = 0;
    // Cleared when the run goes: its answer then finds nobody.
    bool alive = true;
};

EraseRun::EraseRun(std::shared_ptr<EraseEngine> engine, EraseRequest request)
    : shared_(std::make_shared<Shared>()), engine_(std::move(engine)), request_(std::move(request))
{
}

EraseRun::~EraseRun()
{
    // This drops the answer but leaves the cancel byte alone: the engine works on unless cancel()
    // was called earlier.
    shared_->alive = false;
    // Progress values still on their way find no receiver.
    if (ImageProcessor::instance().delegate() == this)
        ImageProcessor::instance().setDelegate(nullptr);
}

std::uint8_t EraseRun::cancelFlag() const
{
    return std::atomic_ref<std::uint8_t>(shared_->cancel).load(std::memory_order_relaxed);
}

void EraseRun::setCancelFlag(std::uint8_t flag)
{
    std::atomic_ref<std::uint8_t>(shared_->cancel).store(flag, std::memory_order_relaxed);
}

void EraseRun::cancel()
{
    setCancelFlag(1);
}

bool EraseRun::isCancelled() const
{
    return cancelFlag() != 0;
}

void EraseRun::updateProgress(double percent)
{
    // Values that arrive after the answer was delivered are dropped, because running_ is false by
    // then.
    if (running_ && progress_)
        progress_(percent);
}

void EraseRun::start(Progress progress, Finished finished)
{
    assertMainThread("EraseRun::start");
    progress_ = std::move(progress);
    running_ = true;
    // A cancel() made before start is wiped here and has no effect.
    setCancelFlag(0);
    std::shared_ptr<Shared> shared = shared_;
    std::shared_ptr<EraseEngine> engine = engine_;
    EraseRequest request = request_;
    ImageProcessorDelegate* receiver = this;
    // Only the main-queue job dereferences this pointer, and only after it has checked alive.
    EraseRun* self = this;
    Dispatch::globalQueue(Dispatch::Priority::Default)
        .async([shared, engine, request, receiver, self, finished = std::move(finished)]() mutable {
            EraseReport report;
            // A given mask wins over makeMask. With neither, or when makeMask returns null, the
            // engine is not called.
            report.mask = request.mask ? request.mask : (request.makeMask ? request.makeMask() : nullptr);
            if (!report.mask) {
                report.outcome = EraseReport::Outcome::CannotFill;
                report.failure = InpaintFailure::Unreadable;
            } else {
                const ImageProcessor::Answer answer =
                    engine->inpaint(request.images, report.mask, int(request.method),
                                    eraseQualityForPrecision(request.precision), &shared->cancel, receiver);
                report.result = answer.image;
                // This test has to precede the one for a missing image, or a cancelled run would
                // be reported as having nothing selected. An image that arrives with status 0
                // after a late cancel still counts as Done.
                if (answer.status == 1
                    || (!answer.image && std::atomic_ref<std::uint8_t>(shared->cancel).load() != 0)) {
                    report.outcome = EraseReport::Outcome::Cancelled;
                } else if (answer.status == 2) {
                    report.outcome = EraseReport::Outcome::CannotFill;
                    report.failure = answer.failure;
                } else if (!answer.image) {
                    report.outcome = EraseReport::Outcome::NothingSelected;
                } else if (request.prepare) {
                    // Reached only when the outcome is still Done, so no state is prepared for a
                    // result that will be discarded.
                    report.prepared = request.prepare(answer.image);
                }
                // An image that came with a cancelled or refused answer is not passed on; the mask
                // stays in the report.
                if (report.outcome != EraseReport::Outcome::Done)
                    report.result = nullptr;
            }
            Dispatch::mainQueue().async([shared, self, report = std::move(report), finished]() mutable {
                // `alive` is only written on the main thread, where this runs.
                if (!shared->alive)
                    return;
                self->running_ = false;
                // The receiver is cleared only if it is still this run, so that another run's
                // progress is not cut off.
                if (ImageProcessor::instance().delegate() == self)
                    ImageProcessor::instance().setDelegate(nullptr);
                // The callback comes last, when the run is already marked as stopped; self is not
                // touched afterwards, so the callback may destroy the run or start it again.
                if (finished)
                    finished(std::move(report));
            });
        });
}
