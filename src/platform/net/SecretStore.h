#pragma once

#include "platform/net/NetResult.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace net {

// Where passwords and tokens live: the desktop keyring, never settings, logs or files.
// Items are found by name ("facebook.accessToken"). Calls return at once; completions run on
// the main thread (the keyring may take its time, or ask the user to unlock it).
class SecretStore
{
public:
    using Done = std::function<void(std::optional<Error>)>;
    using Found = std::function<void(Result<std::optional<QString>>)>;

    virtual ~SecretStore();

    // Saves `secret` under `name`, replacing an earlier one. An empty secret is refused: use
    // remove().
    virtual void store(const QString& name, const QString& secret, Done done) = 0;
    // The secret under `name`, or nullopt when there is none.
    virtual void lookup(const QString& name, Found found) = 0;
    // Removes the secret under `name`; removing one that is not there succeeds.
    virtual void remove(const QString& name, Done done) = 0;

    // The desktop keyring through the Secret Service (libsecret). When no keyring runs at the
    // first call, secrets are kept in this process's memory for the run and never written
    // anywhere; the log says so once.
    static std::shared_ptr<SecretStore> system();

    // The reason a name is refused, or nullopt when it is usable.
    static std::optional<Error> checkName(const QString& name);
};

// Secrets in this process's memory only, for tests.
class MemorySecretStore final : public SecretStore
{
public:
    void store(const QString& name, const QString& secret, Done done) override;
    void lookup(const QString& name, Found found) override;
    void remove(const QString& name, Done done) override;

    std::map<QString, QString> contents() const { return secrets_; }

private:
    std::map<QString, QString> secrets_;
};

} // namespace net
