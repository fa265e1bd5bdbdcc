/*
 * Compiles one parsed kernel function into a flat list of register instructions that work on many
 * pixels at once. FunctionCompiler walks the statement tree once; expressions come back as Values
 * naming registers, and variables are names for such registers. Branches run under masks:
 * assignments to outer variables and returns select per pixel, and a jump can skip a branch.
 * Registers are shared freely until a variable is written inside a branch, when it gets registers
 * it owns. Errors are thrown where they are found and become a return value in
 * KernelCompiler::compile.
 */
#include "platform/coreimage/kernel/KernelCompiler.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

namespace ci {

namespace {

using Expr = KernelSyntax::Expr;
using Stmt = KernelSyntax::Stmt;
using Position = KernelSyntax::Position;
using Op = KernelProgram::Op;
using Reg = KernelProgram::Reg;
using Source = KernelProgram::Source;
using Instruction = KernelProgram::Instruction;

// Keeps register numbers within their 16-bit fields.
constexpr std::uint32_t kMaxRegisters = 60000;
// Variables own registers under their index, from 0 up, so negative numbers are free to mark a
// register nobody owns and the result registers.
constexpr int kNoOwner = -1;
constexpr int kResultOwner = -2;

// Carries the first error out of the recursive walk; KernelCompiler::compile catches it, so it
// does not reach callers.
struct CompileFailure {
    KernelError error;
};

[[noreturn]] void fail(Position at, std::string message)
{
    throw CompileFailure {KernelError {at.line, at.column, std::move(message)}};
}

// A colour parameter is handled as vec4 throughout this compiler, so messages name it that way
// too.
std::string typeName(KernelType type)
{
    return std::string(kernelTypeName(type == KernelType::Color ? KernelType::Vec4 : type));
}

KernelType vectorType(int count)
{
    switch (count) {
    case 1:
        return KernelType::Float;
    case 2:
        return KernelType::Vec2;
    case 3:
        return KernelType::Vec3;
    default:
        return KernelType::Vec4;
    }
}

// A value during compilation: one register per component, or a sampler slot.
struct Value {
    KernelType type = KernelType::Float;
    std::array<Reg, 4> regs {};
    // Index into samplerArguments, or -1 for a value that is not a sampler.
    int slot = -1;

    int count() const { return componentCount(type); }
    bool isNumeric() const
    {
        return type == KernelType::Float || type == KernelType::Vec2 || type == KernelType::Vec3
            || type == KernelType::Vec4;
    }
};

// What a name stands for at the point the walk has reached: a plain assignment changes regs, so
// they must be read afresh each time. depth against m_depth tells whether an assignment has to be
// masked.
struct Variable {
    KernelType type = KernelType::Float;
    std::array<Reg, 4> regs {};
    int slot = -1; // sampler parameters
    int depth = 0; // branch depth of the declaration
};

// Component indices named by swizzle letters, from one of the sets xyzw, rgba, stpq.
std::vector<int> swizzleIndices(const std::string& letters, int available, Position at)
{
    static constexpr std::string_view kSets[] = {"xyzw", "rgba", "stpq"};
    if (letters.empty() || letters.size() > 4)
        fail(at, "invalid swizzle '" + letters + "'");
    // The sets share no letter, so the first letter settles the set and the rest must come from
    // it: rgb gives 0, 1, 2, while xg fails because g is not in xyzw. On a vec2, xz fails because
    // index 2 is not below 2.
    for (std::string_view set : kSets) {
        if (set.find(letters[0]) == std::string_view::npos)
            continue;
        std::vector<int> indices;
        for (char letter : letters) {
            const std::size_t index = set.find(letter);
            if (index == std::string_view::npos)
                fail(at, "invalid swizzle '" + letters + "'");
            if (static_cast<int>(index) >= available)
                fail(at, "swizzle '" + letters + "' reaches beyond a " + typeName(vectorType(available)));
            indices.push_back(static_cast<int>(index));
        }
        return indices;
    }
    fail(at, "invalid swizzle '" + letters + "'");
}

// Judges by structure only and ignores condition values: an if counts when it has an else and both
// sides return, so if (true) with no else does not. A block counts as soon as one of its
// statements does, whatever follows.
bool alwaysReturns(const Stmt& stmt)
{
    switch (stmt.kind) {
    case Stmt::Kind::Return:
        return true;
    case Stmt::Kind::Block:
        return std::any_of(stmt.body.begin(), stmt.body.end(),
                           [](const auto& inner) { return alwaysReturns(*inner); });
    case Stmt::Kind::If:
        return stmt.body.size() == 2 && alwaysReturns(*stmt.body[0]) && alwaysReturns(*stmt.body[1]);
    default:
        return false;
    }
}

// Finds a return at any depth under an if. compile uses the answer to choose between handing out
// the returned registers directly and merging returns into result registers.
bool returnsInsideBranch(const Stmt& stmt, bool inBranch)
{
    if (stmt.kind == Stmt::Kind::Return)
        return inBranch;
    const bool branch = inBranch || stmt.kind == Stmt::Kind::If;
    return std::any_of(stmt.body.begin(), stmt.body.end(),
                       [branch](const auto& inner) { return returnsInsideBranch(*inner, branch); });
}

// Gathers names by text, through nested branches too. A name declared inside the branch may also
// match an outer variable, which costs that one an extra copy but changes no result.
void collectAssignedNames(const Stmt& stmt, std::set<std::string>& names)
{
    if (stmt.kind == Stmt::Kind::Assign)
        names.insert(stmt.names[0]);
    for (const auto& inner : stmt.body)
        collectAssignedNames(*inner, names);
}

// Holds the state for compiling one function and is used once. The program has to arrive without
// registers, because m_owner is indexed by register number and grows in step with registerCount.
class FunctionCompiler {
public:
    FunctionCompiler(const KernelSyntax::Function& function, KernelProgram& program)
        : m_function(function)
        , m_program(program)
    {
    }

