/*
 * Starts small shell scripts through the hand-off and checks what it reports back: no value for
 * success, or a sentence with the reason for failure. HandOffRun keeps the event loop turning
 * until the report arrives, then a little longer to catch a second one. The scripts are written
 * into a temporary folder for each test, so the outcome does not depend on the programs installed
 * on the desktop.
 */
#include "platform/foundation/DesktopHandOff.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// Starts a script and waits for its one report.
struct HandOffRun
{
    bool reported = false;
    int reports = 0;
    std::optional<QString> failure;

    void run(const QString& program, const QStringList& arguments, std::chrono::milliseconds grace)
    {
        // The callback writes into this object, so the object has to outlive the report.
        DesktopHandOff::start(program, arguments, [this](const std::optional<QString>& f) {
            ++reports;
            reported = true;
            failure = f;
        }, grace);
        QElapsedTimer timer;
        timer.start();
        // The limit of 10 seconds is longer than the longest grace period used here, 5 seconds, so
        // a report made when the grace period ends is still seen.
        while (!reported && timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(2ms);
        }
        // A late second report would show here.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value.
QString script(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    // Closed before it is started: the content must be on disk, and Linux refuses to execute a
    // file that is still open for writing.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(DesktopHandOff, FailuresComeBackWithTheirReasonAndSuccessWithNone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty expectation means success. The xdg-email script prints two error lines and the
    // reason quotes the second, with $1 filled in as mailto:someone. The slow script sleeps 5
    // seconds against a grace of 200 ms, so it counts as started well and its later status 4 is
    // not waited for.
    const struct
    {
        const char* name;
        QString program;
        QStringList arguments;
        std::chrono::milliseconds grace;
        std::optional<QString> expected; // a part of the reason
    } cases[] = {
        {"ends well", script(dir, "ok", "exit 0\n"), {}, 5000ms, std::nullopt},
        {"xdg helper without a handler",
         script(dir, "xdg-email", "echo 'first line' >&2\necho \"xdg-email: no method available for $1\" >&2\nexit 3\n"),
         {"mailto:someone"}, 5000ms,
         QStringLiteral("No program on this computer is set up to take it. It said: xdg-email: no method "
                        "available for mailto:someone")},
        {"other program failing", script(dir, "viewer", "exit 9\n"), {}, 5000ms,
         QStringLiteral("“viewer” ended with status 9.")},
        {"killed", script(dir, "crasher", "kill -9 $$\n"), {}, 5000ms, QStringLiteral("stopped unexpectedly")},
        {"still running after the grace period", script(dir, "slow", "sleep 5\nexit 4\n"), {}, 200ms, std::nullopt},
        {"not installed", dir.filePath("missing"), {}, 5000ms, QStringLiteral("“missing” is not installed")},
        {"not executable", dir.filePath("ok.txt"), {}, 5000ms, QStringLiteral("“ok.txt” is not installed")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HandOffRun run;
        run.run(c.program, c.arguments, c.grace);
        ASSERT_TRUE(run.reported);
        EXPECT_EQ(run.reports, 1);
        // Has to stop the case on a mismatch, since the reason is dereferenced next.
        ASSERT_EQ(run.failure.has_value(), c.expected.has_value()) << run.failure.value_or("").toStdString();
        if (c.expected) {
            EXPECT_TRUE(run.failure->contains(*c.expected)) << run.failure->toStdString();
        }
    }
}

TEST(DesktopHandOff, ArgumentsReachTheProgramUntouched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("arguments");
    // Writes each argument on a line of its own to the file named in the environment, which the
    // script inherits from this process.
    const QString program = script(dir, "record", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KELVANE_OUT\"\n");
    qputenv("KELVANE_OUT", QFile::encodeName(out));
    // A shell in between would split at the semicolon, run the id commands, strip the quotes and
    // might expand the star. All three arguments must arrive as they are.
    const QStringList arguments{"--subject", "a; rm -rf / $(id) `id` \"quoted\"", "*.jpg"};
    HandOffRun run;
    run.run(program, arguments, 5000ms);
    qunsetenv("KELVANE_OUT");
    ASSERT_TRUE(run.reported);
    EXPECT_FALSE(run.failure);
    QFile recorded(out);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // The last line also ends in a newline, which would otherwise add an empty fourth entry to the
    // list.
    EXPECT_EQ(QString::fromUtf8(recorded.readAll()).split('\n', Qt::SkipEmptyParts), arguments);
}

} // namespace
