#pragma once

#include "platform/coreimage/kernel/KernelType.h"

#include <string>

namespace ci {

// One parameter of a kernel function, in declaration order.
struct KernelParameter {
    std::string name;
    KernelType type = KernelType::Float;
};

} // namespace ci