    void compile()
    {
        m_program.name = m_function.name;
        // Parameters get a scope of their own and the body opens another, so a local may reuse a
        // parameter's name.
        m_scopes.emplace_back();
        for (std::size_t i = 0; i < m_function.parameterTypes.size(); ++i) {
            const KernelType type = m_function.parameterTypes[i];
            const std::string& name = m_function.parameterNames[i];
            if (m_scopes.back().count(name))
                fail(m_function.parameterPositions[i], "parameter '" + name + "' is declared twice");
            m_program.parameters.push_back(KernelParameter {name, type});
            Variable variable;
            variable.type = type == KernelType::Color ? KernelType::Vec4 : type;
            // Samplers are numbered apart from the other arguments: for (sampler a, float t,
            // sampler b) the slots are 0 and 1, samplerArguments becomes {0, 2}, and t reads
            // argument 1.
            if (type == KernelType::Sampler) {
                variable.slot = static_cast<int>(m_program.samplerArguments.size());
                m_program.samplerArguments.push_back(static_cast<std::uint16_t>(i));
            } else {
                for (int c = 0; c < componentCount(type); ++c)
                    variable.regs[c] = preset(Source::Uniform, static_cast<std::uint16_t>(i),
                                              static_cast<std::uint16_t>(c), 0.0f, m_function.position);
            }
            declare(name, std::move(variable));
        }

        const Stmt& body = *m_function.body;
        // Checked before any body code is generated: the output is filled by returns alone, so a
        // path without one would leave it unset.
        if (!alwaysReturns(body))
            fail(body.end, "kernel '" + m_function.name + "' does not return a value on every path");
        if (returnsInsideBranch(body, false)) {
            // Returns under a mask merge into owned result registers.
            const Reg zero = constant(0.0f, body.position);
            // These copies come first in the code, outside any branch, so the registers are set
            // even if later jumps skip the returns that write them.
            for (Reg& reg : m_result)
                reg = ownedCopy(zero, kResultOwner, body.position);
            m_returned = ownedCopy(zero, kResultOwner, body.position);
            m_program.output = m_result;
        }
        compileBlock(body);
    }

private:
    // ---- registers and instructions

    Reg newRegister(Position at)
    {
        // Numbers only go up, even for instructions that are not emitted, so unreachable code
        // counts towards the limit as well.
        if (m_program.registerCount >= kMaxRegisters)
            fail(at, "kernel too large");
        m_owner.push_back(kNoOwner);
        return static_cast<Reg>(m_program.registerCount++);
    }

    // Makes a register whose value comes from outside the instruction list. It can therefore be
    // read anywhere, even if the branch that first asked for it was skipped.
    Reg preset(Source source, std::uint16_t index, std::uint16_t component, float value, Position at)
    {
        const Reg reg = newRegister(at);
        m_program.presets.push_back(KernelProgram::Preset {reg, source, index, component, value});
        return reg;
    }

    Reg constant(float value, Position at)
    {
        // Keyed by bit pattern, so 0.0 and -0.0, which compare equal, keep separate registers.
        // Shared constants are never written in place, because nobody owns them.
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        if (auto found = m_constants.find(bits); found != m_constants.end())
            return found->second;
        const Reg reg = preset(Source::Constant, 0, 0, value, at);
        m_constants.emplace(bits, reg);
        return reg;
    }

    // Per-pixel or per-sampler inputs, made once and filled before the program runs.
    Reg cachedPreset(Source source, int slot, int component, Position at)
    {
        // samplerExtent asks for components 0 to 3 of its slot, so a second call for that slot
        // finds all four here.
        const auto key = std::make_tuple(static_cast<int>(source), slot, component);
        if (auto found = m_cachedPresets.find(key); found != m_cachedPresets.end())
            return found->second;
        const Reg reg = preset(source, static_cast<std::uint16_t>(std::max(slot, 0)),
                               static_cast<std::uint16_t>(component), 0.0f, at);
        m_cachedPresets.emplace(key, reg);
        return reg;
    }

    // Drops instructions in unreachable code and answers SIZE_MAX, so dead statements still go
    // through the type checks. A caller that patches an instruction later has to test for that
    // value, as compileBranch does.
    std::size_t emit(Instruction instruction)
    {
        if (!m_reachable)
            return SIZE_MAX;
        m_program.code.push_back(instruction);
        return m_program.code.size() - 1;
    }

