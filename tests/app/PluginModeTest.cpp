// Plug-in mode's launch arguments, the host server's answers and Apply's refusals.
#include "app/PictavoPluginMode.h"
#include "app/TKPluginModeManager.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"

#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Each row is a whole argument list and what the manager must read from it. The rows cover order,
// missing values and words that could be mistaken for the photo's path.
TEST(TKPluginModeManagerTest, ReadsTheLaunchArguments)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        bool pluginMode;
        // 1 for -TKPhotoshopPluginOwner, 0 for -TKLightroomPluginOwner. It is also 0 when neither
        // flag is given, so 0 alone does not show that an owner was named.
        int owner;
        QString imagePath;
        QString presetPath;
    };
    const Case cases[] = {
        {"filter plug-in",
         {"/tmp/a.tiff", "-TKPhotoshopPluginOwner", "-TKPluginMode", "-TKPresetPath", "/tmp/p.vlp"},
         true, 1, "/tmp/a.tiff", "/tmp/p.vlp"},
        {"launcher", {"/p/b.jpg", "-TKLightroomPluginOwner", "-TKPluginMode"}, true, 0, "/p/b.jpg", ""},
        {"no plug-in mode: no path", {"/p/b.jpg"}, false, 0, "", ""},
        {"both owners: the last wins", {"/a.tif", "-TKLightroomPluginOwner", "-TKPhotoshopPluginOwner", "-TKPluginMode"},
         true, 1, "/a.tif", ""},
        {"both owners, other order", {"/a.tif", "-TKPhotoshopPluginOwner", "-TKLightroomPluginOwner", "-TKPluginMode"},
         true, 0, "/a.tif", ""},
        {"preset flag last", {"/a.tif", "-TKPluginMode", "-TKPresetPath"}, true, 0, "/a.tif", ""},
        // The launcher started without a file: a flag is never the photo.
        {"flag first", {"-TKLightroomPluginOwner", "-TKPluginMode"}, true, 0, "", ""},
        {"toolkit option before the path", {"-platform", "offscreen", "/a.tif", "-TKPluginMode"}, true, 0, "/a.tif", ""},
        {"empty", {}, false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built from the list alone, with no host answers, so the results come from the arguments.
        const TKPluginModeManager manager(c.arguments);
        EXPECT_EQ(manager.isPluginMode(), c.pluginMode);
        EXPECT_EQ(manager.pluginOwner(), c.owner);
        EXPECT_EQ(manager.imagePath(), c.imagePath);
        EXPECT_EQ(manager.presetPath(), c.presetPath);
    }
    // The last word stands where the value of -TKPluginOriginalImageName belongs, so it must be
    // taken as the name although it is spelled like a flag.
    const TKPluginModeManager named({"/a.tif", "-TKPluginMode", "-TKShouldProcessAutomatically",
                                     "-TKPluginOriginalImageName", "-TKPluginMode"});
    EXPECT_TRUE(named.isProcessAutomatically());
    EXPECT_EQ(named.originalImageName(), "-TKPluginMode") << "a value is never read as a flag";

    // A host's answers come first.
    TKPluginModeManager::HostAnswers host;
    host.imagePath = "/host/photo.tif";
    host.arguments = QStringList{"/ignored.tif", "-TKPluginMode", "-TKPhotoshopPluginOwner"};
    // Its own arguments hold no flag, so plug-in mode and owner 1 can come only from the host's
    // list. The host's separate imagePath also wins over the first word of that list.
    const TKPluginModeManager hosted({"/mine.tif"}, host);
    EXPECT_TRUE(hosted.isPluginMode());
    EXPECT_EQ(hosted.pluginOwner(), 1);
    EXPECT_EQ(hosted.imagePath(), "/host/photo.tif");
}

// A host server on the session bus, offering imagePath, arguments and pluginModeApply only.
class FakeHostServer : public QDBusVirtualObject
{
public:
    QString photo;
    // One entry per host method call, in order of arrival, as the method's name, a space and the
    // process number it was given, such as "arguments 4321".
    QStringList calls;

