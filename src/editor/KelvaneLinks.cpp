/*
 * Turns the address macros of the build into one KelvaneLinks value and hands it out through
 * current(). The block of defaults stands or falls as a whole on KELVANE_LINKS_DEFINED, so a build
 * that sets it must supply each address itself. A replacement stored by setCurrentForTesting()
 * takes precedence over the build's set.
 */
#include "editor/KelvaneLinks.h"

#include <optional>

#ifndef KELVANE_LINKS_DEFINED
#define KELVANE_MAKER_WEB_SITE ""
#define KELVANE_ONLINE_HELP_URL ""
#define KELVANE_SUPPORT_URL ""
#define KELVANE_FACEBOOK_PAGE_URL ""
#define KELVANE_NOVAGLASS_IPHONE_URL ""
#define KELVANE_NOVAGLASS_IPAD_URL ""
#define KELVANE_NOVAGLASS_URL ""
#define KELVANE_NOVAGLASS_PRO_URL ""
#define KELVANE_TINTWEAVE_URL ""
#define KELVANE_VIVIDON_URL ""
#define KELVANE_GRAYMARSH_URL ""
#define KELVANE_PICKWELL_URL ""
#define KELVANE_LENSCROFT_URL ""
#define KELVANE_CONTENT_SERVER ""
#define KELVANE_VIDEO_PLAYER_ROOT ""
#endif

namespace {

// A static inside a function is made on first use, so code that runs during start-up can call this
// without depending on initialisation order.
std::optional<KelvaneLinks>& replaced()
{
    static std::optional<KelvaneLinks> links;
    return links;
}

} // namespace

KelvaneLinks KelvaneLinks::fromBuild()
{
    // StrictMode makes a malformed address an invalid QUrl instead of letting Qt repair it.
    const auto url = [](const char* text) { return QUrl(QString::fromUtf8(text), QUrl::StrictMode); };
    KelvaneLinks links;
    links.makerWebSite = url(KELVANE_MAKER_WEB_SITE);
    links.onlineHelp = url(KELVANE_ONLINE_HELP_URL);
    links.supportPage = url(KELVANE_SUPPORT_URL);
    links.facebookPage = url(KELVANE_FACEBOOK_PAGE_URL);
    links.novaglassForIPhone = url(KELVANE_NOVAGLASS_IPHONE_URL);
    links.novaglassForIPad = url(KELVANE_NOVAGLASS_IPAD_URL);
    links.novaglass = url(KELVANE_NOVAGLASS_URL);
    links.novaglassPro = url(KELVANE_NOVAGLASS_PRO_URL);
    links.tintweave = url(KELVANE_TINTWEAVE_URL);
    links.vividon = url(KELVANE_VIVIDON_URL);
    links.graymarsh = url(KELVANE_GRAYMARSH_URL);
    links.pickwell = url(KELVANE_PICKWELL_URL);
    links.lenscroft = url(KELVANE_LENSCROFT_URL);
    links.contentServer = url(KELVANE_CONTENT_SERVER);
    links.videoPlayer = url(KELVANE_VIDEO_PLAYER_ROOT);
    return links;
}

const KelvaneLinks& KelvaneLinks::current()
{
    // Built once, on the first call, even when a replacement is already stored.
    static const KelvaneLinks built = fromBuild();
    return replaced() ? *replaced() : built;
}

void KelvaneLinks::setCurrentForTesting(const KelvaneLinks& links)
{
    replaced() = links;
}
