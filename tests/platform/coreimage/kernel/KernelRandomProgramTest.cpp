/*
 * Builds small kernel programs from a seed and checks the interpreter's pixels against closures
 * that compute the same values. Generation runs top down: a program asks for a block of
 * statements, these ask for expressions and comparisons, and each piece returns its source text
 * paired with a closure. The closures share one Env, a flat array of floats in which a variable is
 * known by its slot number. A statement closure returning true means the kernel has returned, and
 * this passes up through the enclosing blocks. The test then compiles the text and compares it
 * pixel by pixel with the closures.
 */
#include "KernelTestSupport.h"

#include <cmath>
#include <functional>
#include <random>

namespace ci {
namespace {

// Random kernels of branches, masked writes, swizzle writes, locals and early returns, each
// made together with a direct C++ evaluation of the same program. The interpreter must agree
// with it on every pixel, and whole spans must agree with single pixels (where every branch
// not taken is skipped).
using Env = std::vector<float>;
using Rgba = std::array<float, 4>;
using ExprFn = std::function<float(const Env&, float x)>;
using StmtFn = std::function<bool(Env&, float x, Rgba& out)>; // true once returned

// The source text and the closure must describe the same computation, so a change to one needs the
// matching change in the other. Evaluation takes a const Env and so has no side effects.
struct GeneratedExpr {
    std::string source;
    ExprFn eval;
};

struct GeneratedStmt {
    std::string source;
    StmtFn run;
};

// The closures capture copies of slots, constants and other closures, not the generator itself.
// The test relies on this: its generator is a temporary that is gone before the evaluation is
// called.
class ProgramGenerator {
public:
    explicit ProgramGenerator(unsigned seed)
        : m_random(seed)
    {
    }

    // The kernel source and the C++ evaluation of its result at destination x.
    std::pair<std::string, std::function<Rgba(float)>> program()
    {
        // Slots 0-3: floats v0..v3; 4-7: the components of vec4 w.
        m_slots = 8;
        // The pairs map a name usable in source to its Env slot. The order of w's components here
        // must match the slot pairs used for swizzle writes.
        std::vector<std::pair<std::string, int>> visible = {{"v0", 0}, {"v1", 1}, {"v2", 2}, {"v3", 3},
                                                            {"w.x", 4}, {"w.y", 5}, {"w.z", 6}, {"w.w", 7}};
        std::string source = "kernel vec4 k() {\n    float v0 = 1.0, v1 = destCoord().x, v2 = 0.5;\n"
                             "    float v3;\n    vec4 w = vec4(2.0, -1.0, destCoord().x * 0.25, 0.0);\n";
        std::vector<StmtFn> body;
        auto block = statements(visible, 0, 6);
        source += block.source;
        GeneratedStmt last;
        last.source = "    return vec4(v0, v1 + w.x, w.y * v2, v3 - w.w);\n";
        source += last.source + "}\n";
        StmtFn run = block.run;
        // Read this after the block is generated, because each local raises m_slots. With two
        // locals, t8 and t9, the Env needs 10 floats.
        const int slots = m_slots;
        auto evaluate = [run, slots](float x) {
            // The zero fill also gives v3 its value, since the source declares it without an
            // initialiser. The other starting values repeat the declarations in the source text.
            // At x = -29.5, w.z starts as -7.375.
            Env env(slots, 0.0f);
            env[0] = 1.0f;
            env[1] = x;
            env[2] = 0.5f;
            env[4] = 2.0f;
            env[5] = -1.0f;
            env[6] = x * 0.25f;
            Rgba out {};
            if (run(env, x, out))
                return out;
            // Mirrors the closing return of the source, reached when no statement returned
            // earlier. If the block changed nothing, x = -29.5 would give {1, -27.5, -0.5, 0}.
            return Rgba {env[0], env[1] + env[4], env[5] * env[2], env[3] - env[7]};
        };
        return {source, evaluate};
    }

private:
    // Gives 0 to n - 1, and n must be positive. The standard fixes the number sequence of mt19937
    // but not that of its distributions, so taking the remainder keeps a seed's program the same
    // across standard libraries.
    int pick(int n) { return static_cast<int>(m_random() % static_cast<unsigned>(n)); }

