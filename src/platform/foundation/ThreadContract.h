#pragma once

#include "platform/foundation/Dispatch.h"

#include <QtGlobal>

// Checks, in debug builds, a rule a comment states: "main thread only". Release builds compile
// it away. `where` names the operation in the failure message.
inline void assertMainThread([[maybe_unused]] const char* where)
{
    Q_ASSERT_X(Dispatch::isMainThread(), where, "called off the main thread; this runs on the main thread only");
}
