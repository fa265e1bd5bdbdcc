/*
 * Checks how the kernel compiler reports bad source. A table pairs each faulty kernel with the
 * line, column and part of the message expected, and one parameterised test compiles each entry
 * and checks that no kernel comes back. Two separate tests cover very deep nesting and column
 * counting in text that is not ASCII.
 */
#include "platform/coreimage/kernel/Kernel.h"

#include <gtest/gtest.h>

#include <string>

namespace ci {
namespace {

struct BadSource {
    const char* source;
    // Line and column both count from 1, so even the empty source reports 1, 1.
    int line;
    int column;
    // Matched as a substring, so wording around it may change without breaking the table.
    const char* message; // a part of the message
};

class KernelErrorTest : public testing::TestWithParam<BadSource> {};

TEST_P(KernelErrorTest, reportsPositionAndGivesNoKernel)
{
    const BadSource& bad = GetParam();
    KernelError error;
    // The compiler reports through the error object and returns an empty list on failure.
    const std::vector<Kernel> kernels = Kernel::kernelsWithString(bad.source, &error);
    EXPECT_TRUE(kernels.empty());
    // The full error text is printed on a mismatch, which shows where the compiler actually placed
    // the fault.
    EXPECT_EQ(error.line, bad.line) << error.toString();
    EXPECT_EQ(error.column, bad.column) << error.toString();
    EXPECT_NE(error.message.find(bad.message), std::string::npos) << error.toString();
}

const BadSource kBadSources[] = {
    // Syntax.
    {"", 1, 1, "no kernel"},
    {"kernel vec4 k() {\n  return vec4(1.0)\n}", 3, 1, "expected ';'"},
    {"kernel vec4 k() { return vec4(1.0 +); }", 1, 36, "expected an expression"},
    {"kernel vec4 k() { return (vec4(1.0); }", 1, 36, "expected ')'"},
    {"kernel vec4 k() {\n  float x = 1.0 @ 2.0;\n  return vec4(x);\n}", 2, 17, "unexpected character"},
    {"kernel vec4 k() { return vec4(1.0); }\n/* never closed", 2, 1, "unterminated comment"},
    {"kernel vec4 k() { return vec4(1.5.5); }", 1, 31, "malformed number"},
    {"kernel vec4 k() { return vec4(1e99); }", 1, 31, "out of range"},
    {"kernel float k() { return 1.0; }", 1, 8, "must return vec4"},
    {"vec4 k() { return vec4(1.0); }", 1, 1, "expected 'kernel'"},
    {"kernel vec4 k(image i) { return vec4(1.0); }", 1, 15, "parameter type"},
    {"kernel vec4 k() { return vec4(1.0); }\nkernel vec4 k() { return vec4(1.0); }", 2, 13, "defined twice"},
    {"kernel vec4 k() {\n  1.0;\n  return vec4(1.0);\n}", 2, 3, "expected a statement"},
    {"kernel vec4 k() { float x; x + 1.0; return vec4(x); }", 1, 30, "expected an assignment"},
    // Names.
    {"kernel vec4 k() {\n  return vec4(y);\n}", 2, 15, "unknown name 'y'"},
    {"kernel vec4 k() { return blur(vec4(1.0)); }", 1, 26, "unknown function 'blur'"},
    {"kernel vec4 k(float a, float a) { return vec4(a); }", 1, 30, "declared twice"},
    {"kernel vec4 k() { float x = 1.0; float x = 2.0; return vec4(x); }", 1, 40, "already declared"},
    {"kernel vec4 k() { { float x = 1.0; } return vec4(x); }", 1, 50, "unknown name 'x'"},
    {"kernel vec4 k(float a) { return a(1.0); }", 1, 33, "not a function"},
    // Types.
    {"kernel vec4 k() {\n  float x = vec2(1.0, 2.0);\n  return vec4(x);\n}", 2, 13, "cannot initialise float"},
    {"kernel vec4 k() { return 1.0; }", 1, 26, "must return vec4, not float"},
    {"kernel vec4 k() { if (1.0) return vec4(1.0); return vec4(0.0); }", 1, 23, "condition must be bool"},
    {"kernel vec4 k() { return vec4(vec2(1.0) + vec3(1.0), 0.0); }", 1, 41, "cannot combine vec2 and vec3"},
    {"kernel vec4 k() { return vec4(vec2(1.0).z); }", 1, 41, "reaches beyond"},
    {"kernel vec4 k() { return vec4(1.0).rgxa; }", 1, 36, "invalid swizzle"},
    {"kernel vec4 k() { vec4 p = vec4(1.0); p.rr = vec2(1.0); return p; }", 1, 39, "twice"},
    {"kernel vec4 k() { vec4 p = vec4(1.0); p.rgb = 1.0; return p; }", 1, 47, "cannot assign float to vec3"},
    {"kernel vec4 k() { return vec4(1.0, 2.0); }", 1, 26, "needs 4 components, not 2"},
    {"kernel vec4 k(sampler s) { s = s; return vec4(1.0); }", 1, 28, "cannot assign to sampler"},
    {"kernel vec4 k(sampler s) { return s; }", 1, 35, "must return vec4, not sampler"},
    {"kernel vec4 k() { return vec4(true ? 1.0 : vec2(1.0), 0.0, 0.0); }", 1, 36, "'?:' needs two values"},
    {"kernel vec4 k() { return vec4(1.0 < 2.0); }", 1, 31, "cannot build vec4 from bool"},
    {"kernel vec4 k() { return vec4(vec2(1.0) < vec2(2.0)); }", 1, 41, "needs float operands"},
    // Built-in calls.
    {"kernel vec4 k() { return vec4(mix(1.0, 2.0)); }", 1, 31, "'mix' takes 3 arguments, not 2"},
    {"kernel vec4 k() { return vec4(destCoord(1.0), 0.0, 0.0); }", 1, 31, "takes 0 arguments"},
    {"kernel vec4 k(sampler s) { return sample(s, vec3(1.0)); }", 1, 45, "argument 2 of 'sample' must be vec2"},
    {"kernel vec4 k(float f) { return sample(f, vec2(1.0)); }", 1, 40, "argument 1 of 'sample' must be sampler"},
    {"kernel vec4 k() { return vec4(dot(vec2(1.0), vec3(1.0))); }", 1, 46, "argument 2 of 'dot' must be vec2"},
    {"kernel vec4 k() { return vec4(clamp(vec2(1.0), vec3(0.0), 1.0), 0.0, 0.0); }", 1, 37, "must be float or vec3"},
    {"kernel vec4 k() { return premultiply(vec3(1.0)); }", 1, 38, "must be vec4"},
    // Control flow.
    {"kernel vec4 k(float a) {\n  if (a > 0.0) return vec4(1.0);\n}", 3, 1, "does not return a value on every path"},
};

INSTANTIATE_TEST_SUITE_P(Table, KernelErrorTest, testing::ValuesIn(kBadSources),
                         [](const testing::TestParamInfo<BadSource>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the index stands in for the source text. Inserting an
                             // entry renumbers the ones after it.
                             return "source" + std::to_string(info.index);
                         });

TEST(KernelErrors, deepNestingIsAnErrorNotACrash)
{
    // A recursive parser uses stack for each level, so 5000 parentheses would threaten to overflow
    // it without a depth limit. The expected outcome is an ordinary error.
    const std::string deep = "kernel vec4 k() { return vec4(" + std::string(5000, '(') + "1.0" + std::string(5000, ')') + "); }";
    KernelError error;
    EXPECT_TRUE(Kernel::kernelsWithString(deep, &error).empty());
    EXPECT_NE(error.message.find("nesting too deep"), std::string::npos) << error.toString();
    // Unary minus nests without any parentheses, so the limit has to cover that path as well. Here
    // it is enough that no kernel is returned.
    const std::string negations = "kernel vec4 k() { return vec4(" + std::string(5000, '-') + "1.0); }";
    EXPECT_TRUE(Kernel::kernelsWithString(negations, &error).empty());
}

TEST(KernelErrors, columnsCountCharactersNotBytes)
{
    KernelError error;
    EXPECT_TRUE(Kernel::kernelsWithString("/* größe */ kernel vec4 k() { return x; }", &error).empty());
    // The comment and its trailing space take 12 characters and the text up to the name x another
    // 25, which puts x at column 38. In UTF-8 the ö and ß take two bytes each, so counting bytes
    // would give 40.
    EXPECT_EQ(error.column, 38) << error.toString();
}

} // namespace
} // namespace ci
