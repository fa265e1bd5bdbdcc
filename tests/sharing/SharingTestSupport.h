/*
 * Surrounds sharing tests with a controlled application: English texts, temporary settings,
 * instant animations, recorded alerts and a switchable network answer. The suite-wide settings are
 * made once and stay, while SetUp's replacements are undone by TearDown after the main queue has
 * been drained. FakeMainWindowController plays the main window and records what it is asked to do.
 */
#pragma once

#include "kit/ServiceUtils.h"
#include "platform/appkit/Animator.h"
#include "platform/appkit/PanelService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/AppImage.h"
#include "platform/graphics/Bitmap.h"
#include "sharing/TKWindowControllerDelegate.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>
#include <string>
#include <vector>

// The main window controller as the sharing window sees it.
class FakeMainWindowController : public TKWindowControllerDelegate
{
public:
    std::optional<Dictionary> sharedImageProperties() override { return properties; }
    // The pointer is only noted: the dialog is neither closed nor owned here, so compare or count
    // the entries and do not follow them later.
    void destructiveButtonClickInDialog(NGDialog* dialog) override { closeRequests.push_back(dialog); }
    bool fullScreen() const override { return inFullScreen; }
    void enterFullScreenMode(bool enter) override
    {
        fullScreenRequests.push_back(enter);
        // The state follows the request, so a later `fullScreen()` gives the new answer.
        inFullScreen = enter;
    }

    std::optional<Dictionary> properties;
    bool inFullScreen = false;
    std::vector<NGDialog*> closeRequests;
    std::vector<bool> fullScreenRequests;
};

// Bundle, defaults, alerts and network answers of a sharing test; the upload folder starts
// and ends empty.
class SharingTestBase : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Fixing the language keeps expected texts independent of the machine's own settings.
        Bundle::setMainBundleForTesting(QStringLiteral(KELVANE_BUNDLE_DIR), {QStringLiteral("en")});
        Animator::setInstant(true);
        UserDefaults::useTemporaryStoreForTesting();
    }

    void SetUp() override
    {
        auto service = std::make_unique<ImmediatePanelService>();
        // Ownership moves to PanelService on the next line; this plain pointer stays valid until
        // TearDown puts the previous service back.
        panels = service.get();
        previousPanels = PanelService::setShared(std::move(service));
        // Reads `online` at each call, so a test can change the network state halfway through.
        ServiceUtils::setReachabilityTestForTesting([this] { return online; });
        FileLocations::removeOwnedDirectory(ServiceUtils::sharingPhotosDirectory());
    }

    void TearDown() override
    {
        // Must come first: queued work may still show alerts or ask for the network, and should
        // meet the replacements.
        Dispatch::drainMainQueue();
        ServiceUtils::setReachabilityTestForTesting({});
        PanelService::setShared(std::move(previousPanels));
        FileLocations::removeOwnedDirectory(ServiceUtils::sharingPhotosDirectory());
    }

    static std::shared_ptr<AppImage> imageOfSize(int width, int height)
    {
        // Four bytes per pixel, so a 4 x 4 image takes 64. The cast comes first to make the whole
        // product a `size_t`.
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0x80);
        return AppImage::withBitmap(Bitmap::make(width, height, PixelFormat::rgba8(), std::move(pixels)));
    }

    // The localized alert texts shown so far.
    std::vector<std::string> alertTexts() const
    {
        std::vector<std::string> texts;
        for (const AlertRequest& alert : panels->alerts)
            texts.push_back(alert.messageText);
        return texts;
    }

    static std::string localized(const char* key)
    {
        return Bundle::mainBundle().localizedString(QString::fromUtf8(key)).toStdString();
    }

    static QStringList uploadFiles()
    {
        return QDir(ServiceUtils::sharingPhotosDirectory()).entryList(QDir::Files);
    }

    ImmediatePanelService* panels = nullptr;
    std::unique_ptr<PanelService> previousPanels;
    bool online = true;
};
