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

// Makes the pane only when the service's keys are there; otherwise says why when the service is
// chosen, in the window and in the log (a start says nothing: the menus' tips tell it).
template <class Pane>
void registerPane(int type, net::WebService service)
{
    SharingWindowController::setPaneFactoryForSharingType(
        type, [service](SharingWindowController& window) -> std::unique_ptr<SharingServiceProtocol> {
            if (auto reason = net::ServiceKeys::current().unavailableReason(service)) {
                qInfo().noquote() << *reason;
                ServiceUtils::displayDropdownAlertViewWithMessage(*reason);
                return nullptr;
            }
            return std::make_unique<Pane>(&window, &window);
        });
}

} // namespace

void WebServicePanes::registerAll()
{
    registerPane<TKFacebookViewController>(SharingWindowController::Facebook, net::WebService::Facebook);
    registerPane<TKTwitterViewController>(SharingWindowController::Twitter, net::WebService::Twitter);
    registerPane<TKTumblrViewController>(SharingWindowController::Tumblr, net::WebService::Tumblr);
    registerPane<TKFlickrViewController>(SharingWindowController::Flickr, net::WebService::Flickr);
}
