#pragma once

#include <string>

namespace ci {

// A compile error: 1-based line and column (in characters) of the offending token.
struct KernelError {
    int line = 0;
    int column = 0;
    std::string message;

    std::string toString() const
    {
        return std::to_string(line) + ":" + std::to_string(column) + ": " + message;
    }
};

} // namespace ci
