#pragma once

#include "platform/services/DesktopApplications.h"

// The desktop of tests/fixtures/desktop: the user's entries, the system's, Flatpak's exports
// and the user's association list.
inline DesktopApplications::Locations fixtureDesktopLocations(QStringList languages = {})
{
    const QString root = QStringLiteral(KELVANE_FIXTURES_DIR "/desktop");
    DesktopApplications::Locations where;
    where.dataFolders = {root + "/user", root + "/system", root + "/flatpak"};
    where.configFolders = {root + "/config"};
    where.languages = std::move(languages);
    return where;
}
