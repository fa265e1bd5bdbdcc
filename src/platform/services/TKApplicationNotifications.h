#pragma once

#include <string_view>

// Posted on the default centre, without an object, before the application quits on request.
inline constexpr std::string_view kTKApplicationWillTerminateNotification = "kTKApplicationWillTerminateNotification";
