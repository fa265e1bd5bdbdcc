#include "platform/ipc/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

namespace {

void writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    file.setPermissions(permissions);
}

const QFile::Permissions kExecutable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Clears the override variable for the duration of a test.
struct ApplicationDirGuard
{
    QByteArray saved = qgetenv(Workspace::kApplicationDirVariable);
    ApplicationDirGuard() { qunsetenv(Workspace::kApplicationDirVariable); }
    ~ApplicationDirGuard()
    {
        if (saved.isNull())
            qunsetenv(Workspace::kApplicationDirVariable);
        else
            qputenv(Workspace::kApplicationDirVariable, saved);
    }
};

// Runs the event loop until `done` holds; the guard timer only keeps a broken test from hanging.
template <typename Predicate>
void spinUntil(Predicate done)
{
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(20000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(5);
    loop.exec();
}

} // namespace

TEST(WorkspaceTest, FindsTheExecutableNamedByTheIdentifiersLastComponent)
{
    ApplicationDirGuard guard;
    QTemporaryDir first, second;
    writeFile(second.filePath("kelvane"), "#", kExecutable);
    EXPECT_EQ(Workspace::applicationPathForIdentifier("org.kelvane.Kelvane", {first.path(), second.path()}),
              second.filePath("kelvane"));
}

TEST(WorkspaceTest, EnvironmentFolderComesFirst)
{
    ApplicationDirGuard guard;
    QTemporaryDir chosen, other;
    writeFile(chosen.filePath("kelvane"), "#", kExecutable);
    writeFile(other.filePath("kelvane"), "#", kExecutable);
    qputenv(Workspace::kApplicationDirVariable, QFile::encodeName(chosen.path()));
    EXPECT_EQ(Workspace::applicationPathForIdentifier("org.kelvane.Kelvane", {other.path()}),
              chosen.filePath("kelvane"));
}

TEST(WorkspaceTest, AnswersNothingForMissingOrUnusableCandidates)
{
    ApplicationDirGuard guard;
    QTemporaryDir folder;
    writeFile(folder.filePath("plain"), "#", QFile::ReadOwner | QFile::WriteOwner);
    QDir(folder.path()).mkdir("folder");
    QDir(folder.path()).mkdir("sub");
    writeFile(folder.filePath("sub/x"), "#", kExecutable);
    const struct { const char* identifier; } cases[] = {
        {"org.kelvane.missing"}, {"org.kelvane.plain"}, {"org.kelvane.folder"}, {""}, {"org.kelvane."},
        {"org.kelvane.."},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(Workspace::applicationPathForIdentifier(c.identifier, {folder.path()}).isEmpty())
            << c.identifier;
}

TEST(WorkspaceTest, LaunchPassesArgumentsLiterallyAndReportsTheEnd)
{
    // With process descriptors, and as on a system without them.
    for (const bool descriptors : {true, false}) {
        SCOPED_TRACE(descriptors ? "process descriptor" : "looking");
        Workspace::setProcessDescriptorsUsable(descriptors);
        QTemporaryDir folder;
        const QString source = folder.filePath("a b $(touch x); 'q'");
        const QString target = folder.filePath("copy");
        writeFile(source, "content", QFile::ReadOwner | QFile::WriteOwner);

        Workspace workspace;
        std::vector<pid_t> ended;
        workspace.setTerminationHandler([&](pid_t pid) { ended.push_back(pid); });
        QString error;
        const pid_t pid = Workspace::launchApplication("/bin/cp", {source, target}, &error);
        ASSERT_GT(pid, 0) << error.toStdString();
        ASSERT_TRUE(workspace.watchProcess(pid));
        spinUntil([&] { return !ended.empty(); });

        ASSERT_EQ(ended, std::vector<pid_t>{pid});
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), "content");
        EXPECT_FALSE(QFile::exists(QDir::current().filePath("x")));
        // Reaped: no zombie is left behind.
        EXPECT_EQ(::kill(pid, 0), -1);
    }
    Workspace::setProcessDescriptorsUsable(true);
}

TEST(WorkspaceTest, LaunchOfAMissingProgramFails)
{
    QTemporaryDir folder;
    QString error;
    EXPECT_EQ(Workspace::launchApplication(folder.filePath("none"), {}, &error), 0);
    EXPECT_FALSE(error.isEmpty());
}

TEST(WorkspaceTest, RefusesToWatchNoProcess)
{
    Workspace workspace;
    EXPECT_FALSE(workspace.watchProcess(0));
    EXPECT_FALSE(workspace.watchProcess(-1));
}
