// libsecret (through glib) must come before Qt: glib's headers use "signals" as a name.
#include <libsecret/secret.h>

#include "platform/net/SecretStore.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"

#include <QDebug>
#include <atomic>

namespace net {

namespace {

// The static is filled on the first call and lives until the program ends, so the returned pointer
// may be kept by libsecret. Saving, reading and clearing all use this schema and its single "name"
// attribute; a change to either would leave items saved earlier unfound. The null name ends the
// attribute array.
const SecretSchema* schema()
{
    static const SecretSchema s = {
        "org.kelvane.Secret",
        SECRET_SCHEMA_NONE,
        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Takes over the error: the text is copied out first, then the GError is freed, so the caller must
// not touch it again. A null error gives an empty string.
QString takeMessage(GError* error)
{
    const QString message = error ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    return message;
}

// The detail goes in brackets only when there is one: "The keyring could not be read" with "timed
// out" becomes "The keyring could not be read (timed out)", and without detail stays as it is.
Error keyringError(const QString& what, const QString& detail)
{
    return {ErrorKind::SecretStore, detail.isEmpty() ? what : what + QStringLiteral(" (") + detail + ')'};
}

// Whether a secret service answers. Asked once per run: a keyring that appears later is not
// used, so every sign-in of the run lands in one place. Says once in the log when there is none.
bool keyringRuns()
{
    // The language runs this initialiser once even if threads arrive together. The call blocks
    // until the service answers, which is why the callers are jobs on the store's queue.
    static const bool runs = [] {
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (service) {
            // The service object only served as a probe. The get call handed over a reference,
            // which has to be dropped here or it would leak.
            g_object_unref(service);
            return true;
        }
        qWarning().noquote() << "No keyring (secret service) is running: sign-ins are kept in memory for this run"
                                " only and are never written anywhere."
                             << takeMessage(error);
        return false;
    }();
    return runs;
}

// Each operation becomes a job on one serial queue, so a lookup queued after a store sees its
// result and a blocking keyring call does not hold up the caller. Answers travel back through the
// main queue.
class LibsecretStore final : public SecretStore
{
public:
    LibsecretStore() : queue_(Dispatch::createSerialQueue("SecretStore")) {}

    void store(const QString& name, const QString& secret, Done done) override
    {
        // Name and secret are captured by value because the job outlives the references passed in.
        // A returned Error means failure, nullopt means success.
        run(std::move(done), [name, secret]() -> std::optional<Error> {
            if (auto bad = checkName(name))
                return bad;
            if (secret.isEmpty())
                return Error{ErrorKind::SecretStore, QStringLiteral("An empty secret is not stored.")};
            if (!keyringRuns()) {
                memory().store(name, secret);
                return std::nullopt;
            }
            const QByteArray utf8Name = name.toUtf8();
            const QByteArray label = "Kelvane: " + utf8Name;
            // Not const, because the buffer is overwritten with zeros after the save. The fill has
            // to come after the call, which reads the text through this pointer.
            QByteArray utf8Secret = secret.toUtf8();
            GError* error = nullptr;
            // The attributes are a variable argument list of name and value pairs. The last
            // nullptr ends it; without it the call would read past its arguments.
            const gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                               utf8Secret.constData(), nullptr, &error, "name",
                                                               utf8Name.constData(), nullptr);
            utf8Secret.fill('\0');
            if (!stored)
                return keyringError(QStringLiteral("The keyring did not save the sign-in"), takeMessage(error));
            return std::nullopt;
        });
    }

    void lookup(const QString& name, Found found) override
    {
        // Does not go through run(), since a lookup carries a Result with a value instead of an
        // optional Error. The lambda is mutable so that the callback can be moved on into the
        // second job.
        queue_->async([name, found = std::move(found)]() mutable {
            Result<std::optional<QString>> result = lookupNow(name);
            Dispatch::mainQueue().async([found = std::move(found), result = std::move(result)] {
                if (found)
                    found(result);
            });
        });
    }

    void remove(const QString& name, Done done) override
    {
        run(std::move(done), [name]() -> std::optional<Error> {
            if (auto bad = checkName(name))
                return bad;
            if (!keyringRuns()) {
                memory().remove(name);
                return std::nullopt;
            }
            const QByteArray utf8Name = name.toUtf8();
            GError* error = nullptr;
            // The returned flag is ignored because it is also false when nothing matched. Only a
            // set error counts as failure, so removing an absent name succeeds.
            secret_password_clear_sync(schema(), nullptr, &error, "name", utf8Name.constData(), nullptr);
            if (error)
                return keyringError(QStringLiteral("The keyring did not remove the sign-in"), takeMessage(error));
            return std::nullopt;
        });
    }

private:
    // Blocks, so it is called from a queue job. The outcome is an Error, an empty optional when
    // nothing is saved, or the secret.
    static Result<std::optional<QString>> lookupNow(const QString& name)
    {
        if (auto bad = checkName(name))
            return *bad;
        if (!keyringRuns())
            return memory().lookup(name);
        const QByteArray utf8Name = name.toUtf8();
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "name", utf8Name.constData(), nullptr);
        // Must be tested before the null check below: a null secret means "not there" only when no
        // error was set.
        if (error)
            return keyringError(QStringLiteral("The keyring could not be read"), takeMessage(error));
        if (!secret)
            return std::optional<QString>();
        const QString value = QString::fromUtf8(secret);
        // The QString above holds its own copy by now. Text from libsecret goes back through this
        // call, which also clears the memory before freeing it.
        secret_password_free(secret);
        return std::optional<QString>(value);
    }

    // Shared path of store() and remove(): the work runs on the serial queue, its result is moved
    // to the main queue, and an empty callback is skipped after the work is done.
    void run(Done done, std::function<std::optional<Error>()> work)
    {
        queue_->async([done = std::move(done), work = std::move(work)]() mutable {
            std::optional<Error> result = work();
            Dispatch::mainQueue().async([done = std::move(done), result = std::move(result)] {
                if (done)
                    done(result);
            });
        });
    }

    // Without a keyring: this run's sign-ins, in memory only (touched on the serial queue).
    class Memory
    {
    public:
        void store(const QString& name, const QString& secret) { secrets_[name] = secret; }
        void remove(const QString& name) { secrets_.erase(name); }
        std::optional<QString> lookup(const QString& name) const
        {
            const auto it = secrets_.find(name);
            return it == secrets_.end() ? std::nullopt : std::optional<QString>(it->second);
        }

    private:
        std::map<QString, QString> secrets_;
    };
    // The map has no lock, so call this only from jobs on queue_.
    static Memory& memory()
    {
        static Memory kept;
        return kept;
    }

    std::shared_ptr<DispatchQueue> queue_;
};

// Gives the in-memory store the same delivery as the keyring one: the answer is posted to the main
// queue, not called from inside store(), lookup() or remove(). The value is fixed before posting,
// so later changes to the map do not alter it.
template <class Callback, class Value>
void answerLater(Callback callback, Value value)
{
    Dispatch::mainQueue().async([callback = std::move(callback), value = std::move(value)] {
        if (callback)
            callback(value);
    });
}

} // namespace

SecretStore::~SecretStore() = default;

// Both stores apply this before touching any data. The length is counted in UTF-16 units, so a
// character outside the basic plane uses two of the 256.
std::optional<Error> SecretStore::checkName(const QString& name)
{
    if (name.isEmpty() || name.size() > 256)
        return Error{ErrorKind::SecretStore, QStringLiteral("A keyring item needs a name of 1 to 256 characters.")};
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control)
            return Error{ErrorKind::SecretStore, QStringLiteral("A keyring item name holds a control character.")};
    return std::nullopt;
}

