/*
 * Runs tasks on the main queue through Qt's event loop, on four global queues over one thread
 * pool, and on serial queues that have a thread only while they have work. Queued tasks pass
 * through DispatchQueue::runTask, which marks the current queue and logs exceptions. Delayed calls
 * wait in the Scheduler's heap under a real or manual clock; when due, they are put on their queue
 * like other tasks and claimed only when they run there. Scheduler, pool, main queue and global
 * queues are allocated once and not destroyed, so threads may use them until the process ends.
 */
#include "platform/foundation/Dispatch.h"

#include "platform/foundation/ThreadStart.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QtDebug>
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <pthread.h>
#include <queue>
#include <thread>
#include <vector>

using Seconds = std::chrono::duration<double>;
using Clock = std::chrono::steady_clock;

namespace {

// The queue whose task this thread is running, null outside a task. runTask sets and restores it;
// global and serial queues answer isCurrent() from it.
thread_local const DispatchQueue* currentQueue = nullptr;
// Without a QCoreApplication, the thread that loaded the program counts as the main thread.
const std::thread::id programThread = std::this_thread::get_id();

void nameThisThread(const std::string& label)
{
    // Linux allows 15 characters in a thread name and refuses a longer one outright, so the label
    // is cut first.
    pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
}

} // namespace

// --- DelayedCall --------------------------------------------------------------------------

struct DelayedCall::State
{
    std::mutex mutex;
    DispatchQueue::Task task;
    // A strong reference: a queue with a call outstanding stays alive until the call is taken or
    // cancelled.
    std::shared_ptr<DispatchQueue> queue;
    // A point in time on the Scheduler's clock, not a delay.
    Seconds due{};
    std::uint64_t sequence = 0;
    // Cleared by take() or cancel(), whichever locks first, and not set again.
    bool pending = true;

    // Hands the task over exactly once; nothing after a cancel.
    std::pair<DispatchQueue::Task, std::shared_ptr<DispatchQueue>> take()
    {
        std::lock_guard lock(mutex);
        if (!pending)
            return {};
        pending = false;
        return {std::move(task), std::move(queue)};
    }
};

DelayedCall::DelayedCall(std::shared_ptr<State> state) : state_(std::move(state)) {}

// The Scheduler's heap keeps its entry until the due time; fire() then sees that nothing is
// pending and drops it.
void DelayedCall::cancel()
{
    if (!state_)
        return;
    DispatchQueue::Task released;
    std::shared_ptr<DispatchQueue> queue;
    {
        std::lock_guard lock(state_->mutex);
        state_->pending = false;
        released = std::move(state_->task);
        queue = std::move(state_->queue);
    }
    // `released` and `queue` die here, outside the lock: the task's captures may be heavy.
}

bool DelayedCall::isPending() const
{
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return state_->pending;
}

namespace {

// --- Scheduler: fires delayed calls onto their queues ---------------------------------------

class Scheduler
{
public:
    static Scheduler& instance()
    {
        static auto* scheduler = new Scheduler; // lives to the end of the process with its thread
        return *scheduler;
    }

    DelayedCall schedule(std::shared_ptr<DispatchQueue> queue, Seconds delay, DispatchQueue::Task task)
    {
        auto state = std::make_shared<DelayedCall::State>();
        state->task = std::move(task);
        state->queue = std::move(queue);
        bool timerless = false;
        {
            std::lock_guard lock(mutex_);
            // A negative delay counts as zero, so such a call is due at once.
            state->due = now() + std::max(delay, Seconds(0));
            state->sequence = nextSequence_++;
            // The thread is started by the first call and tried again by later ones while there is
            // none. Under the manual clock a refusal does not matter, as advance() empties the
            // heap itself.
            if (!thread_.joinable() && !ThreadStart::tryStart(thread_, [this] { run(); }))
                timerless = !manual_;
            if (!timerless)
                heap_.push(state);
        }
        // The new call may be due before the one the timer thread is sleeping for, so the thread
        // has to look at the heap again.
        wake_.notify_all();
        if (timerless)
            fireWithoutTimerThread(state, delay);
        return DelayedCall(state);
    }

    // The manual clock restarts at 0 on each switch. Due times already in the heap are not
    // converted, so switch before scheduling.
    void setManual(bool manual)
    {
        {
            std::lock_guard lock(mutex_);
            manual_ = manual;
            virtualNow_ = Seconds(0);
        }
        wake_.notify_all();
    }

