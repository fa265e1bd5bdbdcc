/*
 * Stores a started flag and one callback in a single process-wide state; nothing here runs the
 * callback or clears the flag.
 */
#include "platform/services/TKLaunchTab.h"

namespace {

struct LaunchTabState
{
    bool started = false;
    TKLaunchTab::ImagePrepareBlock imagePrepare;
};

LaunchTabState& state()
{
    static LaunchTabState shared;
    return shared;
}

} // namespace

void TKLaunchTab::start()
{
    state().started = true;
}

bool TKLaunchTab::isStarted()
{
    return state().started;
}

void TKLaunchTab::setImagePrepareBlock(ImagePrepareBlock block)
{
    state().imagePrepare = std::move(block);
}

// Empty until a block is set, so test it before calling; the reference also sees later
// replacements.
const TKLaunchTab::ImagePrepareBlock& TKLaunchTab::imagePrepareBlock()
{
    return state().imagePrepare;
}

void TKLaunchTab::showLaunchTabWindow(View*)
{
}
