#include "platform/services/TKLaunchTab.h"
#include "platform/services/TKSPluginsInstallWindow.h"

#include "platform/appkit/PanelService.h"

#include <gtest/gtest.h>

TEST(TKLaunchTab, KeepsTheImagePrepareBlock)
{
    TKLaunchTab::start();
    EXPECT_TRUE(TKLaunchTab::isStarted());
    TKLaunchTab::setImagePrepareBlock([](const TKLaunchTab::CompletionHandler& done) { done("/tmp/photo_edit.tiff"); });
    std::string path;
    ASSERT_TRUE(TKLaunchTab::imagePrepareBlock());
    TKLaunchTab::imagePrepareBlock()([&](const std::string& p) { path = p; });
    EXPECT_EQ(path, "/tmp/photo_edit.tiff");
    TKLaunchTab::showLaunchTabWindow(nullptr);
    TKLaunchTab::setImagePrepareBlock({});
}

TEST(TKSPluginsInstallWindow, InstallWithoutAHostSaysSoAndTheCheckDoesNothing)
{
    auto service = std::make_unique<ImmediatePanelService>();
    ImmediatePanelService* panels = service.get();
    auto previous = PanelService::setShared(std::move(service));

    TKSPluginsInstallWindow installer("Kelvane Pro", "KelvanePro");
    EXPECT_FALSE(installer.chekAndReinstallPluginsIfNeedsForWindow(nullptr));
    EXPECT_TRUE(panels->alerts.empty()) << "the check is silent";
    installer.startForWindow(nullptr);
    ASSERT_EQ(panels->alerts.size(), 1u);
    EXPECT_EQ(panels->alerts[0].style, AlertStyle::Informational);

    PanelService::setShared(std::move(previous));
}
