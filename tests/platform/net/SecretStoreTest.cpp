/*
 * Runs the same store, replace, look up and remove sequence on the memory store and on the desktop
 * keyring, and checks where secrets end up. The stores answer through callbacks, so the small
 * helpers start an operation and run the event loop until its answer has arrived, which lets the
 * tests read as plain sequential code. The keyring test runs only when the environment says that a
 * keyring was started for it.
 */
#include "platform/net/SecretStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace net;

namespace {

// Runs the event loop until the callback has filled the slot, for at most 20 seconds. On a timeout
// the test fails and the caller gets an ordinary SecretStore error, so T must be constructible
// from Error. The slot's value is moved out, so wait on it once.
template <class T>
T wait(std::optional<T>& slot)
{
    QDeadlineTimer deadline(20'000);
    while (!slot && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    EXPECT_TRUE(slot.has_value()) << "no answer from the secret store";
    return std::move(slot).value_or(T(Error{ErrorKind::SecretStore, QStringLiteral("no answer")}));
}

std::optional<Error> store(SecretStore& secrets, const QString& name, const QString& secret)
{
    // The outer optional says whether the callback has run, the inner one whether it brought an
    // error. Success is thus a filled slot holding an empty optional, which a single optional
    // couldn't tell from no answer.
    std::optional<std::optional<Error>> done;
    secrets.store(name, secret, [&](std::optional<Error> e) { done = e; });
    return wait(done);
}

std::optional<Error> remove(SecretStore& secrets, const QString& name)
{
    std::optional<std::optional<Error>> done;
    secrets.remove(name, [&](std::optional<Error> e) { done = e; });
    return wait(done);
}

Result<std::optional<QString>> lookup(SecretStore& secrets, const QString& name)
{
    // There are three outcomes: an error, success without a value when nothing is stored under the
    // name, and success with the secret.
    std::optional<Result<std::optional<QString>>> found;
    secrets.lookup(name, [&](Result<std::optional<QString>> r) { found = std::move(r); });
    return wait(found);
}

// Stores, reads back, replaces and removes; used for the keyring and the memory store.
void checkRoundTrip(SecretStore& secrets)
{
    // The accented letters show that text outside ASCII survives the trip. A failed ASSERT in this
    // function leaves only the function, and the calling test goes on.
    const QString token = QStringLiteral("EAAB-tökén/with+odd=chars");
    ASSERT_FALSE(store(secrets, QStringLiteral("facebook.accessToken"), token));
    auto read = lookup(secrets, QStringLiteral("facebook.accessToken"));
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_EQ(read.value(), token);

    ASSERT_FALSE(store(secrets, QStringLiteral("facebook.accessToken"), QStringLiteral("second")));
    EXPECT_EQ(lookup(secrets, QStringLiteral("facebook.accessToken")).value(), QStringLiteral("second"));
    // A second name, to show further down that removing one secret leaves the others alone.
    ASSERT_FALSE(store(secrets, QStringLiteral("flickr.authToken"), QStringLiteral("other")));

    ASSERT_FALSE(remove(secrets, QStringLiteral("facebook.accessToken")));
    EXPECT_EQ(lookup(secrets, QStringLiteral("facebook.accessToken")).value(), std::nullopt);
    EXPECT_FALSE(remove(secrets, QStringLiteral("facebook.accessToken"))); // already gone
    EXPECT_EQ(lookup(secrets, QStringLiteral("flickr.authToken")).value(), QStringLiteral("other"));

    // An empty name, one of 300 characters and one with a line break are refused before they can
    // name a secret.
    for (const QString& bad : {QString(), QString(300, u'x'), QStringLiteral("a\nb")}) {
        const auto refused = store(secrets, bad, QStringLiteral("s"));
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind, ErrorKind::SecretStore);
    }
    EXPECT_TRUE(store(secrets, QStringLiteral("empty"), QString()));
}

// Whether `text` appears in any file under `folder`.
bool anyFileHolds(const QString& folder, const QByteArray& text)
{
    // Hidden entries are skipped by default, and applications often keep their data in dot
    // folders. A file that can't be opened counts as not holding the text.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

TEST(SecretStoreMemory, RoundTrip)
{
    MemorySecretStore secrets;
    checkRoundTrip(secrets);
}

TEST(SecretStoreKeyring, RoundTripThroughTheDesktopKeyringAndNothingInTheClear)
{
    if (!std::getenv("KELVANE_TEST_KEYRING"))
        GTEST_SKIP() << "no keyring started for this run (tests/platform/net/with-keyring.sh starts one)";
    checkRoundTrip(*SecretStore::system());

    // The keyring's own files are encrypted; nothing under the private home holds the secret.
    const QByteArray secret = "plain-text-canary-4711";
    ASSERT_FALSE(store(*SecretStore::system(), QStringLiteral("canary"), QString::fromLatin1(secret)));
    // Searched while the secret is still stored, since after the removal a clean result would
    // prove nothing.
    EXPECT_FALSE(anyFileHolds(QDir::homePath(), secret));
    ASSERT_FALSE(remove(*SecretStore::system(), QStringLiteral("canary")));
}

// Without a keyring a sign-in lasts for the run: kept in memory, never in a file.
TEST(SecretStoreWithoutKeyring, WithoutAKeyringSecretsLastForTheRunInMemoryOnly)
{
    const QString name = QStringLiteral("k_Twitter_User_Password_Key");
    EXPECT_FALSE(store(*SecretStore::system(), name, QStringLiteral("pw-canary-7781")));
    // Each step asks for system() again, so the secret must be visible beyond the call that stored
    // it.
    const auto read = lookup(*SecretStore::system(), name);
    ASSERT_TRUE(read.ok()) << read.error().message.toStdString();
    EXPECT_EQ(read.value(), std::optional<QString>(QStringLiteral("pw-canary-7781")));
    EXPECT_FALSE(remove(*SecretStore::system(), name));
    // Looking up a removed name succeeds with no value; it is not an error.
    const auto gone = lookup(*SecretStore::system(), name);
    ASSERT_TRUE(gone.ok());
    EXPECT_FALSE(gone.value().has_value());
}
