#pragma once

#include <QIcon>
#include <QString>

class QTranslator;

// What ties the running program to its desktop entry: the entry's name (the Wayland app id and
// the X11 hint the desktop matches windows with), the window icon and the toolkit's own texts
// (file and print dialogs) in the language Kelvane speaks. Main thread, once the application
// object exists.
class DesktopIntegration
{
public:
    static void apply();

    // The icon theme's application icon when installed, else the bundle's drawing of it.
    static QIcon applicationIcon();
    // The toolkit's translation for `localization` ("de"), installed in the application, which
    // owns it; nullptr for English (nothing to load) or when the translations are not installed.
    static QTranslator* installToolkitTranslations(const QString& localization);
};