    bool isManual()
    {
        std::lock_guard lock(mutex_);
        return manual_;
    }

    // Fires, in time order, every call due up to now + `by` on the manual clock.
    void advance(Seconds by, const std::function<void()>& afterEach)
    {
        Seconds target;
        {
            std::lock_guard lock(mutex_);
            target = virtualNow_ + by;
        }
        // The target is fixed before the loop, but the heap is read afresh each round. With
        // advance(5), a call due at 2 that schedules another 2 later adds one due at 4, which
        // fires in the same advance if it was scheduled by the time afterEach() returns.
        for (;;) {
            std::shared_ptr<DelayedCall::State> next;
            {
                std::lock_guard lock(mutex_);
                if (heap_.empty() || heap_.top()->due > target)
                    break;
                next = heap_.top();
                heap_.pop();
                // The clock steps to each call's own due time, so what runs now measures new
                // delays from that moment and not from the target.
                virtualNow_ = std::max(virtualNow_, next->due);
            }
            // Fired with the lock released, because the task may run before afterEach() returns
            // and may schedule another call, which locks mutex_.
            fire(next);
            afterEach();
        }
        std::lock_guard lock(mutex_);
        virtualNow_ = target;
    }

    Seconds currentTime()
    {
        std::lock_guard lock(mutex_);
        return now();
    }

private:
    struct Later
    {
        bool operator()(const std::shared_ptr<DelayedCall::State>& a, const std::shared_ptr<DelayedCall::State>& b) const
        {
            // priority_queue keeps the greatest element on top, so "greater" here means later, and
            // the earliest call comes out first. For equal due times the lower sequence number
            // wins, which keeps the order of scheduling.
            return a->due != b->due ? a->due > b->due : a->sequence > b->sequence;
        }
    };

    // Caller holds mutex_.
    Seconds now() const
    {
        return manual_ ? virtualNow_ : std::chrono::duration_cast<Seconds>(Clock::now().time_since_epoch());
    }

    // When the system refuses the timer thread, the main thread's event loop keeps the time
    // (the next call tries the thread again); without one the call is queued at once.
    static void fireWithoutTimerThread(const std::shared_ptr<DelayedCall::State>& state, Seconds delay)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            fire(state);
            return;
        }
        // The timer takes whole milliseconds as an int: 0.25 s becomes 250, and a delay beyond
        // INT_MAX is held at that limit.
        const int milliseconds = int(std::clamp(delay.count() * 1000.0, 0.0, double(INT_MAX)));
        // The timer is created on the application's thread, since the calling thread may have no
        // event loop to drive it.
        QMetaObject::invokeMethod(
            app, [app, state, milliseconds] { QTimer::singleShot(milliseconds, app, [state] { fire(state); }); },
            Qt::QueuedConnection);
    }

    // Queues the call; it is taken only when it runs, so a cancel until then still holds.
    static void fire(const std::shared_ptr<DelayedCall::State>& state)
    {
        // The queue is copied out and the state's lock released before async(). If a thread is
        // refused, async() can run the task right here, and take() would then lock the same mutex
        // again.
        std::shared_ptr<DispatchQueue> queue;
        {
            std::lock_guard lock(state->mutex);
            if (!state->pending)
                return;
            queue = state->queue;
        }
        queue->async([state] {
            auto [task, queue] = state->take();
            if (task)
                task();
        });
    }

    void run()
    {
        nameThisThread("dispatch-timer");
        std::unique_lock lock(mutex_);
        for (;;) {
            // Under the manual clock the thread sleeps whatever the heap holds. setManual() wakes
            // it to check again.
            if (manual_ || heap_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const Seconds due = heap_.top()->due;
            if (due <= now()) {
                auto next = heap_.top();
                heap_.pop();
                // Unlocked while firing for the same reason as in advance(): the task may run on
                // this thread and schedule more.
                lock.unlock();
                fire(next);
                lock.lock();
                continue;
            }
            // An early or spurious wake is harmless, because the loop compares the top of the heap
            // with the clock again. `due` is a copy, as the heap can change during the wait.
            wake_.wait_until(lock, Clock::time_point(std::chrono::duration_cast<Clock::duration>(due)));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::priority_queue<std::shared_ptr<DelayedCall::State>, std::vector<std::shared_ptr<DelayedCall::State>>, Later>
        heap_;
    std::uint64_t nextSequence_ = 0;
    bool manual_ = false;
    Seconds virtualNow_{0};
    std::thread thread_;
};

// --- Main queue -----------------------------------------------------------------------------

class MainQueue final : public DispatchQueue
{
public:
    MainQueue() : DispatchQueue("main") {}

    void async(Task task) override
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        postWake();
    }

    bool isCurrent() const override { return Dispatch::isMainThread(); }

    // Runs the tasks queued so far; tasks they queue wait for the next turn.
    int runTurn()
    {
        std::deque<Task> batch;
        {
            std::lock_guard lock(mutex_);
            // Swapping the batch out lets its tasks call async() without meeting a held lock. The
            // flag is cleared under the same lock, so a task queued from here on posts a new wake.
            batch.swap(tasks_);
            wakePosted_ = false;
        }
        for (const Task& task : batch)
            runTask(task);
        return int(batch.size());
    }

    bool hasTasks()
    {
        std::lock_guard lock(mutex_);
        return !tasks_.empty();
    }

    // An application takes the tasks from its constructor to the start of its destructor, where
    // Qt runs its post routines before it tears down its event loop. Posting happens under the
    // same lock, so no worker posts to an application that is being destroyed (that was a
    // use after free when a delayed call fired as the program ended). Tasks queued without an
    // application wait for the next one.
    static void applicationStarted();
    static void applicationEnding();

private:
    // Caller holds mutex_.
    void postWake()
    {
        // One wake serves every task queued before the next turn: ten async() calls in a row post
        // one event. Without a live application the tasks stay queued until applicationStarted()
        // calls this again.
        if (wakePosted_ || !applicationLive_ || tasks_.empty())
            return;
        wakePosted_ = true;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { runTurn(); }, Qt::QueuedConnection);
    }

    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool wakePosted_ = false;
    // Changed only under mutex_. While it is true, postWake() may use
    // QCoreApplication::instance().
    bool applicationLive_ = false;
};

