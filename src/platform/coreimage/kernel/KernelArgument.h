#pragma once

#include "platform/coreimage/kernel/KernelType.h"
#include "platform/coreimage/kernel/SamplerBinding.h"

#include <array>

namespace ci {

// One argument a kernel is applied to: a float, a vector, a premultiplied colour or a sampler.
class KernelArgument {
public:
    static KernelArgument number(float value);
    static KernelArgument vec2(float x, float y);
    static KernelArgument vec3(float x, float y, float z);
    static KernelArgument vec4(float x, float y, float z, float w);
    // A colour whose components are already premultiplied by alpha.
    static KernelArgument color(float r, float g, float b, float a);
    static KernelArgument sampler(const SamplerBinding& binding);

    KernelType type() const { return m_type; }
    // The components of a float, vector or colour; unused ones are 0.
    const std::array<float, 4>& values() const { return m_values; }
    const SamplerBinding& samplerBinding() const { return m_sampler; }

    // Whether this argument can bind to a parameter of the given type (a colour binds to vec4 and
    // a vec4 to a colour parameter).
    bool fits(KernelType parameterType) const;

private:
    KernelArgument(KernelType type, std::array<float, 4> values)
        : m_type(type)
        , m_values(values)
    {
    }

    KernelType m_type;
    std::array<float, 4> m_values {};
    SamplerBinding m_sampler;
};

} // namespace ci