    // Writes to a fresh register each time, so the result starts out unowned and can be shared
    // between variables.
    Reg emit1(Op op, Position at, Reg a, Reg b = 0, Reg c = 0)
    {
        const Reg dst = newRegister(at);
        Instruction instruction;
        instruction.op = op;
        instruction.dst[0] = dst;
        instruction.src = {a, b, c};
        emit(instruction);
        return dst;
    }

    void emitInPlace(Op op, Reg dst, Reg a, Reg b = 0, Reg c = 0)
    {
        Instruction instruction;
        instruction.op = op;
        instruction.dst[0] = dst;
        instruction.src = {a, b, c};
        emit(instruction);
    }

    Reg ownedCopy(Reg from, int owner, Position at)
    {
        const Reg reg = emit1(Op::Mov, at, from);
        m_owner[reg] = owner;
        return reg;
    }

    // ---- scopes

    void declare(const std::string& name, Variable variable)
    {
        m_variables.push_back(std::move(variable));
        m_scopes.back()[name] = static_cast<int>(m_variables.size() - 1);
    }

    int lookup(const std::string& name) const
    {
        for (auto scope = m_scopes.rbegin(); scope != m_scopes.rend(); ++scope) {
            if (auto found = scope->find(name); found != scope->end())
                return found->second;
        }
        return -1;
    }

    int lookupOrFail(const std::string& name, Position at) const
    {
        const int id = lookup(name);
        if (id < 0)
            fail(at, "unknown name '" + name + "'");
        return id;
    }

    // Gives the variable registers of its own, so masked writes cannot reach another name.
    void materialize(int id, Position at)
    {
        Variable& variable = m_variables[id];
        for (int c = 0; c < componentCount(variable.type); ++c) {
            // Registers this variable already owns stay put, since enclosing branches write to
            // them. An uninitialised vec2 names the zero constant twice; after this it has two
            // separate copies that can be written one by one.
            if (m_owner[variable.regs[c]] != id)
                variable.regs[c] = ownedCopy(variable.regs[c], id, at);
        }
    }

    // A register another variable owns, copied: an owned register is never shared, so masked
    // writes to it reach only its owner, and its owner never needs a copy inside a branch.
    Reg unshared(Reg reg, Position at)
    {
        return m_owner[reg] == kNoOwner ? reg : emit1(Op::Mov, at, reg);
    }

    // Points the variable's components at the value's registers (no copy unless owned).
    void rebind(int id, const std::vector<int>& components, const Value& value, Position at)
    {
        // For v.y = t, regs[1] now names t's register and the other components keep theirs; no
        // instruction is emitted if nobody owns that register.
        for (std::size_t k = 0; k < components.size(); ++k)
            m_variables[id].regs[components[k]] = unshared(value.regs[k], at);
    }

    // Writes components under the current mask into registers that must survive the branch.
    void writeMasked(std::array<Reg, 4>& target, const std::vector<int>& components, Value value, Position at)
    {
        for (std::size_t k = 0; k < components.size(); ++k) {
            // Each Select below overwrites a target that a later one may read. For p.xy = p.yx,
            // writing x first would make y read the new x, so any value register that is also a
            // target is copied before the first write.
            const bool aliased = std::find(target.begin(), target.end(), value.regs[k]) != target.end();
            if (aliased)
                value.regs[k] = emit1(Op::Mov, at, value.regs[k]);
        }
        for (std::size_t k = 0; k < components.size(); ++k) {
            const Reg dst = target[components[k]];
            // Pixels outside the mask select the old dst and so keep their value.
            emitInPlace(Op::Select, dst, *m_mask, value.regs[k], dst);
        }
    }

    // ---- statements

    void compileBlock(const Stmt& block)
    {
        m_scopes.emplace_back();
        const bool reachable = m_reachable;
        for (const auto& stmt : block.body) {
            compileStatement(*stmt);
            if (alwaysReturns(*stmt))
                m_reachable = false; // what follows is checked but never runs
        }
        m_scopes.pop_back();
        // Restores the flag only if control can run off the end of the block; after a block that
        // returns, the rest of the enclosing block stays unreachable too.
        if (reachable && !alwaysReturns(block))
            m_reachable = reachable;
    }

    void compileStatement(const Stmt& stmt)
    {
        switch (stmt.kind) {
        case Stmt::Kind::Block:
            compileBlock(stmt);
            break;
        case Stmt::Kind::Declare:
            compileDeclaration(stmt);
            break;
        case Stmt::Kind::Assign:
            compileAssignment(stmt);
            break;
        case Stmt::Kind::If:
            compileIf(stmt);
            break;
        case Stmt::Kind::Return:
            compileReturn(stmt);
            break;
        }
    }