// --- Global queues over one pool of plain threads -------------------------------------------

class GlobalQueue;

class ThreadPool
{
public:
    static ThreadPool& instance()
    {
        static auto* pool = new ThreadPool; // its threads run to the end of the process
        return *pool;
    }

    void push(int priority, GlobalQueue* queue, DispatchQueue::Task task)
    {
        {
            std::lock_guard lock(mutex_);
            pending_[priority].push_back({queue, std::move(task)});
            // One more thread while the idle ones cannot take all queued work, up to the limit.
            if (queuedCount() > std::size_t(idleThreads_) && int(threads_.size()) < maxThreads()) {
                // With two idle threads and three jobs queued, this push adds one thread. At the
                // limit, or when idle threads suffice, the job waits for an existing one.
                std::thread worker;
                if (ThreadStart::tryStart(worker, [this] { work(); })) {
                    // Once detached, the thread object serves only to be counted: the size of
                    // threads_ is the number of threads started.
                    worker.detach();
                    threads_.push_back(std::move(worker));
                } else if (threads_.empty()) {
                    // No thread to run it, now or later: the caller runs the queued work.
                    runHere_ = true;
                }
            }
        }
        wake_.notify_one();
        // Done after the lock is released, since drainHere() takes it. The exchange lets only one
        // caller pick up the request.
        if (runHere_.exchange(false))
            drainHere();
    }

    // Must not be called from a global-queue task: that task itself counts as running, so the wait
    // would not end.
    void waitIdle()
    {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return running_ == 0 && queuedCount() == 0; });
    }

private:
    struct Job
    {
        GlobalQueue* queue;
        DispatchQueue::Task task;
    };

    static int maxThreads()
    {
        // hardware_concurrency() may answer 0 when the number is unknown. Results: 0 gives 4, 8
        // gives 8, 64 gives 16.
        return std::clamp(int(std::thread::hardware_concurrency()), 4, 16);
    }

    std::size_t queuedCount() const
    {
        std::size_t n = 0;
        for (const auto& jobs : pending_)
            n += jobs.size();
        return n;
    }

    void work();
    void drainHere();
    // Runs the highest-priority queued job with the lock released; false when none is queued.
    bool runNext(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::atomic<bool> runHere_ = false;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::array<std::deque<Job>, 4> pending_; // by priority, highest first
    std::vector<std::thread> threads_;
    int idleThreads_ = 0;
    int running_ = 0;
};

