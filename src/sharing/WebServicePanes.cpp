#include "sharing/WebServicePanes.h"

#include "kit/ServiceUtils.h"
#include "platform/net/ServiceKeys.h"
#include "sharing/SharingWindowController.h"
#include "sharing/TKFacebookViewController.h"
#include "sharing/TKFlickrViewController.h"
#include "sharing/TKTumblrViewController.h"
#include "sharing/TKTwitterViewController.h"

#include <QDebug>

namespace {

using Factory = SharingWindowController::PaneFactory;

// Makes the pane only when the service's keys are there; otherwise says why, once in the
// log and each time in the window.
template <class Make>
Factory paneWithKeys(net::WebService service, Make make)
{
    if (auto reason = net::ServiceKeys::current().unavailableReason(service))
        qInfo().noquote() << *reason;
    return [service, make](SharingWindowController& window) -> std::unique_ptr<SharingServiceProtocol> {
        if (auto reason = net::ServiceKeys::current().unavailableReason(service)) {
            ServiceUtils::displayDropdownAlertViewWithMessage(*reason);
            return nullptr;
        }
        return make(window);
    };
}

} // namespace

void WebServicePanes::registerAll()
{
    using Window = SharingWindowController;
    Window::setPaneFactoryForSharingType(
        Window::Facebook, paneWithKeys(net::WebService::Facebook, [](Window& window) {
            return std::make_unique<TKFacebookViewController>(&window, &window);
        }));
    Window::setPaneFactoryForSharingType(
        Window::Twitter, paneWithKeys(net::WebService::Twitter, [](Window& window) {
            return std::make_unique<TKTwitterViewController>(&window, &window);
        }));
    Window::setPaneFactoryForSharingType(
        Window::Tumblr, paneWithKeys(net::WebService::Tumblr, [](Window& window) {
            return std::make_unique<TKTumblrViewController>(&window, &window);
        }));
    Window::setPaneFactoryForSharingType(
        Window::Flickr, paneWithKeys(net::WebService::Flickr, [](Window& window) {
            return std::make_unique<TKFlickrViewController>(&window, &window);
        }));
}
