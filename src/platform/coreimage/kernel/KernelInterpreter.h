#pragma once

#include "platform/coreimage/kernel/KernelArgument.h"
#include "platform/coreimage/kernel/KernelProgram.h"
#include "platform/coreimage/kernel/KernelSpan.h"

#include <span>

namespace ci {

// Runs a register program over a span of pixels, a block of pixels at a time: each instruction
// loops over the whole block, so dispatch is paid per instruction and block, not per pixel.
// Thread-safe: scratch registers are per thread.
class KernelInterpreter {
public:
    // Pixels per block: registers of one block stay in the first-level cache for small kernels.
    static constexpr int kBlockWidth = 128;

    // Requires arguments that fit the program's parameters (checked by the caller).
    static void run(const KernelProgram& program, std::span<const KernelArgument> arguments, const KernelSpan& span);
};

} // namespace ci
