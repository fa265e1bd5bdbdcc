/*
 * Runs a compiled kernel program over one row of pixels and writes interleaved RGBA floats. The
 * row is cut into blocks of at most kBlock pixels, and a register is an array with one float lane
 * per pixel, so an instruction is decoded once and applied to the whole block. The row-wide values
 * are filled once; then, for each block, the position-dependent presets are filled, the code is
 * executed and the output registers are copied out. Presets have to be in place first, because
 * instructions read them as ordinary registers.
 */
#include "platform/coreimage/kernel/KernelInterpreter.h"

#include "platform/coreimage/kernel/SamplerView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ci {

namespace {

using Op = KernelProgram::Op;
using Source = KernelProgram::Source;
// Also the distance in floats between registers: register r begins at r * kBlock even when the
// last block holds fewer pixels.
constexpr int kBlock = KernelInterpreter::kBlockWidth;

// The map helpers read lane i of their inputs before writing lane i of d, so an instruction may
// name one register as both source and destination.
template <class F>
inline void map1(float* d, const float* a, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(a[i]);
}

template <class F>
inline void map2(float* d, const float* a, const float* b, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(a[i], b[i]);
}

template <class F>
inline void map3(float* d, const float* a, const float* b, const float* c, int n, F f)
{
    for (int i = 0; i < n; ++i)
        d[i] = f(a[i], b[i], c[i]);
}

// Masks are plain float registers. Comparisons and logic ops write exactly 1 or 0, while ops that
// read a mask take any nonzero value as set.
inline float truth(bool value)
{
    return value ? 1.0f : 0.0f;
}

// Working memory of one run. The samplers follow the order of program.samplerArguments, so sampler
// presets and instruction slots index this list, whereas uniform presets index the argument list
// directly.
struct Scratch {
    std::vector<float> registers;
    std::vector<SamplerView> samplers;
};

// Called in two modes: with perPixel false it writes the values that hold for the whole row, with
// perPixel true those that depend on position. The row-wide registers are not refilled between
// blocks, so the program's instructions must not overwrite them.
void fillPresets(const KernelProgram& program, std::span<const KernelArgument> arguments, const Scratch& scratch,
                 float* registers, bool perPixel, int x0, int y, int n)
{
    for (const KernelProgram::Preset& preset : program.presets) {
        float* d = registers + static_cast<std::size_t>(preset.reg) * kBlock;
        switch (preset.source) {
        case Source::Computed:
            break;
        case Source::Constant:
            if (!perPixel)
                std::fill(d, d + kBlock, preset.value);
            break;
        case Source::Uniform:
            if (!perPixel)
                std::fill(d, d + kBlock, arguments[preset.index].values()[preset.component]);
            break;
        case Source::SamplerExtent:
            if (!perPixel) {
                const SamplerBinding& binding = scratch.samplers[preset.index].binding();
                const double extent[4] = {binding.extentX, binding.extentY, binding.extentWidth, binding.extentHeight};
                std::fill(d, d + kBlock, static_cast<float>(extent[preset.component]));
            }
            break;
        case Source::DestX:
            // Positions are pixel centres: with x0 = 10 the first lanes get 10.5, 11.5 and 12.5.
            // The sum is done in double and rounded to float once.
            if (perPixel)
                for (int i = 0; i < n; ++i)
                    d[i] = static_cast<float>(static_cast<double>(x0) + i + 0.5);
            break;
        case Source::DestY:
            if (perPixel)
                std::fill(d, d + n, static_cast<float>(static_cast<double>(y) + 0.5));
            break;
        case Source::SamplerCoordX:
        case Source::SamplerCoordY:
            if (perPixel) {
                const SamplerBinding::Transform& t = scratch.samplers[preset.index].binding().transform;
                const double dy = static_cast<double>(y) + 0.5;
                const bool isX = preset.source == Source::SamplerCoordX;
                const double scale = isX ? t.a : t.b;
                // Along a row dy is fixed, so its share of the affine transform is folded into
                // base and only the x term varies. With a = 2, c = 0, tx = 3 and x0 = 10, the
                // first lane gets 2 * 10.5 + 3 = 24.
                const double base = isX ? t.c * dy + t.tx : t.d * dy + t.ty;
                for (int i = 0; i < n; ++i)
                    d[i] = static_cast<float>(scale * (static_cast<double>(x0) + i + 0.5) + base);
            }
            break;
        }
    }
}

// Runs the instructions in order on the first n lanes. Lanes past n keep whatever an earlier block
// left there, so nothing may read them.
void execute(const KernelProgram& program, const Scratch& scratch, float* registers, int n)
{
    const auto reg = [registers](KernelProgram::Reg r) { return registers + static_cast<std::size_t>(r) * kBlock; };
    const std::size_t size = program.code.size();
    for (std::size_t pc = 0; pc < size; ++pc) {
        const KernelProgram::Instruction& in = program.code[pc];
        float* d = reg(in.dst[0]);
        const float* a = reg(in.src[0]);
        const float* b = reg(in.src[1]);
        const float* c = reg(in.src[2]);
        switch (in.op) {
        case Op::Mov:
            std::copy(a, a + n, d);
            break;
        case Op::Add:
            map2(d, a, b, n, [](float x, float y) { return x + y; });
            break;
        case Op::Sub:
            map2(d, a, b, n, [](float x, float y) { return x - y; });
            break;
        case Op::Mul:
            map2(d, a, b, n, [](float x, float y) { return x * y; });
            break;
        case Op::Div:
            map2(d, a, b, n, [](float x, float y) { return x / y; });
            break;
        case Op::Madd:
            map3(d, a, b, c, n, [](float x, float y, float z) { return x * y + z; });
            break;
        case Op::Neg:
            map1(d, a, n, [](float x) { return -x; });
            break;
        case Op::Min:
            map2(d, a, b, n, [](float x, float y) { return y < x ? y : x; });
            break;
        case Op::Max:
            map2(d, a, b, n, [](float x, float y) { return x < y ? y : x; });
            break;
        case Op::Abs:
            map1(d, a, n, [](float x) { return std::fabs(x); });
            break;
        case Op::Sign:
            map1(d, a, n, [](float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); });
            break;
        case Op::Floor:
            map1(d, a, n, [](float x) { return std::floor(x); });
            break;
        case Op::Ceil:
            map1(d, a, n, [](float x) { return std::ceil(x); });
            break;
        case Op::Fract:
            // Floor rounds towards negative infinity, so the result for a negative input is still
            // positive: -0.25 gives 0.75.
            map1(d, a, n, [](float x) { return x - std::floor(x); });
            break;
        case Op::Sqrt:
            map1(d, a, n, [](float x) { return std::sqrt(x); });
            break;
        case Op::Pow:
            map2(d, a, b, n, [](float x, float y) { return std::pow(x, y); });
            break;
        case Op::Exp:
            map1(d, a, n, [](float x) { return std::exp(x); });
            break;
        case Op::Log:
            map1(d, a, n, [](float x) { return std::log(x); });
            break;
        case Op::Sin:
            map1(d, a, n, [](float x) { return std::sin(x); });
            break;
        case Op::Cos:
            map1(d, a, n, [](float x) { return std::cos(x); });
            break;
        case Op::Atan:
            map1(d, a, n, [](float x) { return std::atan(x); });
            break;
        case Op::Atan2:
            map2(d, a, b, n, [](float y, float x) { return std::atan2(y, x); });
            break;
        case Op::Mod:
            // The result takes the sign of y, unlike std::fmod: x = -1, y = 3 gives -1 - 3 * -1 =
            // 2.
            map2(d, a, b, n, [](float x, float y) { return x - y * std::floor(x / y); });
            break;
        case Op::Step:
            // The edge is the first operand, and a value equal to it yields 1.
            map2(d, a, b, n, [](float edge, float x) { return x < edge ? 0.0f : 1.0f; });
            break;
        case Op::Smoothstep:
            map3(d, a, b, c, n, [](float e0, float e1, float x) {
                // With edges 0 and 2, x = 0.5 gives t = 0.25 and a result of 0.0625 * 2.5 =
                // 0.15625.
                float t = (x - e0) / (e1 - e0);
                t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
                return t * t * (3.0f - 2.0f * t);
            });
            break;
        case Op::Clamp:
            map3(d, a, b, c, n, [](float x, float lo, float hi) {
                // The upper bound is applied last and wins if the bounds cross: x = 5, lo = 8, hi
                // = 3 gives 3.
                const float raised = x < lo ? lo : x;
                return hi < raised ? hi : raised;
            });
            break;
        case Op::Mix:
            // The weight is not clamped, so t outside 0 to 1 extrapolates.
            map3(d, a, b, c, n, [](float x, float y, float t) { return x + (y - x) * t; });
            break;
        case Op::Lt:
            map2(d, a, b, n, [](float x, float y) { return truth(x < y); });
            break;
        case Op::Le:
            map2(d, a, b, n, [](float x, float y) { return truth(x <= y); });
            break;
        case Op::Gt:
            map2(d, a, b, n, [](float x, float y) { return truth(x > y); });
            break;
        case Op::Ge:
            map2(d, a, b, n, [](float x, float y) { return truth(x >= y); });
            break;
        case Op::Eq:
            map2(d, a, b, n, [](float x, float y) { return truth(x == y); });
            break;
        case Op::Ne:
            map2(d, a, b, n, [](float x, float y) { return truth(x != y); });
            break;
        case Op::And:
            map2(d, a, b, n, [](float x, float y) { return truth(x != 0.0f && y != 0.0f); });
            break;
        case Op::Or:
            map2(d, a, b, n, [](float x, float y) { return truth(x != 0.0f || y != 0.0f); });
            break;
        case Op::Not:
            map1(d, a, n, [](float x) { return truth(x == 0.0f); });
            break;
        case Op::Select:
            map3(d, a, b, c, n, [](float m, float x, float y) { return m != 0.0f ? x : y; });
            break;
        case Op::Compare:
            // Zero counts as non-negative and picks the third operand, as does NaN.
            map3(d, a, b, c, n, [](float x, float lo, float hi) { return x < 0.0f ? lo : hi; });
            break;
        case Op::Unpremultiply:
            // Zero alpha yields 0 instead of a division by zero; colour 0.25 at alpha 0.5 becomes
            // 0.5.
            map2(d, a, b, n, [](float x, float alpha) { return alpha > 0.0f ? x / alpha : 0.0f; });
            break;
        case Op::Sample: {
            const SamplerView& view = scratch.samplers[in.slot];
            float* r = reg(in.dst[0]);
            float* g = reg(in.dst[1]);
            float* bl = reg(in.dst[2]);
            float* al = reg(in.dst[3]);
            for (int i = 0; i < n; ++i) {
                // Both coordinates are read before any channel is stored, so the destination may
                // reuse the coordinate registers.
                float rgba[4];
                view.sample(a[i], b[i], rgba);
                r[i] = rgba[0];
                g[i] = rgba[1];
                bl[i] = rgba[2];
                al[i] = rgba[3];
            }
            break;
        }
        case Op::SamplerTransform: {
            const SamplerBinding::Transform& t = scratch.samplers[in.slot].binding().transform;
            const float ta = static_cast<float>(t.a), tb = static_cast<float>(t.b);
            const float tc = static_cast<float>(t.c), td = static_cast<float>(t.d);
            const float tx = static_cast<float>(t.tx), ty = static_cast<float>(t.ty);
            float* ox = reg(in.dst[0]);
            float* oy = reg(in.dst[1]);
            for (int i = 0; i < n; ++i) {
                // Copied first because ox or oy may be the same register as a or b; otherwise the
                // second line could read an already transformed x.
                const float x = a[i];
                const float y = b[i];
                ox[i] = ta * x + tc * y + tx;
                oy[i] = tb * x + td * y + ty;
            }
            break;
        }
        case Op::JumpIfNone:
            // Only the n live lanes are tested, since stale ones could hold a set mask. The loop
            // still increments pc, hence the minus one: target 12 sets pc to 11 and resumes at 12.
            // Registers written by the skipped code keep old values, so later code must choose by
            // mask before using them.
            if (std::all_of(a, a + n, [](float m) { return m == 0.0f; }))
                pc = in.target - 1;
            break;
        }
    }
}

} // namespace

