/*
 * Accepts the request and ignores its flag, so callers need no special case.
 */
#include "platform/services/TKNewsScreen.h"

void TKNewsScreen::preloadNewsAndShow(bool)
{
}
