/*
 * Builds a syntax tree from kernel source by recursive descent over the token list. parse() runs
 * the lexer first, then a Parser walks the tokens with a single index: functions contain blocks,
 * blocks contain statements, and statements call down through ternary, binary, unary and primary
 * expressions, each returning an owned subtree. Choices need at most one token of lookahead, so
 * nothing is ever re-read. Any syntax error is thrown from deep in the recursion and turned into a
 * returned error in parse(). The walk relies on the End token that the lexer puts last.
 */
#include "platform/coreimage/kernel/KernelParser.h"

#include "platform/coreimage/kernel/KernelLexer.h"

#include <optional>

namespace ci {

namespace {

using Expr = KernelSyntax::Expr;
using Stmt = KernelSyntax::Stmt;
using Position = KernelSyntax::Position;

// Deeper nesting than any real kernel, shallow enough that recursion cannot exhaust the stack.
constexpr int kMaxNesting = 96;

// Carries the first error out of the recursion. It is thrown by Parser::fail() and caught in
// KernelParser::parse(), so callers of parse() get it as a return value.
struct ParseFailure {
    KernelError error;
};

// Matches against the spellings from kernelTypeName(), so the parser keeps no second list of type
// names. A type missing from this loop is not recognised in source.
std::optional<KernelType> typeNamed(std::string_view name)
{
    for (KernelType type : {KernelType::Float, KernelType::Vec2, KernelType::Vec3, KernelType::Vec4,
                            KernelType::Bool, KernelType::Sampler, KernelType::Color}) {
        if (kernelTypeName(type) == name)
            return type;
    }
    return std::nullopt;
}

// Type names count as reserved too, so neither a variable nor a kernel can be called "vec2". The
// lexer makes no such distinction, so places that accept a user's name have to ask here.
bool isReserved(std::string_view name)
{
    return typeNamed(name) || name == "kernel" || name == "if" || name == "else" || name == "return"
        || name == "true" || name == "false" || name == "const";
}

class Parser {
public:
    // Keeps a reference to the tokens, which must outlive the parser, stay unchanged and end with
    // an End token.
    explicit Parser(const std::vector<KernelToken>& tokens)
        : m_tokens(tokens)
    {
    }

    // Accepts one or more kernels in a row and appends them to `syntax`. Source with nothing but
    // white space and comments yields just the End token and is an error.
    void parseProgram(KernelSyntax& syntax)
    {
        if (atEnd())
            fail(current(), "no kernel in source");
        while (!atEnd())
            syntax.functions.push_back(parseFunction());
    }

private:
    // Indexes without a bounds check; this holds because next() does not step beyond the End
    // token.
    const KernelToken& current() const { return m_tokens[m_index]; }
    // Looking past the last token gives the End token again, so a lookahead near the end needs no
    // special case.
    const KernelToken& ahead(std::size_t count) const
    {
        const std::size_t index = m_index + count;
        return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
    }
    bool atEnd() const { return current().kind == KernelToken::Kind::End; }
    static Position positionOf(const KernelToken& token) { return {token.line, token.column}; }

    [[noreturn]] static void fail(const KernelToken& token, std::string message)
    {
        throw ParseFailure {KernelError {token.line, token.column, std::move(message)}};
    }

    static std::string describe(const KernelToken& token)
    {
        if (token.kind == KernelToken::Kind::End)
            return "end of source";
        return "'" + token.text + "'";
    }

    bool isPunctuation(std::string_view text) const
    {
        return current().kind == KernelToken::Kind::Punctuation && current().text == text;
    }
    bool isWord(std::string_view text) const
    {
        return current().kind == KernelToken::Kind::Identifier && current().text == text;
    }

    // Returns the consumed token, not the one after it. The reference points into the token
    // vector, so it stays valid as parsing goes on. At the End token the index stays put.
    const KernelToken& next()
    {
        const KernelToken& token = current();
        if (!atEnd())
            ++m_index;
        return token;
    }

    void expect(std::string_view punctuation)
    {
        if (!isPunctuation(punctuation))
            fail(current(), "expected '" + std::string(punctuation) + "' but found " + describe(current()));
        next();
    }

    const KernelToken& expectName(std::string_view what)
    {
        if (current().kind != KernelToken::Kind::Identifier || isReserved(current().text))
            fail(current(), "expected " + std::string(what) + " but found " + describe(current()));
        return next();
    }

