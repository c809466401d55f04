// The second stage: expressions and statements of attribute values as trees.
//
// parseExpression reads a guard, an invariant or an integer term;
// parseStatements reads an update. Both take the value's text and the
// position of its first character, and every node keeps its own position.
// Names are not resolved here and nothing is typed: the system stage does
// that (system.h).
//
// `true` and `false` are the constants 1 and 0.
//
// Precedence, loosest first: `||`, `&&`, comparisons (`== != < <= > >=`, not
// chained), `+ -`, `* / %`, unary `- !`. `if E then T else T` is a term of its
// own (usually in parentheses).
#ifndef KELVO_CHECKER_SYNTAX_H
#define KELVO_CHECKER_SYNTAX_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model_error.h"

namespace checker {

enum class ExprKind {
    Constant,  // value
    Name,      // name
    Cell,      // name[a]
    Negate,    // -a
    Not,       // !a
    Binary,    // a op b
    IfThenElse // if a then b else c
};

enum class BinaryOp { Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Le, Gt, Ge, And, Or };

struct Expr {
    ExprKind kind;
    Position position;       // of the first character (a Binary: of its left operand)
    Position operatorAt;     // of a Binary's operator
    BinaryOp op = BinaryOp::Add;
    int64_t value = 0;
    std::string name;
    std::unique_ptr<Expr> a, b, c;
};

enum class StmtKind {
    Assign,  // target = value
    Nop,
    If,      // if condition then body else elseBody end
    While,   // while condition do body end
    Local    // local name, local name[size], local name = value
};

struct Stmt {
    StmtKind kind;
    Position position;
    std::unique_ptr<Expr> target;     // Assign: a Name or Cell
    std::unique_ptr<Expr> value;      // Assign, Local (may be null)
    std::unique_ptr<Expr> condition;  // If, While
    std::unique_ptr<Expr> size;       // Local array (may be null)
    std::string name;                 // Local
    std::vector<Stmt> body, elseBody;
};

// Returns: the tree of the expression text, whose first character is at start.
// Throws ModelError at the first token that does not fit, or a constant that
// does not fit 32 bits.
std::unique_ptr<Expr> parseExpression(const std::string& text, Position start);

// Returns: the statements of text (separated by `;`, a trailing `;` allowed).
// Throws ModelError as parseExpression.
std::vector<Stmt> parseStatements(const std::string& text, Position start);

// Returns: a short text naming the operator, for messages.
const char* binaryOpText(BinaryOp op);

}  // namespace checker

#endif  // KELVO_CHECKER_SYNTAX_H
