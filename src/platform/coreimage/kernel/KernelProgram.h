#pragma once

#include "platform/coreimage/kernel/KernelArgument.h"
#include "platform/coreimage/kernel/KernelParameter.h"
#include "platform/coreimage/kernel/KernelSpan.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ci {

// The compiled form of one kernel: a straight-line program over scalar registers, each register
// holding one float per pixel of the block being evaluated (structure of arrays). Vectors occupy
// one register per component, so swizzles and constructors cost nothing at run time.
struct KernelProgram {
    using Reg = std::uint16_t;

    enum class Op : std::uint8_t {
        Mov,
        Add,
        Sub,
        Mul,
        Div,
        Madd, // d = a * b + c
        Neg,
        Min,
        Max,
        Abs,
        Sign,
        Floor,
        Ceil,
        Fract,
        Sqrt,
        Pow,
        Exp,
        Log,
        Sin,
        Cos,
        Atan,
        Atan2, // d = atan(a, b)
        Mod,
        Step, // d = b < a ? 0 : 1
        Smoothstep, // d = smoothstep(a, b, c)
        Clamp, // d = min(max(a, b), c)
        Mix, // d = a + (b - a) * c
        Lt,
        Le,
        Gt,
        Ge,
        Eq,
        Ne,
        And,
        Or,
        Not,
        Select, // d = a != 0 ? b : c
        Compare, // d = a < 0 ? b : c
        Unpremultiply, // d = b > 0 ? a / b : 0
        Sample, // dst[0..3] = sample(sampler slot, (a, b))
        SamplerTransform, // dst[0..1] = transform of sampler slot applied to (a, b)
        JumpIfNone, // skip to `target` when a is 0 in every pixel of the block
    };

    struct Instruction {
        Op op = Op::Mov;
        std::uint16_t slot = 0; // sampler slot
        std::array<Reg, 4> dst {};
        std::array<Reg, 3> src {};
        std::uint32_t target = 0; // instruction index for jumps
    };

    // Where a register's contents come from before the instructions run.
    enum class Source : std::uint8_t {
        Computed, // written by instructions
        Constant, // `value`
        Uniform, // component `component` of argument `index`
        SamplerExtent, // component `component` of the extent of sampler slot `index`
        DestX, // x of destCoord, per pixel
        DestY,
        SamplerCoordX, // samplerCoord of sampler slot `index`, per pixel
        SamplerCoordY,
    };

    struct Preset {
        Reg reg = 0;
        Source source = Source::Constant;
        std::uint16_t index = 0;
        std::uint16_t component = 0;
        float value = 0;
    };

    // How many of an instruction's dst and src slots the operation uses.
    static constexpr int destinationCount(Op op)
    {
        switch (op) {
        case Op::Sample:
            return 4;
        case Op::SamplerTransform:
            return 2;
        case Op::JumpIfNone:
            return 0;
        default:
            return 1;
        }
    }
    static constexpr int sourceCount(Op op)
    {
        switch (op) {
        case Op::Mov:
        case Op::Neg:
        case Op::Abs:
        case Op::Sign:
        case Op::Floor:
        case Op::Ceil:
        case Op::Fract:
        case Op::Sqrt:
        case Op::Exp:
        case Op::Log:
        case Op::Sin:
        case Op::Cos:
        case Op::Atan:
        case Op::Not:
        case Op::JumpIfNone:
            return 1;
        case Op::Madd:
        case Op::Smoothstep:
        case Op::Clamp:
        case Op::Mix:
        case Op::Select:
        case Op::Compare:
            return 3;
        default:
            return 2;
        }
    }

    std::string name;
    std::vector<KernelParameter> parameters;
    // Argument index of each sampler slot.
    std::vector<std::uint16_t> samplerArguments;
    std::vector<Instruction> code;
    std::vector<Preset> presets;
    std::array<Reg, 4> output {};
    std::uint32_t registerCount = 0;
    // The same kernel compiled into C++, when one is registered for this source: it runs
    // instead of the program (which stays, the interpreter being its oracle).
    void (*native)(std::span<const KernelArgument> arguments, const KernelSpan& span) = nullptr;
};

} // namespace ci
