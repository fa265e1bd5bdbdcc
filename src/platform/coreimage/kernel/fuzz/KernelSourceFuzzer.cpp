// Compiles arbitrary text as kernel source and runs whatever compiles over a few pixels, once as
// one span and once pixel by pixel: skipping a branch no pixel takes must not change a result.
// Run from a build configured with -DKELVANE_FUZZ=ON, for example:
//   mkdir -p /tmp/kernel-corpus && cp fuzz/corpus/* /tmp/kernel-corpus/
//   kernel_source_fuzzer -dict=fuzz/kernel.dict -max_len=2048 -max_total_time=300 /tmp/kernel-corpus
#include "platform/coreimage/kernel/Kernel.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 16384)
        return 0;
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    ci::KernelError error;
    const std::vector<ci::Kernel> kernels = ci::Kernel::kernelsWithString(source, &error);

    // A small image for every sampler parameter: 3 x 2 pixels at (-1, 0).
    static const std::vector<float> pixels = [] {
        std::vector<float> values(3 * 2 * 4);
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<float>(i % 5) * 0.25f;
        return values;
    }();
    ci::SamplerBinding binding;
    binding.pixels = pixels.data();
    binding.bufferX = -1;
    binding.bufferWidth = 3;
    binding.bufferHeight = 2;
    binding.rowStrideFloats = 12;
    binding.extentX = -1;
    binding.extentWidth = 3;
    binding.extentHeight = 2;
    binding.transform.a = 0.5;
    binding.transform.tx = 1.0;

    for (const ci::Kernel& kernel : kernels) {
        std::vector<ci::KernelArgument> arguments;
        for (const ci::KernelParameter& parameter : kernel.parameters()) {
            switch (parameter.type) {
            case ci::KernelType::Sampler:
                arguments.push_back(ci::KernelArgument::sampler(binding));
                break;
            case ci::KernelType::Color:
                arguments.push_back(ci::KernelArgument::color(0.5f, 0.25f, 0.0f, 0.5f));
                break;
            case ci::KernelType::Vec2:
                arguments.push_back(ci::KernelArgument::vec2(0.5f, -2.0f));
                break;
            case ci::KernelType::Vec3:
                arguments.push_back(ci::KernelArgument::vec3(1.0f, 0.0f, 3.0f));
                break;
            case ci::KernelType::Vec4:
                arguments.push_back(ci::KernelArgument::vec4(0.0f, 1e30f, -1.0f, 0.25f));
                break;
            default:
                arguments.push_back(ci::KernelArgument::number(0.75f));
                break;
            }
        }
        constexpr int kWidth = 5;
        std::vector<float> whole(kWidth * 4);
        kernel.evaluate(arguments, ci::KernelSpan {-2, 1, kWidth, whole.data()});
        std::vector<float> single(kWidth * 4);
        for (int i = 0; i < kWidth; ++i)
            kernel.evaluate(arguments, ci::KernelSpan {-2 + i, 1, 1, single.data() + i * 4});
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const bool same = whole[i] == single[i] || (std::isnan(whole[i]) && std::isnan(single[i]));
            if (!same)
                std::abort();
        }
    }
    return 0;
}
