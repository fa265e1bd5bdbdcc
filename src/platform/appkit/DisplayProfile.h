#pragma once

#include "platform/graphics/ColorSpace.h"

#include <QString>

#include <string>
#include <string_view>

// User-defaults key: the path of the monitor profile file chosen in Preferences; missing or
// empty means the desktop's profile.
inline constexpr std::string_view kKelvaneMonitorProfileKey = "KelvaneMonitorProfile";
// Posted (no object) on the main thread when the monitor's colour space changed.
inline constexpr std::string_view kKelvaneDisplayProfileDidChangeNotification =
    "KelvaneDisplayProfileDidChangeNotification";

// The colour space photos are converted into for the screen: the profile file chosen in
// Preferences, else the desktop's profile for the primary screen (the X11 _ICC_PROFILE property
// of the root window, else colord's default profile of the screen's output), else sRGB.
//
// Read once and kept, and read again when the desktop gives the screen another profile;
// current() may be called from any thread, reload() on the main thread.
class DisplayProfile
{
public:
    // The space in force now, and where it came from: the file's path, "X11", "colord" or "sRGB".
    static ColorSpace current();
    static std::string source();

    // Reads the setting and the desktop again; posts the change notification when the space
    // is another one.
    static void reload();

    // The desktop's profile, leaving the setting aside; sRGB when the desktop gives none.
    static ColorSpace systemProfile(std::string* source = nullptr);

    // The profile in a file; an empty profile with the reason in *error when the file cannot be
    // read or holds no RGB display profile.
    static ColorSpace profileFromFile(const QString& path, std::string* error = nullptr);

    // The profile colord keeps for a CUPS printer of that name; sRGB when there is none.
    static ColorSpace printerProfile(const QString& printerName);

    // Tests set the space directly (no notification).
    static void setCurrentForTesting(const ColorSpace& space);
};
