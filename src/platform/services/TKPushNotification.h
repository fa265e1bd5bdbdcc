#pragma once

#include "platform/foundation/Notification.h"

#include <QByteArray>

// The maker's push notifications. This desktop has no push service: the calls are accepted
// and recorded, nothing is sent anywhere. Main thread only.
class TKPushNotification
{
public:
    // Called with the application's finished-launching notification.
    static void start(const Notification& notification);
    static bool isStarted();
    static void sendStatsWithToken(const QByteArray& deviceToken);
    // A user notification the user activated, or one the desktop delivered.
    static void handleNotification(const Notification& notification);
    static void deliveredNotification(const Notification& notification);
};