    void compileDeclaration(const Stmt& stmt)
    {
        for (std::size_t i = 0; i < stmt.names.size(); ++i) {
            const std::string& name = stmt.names[i];
            const Position at = stmt.namePositions[i];
            if (m_scopes.back().count(name))
                fail(at, "'" + name + "' is already declared in this scope");
            Value value;
            value.type = stmt.type;
            if (stmt.values[i]) {
                // The name is declared only after this, so in float x = x; the right side means an
                // outer x.
                value = compileExpression(*stmt.values[i]);
                if (value.type != stmt.type)
                    fail(stmt.values[i]->start, "cannot initialise " + typeName(stmt.type) + " '" + name
                                                       + "' with " + typeName(value.type));
            } else {
                // One shared register serves all components; later writes repoint the variable or
                // copy first, and so never change the constant.
                const Reg zero = constant(0.0f, at);
                value.regs = {zero, zero, zero, zero};
            }
            Variable variable;
            variable.type = stmt.type;
            variable.depth = m_depth;
            // vec2 b = a emits nothing while a's registers are unowned. Once a owns them, b gets
            // copies, since later masked writes to a would otherwise show up in b.
            for (int c = 0; c < value.count(); ++c)
                variable.regs[c] = unshared(value.regs[c], at);
            declare(name, variable);
        }
    }

    void compileAssignment(const Stmt& stmt)
    {
        const int id = lookupOrFail(stmt.names[0], stmt.position);
        const KernelType varType = m_variables[id].type;
        if (varType == KernelType::Sampler)
            fail(stmt.position, "cannot assign to sampler '" + stmt.names[0] + "'");
        std::vector<int> components;
        if (stmt.swizzle.empty()) {
            for (int c = 0; c < componentCount(varType); ++c)
                components.push_back(c);
        } else {
            if (varType == KernelType::Float || varType == KernelType::Bool)
                fail(stmt.position, "cannot take components of " + typeName(varType));
            components = swizzleIndices(stmt.swizzle, componentCount(varType), stmt.position);
            // Reading v.xx is fine, but writing it would give one component two values, so
            // duplicates are refused for targets only.
            std::vector<int> sorted = components;
            std::sort(sorted.begin(), sorted.end());
            if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
                fail(stmt.position, "swizzle '" + stmt.swizzle + "' writes a component twice");
        }
        const KernelType targetType = stmt.swizzle.empty() ? varType : vectorType(static_cast<int>(components.size()));

        Value value = compileExpression(*stmt.values[0]);
        // op[0] drops the equals sign, so v.xy *= 2 becomes a product of a vec2 and a float. The
        // result type is checked afterwards, which lets a vector take a float but refuses f += v.
        if (stmt.op != "=") {
            Value current;
            current.type = targetType;
            for (std::size_t k = 0; k < components.size(); ++k)
                current.regs[k] = m_variables[id].regs[components[k]];
            value = arithmetic(std::string(1, stmt.op[0]), current, value, stmt.values[0]->start);
        }
        if (value.type != targetType)
            fail(stmt.values[0]->start, "cannot assign " + typeName(value.type) + " to " + typeName(targetType));

        // A variable from a shallower depth is still read by pixels that did not take this branch,
        // so its write is masked. One declared at this depth ends with the branch, so it can
        // simply be repointed. That holds at depth 0 after a masked return too, as pixels that
        // have returned no longer use it.
        if (m_variables[id].depth < m_depth) {
            materialize(id, stmt.position); // a no-op: done when the branch was entered
            writeMasked(m_variables[id].regs, components, value, stmt.position);
        } else {
            rebind(id, components, value, stmt.position);
        }
    }

    // Emits code for both sides, each under its own mask. The order matters: outer variables get
    // their own registers, both masks are computed, the branches are compiled, and only then is
    // the mask for the code that follows set.
    void compileIf(const Stmt& stmt)
    {
        const Value condition = compileExpression(*stmt.values[0]);
        if (condition.type != KernelType::Bool)
            fail(stmt.values[0]->start, "condition must be bool, not " + typeName(condition.type));

        // Variables written inside get registers of their own before any branch can be skipped.
        std::set<std::string> assigned;
        for (const auto& branch : stmt.body)
            collectAssignedNames(*branch, assigned);
        for (const std::string& name : assigned) {
            const int id = lookup(name);
            if (id >= 0 && m_variables[id].type != KernelType::Sampler)
                materialize(id, stmt.position);
        }

        const std::optional<Reg> saved = m_mask;
        const bool reachable = m_reachable;
        const Reg cond = condition.regs[0];
        // A nested branch also keeps to the enclosing mask: with outer mask 1100 and condition
        // 1010, the then side runs for 1000 and the else side for 0100.
        const Reg thenMask = saved ? emit1(Op::And, stmt.position, *saved, cond) : cond;
        std::optional<Reg> elseMask;
        if (stmt.body.size() == 2) {
            const Reg notCond = emit1(Op::Not, stmt.position, cond);
            elseMask = saved ? emit1(Op::And, stmt.position, *saved, notCond) : notCond;
        }
        const int returnsBefore = m_maskedReturns;

        compileBranch(*stmt.body[0], thenMask);
        // A return in one branch must not make the other branch, or the code after the if, count
        // as dead.
        m_reachable = reachable;
        if (elseMask) {
            compileBranch(*stmt.body[1], *elseMask);
            m_reachable = reachable;
        }
        // compileBranch left another mask in m_mask. If a return was compiled inside, at any
        // nesting, pixels that took it must sit out what follows: with 1001 returned, running is
        // 0110, further limited by the enclosing mask if there is one.
        m_mask = saved;
        if (m_maskedReturns != returnsBefore) {
            const Reg running = emit1(Op::Not, stmt.position, m_returned);
            m_mask = saved ? emit1(Op::And, stmt.position, *saved, running) : running;
        }
        if (alwaysReturns(stmt))
            m_reachable = false;
    }

