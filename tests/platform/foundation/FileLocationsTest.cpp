/*
 * Checks where the application keeps its folders, which folders it agrees to delete, and the form
 * of its UUID strings. The folder tests work on the real file system under this process's own XDG
 * folders: they create folders, call the removal functions and look at what is left. Removal is
 * tested mostly through what it must refuse, since a wrong path would delete somebody else's
 * files.
 */
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UUID.h"
#include "support/EndedProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace {

// Every test process has its own XDG folders (the Qt test main sets them), so the folders
// made here never meet those of tests running in parallel.
class FileLocationsTest : public ::testing::Test
{
};

TEST_F(FileLocationsTest, FoldersAreMadePrivateUnderTheApplicationName)
{
    const QString folders[] = {FileLocations::applicationSupportDirectory(), FileLocations::cachesDirectory(),
                               FileLocations::temporaryDirectory()};
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_FALSE(folder.isEmpty());
        const QFileInfo info(folder);
        EXPECT_TRUE(info.isDir());
        EXPECT_TRUE(info.isAbsolute());
        // Keeps just the read and write bits of group and others; none of them may be set.
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());
    }
    EXPECT_TRUE(folders[0].endsWith(QStringLiteral("/Kelvane")));
    EXPECT_TRUE(folders[1].endsWith(QStringLiteral("/Kelvane")));
    // Both paths end in the same name, so they must differ in their parent folders.
    EXPECT_NE(folders[0], folders[1]);
    // A second call returns the folder already made instead of a new one for each call.
    EXPECT_EQ(FileLocations::temporaryDirectory(), folders[2]);
}

TEST_F(FileLocationsTest, RemovesOnlyFoldersInsideItsOwn)
{
    const QString owned = FileLocations::applicationSupportDirectory() + QStringLiteral("/UndoCache");
    ASSERT_TRUE(QDir().mkpath(owned + QStringLiteral("/inner")));
    QTemporaryDir foreign;
    ASSERT_TRUE(foreign.isValid());

    struct Case
    {
        QString path;
        bool removed;
    };
    // The path ending in UndoCache/../.. starts inside the support folder but resolves to its
    // parent, so comparing prefixes would not be enough. The support folder itself is refused too.
    // The owned folder comes last because the cases before it must leave it in place, and it holds
    // a subfolder, so its removal has to be recursive.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("relative/UndoCache"), false},
        {FileLocations::applicationSupportDirectory(), false},
        {FileLocations::applicationSupportDirectory() + QStringLiteral("/UndoCache/../.."), false},
        {foreign.path(), false},
        {FileLocations::applicationSupportDirectory() + QStringLiteral("/missing"), false},
        {owned, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FileLocations::removeOwnedDirectory(c.path), c.removed);
    }
    EXPECT_FALSE(QFileInfo::exists(owned));
    EXPECT_TRUE(QFileInfo::exists(foreign.path()));
    EXPECT_TRUE(QFileInfo::exists(FileLocations::applicationSupportDirectory()));
}

TEST_F(FileLocationsTest, StaleTemporaryFoldersOfEndedProcessesAreRemoved)
{
    const pid_t deadPid = endedProcessId();
    ASSERT_GT(deadPid, 0);
    const QString caches = FileLocations::cachesDirectory();
    // The number after tmp- is the id of the process that made the folder. The three folders stand
    // for an ended process, a running one (the parent of this test) and a name without a number;
    // just the first may go.
    const QString stale = caches + QStringLiteral("/tmp-%1-abcdef").arg(deadPid);
    const QString live = caches + QStringLiteral("/tmp-%1-abcdef").arg(::getppid());
    const QString other = caches + QStringLiteral("/tmp-notapid-abcdef");
    for (const QString& folder : {stale, live, other})
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));

    FileLocations::removeStaleTemporaryDirectories();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_TRUE(QFileInfo::exists(FileLocations::temporaryDirectory()));
    // The cleanup leaves these two in place by design, so the test deletes them itself.
    QDir(live).removeRecursively();
    QDir(other).removeRecursively();
}

TEST(UUIDTest, StringsAreCanonicalAndDistinct)
{
    std::set<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const QString id = UUID::createString();
        EXPECT_TRUE(UUID::isValid(id)) << id.toStdString();
        EXPECT_EQ(id, id.toUpper());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    // The form with braces is refused, and so is one whose last group has 11 digits instead of 12.
    EXPECT_FALSE(UUID::isValid(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")));
    EXPECT_FALSE(UUID::isValid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5")));
}

} // namespace