    // Each nested call lowers depth by one. At zero only the first three cases, the leaves, can be
    // picked, which ends the recursion. Compound results are parenthesised or are function calls,
    // so they can be placed inside another expression without changing its grouping.
    GeneratedExpr expression(const std::vector<std::pair<std::string, int>>& visible, int depth)
    {
        const int choice = depth <= 0 ? pick(3) : pick(10);
        switch (choice) {
        case 0: {
            const auto& [name, slot] = visible[pick(static_cast<int>(visible.size()))];
            // A plain copy, because lambdas cannot capture a structured binding before C++20. The
            // init-captures of test further down serve the same purpose.
            const int index = slot;
            return {name, [index](const Env& env, float) { return env[index]; }};
        }
        case 1: {
            static constexpr float kValues[] = {0.5f, 1.0f, 2.0f, -1.0f, 3.25f, 40.0f, 100.0f};
            const float value = kValues[pick(7)];
            // to_string prints six decimals, which is exact for these values, so the kernel and
            // the closure start from the same number.
            return {std::to_string(value), [value](const Env&, float) { return value; }};
        }
        case 2:
            return {"destCoord().x", [](const Env&, float x) { return x; }};
        case 3:
        case 4:
        case 5: {
            static constexpr const char* kOps[] = {"+", "-", "*"};
            const int op = choice - 3;
            auto a = expression(visible, depth - 1);
            // The operands are drawn in separate statements because the evaluation order of
            // function arguments is unspecified, and a different order would change the program a
            // seed gives.
            auto b = expression(visible, depth - 1);
            return {"(" + a.source + " " + kOps[op] + " " + b.source + ")",
                    [op, fa = a.eval, fb = b.eval](const Env& env, float x) {
                        const float l = fa(env, x), r = fb(env, x);
                        return op == 0 ? l + r : op == 1 ? l - r : l * r;
                    }};
        }
        case 6:
        case 7: {
            const bool isMin = choice == 6;
            auto a = expression(visible, depth - 1);
            auto b = expression(visible, depth - 1);
            return {std::string(isMin ? "min(" : "max(") + a.source + ", " + b.source + ")",
                    [isMin, fa = a.eval, fb = b.eval](const Env& env, float x) {
                        const float l = fa(env, x), r = fb(env, x);
                        // The operand order matters for NaN: a comparison with NaN is false, so l
                        // is the result. min(NaN, 1) gives NaN, while min(1, NaN) gives 1.
                        return isMin ? (r < l ? r : l) : (l < r ? r : l);
                    }};
        }
        case 8: {
            auto a = expression(visible, depth - 1);
            return {"floor(" + a.source + " * 0.125)",
                    [fa = a.eval](const Env& env, float x) { return std::floor(fa(env, x) * 0.125f); }};
        }
        default: {
            auto [condition, test] = comparison(visible, depth - 1);
            auto a = expression(visible, depth - 1);
            auto b = expression(visible, depth - 1);
            return {"(" + condition + " ? " + a.source + " : " + b.source + ")",
                    [test = test, fa = a.eval, fb = b.eval](const Env& env, float x) {
                        // Evaluating both arms is harmless because expressions change nothing;
                        // just the selected value is passed on.
                        const float yes = fa(env, x), no = fb(env, x);
                        return test(env, x) ? yes : no;
                    }};
        }
        }
    }

    std::pair<std::string, std::function<bool(const Env&, float)>>
    comparison(const std::vector<std::pair<std::string, int>>& visible, int depth)
    {
        auto a = expression(visible, depth);
        auto b = expression(visible, depth);
        const bool less = pick(2) == 0;
        return {a.source + (less ? " < " : " >= ") + b.source,
                [less, fa = a.eval, fb = b.eval](const Env& env, float x) {
                    const float l = fa(env, x), r = fb(env, x);
                    // The second test is written as >= and not as a negated <, since both are
                    // false when an operand is NaN.
                    return less ? l < r : l >= r;
                }};
    }