class GlobalQueue final : public DispatchQueue
{
public:
    GlobalQueue(int priority, std::string label) : DispatchQueue(std::move(label)), priority_(priority) {}

    void async(Task task) override { ThreadPool::instance().push(priority_, this, std::move(task)); }
    bool isCurrent() const override { return currentQueue == this; }
    void run(const Task& task) { runTask(task); }

private:
    int priority_;
};

void ThreadPool::work()
{
    nameThisThread("dispatch-global");
    std::unique_lock lock(mutex_);
    for (;;) {
        // The queues are checked before each wait and under the same lock as push(), so a job
        // whose notification came while all threads were busy is still found.
        if (runNext(lock))
            continue;
        ++idleThreads_;
        wake_.wait(lock);
        --idleThreads_;
    }
}

// Runs the queued work on the calling thread, highest priority first, until none is left.
void ThreadPool::drainHere()
{
    std::unique_lock lock(mutex_);
    while (runNext(lock)) {}
}

bool ThreadPool::runNext(std::unique_lock<std::mutex>& lock)
{
    // Jobs of a lower priority start only when the deques before theirs are empty. Within one
    // deque the oldest job goes first.
    auto queued = std::find_if(pending_.begin(), pending_.end(), [](const auto& jobs) { return !jobs.empty(); });
    if (queued == pending_.end())
        return false;
    Job job = std::move(queued->front());
    queued->pop_front();
    // Raised before the lock is released, so waitIdle() cannot see the job as neither queued nor
    // running.
    ++running_;
    lock.unlock();
    // runTask lets no exception out, so the lock is always retaken and running_ lowered again.
    job.queue->run(job.task);
    job.task = nullptr; // release captures before reporting idle
    lock.lock();
    --running_;
    if (running_ == 0 && queuedCount() == 0)
        idle_.notify_all();
    return true;
}

// --- Serial queues --------------------------------------------------------------------------

class SerialQueue final : public DispatchQueue
{
public:
    explicit SerialQueue(std::string label) : DispatchQueue(std::move(label)) {}

    void async(Task task) override
    {
        std::unique_lock lock(mutex_);
        tasks_.push_back(std::move(task));
        // An active worker will reach the new task, because it gives up its role only under this
        // lock and with the deque empty.
        if (workerActive_)
            return;
        workerActive_ = true;
        // The worker keeps the queue alive until its work is done, then ends. When the system
        // refuses the thread, the caller does the work, in order.
        std::thread worker;
        // shared_from_this() needs the queue to be owned by a shared_ptr, as createSerialQueue()
        // arranges.
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        if (ThreadStart::tryStart(worker, [self] {
                nameThisThread(self->label());
                self->work();
            })) {
            worker.detach();
            return;
        }
        // work() locks mutex_ itself. On this path the queued tasks run on the caller's thread
        // before async() returns.
        lock.unlock();
        work();
    }