std::shared_ptr<SecretStore> SecretStore::system()
{
    // Created on the first call and shared by all callers, which gives them one queue and one
    // order of operations. The keyring itself is not contacted until a job needs it.
    static const std::shared_ptr<SecretStore> store = std::make_shared<LibsecretStore>();
    return store;
}

// The map changes at once on the calling thread and only the answer is delayed. There is no lock,
// so calls must not overlap.
void MemorySecretStore::store(const QString& name, const QString& secret, Done done)
{
    std::optional<Error> result = checkName(name);
    if (!result && secret.isEmpty())
        result = Error{ErrorKind::SecretStore, QStringLiteral("An empty secret is not stored.")};
    if (!result)
        secrets_[name] = secret;
    answerLater(std::move(done), result);
}

void MemorySecretStore::lookup(const QString& name, Found found)
{
    // Starts as a success without a value, which is the answer when the name is valid but not in
    // the map.
    Result<std::optional<QString>> result = std::optional<QString>();
    if (auto bad = checkName(name))
        result = *bad;
    else if (auto it = secrets_.find(name); it != secrets_.end())
        result = std::optional<QString>(it->second);
    answerLater(std::move(found), result);
}

void MemorySecretStore::remove(const QString& name, Done done)
{
    std::optional<Error> result = checkName(name);
    if (!result)
        secrets_.erase(name);
    answerLater(std::move(done), result);
}

} // namespace net