    void compileBranch(const Stmt& branch, Reg mask)
    {
        // The jump is emitted before its target is known and patched, once the branch has been
        // compiled, to the index of the next instruction. It only saves work: if no pixel takes
        // the branch, the masked writes inside would leave outer variables unchanged anyway.
        Instruction skip;
        skip.op = Op::JumpIfNone;
        skip.src[0] = mask;
        const std::size_t jump = emit(skip);
        m_mask = mask;
        // Variables declared outside now compare as shallower, which makes assignments to them
        // masked.
        ++m_depth;
        compileStatement(branch);
        --m_depth;
        if (jump != SIZE_MAX)
            m_program.code[jump].target = static_cast<std::uint32_t>(m_program.code.size());
    }

    void compileReturn(const Stmt& stmt)
    {
        const Value value = compileExpression(*stmt.values[0]);
        if (value.type != KernelType::Vec4)
            fail(stmt.values[0]->start, "a kernel must return vec4, not " + typeName(value.type));
        // A dead return is type-checked but must not replace the output: in return a; return b;
        // the answer stays a.
        if (!m_reachable)
            return;
        // No mask means that all pixels arrive here, so the value's registers become the output
        // with no copying.
        if (!m_mask) {
            m_program.output = value.regs;
            return;
        }
        // Only pixels in the mask take this value; the others keep theirs for another return to
        // fill. Recording the mask in m_returned lets compileIf take these pixels out of what
        // follows, and the counter tells it at compile time that this is needed.
        writeMasked(m_result, {0, 1, 2, 3}, value, stmt.position);
        emitInPlace(Op::Or, m_returned, m_returned, *m_mask);
        ++m_maskedReturns;
    }

    // ---- expressions

    Value compileExpression(const Expr& expr)
    {
        switch (expr.kind) {
        case Expr::Kind::Number:
            return scalar(KernelType::Float, constant(expr.number, expr.position));
        case Expr::Kind::Boolean:
            return scalar(KernelType::Bool, constant(expr.number, expr.position));
        case Expr::Kind::Name:
            return compileName(expr);
        case Expr::Kind::Swizzle:
            return compileSwizzle(expr);
        case Expr::Kind::Construct:
            return compileConstruct(expr);
        case Expr::Kind::Unary:
            return compileUnary(expr);
        case Expr::Kind::Binary:
            return compileBinary(expr);
        case Expr::Kind::Ternary:
            return compileTernary(expr);
        case Expr::Kind::Call:
            return compileCall(expr);
        }
        fail(expr.position, "unsupported expression");
    }

    static Value scalar(KernelType type, Reg reg)
    {
        Value value;
        value.type = type;
        value.regs = {reg, reg, reg, reg};
        return value;
    }

    Value compileName(const Expr& expr)
    {
        // No instruction is emitted: the value names the variable's current registers, and a later
        // plain assignment repoints the variable without disturbing it.
        const Variable& variable = m_variables[lookupOrFail(expr.text, expr.position)];
        Value value;
        value.type = variable.type;
        value.regs = variable.regs;
        value.slot = variable.slot;
        return value;
    }

    Value compileSwizzle(const Expr& expr)
    {
        const Value base = compileExpression(*expr.args[0]);
        if (base.type != KernelType::Vec2 && base.type != KernelType::Vec3 && base.type != KernelType::Vec4)
            fail(expr.position, "cannot take components of " + typeName(base.type));
        const std::vector<int> indices = swizzleIndices(expr.text, base.count(), expr.position);
        Value value;
        value.type = vectorType(static_cast<int>(indices.size()));
        // Swizzling only reorders register numbers and emits nothing: v.bgr over registers 5, 6, 7
        // gives 7, 6, 5.
        for (std::size_t k = 0; k < indices.size(); ++k)
            value.regs[k] = base.regs[indices[k]];
        return value;
    }

    Value compileConstruct(const Expr& expr)
    {
        const int wanted = componentCount(expr.type);
        std::vector<Reg> components;
        for (std::size_t i = 0; i < expr.args.size(); ++i) {
            const Value arg = compileExpression(*expr.args[i]);
            if (!arg.isNumeric())
                fail(expr.args[i]->start, "cannot build " + expr.text + " from " + typeName(arg.type));
            for (int c = 0; c < arg.count(); ++c)
                components.push_back(arg.regs[c]);
        }
        const int given = static_cast<int>(components.size());
        // A single float fills each component, a single longer vector is cut, and otherwise the
        // count has to match: vec3(1) gives three ones, vec2(v4) takes x and y, vec4(rgb, 1)
        // counts 3 + 1, and vec4(v2) fails with 2.
        if (expr.args.size() == 1 && given == 1) {
            components.assign(wanted, components[0]);
        } else if (expr.args.size() == 1 && given > wanted) {
            components.resize(wanted);
        } else if (given != wanted) {
            fail(expr.position, expr.text + " needs " + std::to_string(wanted) + " components, not "
                                    + std::to_string(given));
        }
        Value value;
        value.type = expr.type;
        for (int c = 0; c < wanted; ++c)
            value.regs[c] = components[c];
        return value;
    }