    bool isCurrent() const override { return currentQueue == this; }

private:
    void work()
    {
        for (;;) {
            Task task;
            {
                std::lock_guard lock(mutex_);
                // The empty check and the clearing of the flag share one lock. Otherwise a task
                // queued between them would count on a worker that is about to end, and would stay
                // unrun.
                if (tasks_.empty()) {
                    workerActive_ = false;
                    return;
                }
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Run unlocked, so a task can queue more work on its own queue; that work runs after
            // it.
            runTask(task);
        }
    }

    std::mutex mutex_;
    std::deque<Task> tasks_;
    bool workerActive_ = false;
};

// --- Main-thread state: perform requests and end-of-turn hooks ------------------------------

struct PerformRequest
{
    // Lets a delayed call remove exactly its own entry even when target, selector and argument are
    // repeated.
    std::uint64_t id;
    // Only compared and not dereferenced, so it may outlive the object it points to.
    const QObject* target;
    std::string selector;
    Value argument;
    DelayedCall call;
};

// Not locked: to be used on the main thread only, like the hooks below.
std::vector<PerformRequest>& performRequests()
{
    static std::vector<PerformRequest> requests;
    return requests;
}

std::vector<std::function<void()>>& endOfTurnHooks()
{
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// Kept apart from theMainQueue() because registering the pre-routine can call applicationStarted()
// at once, while theMainQueue() is still initialising its static. Going through that function
// again would re-enter the initialisation. The queue sits in a shared_ptr because after() calls
// shared_from_this().
MainQueue& mainQueueObject()
{
    static auto* queue = new std::shared_ptr<MainQueue>(std::make_shared<MainQueue>());
    return **queue;
}

MainQueue& theMainQueue()
{
    // Told of every application from now on (at once of one that exists).
    static const bool watching = [] {
        qAddPreRoutine(&MainQueue::applicationStarted);
        return true;
    }();
    (void)watching;
    return mainQueueObject();
}

void MainQueue::applicationStarted()
{
    if (!QCoreApplication::instance())
        return;
    // Removed before it is added, so that it is registered once however often this runs for an
    // application.
    qRemovePostRoutine(&MainQueue::applicationEnding);
    qAddPostRoutine(&MainQueue::applicationEnding);
    MainQueue& queue = mainQueueObject();
    std::lock_guard lock(queue.mutex_);
    queue.applicationLive_ = true;
    // Wakes the loop for tasks that were queued before the application existed.
    queue.postWake();
}

void MainQueue::applicationEnding()
{
    MainQueue& queue = mainQueueObject();
    std::lock_guard lock(queue.mutex_);
    queue.applicationLive_ = false;
    // A wake posted to this application ends with it.
    queue.wakePosted_ = false;
}

void watchEventLoop()
{
    // Becomes null when the dispatcher is destroyed, so the dispatcher of a later application is
    // recognised as new even at the same address.
    static QPointer<QAbstractEventDispatcher> watched;
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread());
    if (!dispatcher || watched == dispatcher)
        return;
    watched = dispatcher;
    // aboutToBlock comes when the loop has handled what was ready and is about to wait.
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher,
                     [] { Dispatch::runEndOfTurnHooks(); });
}

} // namespace

// --- DispatchQueue --------------------------------------------------------------------------

DispatchQueue::DispatchQueue(std::string label) : label_(std::move(label)) {}
DispatchQueue::~DispatchQueue() = default;

void DispatchQueue::runTask(const Task& task)
{
    // Tasks can nest on one thread, for example when a push made inside a task has to run the work
    // itself. Restoring the previous queue keeps isCurrent() right for the outer task.
    const DispatchQueue* previous = currentQueue;
    currentQueue = this;
    // An exception leaving a task would end the process from a worker thread, or pass into Qt's
    // event loop from the main one.
    try {
        task();
    } catch (const std::exception& error) {
        qWarning("Task on queue \"%s\" threw: %s", label_.c_str(), error.what());
    } catch (...) {
        qWarning("Task on queue \"%s\" threw", label_.c_str());
    }
    currentQueue = previous;
}

