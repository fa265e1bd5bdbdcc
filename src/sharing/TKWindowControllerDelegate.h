#pragma once

// The one owner protocol of the auxiliary windows, the sharing window among them.
#include "editor/TKWindowControllerDelegate.h"