    // Parses "kernel vec4 name(parameters) { ... }". Types, names and positions of parameters go
    // into three parallel vectors, pushed together so that one index fits all three. A trailing
    // comma fails, because after "," the loop demands another type.
    KernelSyntax::Function parseFunction()
    {
        if (!isWord("kernel"))
            fail(current(), "expected 'kernel' but found " + describe(current()));
        next();
        if (!isWord("vec4"))
            fail(current(), "a kernel must return vec4");
        next();
        KernelSyntax::Function function;
        const KernelToken& name = expectName("kernel name");
        function.name = name.text;
        function.position = positionOf(name);
        expect("(");
        if (!isPunctuation(")")) {
            while (true) {
                if (isWord("const"))
                    next();
                const KernelToken& typeToken = current();
                const std::optional<KernelType> type =
                    typeToken.kind == KernelToken::Kind::Identifier ? typeNamed(typeToken.text) : std::nullopt;
                // Bool is a known type and may be used for locals, but it is refused as a
                // parameter.
                if (!type || *type == KernelType::Bool)
                    fail(typeToken, "expected a parameter type but found " + describe(typeToken));
                next();
                const KernelToken& parameter = expectName("parameter name");
                function.parameterTypes.push_back(*type);
                function.parameterNames.push_back(parameter.text);
                function.parameterPositions.push_back(positionOf(parameter));
                if (isPunctuation(")"))
                    break;
                expect(",");
            }
        }
        expect(")");
        if (!isPunctuation("{"))
            fail(current(), "expected '{' but found " + describe(current()));
        function.body = parseBlock();
        return function;
    }

    // Counts one level of recursion for as long as it lives, including when an exception unwinds.
    // Blocks, statements, expressions and prefix operators each take a level: in "{ return (x); }"
    // the block is 1, the statement 2, the expression 3 and the one in parentheses 4. A new
    // function that recurses without passing through one of these needs its own Nesting.
    struct Nesting {
        explicit Nesting(Parser& parser)
            : m_parser(parser)
        {
            if (++m_parser.m_depth > kMaxNesting)
                fail(m_parser.current(), "nesting too deep");
        }
        ~Nesting() { --m_parser.m_depth; }
        Parser& m_parser;
    };

    std::unique_ptr<Stmt> parseBlock()
    {
        Nesting nesting(*this);
        auto block = std::make_unique<Stmt>();
        block->kind = Stmt::Kind::Block;
        block->position = positionOf(current());
        expect("{");
        while (!isPunctuation("}")) {
            // Without this test a missing brace would be reported by parseStatement() as a missing
            // statement.
            if (atEnd())
                fail(current(), "expected '}' but found end of source");
            if (isPunctuation(";")) {
                next();
                continue;
            }
            block->body.push_back(parseStatement());
        }
        block->end = positionOf(current());
        next();
        return block;
    }

