#pragma once

#include <string_view>

namespace ci {

// Types of the kernel language. `Color` is a premultiplied colour argument that reads as a vec4.
enum class KernelType { Float, Vec2, Vec3, Vec4, Bool, Sampler, Color };

// Number of float components a value of the type occupies (0 for samplers).
constexpr int componentCount(KernelType type)
{
    switch (type) {
    case KernelType::Float:
    case KernelType::Bool:
        return 1;
    case KernelType::Vec2:
        return 2;
    case KernelType::Vec3:
        return 3;
    case KernelType::Vec4:
    case KernelType::Color:
        return 4;
    case KernelType::Sampler:
        return 0;
    }
    return 0;
}

// The type's name as written in kernel source ("vec3", "__color", ...).
constexpr std::string_view kernelTypeName(KernelType type)
{
    switch (type) {
    case KernelType::Float:
        return "float";
    case KernelType::Vec2:
        return "vec2";
    case KernelType::Vec3:
        return "vec3";
    case KernelType::Vec4:
        return "vec4";
    case KernelType::Bool:
        return "bool";
    case KernelType::Sampler:
        return "sampler";
    case KernelType::Color:
        return "__color";
    }
    return "?";
}

} // namespace ci
