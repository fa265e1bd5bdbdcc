#pragma once

#include "platform/coreimage/kernel/KernelError.h"
#include "platform/coreimage/kernel/KernelProgram.h"
#include "platform/coreimage/kernel/KernelSyntax.h"

#include <optional>

namespace ci {

// Checks names and types of one parsed kernel function and translates it into a register
// program. Both sides of a branch are evaluated and merged by per-pixel masks, so a program
// never diverges between pixels; a branch whose mask is empty in a whole block is skipped.
class KernelCompiler {
public:
    // Fills `program`, or answers the first error.
    static std::optional<KernelError> compile(const KernelSyntax::Function& function, KernelProgram& program);
};

} // namespace ci
