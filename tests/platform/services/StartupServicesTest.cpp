/*
 * Tests two launch-time services: the TKLaunchTab slot for a block that yields an image path, and
 * the installer that links the plug-in program into the user's GIMP folder. The install tests
 * build a throwaway home whose PATH holds nothing but its own bin folder, so a GIMP host exists
 * once a test puts a fake gimp-2.10 there. They then run the installer with a null window and read
 * the outcome from the recorded alerts and from the link on disk. The plug-in program and the
 * panel service are process-wide, so the fixture sets both before a test and undoes both after it.
 */
#include "platform/services/TKLaunchTab.h"
#include "platform/services/TKSPluginsInstallWindow.h"

#include "platform/appkit/PanelService.h"
#include "platform/foundation/Bundle.h"
#include "platform/services/PluginHosts.h"
#include "support/ScopedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TKLaunchTab, KeepsTheImagePrepareBlock)
{
    TKLaunchTab::start();
    EXPECT_TRUE(TKLaunchTab::isStarted());
    TKLaunchTab::setImagePrepareBlock([](const TKLaunchTab::CompletionHandler& done) { done("/tmp/photo_edit.tiff"); });
    std::string path;
    ASSERT_TRUE(TKLaunchTab::imagePrepareBlock());
    // The block calls its completion handler at once, so path is filled before the next line reads
    // it.
    TKLaunchTab::imagePrepareBlock()([&](const std::string& p) { path = p; });
    EXPECT_EQ(path, "/tmp/photo_edit.tiff");
    TKLaunchTab::showLaunchTabWindow(nullptr);
    // The slot is static: an empty block keeps the lambda from staying behind for later tests.
    TKLaunchTab::setImagePrepareBlock({});
}

namespace {

// A desktop of the test's own: a search path with or without GIMP, a home and a configuration
// folder, the plug-in program to install, and every alert answered at once.
class PluginInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {"en"});
        ASSERT_TRUE(home.isValid());
        QDir(home.path()).mkpath("bin");
        // Replaces the search path instead of extending it, so a GIMP installed on the machine
        // that runs the tests is not found through it.
        environment.set("PATH", home.filePath("bin"));
        environment.set("HOME", home.path());
        environment.set("XDG_CONFIG_HOME", home.filePath("config"));
        // Keeps a value from the developer's own shell from moving the plug-in folder; with a null
        // setting the path under XDG_CONFIG_HOME applies.
        environment.set("GIMP2_DIRECTORY", QString());
        program = makeExecutable("app/kelvane-gimp");
        PluginHosts::setPluginProgram(program);
        auto service = std::make_unique<ImmediatePanelService>();
        // Taken before the move, which hands ownership away. The pointer is good until TearDown
        // puts the previous service back.
        panels = service.get();
        previous = PanelService::setShared(std::move(service));
    }

    void TearDown() override
    {
        PanelService::setShared(std::move(previous));
        PluginHosts::setPluginProgram({});
    }

    // Creates missing parent folders too. The canonical path is returned so that it still equals a
    // link's target when the temporary folder itself lies behind a link.
    QString makeExecutable(const QString& name)
    {
        const QString path = home.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // canonicalFilePath() is empty for a file that does not exist, so this has to come after
        // the file is written.
        return QFileInfo(path).canonicalFilePath();
    }

    QString installedPath() const { return home.filePath("config/GIMP/2.10/plug-ins/kelvane-gimp/kelvane-gimp"); }

    QTemporaryDir home;
    QString program;
    ScopedEnvironment environment;
    ImmediatePanelService* panels = nullptr;
    std::unique_ptr<PanelService> previous;
};

} // namespace

TEST_F(PluginInstallTest, WithoutAHostNothingIsOfferedAndInstallSaysSo)
{
    TKSPluginsInstallWindow installer("Kelvane Pro", "KelvanePro");
    EXPECT_TRUE(PluginHosts::find().empty());
    EXPECT_TRUE(TKSPluginsInstallWindow::hostsWithoutPlugin().empty());
    // The silent check answers false and raises no alert; startForWindow below is the call that
    // tells the user.
    EXPECT_FALSE(installer.chekAndReinstallPluginsIfNeedsForWindow(nullptr));
    EXPECT_TRUE(panels->alerts.empty()) << "the check is silent";
    installer.startForWindow(nullptr);
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].style, AlertStyle::Informational);
    EXPECT_EQ(panels->alerts[0].messageText, "No supported host application was found.");
    // Looking for hosts and failing to install must not leave an empty GIMP folder behind.
    EXPECT_FALSE(QFileInfo::exists(home.filePath("config/GIMP")));
}

