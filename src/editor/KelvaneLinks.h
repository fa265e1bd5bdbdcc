#pragma once

#include <QUrl>

// The web addresses the application opens or reads: the maker's site, the online help, the
// Facebook page, the pages of the maker's other products, the content server that lists the
// tutorial videos and the video player. They are settings of the build (CMake cache entries
// with placeholder defaults that a release must replace); only https addresses are used.
struct KelvaneLinks
{
    QUrl makerWebSite;
    QUrl onlineHelp;
    QUrl supportPage;
    QUrl facebookPage;
    QUrl novaglassForIPhone;
    QUrl novaglassForIPad;
    QUrl novaglass;
    QUrl novaglassPro;
    QUrl tintweave;
    QUrl vividon;
    QUrl graymarsh;
    QUrl pickwell;
    QUrl lenscroft;
    // Root of the content server: the tutorial-video list is read from a fixed path under it.
    QUrl contentServer;
    // Root of the video service's player.
    QUrl videoPlayer;

    static KelvaneLinks fromBuild();
    // The build's values unless a test replaced them.
    static const KelvaneLinks& current();
    static void setCurrentForTesting(const KelvaneLinks& links);
};