    Value compileUnary(const Expr& expr)
    {
        const Value operand = compileExpression(*expr.args[0]);
        if (expr.text == "!") {
            if (operand.type != KernelType::Bool)
                fail(expr.position, "'!' needs bool, not " + typeName(operand.type));
            return scalar(KernelType::Bool, emit1(Op::Not, expr.position, operand.regs[0]));
        }
        if (!operand.isNumeric())
            fail(expr.position, "'" + expr.text + "' needs a number or vector, not " + typeName(operand.type));
        if (expr.text == "+")
            return operand;
        return map(Op::Neg, {operand}, expr.position);
    }

    // Component-wise operation; float operands are broadcast to the widest vector.
    Value map(Op op, std::initializer_list<Value> operands, Position at)
    {
        // vec3 * float emits three instructions, each reading the float's one register. Callers
        // check widths first, because a vec2 next to a vec3 would be read at a component it does
        // not have. src has room for three operands at most.
        int width = 1;
        for (const Value& operand : operands)
            width = std::max(width, operand.count());
        Value result;
        result.type = vectorType(width);
        for (int c = 0; c < width; ++c) {
            std::array<Reg, 3> src {};
            int k = 0;
            for (const Value& operand : operands)
                src[k++] = operand.regs[operand.count() == 1 ? 0 : c];
            result.regs[c] = emit1(op, at, src[0], src[1], src[2]);
        }
        return result;
    }

    Value arithmetic(const std::string& op, const Value& left, const Value& right, Position at)
    {
        if (!left.isNumeric() || !right.isNumeric())
            fail(at, "'" + op + "' needs numbers or vectors, not " + typeName(left.type) + " and "
                         + typeName(right.type));
        if (left.count() != right.count() && left.count() != 1 && right.count() != 1)
            fail(at, "'" + op + "' cannot combine " + typeName(left.type) + " and " + typeName(right.type));
        const Op code = op == "+" ? Op::Add : op == "-" ? Op::Sub : op == "*" ? Op::Mul : Op::Div;
        return map(code, {left, right}, at);
    }

    Value compileBinary(const Expr& expr)
    {
        // Both sides are computed in full, with no short-circuit: && joins two finished bools.
        // Expressions write no variables, so the result is the same.
        const Value left = compileExpression(*expr.args[0]);
        const Value right = compileExpression(*expr.args[1]);
        const std::string& op = expr.text;
        const Position at = expr.position;
        if (op == "+" || op == "-" || op == "*" || op == "/")
            return arithmetic(op, left, right, at);
        if (op == "&&" || op == "||") {
            if (left.type != KernelType::Bool || right.type != KernelType::Bool)
                fail(at, "'" + op + "' needs bool operands, not " + typeName(left.type) + " and "
                             + typeName(right.type));
            return scalar(KernelType::Bool, emit1(op == "&&" ? Op::And : Op::Or, at, left.regs[0], right.regs[0]));
        }
        if (op == "==" || op == "!=") {
            if (left.type != right.type || left.type == KernelType::Sampler)
                fail(at, "'" + op + "' cannot compare " + typeName(left.type) + " and " + typeName(right.type));
            const bool equal = op == "==";
            // Vectors compare per component, joined with And for == and Or for !=, so vec2(1, 2)
            // != vec2(1, 3) gives false Or true, which is true. A vec3 takes three comparisons and
            // two joins.
            Reg result = emit1(equal ? Op::Eq : Op::Ne, at, left.regs[0], right.regs[0]);
            for (int c = 1; c < left.count(); ++c) {
                const Reg next = emit1(equal ? Op::Eq : Op::Ne, at, left.regs[c], right.regs[c]);
                result = emit1(equal ? Op::And : Op::Or, at, result, next);
            }
            return scalar(KernelType::Bool, result);
        }
        if (left.type != KernelType::Float || right.type != KernelType::Float)
            fail(at, "'" + op + "' needs float operands, not " + typeName(left.type) + " and " + typeName(right.type));
        const Op code = op == "<" ? Op::Lt : op == "<=" ? Op::Le : op == ">" ? Op::Gt : Op::Ge;
        return scalar(KernelType::Bool, emit1(code, at, left.regs[0], right.regs[0]));
    }

    Value compileTernary(const Expr& expr)
    {
        const Value condition = compileExpression(*expr.args[0]);
        if (condition.type != KernelType::Bool)
            fail(expr.args[0]->start, "condition must be bool, not " + typeName(condition.type));
        // Both arms are evaluated and Select keeps one of them per component. Unlike an if, no
        // jump skips the arm that is not needed, so a sample call there still runs.
        const Value yes = compileExpression(*expr.args[1]);
        const Value no = compileExpression(*expr.args[2]);
        if (yes.type != no.type || yes.type == KernelType::Sampler)
            fail(expr.position, "'?:' needs two values of one type, not " + typeName(yes.type) + " and "
                                    + typeName(no.type));
        Value result;
        result.type = yes.type;
        for (int c = 0; c < yes.count(); ++c)
            result.regs[c] = emit1(Op::Select, expr.position, condition.regs[0], yes.regs[c], no.regs[c]);
        return result;
    }

    // ---- built-in functions

