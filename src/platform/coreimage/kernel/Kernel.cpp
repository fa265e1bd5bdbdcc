/*
 * Turns kernel source into runnable kernels and runs them over spans of pixels. kernelsWithString
 * parses the source, compiles each function and compacts its registers, and may attach a C++
 * function from a process-wide table guarded by a mutex. evaluate takes that function when the
 * arguments fit and otherwise hands over to evaluateInterpreted, which also deals with bad input.
 * The table is consulted once, at compile time, so registerNative has to run before a source is
 * compiled to affect it.
 */
#include "platform/coreimage/kernel/Kernel.h"

#include "platform/coreimage/kernel/KernelCompiler.h"
#include "platform/coreimage/kernel/KernelInterpreter.h"
#include "platform/coreimage/kernel/KernelParser.h"
#include "platform/coreimage/kernel/KernelProgram.h"
#include "platform/coreimage/kernel/KernelRegisterAllocator.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

namespace ci {

Kernel::Kernel(std::shared_ptr<const KernelProgram> program)
    : m_program(std::move(program))
{
}

namespace {

struct NativeEntry
{
    std::string name;
    std::uint64_t fingerprint;
    Kernel::NativeFunction function;
};

// A static inside a function is built on first use, so registrations made while other files'
// globals are initialised find both mutex and table ready.
std::mutex& nativeMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<NativeEntry>& natives()
{
    static std::vector<NativeEntry> entries;
    return entries;
}

// Name and fingerprint both have to match; null means the kernel stays interpreted.
Kernel::NativeFunction nativeFor(const std::string& name, std::uint64_t fingerprint)
{
    std::lock_guard lock(nativeMutex());
    for (const NativeEntry& entry : natives())
        if (entry.name == name && entry.fingerprint == fingerprint)
            return entry.function;
    return nullptr;
}

} // namespace

void Kernel::registerNative(std::string_view name, std::uint64_t fingerprint, NativeFunction function)
{
    std::lock_guard lock(nativeMutex());
    for (NativeEntry& entry : natives()) {
        if (entry.name == name && entry.fingerprint == fingerprint) {
            // Registering the same pair again replaces the function; kernels compiled earlier keep
            // the pointer they got.
            entry.function = function;
            return;
        }
    }
    natives().push_back({std::string(name), fingerprint, function});
}

// Layout does not count: "a + b" and "a+b" give the same value. A block comment left open swallows
// the rest of the source.
std::uint64_t Kernel::sourceFingerprint(std::string_view source)
{
    // FNV-1a over every character outside comments that is not white space.
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (source.compare(i, 2, "/*") == 0) {
            const std::size_t end = source.find("*/", i + 2);
            // Stops on the closing slash, as the loop's own step then moves past it: with the
            // closing star at 4, i becomes 5 and reading goes on at 6.
            i = end == std::string_view::npos ? source.size() : end + 1;
            continue;
        }
        if (source.compare(i, 2, "//") == 0) {
            const std::size_t end = source.find('\n', i);
            i = end == std::string_view::npos ? source.size() : end;
            continue;
        }
        // isspace is undefined for negative values, which a plain char above 127 can have.
        const unsigned char c = static_cast<unsigned char>(source[i]);
        if (std::isspace(c))
            continue;
        hash = (hash ^ c) * 1099511628211ull;
    }
    return hash;
}

bool Kernel::isNative() const
{
    return m_program->native != nullptr;
}

std::vector<Kernel> Kernel::kernelsWithString(std::string_view source, KernelError* error)
{
    const auto failed = [error](KernelError found) {
        if (error)
            *error = std::move(found);
        return std::vector<Kernel> {};
    };
    KernelSyntax syntax;
    if (std::optional<KernelError> found = KernelParser::parse(source, syntax))
        return failed(std::move(*found));
    std::vector<Kernel> kernels;
    std::set<std::string> names;
    // One bad function fails the whole source, including the kernels already compiled.
    for (const KernelSyntax::Function& function : syntax.functions) {
        if (!names.insert(function.name).second)
            return failed(KernelError {function.position.line, function.position.column,
                                       "kernel '" + function.name + "' is defined twice"});
        auto program = std::make_shared<KernelProgram>();
        if (std::optional<KernelError> found = KernelCompiler::compile(function, *program))
            return failed(std::move(*found));
        KernelRegisterAllocator::compact(*program);
        kernels.push_back(Kernel(std::move(program)));
    }
    // A compiled C++ form is known for a source of one kernel only.
    if (kernels.size() == 1) {
        // The program was created non-const and no caller holds it yet, so it can still be changed
        // here.
        auto program = std::const_pointer_cast<KernelProgram>(kernels.front().m_program);
        program->native = nativeFor(program->name, sourceFingerprint(source));
    }
    return kernels;
}

const std::string& Kernel::name() const
{
    return m_program->name;
}

const std::vector<KernelParameter>& Kernel::parameters() const
{
    return m_program->parameters;
}

// Reports the first mismatch only, counting arguments from 1. The number of arguments is compared
// first because the loop indexes both lists together.
std::optional<std::string> Kernel::argumentsError(std::span<const KernelArgument> arguments) const
{
    const std::vector<KernelParameter>& parameters = m_program->parameters;
    if (arguments.size() != parameters.size())
        return "kernel '" + m_program->name + "' takes " + std::to_string(parameters.size()) + " arguments, not "
            + std::to_string(arguments.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (!arguments[i].fits(parameters[i].type))
            return "argument " + std::to_string(i + 1) + " ('" + parameters[i].name + "') of kernel '"
                + m_program->name + "' must be " + std::string(kernelTypeName(parameters[i].type)) + ", not "
                + std::string(kernelTypeName(arguments[i].type()));
    }
    return std::nullopt;
}

bool Kernel::evaluate(std::span<const KernelArgument> arguments, const KernelSpan& span) const
{
    // Whatever the C++ function must not see, such as an empty span, a null buffer or a mismatch,
    // goes to the interpreted path, which settles the answer.
    if (m_program->native && span.width > 0 && span.rgba && arguments.size() == m_program->parameters.size()) {
        bool fits = true;
        for (std::size_t i = 0; fits && i < arguments.size(); ++i)
            fits = arguments[i].fits(m_program->parameters[i].type);
        if (fits) {
            m_program->native(arguments, span);
            return true;
        }
    }
    return evaluateInterpreted(arguments, span);
}

bool Kernel::evaluateInterpreted(std::span<const KernelArgument> arguments, const KernelSpan& span) const
{
    // An empty span succeeds before the buffer is looked at, so it may come with a null one.
    if (span.width <= 0)
        return true;
    if (!span.rgba)
        return false;
    const std::vector<KernelParameter>& parameters = m_program->parameters;
    bool fits = arguments.size() == parameters.size();
    for (std::size_t i = 0; fits && i < parameters.size(); ++i)
        fits = arguments[i].fits(parameters[i].type);
    if (!fits) {
        // The width is widened before multiplying, so four floats per pixel cannot overflow int.
        std::fill(span.rgba, span.rgba + static_cast<std::size_t>(span.width) * 4, 0.0f);
        return false;
    }
    KernelInterpreter::run(*m_program, arguments, span);
    return true;
}

std::size_t Kernel::registerCount() const
{
    return m_program->registerCount;
}

std::size_t Kernel::instructionCount() const
{
    return m_program->code.size();
}

} // namespace ci
