/*
 * Matches posted notifications against a mutex-guarded list of registrations and calls the
 * matching callbacks on the posting thread. A post copies the matching entries under the lock and
 * calls them after releasing it, so callbacks can re-enter the centre. Every removal, whether by
 * observer, by token or through an observer's destruction, goes through one routine that also
 * clears a flag on the entry, which lets a delivery in progress skip it.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/Dispatch.h"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <atomic>

// Held by shared_ptr, so an entry removed during a delivery stays alive in the copy that post() is
// working through.
struct NotificationCenter::Registration
{
    std::uint64_t id;
    const QObject* observer; // identity only; null for token registrations
    std::string name;
    Value sender;
    Callback callback;
    // Atomic because removeIf() clears it under the lock while post() reads it without.
    std::atomic<bool> active{true};

    bool matches(const Notification& n) const
    {
        return (name.empty() || name == n.name) && (sender.isNull() || sender == n.object);
    }
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may be destroyed during static destruction.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    // The connected lambdas capture this, so they must not outlive the centre.
    for (auto& [observer, connection] : watchedObservers_)
        QObject::disconnect(connection);
}

std::uint64_t NotificationCenter::add(QObject* observer, std::string_view name, const Value& sender, Callback callback)
{
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = std::string(name);
    registration->sender = sender;
    registration->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    registration->id = nextId_++;
    registrations_.push_back(registration);
    // One connection per observer is enough, since its lambda removes all of that observer's
    // registrations. By then the pointer serves only as a key to compare.
    if (observer && !watchedObservers_.count(observer)) {
        watchedObservers_[observer] = QObject::connect(observer, &QObject::destroyed, [this, observer] {
            removeObserver(const_cast<QObject*>(observer));
        });
    }
    return registration->id;
}

void NotificationCenter::addObserver(QObject* observer, std::string_view name, const Value& sender, Callback callback)
{
    // With a null observer and no token the caller would have no handle to remove the entry by,
    // and an empty callback would throw on delivery.
    if (!observer || !callback)
        return;
    add(observer, name, sender, std::move(callback));
}

void NotificationCenter::addObserver(QObject* observer, std::string_view name, Callback callback)
{
    addObserver(observer, name, Value(), std::move(callback));
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(std::string_view name, const Value& sender,
                                                                  Callback callback)
{
    if (!callback)
        return {};
    return ObserverToken(this, add(nullptr, name, sender, std::move(callback)));
}

void NotificationCenter::removeIf(const std::function<bool(const Registration&)>& matches)
{
    // Declared outside the locked block so that it is destroyed after the unlock. A callback may
    // own an ObserverToken, whose destructor comes back here and would deadlock on the
    // non-recursive mutex.
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(mutex_);
        // The stable partition keeps delivery in registration order: removing 2 from 1, 2, 3, 4
        // leaves 1, 3, 4.
        auto kept = std::stable_partition(registrations_.begin(), registrations_.end(),
                                          [&](const auto& r) { return !matches(*r); });
        removed.assign(kept, registrations_.end());
        registrations_.erase(kept, registrations_.end());
        for (const auto& r : removed)
            r->active = false;
        // Stop watching observers that have nothing registered any more.
        for (auto it = watchedObservers_.begin(); it != watchedObservers_.end();) {
            const QObject* observer = it->first;
            const bool stillRegistered = std::any_of(registrations_.begin(), registrations_.end(),
                                                     [observer](const auto& r) { return r->observer == observer; });
            if (stillRegistered) {
                ++it;
            } else {
                QObject::disconnect(it->second);
                it = watchedObservers_.erase(it);
            }
        }
    }
    // Callbacks (and what they captured) are released outside the lock.
}

void NotificationCenter::removeObserver(QObject* observer)
{
    // Token registrations store a null observer, so a null here would match and remove all of
    // them.
    if (!observer)
        return;
    removeIf([observer](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(QObject* observer, std::string_view name, const Value& sender)
{
    if (!observer)
        return;
    // The name is compared exactly: an empty one removes just the registrations made with an empty
    // name, whereas in matches() it stands for every name.
    removeIf([&](const Registration& r) {
        return r.observer == observer && r.name == name && (sender.isNull() || r.sender == sender);
    });
}

void NotificationCenter::removeId(std::uint64_t id)
{
    removeIf([id](const Registration& r) { return r.id == id; });
}

void NotificationCenter::post(const Notification& notification)
{
    // An observer added by a callback is not in this copy and first hears a later post.
    std::vector<std::shared_ptr<Registration>> receivers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : registrations_)
            if (r->matches(notification))
                receivers.push_back(r);
    }
    // The flag is read just before each call, so a removal made by an earlier callback takes
    // effect within the same delivery.
    for (const auto& r : receivers)
        if (r->active)
            r->callback(notification);
}

void NotificationCenter::post(std::string_view name, Value object, Dictionary userInfo)
{
    post(Notification{std::string(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::postOnMainThread(std::string_view name, Value object, Dictionary userInfo,
                                          bool waitUntilDone)
{
    // The closure owns the notification, because an asynchronous delivery runs after this
    // function's arguments are gone.
    auto deliver = [this, n = Notification{std::string(name), std::move(object), std::move(userInfo)}] { post(n); };
    if (waitUntilDone)
        Dispatch::mainQueue().sync(deliver);
    else
        Dispatch::mainQueue().async(deliver);
}

// The source is left without a centre, so its destructor removes nothing and the registration
// keeps a single owner.
NotificationCenter::ObserverToken::ObserverToken(ObserverToken&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), id_(std::exchange(other.id_, 0))
{
}

NotificationCenter::ObserverToken& NotificationCenter::ObserverToken::operator=(ObserverToken&& other) noexcept
{
    // Without this test, assigning a token to itself would remove the registration it holds.
    if (this != &other) {
        reset();
        center_ = std::exchange(other.center_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

NotificationCenter::ObserverToken::~ObserverToken()
{
    reset();
}

void NotificationCenter::ObserverToken::reset()
{
    // Clearing both fields afterwards makes a second reset, or the destructor after a reset, do
    // nothing.
    if (center_)
        center_->removeId(id_);
    center_ = nullptr;
    id_ = 0;
}
