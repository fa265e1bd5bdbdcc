#pragma once

#include "platform/coreimage/kernel/KernelType.h"

#include <memory>
#include <string>
#include <vector>

namespace ci {

// The syntax tree of kernel source, as the parser builds it and the compiler reads it.
struct KernelSyntax {
    struct Position {
        int line = 1;
        int column = 1;
    };

    struct Expr {
        enum class Kind { Number, Boolean, Name, Call, Construct, Unary, Binary, Ternary, Swizzle };
        Kind kind = Kind::Number;
        Position position; // operator, name or literal
        Position start; // first character of the whole expression
        float number = 0; // Number; Boolean as 0 or 1
        std::string text; // name, function, operator or swizzle letters
        KernelType type = KernelType::Float; // Construct
        std::vector<std::unique_ptr<Expr>> args; // operands in order
    };

    struct Stmt {
        enum class Kind { Declare, Assign, If, Return, Block };
        Kind kind = Kind::Block;
        Position position;
        // Declare: one variable per entry of `names`, with its initialiser or null.
        KernelType type = KernelType::Float;
        std::vector<std::string> names;
        std::vector<Position> namePositions;
        std::vector<std::unique_ptr<Expr>> values;
        // Assign: names[0] is the target, `swizzle` the written components ("" for all),
        // `op` one of "=", "+=", "-=", "*=", "/="; values[0] the value.
        // If: values[0] the condition; Return: values[0] the value.
        std::string swizzle;
        std::string op;
        // If: body[0] the then-branch, body[1] the else-branch if any; Block: its statements.
        std::vector<std::unique_ptr<Stmt>> body;
        // Block: position of its closing brace.
        Position end;
    };

    struct Function {
        std::string name;
        Position position;
        std::vector<std::string> parameterNames;
        std::vector<KernelType> parameterTypes;
        std::vector<Position> parameterPositions;
        std::unique_ptr<Stmt> body;
    };

    std::vector<Function> functions;
};

} // namespace ci
