/*
 * Keeps one process-wide flag, set by start() and cleared by nothing; the remaining handlers
 * ignore their arguments and have no effect.
 */
#include "platform/services/TKPushNotification.h"

namespace {

bool& started()
{
    static bool value = false;
    return value;
}

} // namespace

void TKPushNotification::start(const Notification&)
{
    started() = true;
}

bool TKPushNotification::isStarted()
{
    return started();
}

void TKPushNotification::sendStatsWithToken(const QByteArray&)
{
}

void TKPushNotification::handleNotification(const Notification&)
{
}

void TKPushNotification::deliveredNotification(const Notification&)
{
}
