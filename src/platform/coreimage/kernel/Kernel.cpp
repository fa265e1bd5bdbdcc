#include "platform/coreimage/kernel/Kernel.h"

#include "platform/coreimage/kernel/KernelCompiler.h"
#include "platform/coreimage/kernel/KernelInterpreter.h"
#include "platform/coreimage/kernel/KernelParser.h"
#include "platform/coreimage/kernel/KernelProgram.h"
#include "platform/coreimage/kernel/KernelRegisterAllocator.h"

#include <algorithm>
#include <set>

namespace ci {

Kernel::Kernel(std::shared_ptr<const KernelProgram> program)
    : m_program(std::move(program))
{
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
    if (span.width <= 0)
        return true;
    if (!span.rgba)
        return false;
    const std::vector<KernelParameter>& parameters = m_program->parameters;
    bool fits = arguments.size() == parameters.size();
    for (std::size_t i = 0; fits && i < parameters.size(); ++i)
        fits = arguments[i].fits(parameters[i].type);
    if (!fits) {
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
