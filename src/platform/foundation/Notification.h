#pragma once

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

#include <string>

// One notification as observers receive it: the name (the system's exact string), the object
// the poster passed (a number, a sender given with Value::fromQObject, or null) and the user info.
struct Notification
{
    std::string name;
    Value object;
    Dictionary userInfo;
};