    // This text tells a caller which methods exist. It has no method for Cancel, which the test
    // relies on.
    QString introspect(const QString&) const override
    {
        return QStringLiteral("<interface name=\"org.kelvane.kelvane.PluginHost\">"
                              "<method name=\"imagePath\"><arg type=\"i\" direction=\"in\"/>"
                              "<arg type=\"s\" direction=\"out\"/></method>"
                              "<method name=\"arguments\"><arg type=\"i\" direction=\"in\"/>"
                              "<arg type=\"as\" direction=\"out\"/></method>"
                              "<method name=\"pluginModeApply\"><arg type=\"i\" direction=\"in\"/></method>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Answered before the log is written, so introspection does not add entries to calls and
        // the exact comparison in the test holds.
        if (message.member() == "Introspect") {
            connection.send(message.createReply("<node>" + introspect({}) + "</node>"));
            return true;
        }
        // value(0) gives an invalid QVariant for a message without arguments, which turns into an
        // empty string instead of reading past the list.
        const QString process = message.arguments().value(0).toString();
        calls << message.member() + ' ' + process;
        QVariant answer;
        if (message.member() == "imagePath")
            answer = photo;
        else if (message.member() == "arguments")
            answer = QStringList{photo, "-TKPluginMode", "-TKPhotoshopPluginOwner"};
        // A method without a result, such as pluginModeApply, still gets an empty reply, so a
        // caller that waits is not held until its timeout. Other method names are logged and
        // answered the same way, so a Cancel call would show up in calls.
        connection.send(answer.isValid() ? message.createReply(answer) : message.createReply());
        return true;
    }
};

TEST(TKPluginModeManagerTest, ListensOnlyToTheHostThatStartedIt)
{
    // Without a session bus, as on a headless build machine, there is nothing to talk to, so the
    // test is skipped, not failed.
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    QTemporaryDir folder;
    const QString photo = folder.filePath("host.tif");
    // An empty file is enough: askHost needs the path to name an existing regular file, and
    // nothing here decodes it. The temporary QFile closes it at the end of the statement.
    QFile(photo).open(QIODevice::WriteOnly);
    // A connection of its own, as another process would have; its process is this one.
    QDBusConnection server =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-host-%1").arg(::getpid()));
    ASSERT_TRUE(server.isConnected());
    // The process number keeps test runs that share a bus from claiming the same name.
    const QString name = QStringLiteral("org.kelvane.test.Host%1").arg(::getpid());
    // It answers on a thread of its own while this one waits for its answers, as a host would.
    QThread serverThread;
    serverThread.start();
    // Ends the thread on every way out, including the early return of a failed ASSERT. Declared
    // after serverThread, it is destroyed first, which matters because destroying a QThread that
    // is still running aborts the program.
    struct Stop
    {
        QThread& thread;
        ~Stop()
        {
            thread.quit();
            thread.wait();
        }
    } stop{serverThread};
    FakeHostServer host;
    // Done before the object is registered, so that its first message is already handled on the
    // server thread.
    host.moveToThread(&serverThread);
    FakeHostServer* adaptor = &host;
    adaptor->photo = photo;
    ASSERT_TRUE(server.registerVirtualObject(TKPluginModeManager::kHostObjectPath, &host));
    // The name comes last: whoever finds it on the bus also finds the object behind it.
    ASSERT_TRUE(server.registerService(name));

    // Another process's server is not heard.
    EXPECT_FALSE(TKPluginModeManager::askHost(name, ::getpid() + 1).imagePath);
    // The empty log shows that the server was turned down before a host method was called, not
    // after its answer was read.
    EXPECT_TRUE(adaptor->calls.isEmpty());
    // No server of that name: nothing.
    EXPECT_FALSE(TKPluginModeManager::askHost(name + "Gone", ::getpid()).arguments);

    // The parent's server: its photo and arguments count; Cancel is not offered, so never sent.
    const TKPluginModeManager::HostAnswers answers = TKPluginModeManager::askHost(name, ::getpid());
    ASSERT_TRUE(answers.imagePath);
    EXPECT_EQ(*answers.imagePath, photo);
    ASSERT_TRUE(answers.arguments);
    const TKPluginModeManager manager({"/elsewhere.tif"}, answers);
    EXPECT_EQ(manager.pluginOwner(), TKPluginModeManager::kPhotoshopOwner);
    manager.applyPluginMode();
    manager.cancelPluginMode();
    const QString self = QString::number(::getpid());
    // This process plays both host and plug-in, so one number serves for both. The full comparison
    // also proves that cancelPluginMode sent nothing and that the two refused askHost calls left
    // no trace.
    EXPECT_EQ(adaptor->calls, QStringList({"imagePath " + self, "arguments " + self, "pluginModeApply " + self}));

    // A path that is not this user's regular file is not taken.
    adaptor->photo = folder.filePath("missing.tif");
    EXPECT_FALSE(TKPluginModeManager::askHost(name, ::getpid()).imagePath);
    // A relative path would be resolved against this process's working directory, which need not
    // be the host's.
    adaptor->photo = "relative.tif";
    EXPECT_FALSE(TKPluginModeManager::askHost(name, ::getpid()).imagePath);
    // The name goes first so that no new caller finds the server, then the object, while host
    // still exists. Qt keeps a named connection until it is disconnected by that name.
    server.unregisterService(name);
    server.unregisterObject(TKPluginModeManager::kHostObjectPath);
    QDBusConnection::disconnectFromBus(server.name());
}

// The filter that started this process waits for it as its parent: once this process has
// another parent, the host has quit and no edit can go back. A launcher may end at once.
TEST(TKPluginModeManagerTest, TheFilterHostHasEndedWhenItsParentIsGone)
{
    // Process 1 usually adopts a process whose parent has ended. Passing the parent's number in
    // lets the test act this out without ending a real parent.
    const pid_t parent = ::getppid(), init = 1;
    const struct
    {
        QStringList arguments;
        pid_t parentNow;
        bool ended;
    } cases[] = {
        {{"p.tif", "-TKPhotoshopPluginOwner", "-TKPluginMode"}, parent, false},
        {{"p.tif", "-TKPhotoshopPluginOwner", "-TKPluginMode"}, init, true},
        {{"p.tif", "-TKLightroomPluginOwner", "-TKPluginMode"}, init, false},
        {{"p.tif", "-TKPhotoshopPluginOwner"}, init, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString() + " parent " + std::to_string(c.parentNow));
        // True takes all three: plug-in mode, the Photoshop owner and a changed parent. The rows
        // with one of them missing must give false.
        EXPECT_EQ(TKPluginModeManager(c.arguments).hostHasEnded(c.parentNow), c.ended);
    }
}

TEST(PictavoPluginModeTest, ApplyWritesOnlyTheHostsOwnFile)
{
    QTemporaryDir folder;
    // 20 x 10 pixels of 4 bytes make 800 bytes, each 128. The file on disk starts with 800 zeros,
    // so a single byte later tells the edit from the original.
    std::vector<std::uint8_t> pixels(20 * 10 * 4, 128);
    auto bitmap = Bitmap::make(20, 10, PixelFormat::rgba8(), std::move(pixels));
    const auto result = AppImage::withBitmap(bitmap);
    const QString target = folder.filePath("host.tif");
    {
        auto destination = ImageDestination::createWithFile(target, "public.tiff", 1);
        destination->addImage(Bitmap::make(20, 10, PixelFormat::rgba8(), std::vector<std::uint8_t>(800, 0)));
        ASSERT_TRUE(destination->finalize());
    }
    const QString link = folder.filePath("link.tif");
    ASSERT_TRUE(QFile::link(target, link));
    // Taken before the refused writes, to compare the file byte for byte afterwards.
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    std::string error;
    EXPECT_FALSE(PictavoPluginMode::writeBack(result, link, "public.tiff", {}, &error));
    // Checking the message shows that the link itself was the reason, not some other failure that
    // also returns false.
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    EXPECT_FALSE(PictavoPluginMode::writeBack(result, folder.filePath("gone/host.tif"), "public.tiff", {}, &error));
    EXPECT_FALSE(PictavoPluginMode::writeBack(nullptr, target, "public.tiff", {}, &error));
    // Made read-only while it was edited: replacing it whole would still be possible.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner));
    // Renaming a new file over the old one needs write permission on the folder, not on the file,
    // so the file's own permission has to be respected separately.
    EXPECT_FALSE(PictavoPluginMode::writeBack(result, target, "public.tiff", {}, &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    // The successful write below uses the same file and needs it writable again.
    ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile unchanged(target);
    ASSERT_TRUE(unchanged.open(QIODevice::ReadOnly));
    EXPECT_EQ(unchanged.readAll(), before);
    unchanged.close();

    ASSERT_TRUE(PictavoPluginMode::writeBack(result, target, "public.tiff", {}, &error)) << error;
    auto source = ImageSource::createWithFile(target);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.tiff");
    // The first byte was 0 in the original, so 128 proves that the edited pixels reached the file.
    EXPECT_EQ(source->createImageAtIndex(0)->row(0)[0], 128);
}

} // namespace