    // Chooses the statement form from its first tokens; what matches no other form is parsed as an
    // assignment. The checks on `if`, `return` and declarations must come first, since the
    // assignment part rejects reserved words.
    std::unique_ptr<Stmt> parseStatement()
    {
        Nesting nesting(*this);
        if (isPunctuation("{"))
            return parseBlock();
        auto stmt = std::make_unique<Stmt>();
        stmt->position = positionOf(current());
        if (isWord("if")) {
            next();
            stmt->kind = Stmt::Kind::If;
            expect("(");
            stmt->values.push_back(parseExpression());
            expect(")");
            // The body holds one entry without an else and two with one. An "else if" is an if
            // inside the second branch, so each link of such a chain costs a level of nesting.
            stmt->body.push_back(parseBranch());
            if (isWord("else")) {
                next();
                stmt->body.push_back(parseBranch());
            }
            return stmt;
        }
        if (isWord("return")) {
            next();
            stmt->kind = Stmt::Kind::Return;
            stmt->values.push_back(parseExpression());
            expect(";");
            return stmt;
        }
        if (isWord("const"))
            next();
        // A type name starts a declaration only if another identifier follows, as in "vec4 c". A
        // statement that begins with "vec4(" falls through and is refused as a reserved word.
        if (current().kind == KernelToken::Kind::Identifier && typeNamed(current().text)
            && ahead(1).kind == KernelToken::Kind::Identifier) {
            const KernelToken& typeToken = next();
            stmt->kind = Stmt::Kind::Declare;
            stmt->type = *typeNamed(typeToken.text);
            if (stmt->type == KernelType::Sampler || stmt->type == KernelType::Color)
                fail(typeToken, "a local variable cannot have type " + typeToken.text);
            while (true) {
                const KernelToken& name = expectName("variable name");
                stmt->names.push_back(name.text);
                stmt->namePositions.push_back(positionOf(name));
                if (isPunctuation("=")) {
                    next();
                    stmt->values.push_back(parseExpression());
                } else {
                    // The null keeps `values` in step with `names`: "float a, b = 2.0;" gives the
                    // names a and b with the values null and 2.0. Readers of a declaration must
                    // expect null here.
                    stmt->values.push_back(nullptr);
                }
                if (!isPunctuation(","))
                    break;
                next();
            }
            expect(";");
            return stmt;
        }
        // Assignment: name, optional swizzle, operator, value.
        if (current().kind != KernelToken::Kind::Identifier || isReserved(current().text))
            fail(current(), "expected a statement but found " + describe(current()));
        stmt->kind = Stmt::Kind::Assign;
        stmt->names.push_back(next().text);
        if (isPunctuation(".")) {
            next();
            if (current().kind != KernelToken::Kind::Identifier)
                fail(current(), "expected components after '.'");
            // Any identifier is taken as the components at this point. Only one swizzle fits on a
            // target: "a.xy.x = 1.0;" fails at the second point, where an operator is required.
            stmt->swizzle = next().text;
        }
        if (current().kind != KernelToken::Kind::Punctuation
            || (current().text != "=" && current().text != "+=" && current().text != "-="
                && current().text != "*=" && current().text != "/="))
            fail(current(), "expected an assignment but found " + describe(current()));
        stmt->op = next().text;
        stmt->values.push_back(parseExpression());
        expect(";");
        return stmt;
    }

    // A branch of an if; a declaration there gets its own scope, as if braced.
    std::unique_ptr<Stmt> parseBranch()
    {
        if (isPunctuation("{"))
            return parseBlock();
        auto block = std::make_unique<Stmt>();
        block->kind = Stmt::Kind::Block;
        block->position = positionOf(current());
        block->body.push_back(parseStatement());
        // There is no closing brace to point to, so the block ends where it starts.
        block->end = block->position;
        return block;
    }

    // Sets `position`, the place to report, and `start`, where the node's text begins, to the same
    // token. Callers whose node begins with an operand move `start` back to it afterwards.
    std::unique_ptr<Expr> makeNode(Expr::Kind kind, const KernelToken& at)
    {
        auto node = std::make_unique<Expr>();
        node->kind = kind;
        node->position = positionOf(at);
        node->start = node->position;
        return node;
    }

    // Parses a full expression, the ternary being the loosest operator. The last part is again a
    // full expression, so "a ? b : c ? d : e" groups as "a ? b : (c ? d : e)". The arguments are
    // stored as condition, value if true, value if false.
    std::unique_ptr<Expr> parseExpression()
    {
        Nesting nesting(*this);
        std::unique_ptr<Expr> condition = parseBinary(0);
        if (!isPunctuation("?"))
            return condition;
        auto node = makeNode(Expr::Kind::Ternary, next());
        node->start = condition->start;
        node->args.push_back(std::move(condition));
        node->args.push_back(parseExpression());
        expect(":");
        node->args.push_back(parseExpression());
        return node;
    }

    // Binary operators by precedence level, loosest first.
    static int levelOf(const KernelToken& token)
    {
        if (token.kind != KernelToken::Kind::Punctuation)
            return -1;
        const std::string& op = token.text;
        if (op == "||")
            return 0;
        if (op == "&&")
            return 1;
        if (op == "==" || op == "!=")
            return 2;
        if (op == "<" || op == ">" || op == "<=" || op == ">=")
            return 3;
        if (op == "+" || op == "-")
            return 4;
        if (op == "*" || op == "/")
            return 5;
        return -1;
    }

    // Reads operands one level tighter, then joins them while the operator is of this level. In "a
    // + b * c" level 4 reads a, sees "+", and level 5 returns "b * c" as the right side. Looping
    // instead of recursing on the right makes "a - b - c" group as "(a - b) - c".
    std::unique_ptr<Expr> parseBinary(int level)
    {
        if (level > 5)
            return parseUnary();
        std::unique_ptr<Expr> left = parseBinary(level + 1);
        while (levelOf(current()) == level) {
            auto node = makeNode(Expr::Kind::Binary, current());
            node->text = next().text;
            node->start = left->start;
            node->args.push_back(std::move(left));
            node->args.push_back(parseBinary(level + 1));
            left = std::move(node);
        }
        return left;
    }