// Writes span.width * 4 floats to span.rgba; a width of zero or less writes nothing. The arguments
// must match the indices and kinds the program's presets and sampler list expect, as they are used
// without a check here.
void KernelInterpreter::run(const KernelProgram& program, std::span<const KernelArgument> arguments,
                            const KernelSpan& span)
{
    // Kept per thread so that rows reuse the allocation and threads do not share registers.
    thread_local Scratch scratch;
    scratch.samplers.clear();
    for (std::uint16_t argument : program.samplerArguments)
        scratch.samplers.emplace_back(arguments[argument].samplerBinding());
    // At least one register is allocated even for a program that declares none. Resizing does not
    // clear old contents, so computed registers start with leftovers from earlier runs.
    scratch.registers.resize(std::max<std::size_t>(1, program.registerCount) * kBlock);
    float* registers = scratch.registers.data();

    fillPresets(program, arguments, scratch, registers, false, 0, 0, kBlock);
    for (int start = 0; start < span.width; start += kBlock) {
        const int n = std::min(kBlock, span.width - start);
        const int x0 = span.x + start;
        fillPresets(program, arguments, scratch, registers, true, x0, span.y, n);
        execute(program, scratch, registers, n);
        float* out = span.rgba + static_cast<std::size_t>(start) * 4;
        // Turns separate channel registers into interleaved pixels: lane i of channel c lands at i
        // * 4 + c, so green of the third pixel goes to index 9.
        for (int c = 0; c < 4; ++c) {
            const float* channel = registers + static_cast<std::size_t>(program.output[c]) * kBlock;
            for (int i = 0; i < n; ++i)
                out[i * 4 + c] = channel[i];
        }
    }
}

} // namespace ci
