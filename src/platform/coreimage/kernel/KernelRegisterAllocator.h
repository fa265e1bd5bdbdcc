#pragma once

#include "platform/coreimage/kernel/KernelProgram.h"

namespace ci {

// Lets computed registers whose lifetimes do not overlap share storage, so a block's registers
// stay small enough for the first-level cache. Preset registers keep storage of their own.
class KernelRegisterAllocator {
public:
    static void compact(KernelProgram& program);
};

} // namespace ci
