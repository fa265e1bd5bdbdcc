#pragma once

#include "platform/coreimage/kernel/KernelError.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ci {

struct KernelToken {
    enum class Kind { Identifier, Number, Punctuation, End };
    Kind kind = Kind::End;
    std::string text;
    float number = 0;
    int line = 1;
    int column = 1;
};

// Splits kernel source into tokens, skipping white space and comments.
class KernelLexer {
public:
    // Tokens ending with one End token, or the first error.
    static std::optional<KernelError> tokenize(std::string_view source, std::vector<KernelToken>& tokens);
};

} // namespace ci
