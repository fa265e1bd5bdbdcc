#pragma once

#include "platform/coreimage/kernel/KernelError.h"
#include "platform/coreimage/kernel/KernelSyntax.h"

#include <optional>
#include <string_view>

namespace ci {

// Parses kernel source into a syntax tree; types and names are checked later by the compiler.
class KernelParser {
public:
    // Fills `syntax`, or answers the first syntax error.
    static std::optional<KernelError> parse(std::string_view source, KernelSyntax& syntax);
};

} // namespace ci