    // Prefix operators apply to the operand with its swizzles, so "-a.x" negates a.x, and they
    // bind tighter than binary operators.
    std::unique_ptr<Expr> parseUnary()
    {
        if (isPunctuation("-") || isPunctuation("+") || isPunctuation("!")) {
            // "- - x" recurses here directly, without parseExpression(), so the level has to be
            // counted here as well.
            Nesting nesting(*this);
            auto node = makeNode(Expr::Kind::Unary, current());
            node->text = next().text;
            node->args.push_back(parseUnary());
            return node;
        }
        std::unique_ptr<Expr> operand = parsePrimary();
        while (isPunctuation(".")) {
            auto node = makeNode(Expr::Kind::Swizzle, next());
            if (current().kind != KernelToken::Kind::Identifier)
                fail(current(), "expected components after '.'");
            // Errors about a swizzle should point at the component name, not at the "." the node
            // was made from. `start` has to be copied before the operand is moved into the node.
            node->position = positionOf(current());
            node->start = operand->start;
            node->text = next().text;
            node->args.push_back(std::move(operand));
            operand = std::move(node);
        }
        return operand;
    }

    void parseArguments(Expr& call)
    {
        expect("(");
        if (!isPunctuation(")")) {
            while (true) {
                call.args.push_back(parseExpression());
                if (!isPunctuation(","))
                    break;
                next();
            }
        }
        expect(")");
    }

    std::unique_ptr<Expr> parsePrimary()
    {
        const KernelToken& token = current();
        if (token.kind == KernelToken::Kind::Number) {
            auto node = makeNode(Expr::Kind::Number, next());
            node->number = token.number;
            return node;
        }
        if (isPunctuation("(")) {
            next();
            std::unique_ptr<Expr> inner = parseExpression();
            // Parentheses leave no node of their own; they just widen the inner expression, so "(a
            // + b).x" starts at the "(" while the position of the sum stays on its "+".
            inner->start = positionOf(token);
            expect(")");
            return inner;
        }
        if (token.kind != KernelToken::Kind::Identifier)
            fail(token, "expected an expression but found " + describe(token));
        if (token.text == "true" || token.text == "false") {
            auto node = makeNode(Expr::Kind::Boolean, next());
            node->number = token.text == "true" ? 1.0f : 0.0f;
            return node;
        }
        // In an expression a type name can only be a constructor. The number of arguments is not
        // looked at here, so "vec4()" gets through the parser.
        if (const std::optional<KernelType> type = typeNamed(token.text)) {
            if (*type == KernelType::Sampler || *type == KernelType::Color || *type == KernelType::Bool)
                fail(token, "cannot construct a value of type " + token.text);
            auto node = makeNode(Expr::Kind::Construct, next());
            node->type = *type;
            node->text = token.text;
            if (!isPunctuation("("))
                fail(current(), "expected '(' after " + token.text);
            parseArguments(*node);
            return node;
        }
        if (isReserved(token.text))
            fail(token, "expected an expression but found " + describe(token));
        // An identifier directly followed by "(" is a call, else a plain name. Whether such a
        // function or variable exists is not asked here.
        if (ahead(1).kind == KernelToken::Kind::Punctuation && ahead(1).text == "(") {
            auto node = makeNode(Expr::Kind::Call, next());
            node->text = token.text;
            parseArguments(*node);
            return node;
        }
        auto node = makeNode(Expr::Kind::Name, next());
        node->text = token.text;
        return node;
    }

    const std::vector<KernelToken>& m_tokens;
    std::size_t m_index = 0;
    int m_depth = 0;
};

} // namespace

// Functions are appended to `syntax`, which is not cleared first; after an error it still holds
// the functions completed before it. The tokens are local, and the parser that refers to them is
// gone before they are.
std::optional<KernelError> KernelParser::parse(std::string_view source, KernelSyntax& syntax)
{
    std::vector<KernelToken> tokens;
    if (std::optional<KernelError> error = KernelLexer::tokenize(source, tokens))
        return error;
    try {
        Parser(tokens).parseProgram(syntax);
    } catch (const ParseFailure& failure) {
        return failure.error;
    }
    return std::nullopt;
}

} // namespace ci
