// Writing an image to targets that are not plain files in a writable folder: each is refused
// with a message and left as it was, and no temporary file stays behind.
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImagePropertyKeys.h"
#include "platform/graphics/ImageSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <random>

namespace {

std::shared_ptr<const Bitmap> noise(int w, int h)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * 3);
    for (auto& p : pixels)
        p = std::uint8_t(random());
    return Bitmap::make(w, h, {ComponentType::UInt8, AlphaLayout::None}, std::move(pixels));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A small tmpfs mounted over a folder for the life of the object (root only).
class SmallDisk
{
public:
    SmallDisk(const QString& folder, const char* options) : folder_(QFile::encodeName(folder))
    {
        mounted_ = geteuid() == 0 && mount("tmpfs", folder_.constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            umount2(folder_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool makeReadOnly() { return mount(nullptr, folder_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

struct Target
{
    const char* name;
    // Makes the target in `folder` and answers its path; "" skips the row (not root).
    std::function<QString(const QString& folder, std::unique_ptr<SmallDisk>& disk)> make;
    const char* refusal;
};

mode_t typeOf(const QString& path)
{
    struct stat info{};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & S_IFMT : 0;
}

} // namespace

TEST(OutputTarget, TargetsThatAreNotPlainFilesAreRefusedAndKept)
{
    const QByteArray old("old contents");
    const std::vector<Target> targets{
        {"a named pipe",
         [](const QString& folder, auto&) {
             const QString path = folder + "/photo.tiff";
             return mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? path : QString();
         },
         "is a pipe"},
        {"a device node",
         [](const QString& folder, auto&) {
             // Our own node, never the system's /dev/null: a regression must not replace that.
             const QString path = folder + "/photo.tiff";
             return mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0 ? path : QString();
         },
         "is a device"},
        {"a folder",
         [](const QString& folder, auto&) {
             const QString path = folder + "/photo.tiff";
             return QDir().mkdir(path) ? path : QString();
         },
         "is a folder"},
        {"a link to a pipe",
         [](const QString& folder, auto&) {
             const QString pipe = folder + "/pipe";
             const QString path = folder + "/photo.tiff";
             return mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 && QFile::link(pipe, path) ? path : QString();
         },
         "is a link to a pipe"},
        {"a link to nothing",
         [](const QString& folder, auto&) {
             const QString path = folder + "/photo.tiff";
             return QFile::link(folder + "/missing.tiff", path) ? path : QString();
         },
         "link to a missing file"},
        {"a file in a read-only folder",
         [&old](const QString& folder, std::unique_ptr<SmallDisk>& disk) {
             disk = std::make_unique<SmallDisk>(folder, "size=1m");
             const QString path = folder + "/photo.tiff";
             if (!disk->mounted() || !writeFile(path, old) || !disk->makeReadOnly())
                 return QString();
             return path;
         },
         "Read-only file system"},
        {"a file on a full disk",
         [&old](const QString& folder, std::unique_ptr<SmallDisk>& disk) {
             disk = std::make_unique<SmallDisk>(folder, "size=64k");
             const QString path = folder + "/photo.tiff";
             return disk->mounted() && writeFile(path, old) ? path : QString();
         },
         "No space left on device"},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        QTemporaryDir folder;
        std::unique_ptr<SmallDisk> disk;
        const QString path = target.make(folder.path(), disk);
        if (path.isEmpty()) {
            std::printf("skipped (needs root): %s\n", target.name);
            continue;
        }
        const mode_t before = typeOf(path);
        const QByteArray contentBefore = before == S_IFREG ? contents(path) : QByteArray();
        const QStringList entriesBefore = QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);

        std::string error;
        auto destination = ImageDestination::createWithFile(path, kImageTypeTIFF, 1, &error);
        ASSERT_TRUE(destination) << error;
        destination->addImage(noise(160, 160)); // 75 KB: more than the small disk holds
        EXPECT_FALSE(destination->finalize(&error));
        EXPECT_NE(error.find(target.refusal), std::string::npos) << error;
        EXPECT_EQ(typeOf(path), before);
        if (before == S_IFREG) {
            EXPECT_EQ(contents(path), contentBefore);
        }
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), entriesBefore);
    }
}

TEST(OutputTarget, ALinkToAPlainFileIsWrittenThroughAndKept)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("photo.tiff");
    const QString link = folder.filePath("link.tiff");
    ASSERT_TRUE(writeFile(file, "old contents"));
    ASSERT_TRUE(QFile::link(file, link));
    std::string error;
    auto destination = ImageDestination::createWithFile(link, kImageTypeTIFF, 1, &error);
    destination->addImage(noise(8, 8));
    ASSERT_TRUE(destination->finalize(&error)) << error;
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    auto written = ImageSource::createWithFile(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->type(), kImageTypeTIFF);
}
