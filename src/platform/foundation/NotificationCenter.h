#pragma once

#include "platform/foundation/Notification.h"

#include <QMetaObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

class QObject;

// The process-wide notification centre. Delivery is synchronous, on the posting thread, to the
// observers registered for the name (and, when they gave one, an equal object) in the order they
// were registered. Observers may add, remove and post from inside a callback; an observer removed
// during a delivery is not called afterwards. Registration and posting are thread-safe.
//
//   NotificationCenter::defaultCenter().addObserver(this, UndoManagerStackChanged,
//       [this](const Notification&) { validateUndoRedoButtonsState(); });
class NotificationCenter
{
public:
    using Callback = std::function<void(const Notification&)>;

    // Owns an anonymous registration; destroying it (or calling reset) removes the observer.
    class ObserverToken
    {
    public:
        ObserverToken() = default;
        ObserverToken(ObserverToken&& other) noexcept;
        ObserverToken& operator=(ObserverToken&& other) noexcept;
        ~ObserverToken();
        void reset();

    private:
        friend class NotificationCenter;
        ObserverToken(NotificationCenter* center, std::uint64_t id) : center_(center), id_(id) {}
        NotificationCenter* center_ = nullptr;
        std::uint64_t id_ = 0;
    };

    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls `callback` for notifications named `name` (every name when empty) whose object
    // equals `sender` (any object when `sender` is null). The registration is removed when
    // `observer` is destroyed; `observer` is not owned.
    void addObserver(QObject* observer, std::string_view name, const Value& sender, Callback callback);
    void addObserver(QObject* observer, std::string_view name, Callback callback);
    [[nodiscard]] ObserverToken addObserver(std::string_view name, const Value& sender, Callback callback);

    // Removes every registration of `observer` / those for `name` (and, when not null, `sender`).
    void removeObserver(QObject* observer);
    void removeObserver(QObject* observer, std::string_view name, const Value& sender = {});

    void post(const Notification& notification);
    void post(std::string_view name, Value object = {}, Dictionary userInfo = {});
    // Any thread: posts on the main thread, now when called there and waiting, otherwise on a
    // later turn of the main queue; with `waitUntilDone` it returns once delivery has ended.
    void postOnMainThread(std::string_view name, Value object = {}, Dictionary userInfo = {},
                          bool waitUntilDone = false);

private:
    struct Registration;

    std::uint64_t add(QObject* observer, std::string_view name, const Value& sender, Callback callback);
    void removeIf(const std::function<bool(const Registration&)>& matches);
    void removeId(std::uint64_t id);

    std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
    std::map<const QObject*, QMetaObject::Connection> watchedObservers_;
    std::uint64_t nextId_ = 1;
};
