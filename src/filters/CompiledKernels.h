#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The kernels every screen tile, brush dab and tone adjustment runs, compiled into C++: the
// colour clamp after a colour matrix, the tone filters' masks and blends, the high-pass layer,
// the mask merges and the brush dab. Each is bound to the exact text of its bundled source
// (comments and white space aside): an edited source runs in the interpreter until its C++
// form follows it.
class CompiledKernels
{
public:
    // Registers them all with the kernel compiler (once; later calls do nothing). Kernels
    // compiled before stay interpreted.
    static void registerAll();

    // The kernel resources that have a C++ form, by their bundle names.
    static const std::vector<std::string_view>& resourceNames();
};
