#include "sharing/WebServicePanes.h"

#include "kit/ServiceUtils.h"
#include "platform/net/ServiceKeys.h"
#include "sharing/SharingWindowController.h"
#include "sharing/TKTumblrViewController.h"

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
    SharingWindowController::setPaneFactoryForSharingType(
        SharingWindowController::Tumblr, paneWithKeys(net::WebService::Tumblr, [](SharingWindowController& window) {
            return std::make_unique<TKTumblrViewController>(&window, &window);
        }));
}