void DispatchQueue::sync(const Task& task)
{
    // Waiting on the main or a serial queue from within its own task would wait for itself. Global
    // queues promise no order, so the calling thread does their work too. Exceptions reach the
    // caller directly.
    if (isCurrent() || dynamic_cast<GlobalQueue*>(this)) {
        task();
        return;
    }
    std::promise<void> done;
    // Capturing by reference works because this frame blocks until the promise is fulfilled. An
    // exception goes through the promise and is rethrown to the caller, not logged by runTask. For
    // the main queue, the wait lasts until the main thread runs a turn.
    async([&task, &done] {
        try {
            task();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

DelayedCall DispatchQueue::after(std::chrono::duration<double> delay, Task task)
{
    return Scheduler::instance().schedule(shared_from_this(), delay, std::move(task));
}

// --- Dispatch -------------------------------------------------------------------------------

DispatchQueue& Dispatch::mainQueue()
{
    return theMainQueue();
}

DispatchQueue& Dispatch::globalQueue(Priority priority)
{
    // The position in this array, the number given to GlobalQueue and the index into the pool's
    // pending_ must agree. Priority is cast straight to that position, so its values have to stay
    // within 0 to 3.
    static auto* queues = new std::array<std::shared_ptr<GlobalQueue>, 4>{
        std::make_shared<GlobalQueue>(0, "global-high"),
        std::make_shared<GlobalQueue>(1, "global-default"),
        std::make_shared<GlobalQueue>(2, "global-low"),
        std::make_shared<GlobalQueue>(3, "global-background"),
    };
    return *(*queues)[std::size_t(priority)];
}

std::shared_ptr<DispatchQueue> Dispatch::createSerialQueue(std::string label)
{
    return std::make_shared<SerialQueue>(std::move(label));
}

bool Dispatch::isMainThread()
{
    if (auto* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == programThread;
}

DelayedCall Dispatch::performAfterDelay(QObject* target, std::string_view selector, std::function<void()> call,
                                        std::chrono::duration<double> delay, Value argument)
{
    Q_ASSERT(isMainThread());
    static std::uint64_t nextId = 1;
    const std::uint64_t id = nextId++;
    QPointer<QObject> guard(target);
    // The entry is removed before the call runs, so the call can schedule or cancel requests
    // without meeting its own. If the target is gone by then, or was null from the start, nothing
    // is called.
    DelayedCall handle = mainQueue().after(delay, [id, guard, call = std::move(call)] {
        auto& requests = performRequests();
        requests.erase(std::remove_if(requests.begin(), requests.end(),
                                      [id](const PerformRequest& r) { return r.id == id; }),
                       requests.end());
        if (guard)
            call();
    });
    // Added after scheduling without a race: the call runs in a later turn of this same thread,
    // when its entry is already in the list.
    performRequests().push_back({id, target, std::string(selector), std::move(argument), handle});
    return handle;
}

void Dispatch::cancelPreviousPerformRequests(QObject* target)
{
    auto& requests = performRequests();
    auto matching = std::stable_partition(requests.begin(), requests.end(),
                                          [target](const PerformRequest& r) { return r.target != target; });
    // The matching requests leave the list before any is cancelled, because cancel() destroys what
    // the calls captured, and a destructor run there may come back to this list.
    std::vector<PerformRequest> cancelled(std::make_move_iterator(matching), std::make_move_iterator(requests.end()));
    requests.erase(matching, requests.end());
    for (PerformRequest& request : cancelled)
        request.call.cancel();
}

void Dispatch::cancelPreviousPerformRequests(QObject* target, std::string_view selector, const Value& argument)
{
    auto& requests = performRequests();
    // Target, selector and argument must all match: with "save" pending for 1 and for 2,
    // cancelling "save" with 1 leaves the other.
    auto matching = std::stable_partition(requests.begin(), requests.end(), [&](const PerformRequest& r) {
        return !(r.target == target && r.selector == selector && r.argument == argument);
    });
    std::vector<PerformRequest> cancelled(std::make_move_iterator(matching), std::make_move_iterator(requests.end()));
    requests.erase(matching, requests.end());
    for (PerformRequest& request : cancelled)
        request.call.cancel();
}

// A hook runs once. Without an application there is no loop to watch, and it waits until
// runEndOfTurnHooks() is called, for instance by drainMainQueue().
void Dispatch::atEndOfTurn(std::function<void()> hook)
{
    Q_ASSERT(isMainThread());
    watchEventLoop();
    endOfTurnHooks().push_back(std::move(hook));
}

void Dispatch::runEndOfTurnHooks()
{
    std::vector<std::function<void()>> hooks;
    // Taken out before running, so a hook that registers another does not change the vector being
    // walked; the new one waits for the next run.
    hooks.swap(endOfTurnHooks());
    for (const auto& hook : hooks)
        hook();
}

// If a task queues a second one, turn one runs the first, turn two the second, and the result is
// 2. Hooks are not counted. maxTurns bounds the loop when tasks keep queueing themselves.
int Dispatch::drainMainQueue(int maxTurns)
{
    int total = 0;
    for (int turn = 0; turn < maxTurns; ++turn) {
        if (!theMainQueue().hasTasks() && endOfTurnHooks().empty())
            break;
        total += theMainQueue().runTurn();
        runEndOfTurnHooks();
    }
    return total;
}

void Dispatch::setManualClock(bool manual)
{
    Scheduler::instance().setManual(manual);
}

void Dispatch::advanceClock(std::chrono::duration<double> by)
{
    const bool onMain = isMainThread();
    // Draining after each fired call runs main-queue calls at their own time on the manual clock.
    // From another thread they are only queued, as the main queue's tasks belong to the main
    // thread.
    Scheduler::instance().advance(by, [onMain] {
        if (onMain)
            drainMainQueue();
    });
    // Also runs main-queue tasks that were waiting when no delayed call was due.
    if (onMain)
        drainMainQueue();
}

std::chrono::duration<double> Dispatch::now()
{
    return Scheduler::instance().currentTime();
}

void Dispatch::waitForGlobalQueues()
{
    ThreadPool::instance().waitIdle();
}