    std::vector<Value> arguments(const Expr& call, std::size_t fewest, std::size_t most)
    {
        // The count is checked before any argument is compiled, so callers can index the first
        // `fewest` values without testing the size.
        const std::size_t given = call.args.size();
        if (given < fewest || given > most) {
            const std::string expected = fewest == most ? std::to_string(fewest)
                                                        : std::to_string(fewest) + " or " + std::to_string(most);
            fail(call.position, "'" + call.text + "' takes " + expected + " argument" + (most == 1 ? "" : "s")
                                    + ", not " + std::to_string(given));
        }
        std::vector<Value> values;
        for (const auto& arg : call.args)
            values.push_back(compileExpression(*arg));
        return values;
    }

    void requireType(const Expr& call, const std::vector<Value>& args, std::size_t index, KernelType type)
    {
        if (args[index].type != type)
            fail(call.args[index]->start, "argument " + std::to_string(index + 1) + " of '" + call.text
                                                 + "' must be " + typeName(type) + ", not "
                                                 + typeName(args[index].type));
    }

    // Numbers or vectors of one width; floats may stand for any width.
    int requireComponentwise(const Expr& call, const std::vector<Value>& args)
    {
        // The widest argument sets the width in a pass of its own, since it may come last: for
        // min(v2, v3) the width is 3 and argument 1 is reported. mix(v3, v3, f) passes, as a float
        // fits any width.
        int width = 1;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (!args[i].isNumeric())
                fail(call.args[i]->start, "argument " + std::to_string(i + 1) + " of '" + call.text
                                                 + "' must be a number or vector, not " + typeName(args[i].type));
            width = std::max(width, args[i].count());
        }
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i].count() != 1 && args[i].count() != width)
                fail(call.args[i]->start, "argument " + std::to_string(i + 1) + " of '" + call.text
                                                 + "' must be float or " + typeName(vectorType(width)) + ", not "
                                                 + typeName(args[i].type));
        }
        return width;
    }

    Value componentwise(const Expr& call, Op op, std::size_t count)
    {
        const std::vector<Value> args = arguments(call, count, count);
        requireComponentwise(call, args);
        if (count == 1)
            return map(op, {args[0]}, call.position);
        if (count == 2)
            return map(op, {args[0], args[1]}, call.position);
        return map(op, {args[0], args[1], args[2]}, call.position);
    }

    // Needs two values of one width. A vec3 gives one Mul and two Madd, each adding the next
    // product to the running sum.
    Reg dot(const Value& a, const Value& b, Position at)
    {
        Reg sum = emit1(Op::Mul, at, a.regs[0], b.regs[0]);
        for (int c = 1; c < a.count(); ++c)
            sum = emit1(Op::Madd, at, a.regs[c], b.regs[c], sum);
        return sum;
    }

    // Stricter than requireComponentwise: a float does not stand in for a vector, so dot(v3, f) is
    // refused. dot relies on this, as it walks the first operand's width and reads the second at
    // the same indices.
    std::vector<Value> sameWidthPair(const Expr& call)
    {
        const std::vector<Value> args = arguments(call, 2, 2);
        if (!args[0].isNumeric())
            fail(call.args[0]->start, "argument 1 of '" + call.text + "' must be a number or vector, not "
                                             + typeName(args[0].type));
        requireType(call, args, 1, args[0].type);
        return args;
    }

    int samplerSlot(const Expr& call, const std::vector<Value>& args)
    {
        requireType(call, args, 0, KernelType::Sampler);
        return args[0].slot;
    }

    Value vectorOf(KernelType type, std::initializer_list<Reg> regs)
    {
        Value value;
        value.type = type;
        int c = 0;
        for (Reg reg : regs)
            value.regs[c++] = reg;
        return value;
    }

    Value compileCall(const Expr& call)
    {
        const std::string& name = call.text;
        const Position at = call.position;
        // Variables hide functions, so after float min = 0.0; a call to min(a, b) is refused in
        // that scope.
        if (lookup(name) >= 0)
            fail(at, "'" + name + "' is not a function");

        static const std::unordered_map<std::string, Op> kUnary = {
            {"abs", Op::Abs},   {"sign", Op::Sign}, {"floor", Op::Floor}, {"ceil", Op::Ceil}, {"fract", Op::Fract},
            {"sqrt", Op::Sqrt}, {"exp", Op::Exp},   {"log", Op::Log},     {"sin", Op::Sin},   {"cos", Op::Cos},
        };
        static const std::unordered_map<std::string, Op> kBinary = {
            {"min", Op::Min}, {"max", Op::Max}, {"pow", Op::Pow}, {"mod", Op::Mod}, {"step", Op::Step},
        };
        static const std::unordered_map<std::string, Op> kTernary = {
            {"mix", Op::Mix}, {"clamp", Op::Clamp}, {"smoothstep", Op::Smoothstep}, {"compare", Op::Compare},
        };
        if (auto found = kUnary.find(name); found != kUnary.end())
            return componentwise(call, found->second, 1);
        if (auto found = kBinary.find(name); found != kBinary.end())
            return componentwise(call, found->second, 2);
        if (auto found = kTernary.find(name); found != kTernary.end())
            return componentwise(call, found->second, 3);

        if (name == "atan") {
            const std::vector<Value> args = arguments(call, 1, 2);
            requireComponentwise(call, args);
            if (args.size() == 1)
                return map(Op::Atan, {args[0]}, at);
            return map(Op::Atan2, {args[0], args[1]}, at);
        }
        if (name == "dot") {
            const std::vector<Value> args = sameWidthPair(call);
            return scalar(KernelType::Float, dot(args[0], args[1], at));
        }
        if (name == "length" || name == "normalize") {
            const std::vector<Value> args = arguments(call, 1, 1);
            requireComponentwise(call, args);
            // The length is the root of the value's dot product with itself: for (3, 4), 9 + 16
            // gives 25 and then 5. A float is accepted too. normalize divides each component by
            // this one register.
            const Reg length = emit1(Op::Sqrt, at, dot(args[0], args[0], at));
            if (name == "length")
                return scalar(KernelType::Float, length);
            return map(Op::Div, {args[0], scalar(KernelType::Float, length)}, at);
        }
        if (name == "distance") {
            const std::vector<Value> args = sameWidthPair(call);
            const Value difference = map(Op::Sub, {args[0], args[1]}, at);
            return scalar(KernelType::Float, emit1(Op::Sqrt, at, dot(difference, difference, at)));
        }
        if (name == "premultiply" || name == "unpremultiply") {
            const std::vector<Value> args = arguments(call, 1, 1);
            requireType(call, args, 0, KernelType::Vec4);
            // Alpha's own register is passed through, so only the three colour components cost an
            // instruction.
            const Reg alpha = args[0].regs[3];
            const Op op = name == "premultiply" ? Op::Mul : Op::Unpremultiply;
            return vectorOf(KernelType::Vec4, {emit1(op, at, args[0].regs[0], alpha), emit1(op, at, args[0].regs[1], alpha),
                                               emit1(op, at, args[0].regs[2], alpha), alpha});
        }
        if (name == "destCoord") {
            arguments(call, 0, 0);
            return vectorOf(KernelType::Vec2,
                            {cachedPreset(Source::DestX, 0, 0, at), cachedPreset(Source::DestY, 0, 0, at)});
        }
        if (name == "samplerCoord") {
            const std::vector<Value> args = arguments(call, 1, 1);
            const int slot = samplerSlot(call, args);
            return vectorOf(KernelType::Vec2, {cachedPreset(Source::SamplerCoordX, slot, 0, at),
                                               cachedPreset(Source::SamplerCoordY, slot, 0, at)});
        }
        if (name == "samplerExtent") {
            const std::vector<Value> args = arguments(call, 1, 1);
            const int slot = samplerSlot(call, args);
            return vectorOf(KernelType::Vec4, {cachedPreset(Source::SamplerExtent, slot, 0, at),
                                               cachedPreset(Source::SamplerExtent, slot, 1, at),
                                               cachedPreset(Source::SamplerExtent, slot, 2, at),
                                               cachedPreset(Source::SamplerExtent, slot, 3, at)});
        }
        if (name == "sample" || name == "samplerTransform") {
            const std::vector<Value> args = arguments(call, 2, 2);
            const int slot = samplerSlot(call, args);
            requireType(call, args, 1, KernelType::Vec2);
            const bool sample = name == "sample";
            // These operations fill several registers at once, four for sample and two for
            // samplerTransform, so the instruction is built by hand instead of through emit1,
            // which sets one.
            Instruction instruction;
            instruction.op = sample ? Op::Sample : Op::SamplerTransform;
            instruction.slot = static_cast<std::uint16_t>(slot);
            instruction.src = {args[1].regs[0], args[1].regs[1], 0};
            Value result;
            result.type = sample ? KernelType::Vec4 : KernelType::Vec2;
            for (int c = 0; c < result.count(); ++c)
                result.regs[c] = instruction.dst[c] = newRegister(at);
            emit(instruction);
            return result;
        }
        fail(at, "unknown function '" + name + "'");
    }

    const KernelSyntax::Function& m_function;
    KernelProgram& m_program;
    // Innermost scope last; names map to indices in m_variables.
    std::vector<std::unordered_map<std::string, int>> m_scopes;
    std::vector<Variable> m_variables;
    std::vector<int> m_owner; // per register: the variable that alone may write it in place
    std::unordered_map<std::uint32_t, Reg> m_constants;
    std::map<std::tuple<int, int, int>, Reg> m_cachedPresets;
    std::optional<Reg> m_mask; // pixels still running; none means all
    int m_depth = 0;
    bool m_reachable = true;
    // Set up only if some return sits inside a branch.
    std::array<Reg, 4> m_result {};
    // One bool per pixel: whether it has taken a masked return.
    Reg m_returned = 0;
    // Masked returns compiled so far; compileIf compares the number before and after its branches.
    int m_maskedReturns = 0;
};

} // namespace

// On an error the program may be left half filled, so the caller has to discard it. Only
// CompileFailure is caught; other exceptions, such as running out of memory, pass through.
std::optional<KernelError> KernelCompiler::compile(const KernelSyntax::Function& function, KernelProgram& program)
{
    try {
        FunctionCompiler(function, program).compile();
    } catch (const CompileFailure& failure) {
        return failure.error;
    }
    return std::nullopt;
}

} // namespace ci
