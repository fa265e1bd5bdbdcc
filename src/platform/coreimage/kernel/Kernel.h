#pragma once

#include "platform/coreimage/kernel/KernelArgument.h"
#include "platform/coreimage/kernel/KernelError.h"
#include "platform/coreimage/kernel/KernelParameter.h"
#include "platform/coreimage/kernel/KernelSpan.h"

#include <cstdint>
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
//
// The language: `kernel vec4 name(params) { ... }` functions with parameters of type sampler,
// float, vec2, vec3, vec4 and __color (a premultiplied colour, read as vec4). Locals are float,
// vec2-4 or bool (uninitialised ones start at 0); statements are declarations, assignments
// (=, +=, -=, *=, /=, also to swizzles such as `p.rgb`), if/else, return and blocks; no loops
// and no helper functions. Numbers are floats, `1` included. Expressions: + - * / (a float
// combines with any vector), < <= > >= on floats, == != on equal types, && || !, ?:, swizzles
// from one of xyzw, rgba, stpq, constructors vec2-4 (one float fills all components).
// Built-ins: sample(s, p) reads bilinearly between pixel centres, transparent black outside the
// sampler's buffer and extent; samplerCoord(s) is destCoord() in the sampler's space;
// samplerExtent(s) = (x, y, w, h); samplerTransform(s, p); destCoord() = pixel centre;
// premultiply, unpremultiply (alpha 0 gives 0); compare(x, a, b) = x < 0 ? a : b; mix, clamp,
// min, max, step, smoothstep, mod, pow, atan(y[, x]) and abs, sign, floor, ceil, fract, sqrt,
// exp, log, sin, cos per component; dot, length, distance, normalize.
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

    // --- Kernels compiled into C++ ------------------------------------------------------
    // A C++ function computing what a kernel computes over a span (arguments already checked).
    using NativeFunction = void (*)(std::span<const KernelArgument> arguments, const KernelSpan& span);
    // Registers the function for kernels of that name compiled from now on out of a source with
    // that fingerprint; any other source of the name keeps its interpreted program. Any thread.
    static void registerNative(std::string_view name, std::uint64_t sourceFingerprint, NativeFunction function);
    // The fingerprint of a kernel source: its text without comments and white space.
    static std::uint64_t sourceFingerprint(std::string_view source);
    // Whether evaluate runs a registered C++ function.
    bool isNative() const;
    // The interpreted program's answer, whatever is registered: the compiled kernels' oracle.
    bool evaluateInterpreted(std::span<const KernelArgument> arguments, const KernelSpan& span) const;

    // Registers and instructions of the compiled program, for tests and benchmarks.
    std::size_t registerCount() const;
    std::size_t instructionCount() const;

private:
    explicit Kernel(std::shared_ptr<const KernelProgram> program);

    std::shared_ptr<const KernelProgram> m_program;
};

} // namespace ci
