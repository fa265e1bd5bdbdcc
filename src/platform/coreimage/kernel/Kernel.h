#pragma once

#include "platform/coreimage/kernel/KernelArgument.h"
#include "platform/coreimage/kernel/KernelError.h"
#include "platform/coreimage/kernel/KernelParameter.h"
#include "platform/coreimage/kernel/KernelSpan.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ci {

struct KernelProgram;

// A compiled per-pixel program of the kernel language. Immutable and cheap to copy; one kernel
// may be evaluated from many threads at once.
class Kernel {
public:
    // Compiles every `kernel vec4 name(...) { ... }` function of the source, in source order.
    // On a compile error answers no kernels and, when `error` is given, stores the first error
    // with its line and column there.
    static std::vector<Kernel> kernelsWithString(std::string_view source, KernelError* error = nullptr);

    const std::string& name() const;
    // The parameters in declaration order; arguments bind to them by position.
    const std::vector<KernelParameter>& parameters() const;

    // Why the arguments cannot be applied (count or types), or nothing when they fit.
    std::optional<std::string> argumentsError(std::span<const KernelArgument> arguments) const;

    // Computes the span's pixels into span.rgba (premultiplied RGBA). Answers false and writes
    // transparent black when the arguments do not fit. Runs on the calling thread.
    bool evaluate(std::span<const KernelArgument> arguments, const KernelSpan& span) const;

    // Registers and instructions of the compiled program, for tests and benchmarks.
    std::size_t registerCount() const;
    std::size_t instructionCount() const;

private:
    explicit Kernel(std::shared_ptr<const KernelProgram> program);

    std::shared_ptr<const KernelProgram> m_program;
};

} // namespace ci