// No password: the plug-in goes into the user's own GIMP folder, as a link to the program that
// came with the application.
TEST_F(PluginInstallTest, InstallsALinkIntoTheUsersGimpFolder)
{
    makeExecutable("bin/gimp-2.10");
    const std::vector<PluginHost> offered = TKSPluginsInstallWindow::hostsWithoutPlugin();
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].name, "GIMP 2.10");
    EXPECT_EQ(offered[0].installedPath, installedPath());

    TKSPluginsInstallWindow("Kelvane Pro", "KelvanePro").startForWindow(nullptr);
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].messageText, "The Kelvane plug-in is installed for GIMP 2.10.");
    EXPECT_EQ(QFileInfo(installedPath()).symLinkTarget(), program);
    EXPECT_EQ(PluginHosts::state(offered[0], program), PluginHosts::State::Current);
    EXPECT_TRUE(TKSPluginsInstallWindow::hostsWithoutPlugin().empty());
}

TEST_F(PluginInstallTest, GimpsOwnFolderSettingIsFollowed)
{
    makeExecutable("bin/gimp-2.10");
    // An absolute setting is used as it stands, a relative one is resolved against the home folder
    // ("relative/gimp" becomes home/relative/gimp), and a null one gives the default path.
    const struct {
        QString setting;
        QString installed;
    } cases[] = {
        {home.filePath("elsewhere"), home.filePath("elsewhere/plug-ins/kelvane-gimp/kelvane-gimp")},
        {"relative/gimp", home.filePath("relative/gimp/plug-ins/kelvane-gimp/kelvane-gimp")},
        {QString(), installedPath()},
    };
    for (const auto& c : cases) {
        environment.set("GIMP2_DIRECTORY", c.setting);
        // Asked again in each round, because a changed setting has to show in the very next
        // search.
        const std::vector<PluginHost> hosts = PluginHosts::find();
        ASSERT_EQ(hosts.size(), 1u);
        EXPECT_EQ(hosts[0].installedPath, c.installed);
    }
}

// The silent check at a start renews only a plug-in that was installed and leads elsewhere.
TEST_F(PluginInstallTest, TheSilentCheckRenewsOnlyWhatLeadsElsewhere)
{
    makeExecutable("bin/gimp-2.10");
    const PluginHost host = PluginHosts::find().at(0);
    const QString other = makeExecutable("old/kelvane-gimp");
    // QFile::link() does not create folders, so the parent has to be there first.
    QDir().mkpath(QFileInfo(installedPath()).absolutePath());
    // In the "gone" case the link points to a file that was not made. Such a dangling link still
    // counts as installed and is renewed, while an absent link is left absent.
    const struct {
        const char* name;
        QString linkTo; // empty: nothing there
        bool renewed;
    } cases[] = {
        {"not installed", QString(), false},
        {"another copy", other, true},
        {"gone", home.filePath("removed/kelvane-gimp"), true},
        {"this copy", program, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the link of the previous round; QFile::link() does not overwrite an existing
        // name.
        QFile::remove(installedPath());
        if (!c.linkTo.isEmpty()) {
            ASSERT_TRUE(QFile::link(c.linkTo, installedPath()));
        }
        EXPECT_EQ(TKSPluginsInstallWindow("Kelvane Pro", "KelvanePro").chekAndReinstallPluginsIfNeedsForWindow(nullptr),
                  c.renewed);
        // isSymLink() looks at the link itself, so this also proves that "not installed" did not
        // create one.
        EXPECT_EQ(QFileInfo(installedPath()).isSymLink(), !c.linkTo.isEmpty());
        if (!c.linkTo.isEmpty()) {
            EXPECT_EQ(PluginHosts::state(host, program), PluginHosts::State::Current);
        }
    }
    EXPECT_TRUE(panels->alerts.empty());
}

TEST_F(PluginInstallTest, WhatCannotBeInstalledIsSaid)
{
    makeExecutable("bin/gimp-2.10");
    QDir().mkpath(installedPath()); // a folder where the plug-in goes
    TKSPluginsInstallWindow installer("Kelvane Pro", "KelvanePro");
    installer.startForWindow(nullptr);
    // The folder is still in the way here, so the second alert's text shows that a missing program
    // is reported ahead of it.
    PluginHosts::setPluginProgram(home.filePath("missing/kelvane-gimp"));
    installer.startForWindow(nullptr);
    ASSERT_EQ(panels->alerts.size(), 2u);
    for (const AlertRequest& alert : panels->alerts) {
        EXPECT_EQ(alert.style, AlertStyle::Warning);
        EXPECT_EQ(alert.messageText, "The Kelvane plug-in could not be installed for GIMP 2.10.");
    }
    EXPECT_NE(panels->alerts[0].informativeText.find("is a folder"), std::string::npos);
    EXPECT_EQ(panels->alerts[1].informativeText, "This copy of Kelvane has no plug-in program to install.");
    // A failed install leaves the user's folder as it was.
    EXPECT_TRUE(QFileInfo(installedPath()).isDir());
}
