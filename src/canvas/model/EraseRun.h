#pragma once

#include "canvas/model/EraseCache.h"
#include "canvas/model/PaintImageState.h"
#include "engine/bridge/ImageProcessor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One erase asked of the engine.
struct EraseRequest
{
    // The image erased first, then the extra source images.
    std::vector<std::shared_ptr<AppImage>> images;
    // The full-size mask (white: fill here), or none with `makeMask` rendering it on the worker.
    std::shared_ptr<AppImage> mask;
    std::function<std::shared_ptr<AppImage>()> makeMask;
    EraseMethod method = EraseMethod::Wormhole;
    int precision = 0;
    // Makes the result's state on the worker (its working copy), so the main thread only
    // applies it. None: the state is made when applied.
    std::function<std::optional<PaintImageState>(const std::shared_ptr<AppImage>&)> prepare;
};

// How an erase ended.
struct EraseReport
{
    enum class Outcome {
        Done, // `result` replaces the image
        NothingSelected, // no pixel is selected strongly enough to fill
        Cancelled,
        CannotFill, // the engine refused; `failure` says why
    };
    Outcome outcome = Outcome::Done;
    InpaintFailure failure = InpaintFailure::None;
    std::shared_ptr<AppImage> result;
    std::shared_ptr<AppImage> mask; // the full-size mask the run used
    std::optional<PaintImageState> prepared;
    // Done with a result cached from an earlier run of the same method and precision.
    bool fromCache = false;
};

// The engine behind an erase: the bridge, or a stand-in in tests. `inpaint` blocks its worker
// for the whole erase; progress reaches `progress` on the main thread.
class EraseEngine
{
public:
    virtual ~EraseEngine() = default;
    virtual ImageProcessor::Answer inpaint(const std::vector<std::shared_ptr<AppImage>>& images,
                                           const std::shared_ptr<AppImage>& mask, int method, float quality,
                                           unsigned char* cancelFlag, ImageProcessorDelegate* progress) = 0;

    // The bridge to the engine.
    static std::shared_ptr<EraseEngine> bridge();
};

// Runs one erase on a global queue: renders the mask when it is not given, calls the engine
// with the request and a cancel flag of its own, and answers a typed report on the main thread.
// Progress is handed on while the run lasts. A run that goes before its answer answers nobody.
// Main thread, except the cancel flag, which the engine reads from its workers.
class EraseRun : public ImageProcessorDelegate
{
public:
    using Progress = std::function<void(double percent)>;
    using Finished = std::function<void(EraseReport report)>;

    EraseRun(std::shared_ptr<EraseEngine> engine, EraseRequest request);
    ~EraseRun() override;
    EraseRun(const EraseRun&) = delete;
    EraseRun& operator=(const EraseRun&) = delete;

    // Starts the run; `finished` comes once, on the main thread.
    void start(Progress progress, Finished finished);
    bool isRunning() const { return running_; }
    // Stops the engine at its next work step; the run then answers Cancelled.
    void cancel();
    bool isCancelled() const;
    // The byte the engine polls (relaxed atomic loads and stores).
    std::uint8_t cancelFlag() const;
    void setCancelFlag(std::uint8_t flag);

    void updateProgress(double percent) override;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<EraseEngine> engine_;
    EraseRequest request_;
    Progress progress_;
    bool running_ = false;
};