    // Takes visible by value, so locals added here reach later statements and nested blocks but
    // vanish when the block ends, as scoping in the source requires.
    GeneratedStmt statements(std::vector<std::pair<std::string, int>> visible, int depth, int count)
    {
        std::string source;
        std::vector<StmtFn> runs;
        const std::string indent(4 * (depth + 1), ' ');
        for (int i = 0; i < count; ++i) {
            // Choices 7 to 9 open a branch. At depth 3 they are out of range, which bounds the
            // nesting.
            const int choice = pick(depth < 3 ? 10 : 7);
            if (choice <= 2) { // assignment to an outer float
                const int slot = pick(4);
                const bool add = pick(2) == 0;
                auto value = expression(visible, 2);
                source += indent + "v" + std::to_string(slot) + (add ? " += " : " = ") + value.source + ";\n";
                runs.push_back([slot, add, fv = value.eval](Env& env, float x, Rgba&) {
                    const float v = fv(env, x);
                    env[slot] = add ? env[slot] + v : v;
                    return false;
                });
            } else if (choice == 3) { // swizzle write to w
                static constexpr const char* kPairs[] = {"xy", "zx", "wy", "yz"};
                // Each row holds the Env slots of the swizzle above it, in written order: "zx"
                // writes slot 6 and then slot 4.
                static constexpr int kSlots[][2] = {{4, 5}, {6, 4}, {7, 5}, {5, 6}};
                const int which = pick(4);
                auto a = expression(visible, 1);
                auto b = expression(visible, 1);
                source += indent + "w." + kPairs[which] + " = vec2(" + a.source + ", " + b.source + ");\n";
                const int s0 = kSlots[which][0], s1 = kSlots[which][1];
                runs.push_back([s0, s1, fa = a.eval, fb = b.eval](Env& env, float x, Rgba&) {
                    // Both values are computed before either is stored, as the vec2 is complete
                    // before the assignment. For w.xy = vec2(w.y, w.x), the starting pair (2, -1)
                    // becomes (-1, 2); storing early would give (-1, -1).
                    const float va = fa(env, x), vb = fb(env, x);
                    env[s0] = va;
                    env[s1] = vb;
                    return false;
                });
            } else if (choice == 4) { // a local, aliasing or computed
                // Slots are not reused within a program, so names stay unique even across sibling
                // blocks. The first local is t8.
                const int slot = m_slots++;
                const std::string name = "t" + std::to_string(slot);
                auto value = expression(visible, 1);
                source += indent + "float " + name + " = " + value.source + ";\n";
                // Added after the initialiser is generated, so a local cannot refer to itself.
                visible.emplace_back(name, slot);
                runs.push_back([slot, fv = value.eval](Env& env, float x, Rgba&) {
                    env[slot] = fv(env, x);
                    return false;
                });
            } else if (choice == 5 || choice == 6) { // return, mostly inside branches
                // At the top level two of three returns are dropped, so that most programs go on
                // to later statements. A dropped one still uses up an iteration, so the block may
                // hold fewer than count statements.
                if (depth == 0 && pick(3) != 0)
                    continue;
                auto a = expression(visible, 1);
                auto b = expression(visible, 1);
                source += indent + "return vec4(" + a.source + ", " + b.source + ", w.x, v3);\n";
                runs.push_back([fa = a.eval, fb = b.eval](Env& env, float x, Rgba& out) {
                    out = {fa(env, x), fb(env, x), env[4], env[3]};
                    return true;
                });
                break; // nothing after a return
            } else { // if / else
                auto [condition, test] = comparison(visible, 1);
                auto then = statements(visible, depth + 1, 1 + pick(3));
                source += indent + "if (" + condition + ") {\n" + then.source + indent + "}";
                StmtFn otherwise;
                if (pick(2) == 0) {
                    auto other = statements(visible, depth + 1, 1 + pick(3));
                    source += " else {\n" + other.source + indent + "}";
                    otherwise = other.run;
                }
                source += "\n";
                runs.push_back([test = test, run = then.run, otherwise](Env& env, float x, Rgba& out) {
                    if (test(env, x))
                        return run(env, x, out);
                    // An empty otherwise means there is no else block; calling it would throw, so
                    // execution just continues after the branch.
                    return otherwise ? otherwise(env, x, out) : false;
                });
            }
        }
        return {source, [runs](Env& env, float x, Rgba& out) {
                    // Stops at the first statement that returns, leaving out and the Env as that
                    // statement left them.
                    for (const StmtFn& run : runs) {
                        if (run(env, x, out))
                            return true;
                    }
                    return false;
                }};
    }

    std::mt19937 m_random;
    // The next free Env slot, and after generation the size the Env needs.
    int m_slots = 0;
};

bool same(float a, float b)
{
    // There is no tolerance. Equality accepts 0 and -0 as the same and matches infinities of the
    // same sign; NaN needs its own test because it never equals itself.
    return a == b || (std::isnan(a) && std::isnan(b));
}

TEST(KernelRandomPrograms, agreeWithDirectEvaluationAndAcrossSpanWidths)
{
    constexpr int kPrograms = 300;
    // Pixels run from -30 to 269, so destCoord().x takes both signs and comparisons on it can
    // change their outcome within one span.
    constexpr int kX = -30;
    constexpr int kWidth = 300;
    for (unsigned seed = 1; seed <= kPrograms; ++seed) {
        auto [source, expected] = ProgramGenerator(seed).program();
        KernelError error;
        const std::vector<Kernel> kernels = Kernel::kernelsWithString(source, &error);
        ASSERT_EQ(kernels.size(), 1u) << error.toString() << "\n" << source;
        const auto whole = test::run(kernels[0], {}, kX, 0, kWidth);
        for (int i = 0; i < kWidth; ++i) {
            std::array<float, 4> single {};
            ASSERT_TRUE(kernels[0].evaluate({}, KernelSpan {kX + i, 0, 1, single.data()}));
            // Pixel i is evaluated at its centre: i = 0 gives -29.5.
            const Rgba want = expected(static_cast<float>(kX + i) + 0.5f);
            for (int c = 0; c < 4; ++c) {
                ASSERT_TRUE(same(whole[i * 4 + c], want[c]))
                    << "seed " << seed << " pixel " << i << " component " << c << ": " << whole[i * 4 + c]
                    << " instead of " << want[c] << "\n" << source;
                ASSERT_TRUE(same(single[c], want[c]))
                    << "seed " << seed << " single pixel " << i << " component " << c << ": " << single[c]
                    << " instead of " << want[c] << "\n" << source;
            }
        }
    }
}

} // namespace
} // namespace ci
