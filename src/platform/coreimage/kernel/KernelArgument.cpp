/*
 * Builds kernel arguments by pairing a type with four floats, padded with zeros, or with a sampler
 * binding, and decides through fits which parameter types each can bind to.
 */
#include "platform/coreimage/kernel/KernelArgument.h"

namespace ci {

KernelArgument KernelArgument::number(float value)
{
    return KernelArgument(KernelType::Float, {value, 0, 0, 0});
}

KernelArgument KernelArgument::vec2(float x, float y)
{
    return KernelArgument(KernelType::Vec2, {x, y, 0, 0});
}

KernelArgument KernelArgument::vec3(float x, float y, float z)
{
    return KernelArgument(KernelType::Vec3, {x, y, z, 0});
}

KernelArgument KernelArgument::vec4(float x, float y, float z, float w)
{
    return KernelArgument(KernelType::Vec4, {x, y, z, w});
}

KernelArgument KernelArgument::color(float r, float g, float b, float a)
{
    return KernelArgument(KernelType::Color, {r, g, b, a});
}

KernelArgument KernelArgument::sampler(const SamplerBinding& binding)
{
    KernelArgument argument(KernelType::Sampler, {});
    argument.m_sampler = binding;
    return argument;
}

// Apart from the two four-component types, which stand in for each other, the match is exact: a
// float does not widen to fit vec2, nor a vec3 to fit vec4.
bool KernelArgument::fits(KernelType parameterType) const
{
    if (m_type == parameterType)
        return true;
    const bool fourComponents = [](KernelType type) {
        return type == KernelType::Vec4 || type == KernelType::Color;
    }(m_type);
    return fourComponents && (parameterType == KernelType::Vec4 || parameterType == KernelType::Color);
}

} // namespace ci
