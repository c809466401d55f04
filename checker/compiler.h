// The third stage: typed, compiled guards, invariants and updates.
//
// The compiler resolves the names of a tree from syntax.h against the model's
// variables, checks types (a clock only in a clock constraint or a clock
// assignment; no `!=` on clocks; the condition of an `if` without clocks) and
// emits the code of bytecode.h, each instruction once. What is known before
// any run is decided on the tree, not on the code: a term made of constants
// is one constant (constantValue), a clock constraint or a clock assignment
// whose cells and term are known is evaluated here, once, and one whose known
// value is out of range is a ModelError at its text. Apart from the code, the
// compiler records for the clock-bounds analysis which clocks each guard
// compares with which constants (as the interval of values the term can
// take) and which clocks each update assigns.
#ifndef KELVO_CHECKER_COMPILER_H
#define KELVO_CHECKER_COMPILER_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bytecode.h"
#include "syntax.h"

namespace checker {

// A declared variable: an array of integers (addresses first .. first+size-1
// of the machine's memory) or of clocks (DBM indices first .. first+size-1).
struct Symbol {
    enum Kind { Integer, Clock } kind;
    uint32_t first;
    uint32_t size;
    int32_t minimum, maximum;  // the domain (integers)
    uint32_t nameId;           // index in MachineContext::arrayNames
};

using SymbolTable = std::unordered_map<std::string, Symbol>;

// The values a term can take, as far as the domains tell.
struct Interval {
    int64_t low, high;
};

// A clock constraint as the bounds analysis sees it: one of the clocks
// x first .. first+count-1 (all of them when the index is not constant),
// minus one of the y cells (none when yCount is 0), compared by op with a
// term whose values lie in term.
struct ClockAtom {
    uint32_t xFirst, xCount;
    uint32_t yFirst, yCount;
    BinaryOp op;
    Interval term;
};

// A clock assignment as the bounds analysis sees it: x := y + t, or x := t
// when yCount is 0; t lies in [offsetLow, offsetHigh]. definite: it runs on every run of the update and names
// one cell (otherwise the analysis assumes it may not happen).
struct ClockEffect {
    uint32_t xFirst, xCount;
    uint32_t yFirst, yCount;
    int64_t offsetLow, offsetHigh;
    bool definite;
};

// A guard or an invariant. Clock constraints whose clocks and term are
// constants are evaluated here, once, into fixed; the code (empty when
// nothing else is left) evaluates the rest.
struct Guard {
    Program program;
    std::vector<constraint_t> fixed;
    std::vector<ClockAtom> atoms;
    bool hasClocks = false;
    bool hasDiagonal = false;
    Position diagonalAt;
};

// An update. When every clock assignment is a constant one at the top level,
// they are taken out of the code, in order, into fixed (the integer
// statements between them do not change them); the code is then empty when
// there is nothing else.
struct Update {
    Program program;
    std::vector<ClockAssign> fixed;
    std::vector<ClockEffect> effects;  // in program order
    uint32_t localCount = 0;           // memory cells needed after the model variables
};

class Compiler {
public:
    Compiler(const SymbolTable& symbols, MachineContext& context) : symbols_(symbols), context_(context) {}

    // Returns: the compiled conjunction of guard. Throws ModelError.
    Guard compileGuard(const Expr& guard);

    // Returns: the compiled statements. Throws ModelError.
    Update compileUpdate(const std::vector<Stmt>& statements);

    // Returns: the value of e when it is made of constants only, and whether it is.
    static bool constantValue(const Expr& e, int64_t* value);

private:
    struct Local {
        uint32_t address, size;  // address counts from the first local
    };
    struct Emitter;

    // A name of a tree resolved: a model variable or a local of the update.
    struct Variable {
        const Symbol* symbol;  // null for a local
        uint32_t first, size;  // addresses (of a local: from the first local), or DBM indices of clocks
        bool isLocal() const { return symbol == nullptr; }
        bool isClock() const { return symbol != nullptr && symbol->kind == Symbol::Clock; }
    };
    // A clock cell x or x[t] of a tree, checked.
    struct ClockCell {
        const Symbol* symbol;
        const Expr* index;  // t; null for x
        bool known;         // the cell is known now: it is dbmIndex
        uint32_t dbmIndex;
    };
    // A clock constraint x - y op t of a tree, checked; no y is the
    // reference clock, no term is 0.
    struct ClockConstraint {
        ClockCell x;
        bool hasY;
        ClockCell y;
        BinaryOp op;
        const Expr* term;
    };
    // The value of a clock assignment: y plus the sum of the terms (each
    // with whether it is subtracted); no y: the sum alone.
    struct ClockValue {
        bool hasY;
        ClockCell y;
        std::vector<std::pair<const Expr*, bool>> terms;
    };

    // Names: the local, or else the declared variable, that e names.
    const Local* findLocal(const std::string& name) const;
    const Symbol* findSymbol(const Expr& e) const;  // null for a local or an undeclared name
    Variable resolve(const Expr& e) const;          // throws ModelError for an undeclared name
    bool isClockRef(const Expr& e) const;           // a name or cell of a clock
    bool mentionsClock(const Expr& e) const;
    void checkIndex(const Expr& cell, uint32_t size) const;

    // The tree as it is: shapes, values and the facts of the clock-bounds
    // analysis, apart from any code.
    Interval interval(const Expr& e) const;
    ClockCell clockCell(const Expr& e) const;
    ClockConstraint clockConstraint(const Expr& e) const;
    ClockValue clockValue(const Expr& v) const;
    static bool knownSum(const ClockValue& v, int64_t* sum);
    static bool fixedClockAssign(const ClockCell& x, const ClockValue& v, bool definite, ClockAssign* out);
    bool clockAssignsAreFixed(const std::vector<Stmt>& list, bool definite) const;
    ClockAtom atomFacts(const ClockConstraint& c) const;
    ClockEffect effectFacts(const ClockCell& x, const ClockValue& v, bool definite) const;

    // Code.
    void integerTerm(Emitter& out, const Expr& e);
    void cellOperands(Emitter& out, const Variable& v, const std::string& name);
    void emitClockCell(Emitter& out, const ClockCell& c);
    void clockAtom(Emitter& out, Guard& g, const Expr& e);
    void statements(Emitter& out, Update& u, const std::vector<Stmt>& list, bool definite, bool inLoop);
    void integerAssignment(Emitter& out, const Stmt& s, const Variable& target);
    void clockAssignment(Emitter& out, Update& u, const Stmt& s, bool definite, bool inLoop);

    const SymbolTable& symbols_;
    MachineContext& context_;
    std::vector<std::unordered_map<std::string, Local>> scopes_;
    uint32_t localTop_ = 0;
    bool fixedAssigns_ = false;  // the update's clock assignments all go to Update::fixed
};

}  // namespace checker

#endif  // KELVO_CHECKER_COMPILER_H
