/*
 * Translates guards and update statements into stack code and, alongside, records what the static
 * analysis needs: the clocks each constraint or assignment may touch and the range of its term.
 * compileGuard() splits a conjunction into atoms for integerTerm() and clockAtom();
 * compileUpdate() walks the statements and hands assignments to assignment(). Clock operations
 * made only of constants are cut out of the code again and kept in fixed lists. The scopes, the
 * next free local address and the strip flags are shared state of the compilation in progress, and
 * array names for messages accumulate in the context.
 */
#include "compiler.h"

#include <algorithm>

#include "model_error.h"

namespace checker {

// Appends code and keeps the stack depth the code reaches.
struct Compiler::Emitter {
    Program& p;
    // Follows the code in the order it is emitted, not the order it runs, so after an
    // unconditional jump the caller has to correct it with adjust().
    int32_t depth = 0;
    void op(int32_t code, int32_t delta) {
        p.code.push_back(code);
        adjust(delta);
    }
    void arg(int32_t v) { p.code.push_back(v); }
    void adjust(int32_t delta) {
        depth += delta;
        if (depth > (int32_t)p.maxStack) p.maxStack = (uint32_t)depth;
    }
    size_t here() const { return p.code.size(); }
    // Emits a jump whose target is patched later; returns the operand's place.
    size_t jump(int32_t code, int32_t delta) {
        // Each returned operand must be given to land(), or the jump keeps target 0, the start of
        // the program.
        op(code, delta);
        arg(0);
        return here() - 1;
    }
    void land(size_t operand) { p.code[operand] = (int32_t)here(); }
};

namespace {

// Interval ends saturate at 2^40 in magnitude, so a saturated end still lies beyond every 32-bit
// value.
constexpr int64_t SATURATE = (int64_t)1 << 40;

int64_t clampValue(int64_t v) { return std::max(-SATURATE, std::min(SATURATE, v)); }

Interval clampInterval(int64_t low, int64_t high) { return Interval{clampValue(low), clampValue(high)}; }

bool isComparison(BinaryOp op) {
    return op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt || op == BinaryOp::Le ||
           op == BinaryOp::Gt || op == BinaryOp::Ge;
}

// And and Or would fall into the default and become OP_GE; integerTerm() turns them into jumps
// before it gets here.
int32_t machineOp(BinaryOp op) {
    switch (op) {
        case BinaryOp::Add: return OP_ADD;
        case BinaryOp::Sub: return OP_SUB;
        case BinaryOp::Mul: return OP_MUL;
        case BinaryOp::Div: return OP_DIV;
        case BinaryOp::Mod: return OP_MOD;
        case BinaryOp::Eq: return OP_EQ;
        case BinaryOp::Ne: return OP_NE;
        case BinaryOp::Lt: return OP_LT;
        case BinaryOp::Le: return OP_LE;
        case BinaryOp::Gt: return OP_GT;
        default: return OP_GE;
    }
}

// Gives the operator for swapped operands: 5 > x becomes x < 5. Equality and inequality are
// symmetric and stay.
BinaryOp flipped(BinaryOp op) {
    switch (op) {
        case BinaryOp::Lt: return BinaryOp::Gt;
        case BinaryOp::Le: return BinaryOp::Ge;
        case BinaryOp::Gt: return BinaryOp::Lt;
        case BinaryOp::Ge: return BinaryOp::Le;
        default: return op;
    }
}

// Splits only at And, keeping the order from left to right: a && (b && c) gives a, b, c. An Or
// stays whole as one atom.
void flatten(const Expr& e, std::vector<const Expr*>& out) {
    if (e.kind == ExprKind::Binary && e.op == BinaryOp::And) {
        flatten(*e.a, out);
        flatten(*e.b, out);
    } else {
        out.push_back(&e);
    }
}

}  // namespace

// Folds literals, negation and arithmetic; names, comparisons and conditionals count as not
// constant. *value may have been written even when the result is false, so it means something only
// on true.
bool Compiler::constantValue(const Expr& e, int64_t* value) {
    int64_t a = 0, b = 0;
    switch (e.kind) {
        case ExprKind::Constant: *value = e.value; return true;
        case ExprKind::Negate:
            if (!constantValue(*e.a, &a)) return false;
            *value = -a;
            return true;
        case ExprKind::Binary:
            if (!constantValue(*e.a, &a) || !constantValue(*e.b, &b)) return false;
            switch (e.op) {
                case BinaryOp::Add: *value = a + b; break;
                case BinaryOp::Sub: *value = a - b; break;
                case BinaryOp::Mul: *value = a * b; break;
                case BinaryOp::Div:
                    // A zero divisor makes the expression not constant, so in an integer term the
                    // division is still emitted and fails only if it is run.
                    if (b == 0) return false;
                    *value = a / b;
                    break;
                case BinaryOp::Mod:
                    if (b == 0) return false;
                    *value = a % b;
                    break;
                default: return false;
            }
            // A result that does not fit 32 bits is likewise no constant, which leaves the
            // overflow to the machine.
            return *value >= INT32_MIN && *value <= INT32_MAX;
        default: return false;
    }
}

// Returns nullptr with *isLocal set for a local, and the symbol otherwise; *local is written only
// in the first case. An undeclared name throws, so callers need no check for it.
const Symbol* Compiler::lookup(const Expr& e, bool* isLocal, Local* local) const {
    // Innermost scope first, so a local of an inner block hides one of the same name further out.
    for (size_t s = scopes_.size(); s-- > 0;) {
        auto it = scopes_[s].find(e.name);
        if (it != scopes_[s].end()) {
            *isLocal = true;
            *local = it->second;
            return nullptr;
        }
    }
    *isLocal = false;
    auto it = symbols_.find(e.name);
    if (it == symbols_.end()) throw ModelError(e.position, "undeclared name '" + e.name + "'");
    return &it->second;
}

// Also looks inside indices and conditions, so a[x] with a clock x counts as mentioning a clock
// although its value is an integer.
bool Compiler::mentionsClock(const Expr& e) const {
    if (e.kind == ExprKind::Name || e.kind == ExprKind::Cell) {
        bool isLocal;
        Local local;
        const Symbol* s = lookup(e, &isLocal, &local);
        if (s != nullptr && s->kind == Symbol::Clock) return true;
    }
    return (e.a && mentionsClock(*e.a)) || (e.b && mentionsClock(*e.b)) || (e.c && mentionsClock(*e.c));
}

// Gives a range that may be wider than the values really taken: each operand is treated as
// independent, so n - n with n in 0..3 yields -3..3.
Interval Compiler::interval(const Expr& e) const {
    switch (e.kind) {
        case ExprKind::Constant: return Interval{e.value, e.value};
        case ExprKind::Name:
        case ExprKind::Cell: {
            bool isLocal;
            Local local;
            const Symbol* s = lookup(e, &isLocal, &local);
            // Locals have no declared domain, so they get the whole 32-bit range.
            if (isLocal || s == nullptr) return Interval{INT32_MIN, INT32_MAX};
            return Interval{s->minimum, s->maximum};
        }
        case ExprKind::Negate: {
            const Interval a = interval(*e.a);
            // Negation swaps the ends: 2..5 becomes -5..-2.
            return clampInterval(-a.high, -a.low);
        }
        case ExprKind::Not: return Interval{0, 1};
        case ExprKind::IfThenElse: {
            // The condition is not evaluated, so the range spans both branches.
            const Interval b = interval(*e.b), c = interval(*e.c);
            return Interval{std::min(b.low, c.low), std::max(b.high, c.high)};
        }
        case ExprKind::Binary: break;
    }
    if (isComparison(e.op) || e.op == BinaryOp::And || e.op == BinaryOp::Or) return Interval{0, 1};
    const Interval a = interval(*e.a), b = interval(*e.b);
    switch (e.op) {
        case BinaryOp::Add: return clampInterval(a.low + b.low, a.high + b.high);
        case BinaryOp::Sub: return clampInterval(a.low - b.high, a.high - b.low);
        case BinaryOp::Mul: {
            // The extremes of a product lie at the corners: -2..3 times 4..5 has corners -8, -10,
            // 12, 15 and gives -10..15.
            const int64_t p[4] = {a.low * b.low, a.low * b.high, a.high * b.low, a.high * b.high};
            return clampInterval(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
        }
        default: {
            // |a / b| <= |a| and |a % b| < |b|, with the sign of a.
            int64_t m = std::max(-a.low, a.high);
            // For a in -3..10 and b in 1..4, the remainder has m = min(10, 3) = 3 and the result
            // is -3..3, while the quotient keeps m = 10 and gives -10..10.
            if (e.op == BinaryOp::Mod) m = std::min(m, std::max(-b.low, b.high) - 1);
            // A divisor range of just 0 makes m equal to -1 for a remainder, which would turn the
            // interval inside out.
            m = std::max<int64_t>(m, 0);
            return Interval{a.low >= 0 ? 0 : -m, a.high <= 0 ? 0 : m};
        }
    }
}

// Emits code that leaves exactly one more value on the stack, whatever the expression. The depth
// corrections here and in the callers count on this.
void Compiler::integerTerm(Emitter& out, const Expr& e) {
    switch (e.kind) {
        case ExprKind::Constant:
            out.op(OP_PUSH, 1);
            out.arg((int32_t)e.value);
            return;
        case ExprKind::Name:
        case ExprKind::Cell: {
            bool isLocal;
            Local local;
            const Symbol* s = lookup(e, &isLocal, &local);
            if (s != nullptr && s->kind == Symbol::Clock)
                throw ModelError(e.position, "clock '" + e.name + "' in an integer term");
            // A local's address counts from the first local and a model variable's from the start
            // of memory, so the opcode chosen below must match the kind of address.
            const uint32_t first = isLocal ? local.address : s->first;
            const uint32_t size = isLocal ? local.size : s->size;
            if (e.kind == ExprKind::Name) {
                if (size != 1)
                    throw ModelError(e.position, "'" + e.name + "' is an array of " + std::to_string(size) +
                                                         " and needs an index");
                out.op(isLocal ? OP_LOAD_LOCAL : OP_LOAD, 1);
                out.arg((int32_t)first);
                return;
            }
            int64_t index;
            // A constant index fails here at compile time. Others are checked when the code runs,
            // against the size operand emitted below.
            if (constantValue(*e.a, &index) && (index < 0 || index >= size))
                throw ModelError(e.a->position, "index " + std::to_string(index) + " outside " + e.name + "[0.." +
                                                        std::to_string(size - 1) + "]");
            integerTerm(out, *e.a);
            out.op(isLocal ? OP_LOAD_LOCAL_CELL : OP_LOAD_CELL, 0);
            out.arg((int32_t)first);
            out.arg((int32_t)size);
            // Locals have no nameId, so each access to a local array appends its name and uses the
            // place it is about to get, which is the current size of the list.
            out.arg((int32_t)(isLocal ? context_.arrayNames.size() : s->nameId));
            if (isLocal) context_.arrayNames.push_back(e.name);
            return;
        }
        case ExprKind::Negate:
            integerTerm(out, *e.a);
            out.op(OP_NEG, 0);
            return;
        case ExprKind::Not:
            integerTerm(out, *e.a);
            out.op(OP_NOT, 0);
            return;
        case ExprKind::IfThenElse: {
            integerTerm(out, *e.a);
            const size_t toElse = out.jump(OP_JZ, -1);
            integerTerm(out, *e.b);
            const size_t toEnd = out.jump(OP_JMP, 0);
            // Only one branch runs, but both are emitted. From depth d the first leaves d + 1, so
            // the depth goes back to d before the second brings it to d + 1 again.
            out.adjust(-1);
            out.land(toElse);
            integerTerm(out, *e.c);
            out.land(toEnd);
            return;
        }
        case ExprKind::Binary: break;
    }
    if (e.op == BinaryOp::And || e.op == BinaryOp::Or) {
        // Short-circuit, so that `i < N && a[i] == 0` never reads a[N].
        const int32_t test = e.op == BinaryOp::And ? OP_JZ : OP_JNZ;
        integerTerm(out, *e.a);
        const size_t first = out.jump(test, -1);
        integerTerm(out, *e.b);
        const size_t second = out.jump(test, -1);
        // Reached when neither operand jumped: both are non-zero for And, both zero for Or. The
        // result is normalized, so 3 && 5 gives 1, not 5.
        out.op(OP_PUSH, 1);
        out.arg(e.op == BinaryOp::And ? 1 : 0);
        const size_t toEnd = out.jump(OP_JMP, 0);
        // The value just pushed belongs to the path that jumps away, so it is not on the stack
        // where the two tests land.
        out.adjust(-1);
        out.land(first);
        out.land(second);
        out.op(OP_PUSH, 1);
        out.arg(e.op == BinaryOp::And ? 0 : 1);
        out.land(toEnd);
        return;
    }
    // Left before right, because the machine finds the right operand on top, which matters for
    // subtraction, division and ordering.
    integerTerm(out, *e.a);
    integerTerm(out, *e.b);
    out.op(machineOp(e.op), -1);
}

// Pushes the DBM index of the clock and reports the cells it may be: one when the index is known,
// the whole array otherwise. The analysis has to assume any cell of that range.
void Compiler::clockCell(Emitter& out, const Expr& e, uint32_t* first, uint32_t* count) {
    bool isLocal;
    Local local;
    const Symbol* s = lookup(e, &isLocal, &local);
    if (s == nullptr || s->kind != Symbol::Clock) throw ModelError(e.position, "'" + e.name + "' is not a clock");
    if (e.kind == ExprKind::Name) {
        if (s->size != 1)
            throw ModelError(e.position, "'" + e.name + "' is an array of " + std::to_string(s->size) +
                                                 " clocks and needs an index");
        out.op(OP_PUSH, 1);
        out.arg((int32_t)s->first);
        *first = s->first;
        *count = 1;
        return;
    }
    int64_t index;
    // A known cell becomes a plain push, which is what lets threeConstants() recognize the
    // operation later.
    if (constantValue(*e.a, &index)) {
        if (index < 0 || index >= s->size)
            throw ModelError(e.a->position, "index " + std::to_string(index) + " outside " + e.name + "[0.." +
                                                    std::to_string(s->size - 1) + "]");
        out.op(OP_PUSH, 1);
        out.arg((int32_t)(s->first + index));
        *first = s->first + (uint32_t)index;
        *count = 1;
        return;
    }
    // Tested before integerTerm(), which would reject the clock too but with a message about
    // integer terms.
    if (mentionsClock(*e.a)) throw ModelError(e.a->position, "a clock in an index");
    integerTerm(out, *e.a);
    out.op(OP_CLOCK_CELL, 0);
    out.arg((int32_t)s->first);
    out.arg((int32_t)s->size);
    out.arg((int32_t)s->nameId);
    *first = s->first;
    *count = s->size;
}

namespace {

enum class Side { Integer, Clock, Difference, Other };

// Whether code[from ..) is three constant pushes followed by one more code
// word; their values go to v.
bool threeConstants(const std::vector<int32_t>& code, size_t from, int32_t v[3]) {
    // Looks only at the first six words, so callers also compare the total length. An unfolded x <
    // 2 + 3 starts with three pushes as well, but its third value is 2, not the term.
    if (code.size() < from + 6) return false;
    for (int k = 0; k < 3; ++k) {
        if (code[from + 2 * k] != OP_PUSH) return false;
        v[k] = code[from + 2 * k + 1];
    }
    return true;
}

}  // namespace

// Emits x, y and t followed by OP_CONSTRAIN, and records the atom for the analysis. The two sides
// are classified first, so that every accepted form is reduced to clocks on the left and a term on
// the right.
void Compiler::clockAtom(Emitter& out, Guard& g, const Expr& e) {
    // Tests the node itself, unlike mentionsClock(), which is also true for x - y or a[x].
    auto isClockRef = [&](const Expr& x) {
        if (x.kind != ExprKind::Name && x.kind != ExprKind::Cell) return false;
        bool isLocal;
        Local local;
        const Symbol* s = lookup(x, &isLocal, &local);
        return s != nullptr && s->kind == Symbol::Clock;
    };
    auto side = [&](const Expr& x) {
        if (!mentionsClock(x)) return Side::Integer;
        if (isClockRef(x)) return Side::Clock;
        if (x.kind == ExprKind::Binary && x.op == BinaryOp::Sub && isClockRef(*x.a) && isClockRef(*x.b))
            return Side::Difference;
        return Side::Other;
    };
    const char* shape = "a clock constraint is x # t or x - y # t, with clocks x, y and an integer term t";
    // Marks where the atom's code begins, so that it can be cut off again when it turns out
    // constant.
    const size_t start = out.here();
    if (e.kind == ExprKind::Not) throw ModelError(e.position, "a clock constraint cannot be negated");
    if (e.kind != ExprKind::Binary || !isComparison(e.op)) {
        if (e.kind == ExprKind::Binary && e.op == BinaryOp::Or)
            throw ModelError(e.operatorAt, "a clock constraint cannot be part of '||'");
        throw ModelError(e.position, shape);
    }
    // The values with x != 3 form two separate pieces, which a single conjunction of difference
    // bounds cannot describe.
    if (e.op == BinaryOp::Ne) throw ModelError(e.operatorAt, "'!=' cannot compare clocks");
    const Side left = side(*e.a), right = side(*e.b);
    const Expr* clocks;
    const Expr* term = nullptr;
    BinaryOp op = e.op;
    if ((left == Side::Clock || left == Side::Difference) && right == Side::Integer) {
        clocks = e.a.get();
        term = e.b.get();
    } else if (left == Side::Integer && (right == Side::Clock || right == Side::Difference)) {
        clocks = e.b.get();
        term = e.a.get();
        // The term stood on the left, so 5 >= x is stored as x <= 5.
        op = flipped(op);
    } else if (left == Side::Clock && right == Side::Clock) {
        clocks = &e;  // x op y is x - y op 0
    } else {
        throw ModelError(e.position, shape);
    }
    ClockAtom atom{};
    atom.op = op;
    // In x - y # t the clocks are the children of the difference; in x # y they are the children
    // of the comparison itself.
    if (clocks == &e || clocks->kind == ExprKind::Binary) {
        const Expr& x = clocks == &e ? *e.a : *clocks->a;
        const Expr& y = clocks == &e ? *e.b : *clocks->b;
        clockCell(out, x, &atom.xFirst, &atom.xCount);
        clockCell(out, y, &atom.yFirst, &atom.yCount);
        // Keeps the position of the first diagonal constraint for messages.
        if (!g.hasDiagonal) g.diagonalAt = e.position;
        g.hasDiagonal = true;
    } else {
        clockCell(out, *clocks, &atom.xFirst, &atom.xCount);
        // Index 0 stands in for y. The atom's yCount stays 0, by which the bounds analysis tells a
        // single clock from a difference.
        out.op(OP_PUSH, 1);
        out.arg(0);
    }
    if (term != nullptr) {
        integerTerm(out, *term);
        atom.term = interval(*term);
    } else {
        out.op(OP_PUSH, 1);
        out.arg(0);
        atom.term = Interval{0, 0};
    }
    out.op(OP_CONSTRAIN, -3);
    out.arg(machineOp(op));
    // Recorded even if the code is removed below, since the bounds depend on constant constraints
    // too.
    g.atoms.push_back(atom);
    g.hasClocks = true;
    int32_t v[3];
    // The length has to match exactly: x < 5 gives PUSH x, PUSH 0, PUSH 5, OP_CONSTRAIN and its
    // operator, 8 words.
    const bool known = threeConstants(out.p.code, start, v) && out.p.code.size() == start + 8;
    // term is null only for x # y, where v[2] is 0, so the message is never built without a term.
    if (known && (v[2] > CLOCK_CONSTANT_LIMIT || v[2] < -CLOCK_CONSTANT_LIMIT))
        throw ModelError(term->position, "clock constant " + std::to_string(v[2]) + " out of range (at most " +
                                                 std::to_string(CLOCK_CONSTANT_LIMIT) + " in magnitude)");
    if (known) {
        // Known now: evaluate it once.
        MachineBuffers buffers;
        // Reruns the atom as a small program of its own. It loads no variable, so memory may be
        // null, and going through the machine gives the fixed constraint the same encoding as
        // those made at run time.
        out.p.code.resize(start);
        out.p.code.insert(out.p.code.end(), {OP_PUSH, v[0], OP_PUSH, v[1], OP_PUSH, v[2], OP_CONSTRAIN,
                                             machineOp(op), OP_PUSH, 1, OP_HALT});
        Program once;
        once.code.assign(out.p.code.begin() + (long)start, out.p.code.end());
        once.maxStack = 3;
        runProgram(once, nullptr, context_, buffers);
        // Jumps emitted so far are not disturbed, because the integer atoms all lie before start.
        out.p.code.resize(start);
        g.fixed.insert(g.fixed.end(), buffers.constraints.begin(), buffers.constraints.end());
    }
}

// The program yields 1 when the integer atoms hold and 0 otherwise; clock constraints do not
// affect that value but are collected for the caller. Constant ones are found only in g.fixed, so
// a caller has to apply both sets.
Guard Compiler::compileGuard(const Expr& guard) {
    Guard g;
    Emitter out{g.program};
    std::vector<const Expr*> atoms;
    flatten(guard, atoms);
    std::vector<size_t> toFalse;
    // The integer atoms first: when one fails, no clock term is evaluated.
    for (const Expr* a : atoms)
        if (!mentionsClock(*a)) {
            integerTerm(out, *a);
            toFalse.push_back(out.jump(OP_JZ, -1));
        }
    for (const Expr* a : atoms)
        if (mentionsClock(*a)) clockAtom(out, g, *a);
    // Cutting the atoms out does not lower maxStack, so it is reset here. Such a program has no
    // OP_HALT and is told apart by empty().
    if (g.program.code.empty()) {
        g.program.maxStack = 0;
        return g;  // constant clock constraints only
    }
    out.op(OP_PUSH, 1);
    out.arg(1);
    out.op(OP_HALT, 0);
    if (!toFalse.empty()) {
        // The failing jumps arrive with their tested value already popped, so the 1 of the success
        // path must not be counted here.
        out.adjust(-1);
        for (size_t j : toFalse) out.land(j);
        out.op(OP_PUSH, 1);
        out.arg(0);
        out.op(OP_HALT, 0);
    }
    return g;
}

// Handles integer targets first and returns; the rest deals with clocks. definite says that the
// statement runs whenever the update does, and inLoop that it lies in the body of a while.
void Compiler::assignment(Emitter& out, Update& u, const Stmt& s, bool definite, bool inLoop) {
    const Expr& target = *s.target;
    bool isLocal;
    Local local;
    const Symbol* sym = lookup(target, &isLocal, &local);
    if (isLocal || sym->kind == Symbol::Integer) {
        const uint32_t first = isLocal ? local.address : sym->first;
        const uint32_t size = isLocal ? local.size : sym->size;
        if (mentionsClock(*s.value))
            throw ModelError(s.value->position, "a clock in the value assigned to integer '" + target.name + "'");
        if (target.kind == ExprKind::Name) {
            if (size != 1)
                throw ModelError(target.position, "'" + target.name + "' is an array of " + std::to_string(size) +
                                                          " and needs an index");
            integerTerm(out, *s.value);
            out.op(isLocal ? OP_STORE_LOCAL : OP_STORE, -1);
            out.arg((int32_t)first);
            return;
        }
        int64_t index;
        if (constantValue(*target.a, &index) && (index < 0 || index >= size))
            throw ModelError(target.a->position, "index " + std::to_string(index) + " outside " + target.name +
                                                         "[0.." + std::to_string(size - 1) + "]");
        if (mentionsClock(*target.a)) throw ModelError(target.a->position, "a clock in an index");
        // The index goes below the value, in the order in which the store codes pop them.
        integerTerm(out, *target.a);
        integerTerm(out, *s.value);
        out.op(isLocal ? OP_STORE_LOCAL_CELL : OP_STORE_CELL, -2);
        out.arg((int32_t)first);
        out.arg((int32_t)size);
        out.arg((int32_t)(isLocal ? context_.arrayNames.size() : sym->nameId));
        if (isLocal) context_.arrayNames.push_back(target.name);
        return;
    }
    // u.effects is a plain sequence that the bounds analysis walks once, so it cannot express an
    // assignment that repeats.
    if (inLoop) throw ModelError(s.position, "clock assignments inside 'while' are not supported");
    ClockEffect effect{};
    const size_t start = out.here();
    clockCell(out, target, &effect.xFirst, &effect.xCount);
    int64_t constantIndex;
    // The old value of a clock is surely gone only if the statement always runs and its cell is
    // known; x[i] := 0 overwrites just one of several candidates.
    effect.definite = definite && (target.kind == ExprKind::Name || constantValue(*target.a, &constantIndex));
    const Expr& v = *s.value;
    auto isClockRef = [&](const Expr& x) {
        if (x.kind != ExprKind::Name && x.kind != ExprKind::Cell) return false;
        bool l;
        Local loc;
        const Symbol* sy = lookup(x, &l, &loc);
        return sy != nullptr && sy->kind == Symbol::Clock;
    };
    const char* shape = "a clock is assigned t or y + t, with a clock y and an integer term t";
    // The source is the constant 0 clock here, and yCount stays 0, so no bound is handed to
    // another clock.
    if (!mentionsClock(v)) {
        out.op(OP_PUSH, 1);
        out.arg(0);
        integerTerm(out, v);
        effect.offsetLow = interval(v).low;
    } else if (isClockRef(v)) {
        clockCell(out, v, &effect.yFirst, &effect.yCount);
        out.op(OP_PUSH, 1);
        out.arg(0);
        effect.offsetLow = 0;
    } else if (v.kind == ExprKind::Binary && (v.op == BinaryOp::Add || v.op == BinaryOp::Sub)) {
        // y + t: the sums and differences around one clock y, taken with a
        // plus sign, make the offset, whatever the grouping (y + 1 + 1 is
        // (y + 1) + 1, 2 + y and y - -2 alike).
        const Expr* y = nullptr;
        std::vector<std::pair<const Expr*, bool>> terms;  // each with whether it is subtracted
        // Holds the parts still to be split, each with its sign; popping from the back visits the
        // left operand first.
        std::vector<std::pair<const Expr*, bool>> open{{&v, false}};
        while (!open.empty()) {
            const auto [e, minus] = open.back();
            open.pop_back();
            if (!mentionsClock(*e)) {
                terms.emplace_back(e, minus);
            } else if (isClockRef(*e)) {
                // The clock must occur once and with a plus sign. 3 - y and y + z are rejected,
                // while in 5 - (2 - y) the sign of y flips twice and the offset becomes 5 - 2.
                if (y != nullptr || minus) throw ModelError(v.position, shape);
                y = e;
            } else if (e->kind == ExprKind::Binary && (e->op == BinaryOp::Add || e->op == BinaryOp::Sub)) {
                // Pushed right first so that the terms come out left to right.
                open.emplace_back(e->b.get(), minus != (e->op == BinaryOp::Sub));
                open.emplace_back(e->a.get(), minus);
            } else {
                throw ModelError(v.position, shape);
            }
        }
        // y is set by now: the value mentions a clock, and the walk throws unless it finds that
        // clock as a term.
        clockCell(out, *y, &effect.yFirst, &effect.yCount);
        int64_t sum = 0, low = 0;
        bool constant = true;
        // Once one term is not constant, sum is no longer used. A subtracted term adds its negated
        // high end to low: y - n with n in 1..4 has the lowest offset -4.
        for (const auto& [t, minus] : terms) {
            int64_t c = 0;
            constant = constant && constantValue(*t, &c);
            sum += minus ? -c : c;
            const Interval i = interval(*t);
            low += minus ? -i.high : i.low;
        }
        // One push instead of a chain of additions, so that an assignment such as x := y + 1 + 1
        // can still be moved to the fixed list.
        if (constant && sum >= INT32_MIN && sum <= INT32_MAX) {
            out.op(OP_PUSH, 1);
            out.arg((int32_t)sum);
        } else {
            for (size_t k = 0; k < terms.size(); ++k) {
                integerTerm(out, *terms[k].first);
                // The first term has nothing to be subtracted from, so it is negated: y - n + m
                // loads n, negates it, loads m and adds.
                if (k == 0) {
                    if (terms[k].second) out.op(OP_NEG, 0);
                } else {
                    out.op(terms[k].second ? OP_SUB : OP_ADD, -1);
                }
            }
        }
        effect.offsetLow = low;
    } else {
        throw ModelError(v.position, shape);
    }
    out.op(OP_ASSIGN_CLOCK, -3);
    // An offset below the limit is a fault when run, so the analysis needs no lower one. The clamp
    // also keeps bound - offset within 32 bits.
    effect.offsetLow = std::max<int64_t>(effect.offsetLow, -CLOCK_CONSTANT_LIMIT);
    u.effects.push_back(effect);
    if (stripAssigns_) {
        int32_t c[3];
        // Only an unconditional assignment with known clocks and an offset in range is moved out:
        // x := 0 is three pushes and OP_ASSIGN_CLOCK, 7 words. A negative constant without a
        // source clock stays in the code for the machine to judge.
        if (definite && threeConstants(out.p.code, start, c) && out.p.code.size() == start + 7 && (c[2] >= 0 || c[1] != 0) &&
            c[2] >= -CLOCK_CONSTANT_LIMIT && c[2] <= CLOCK_CONSTANT_LIMIT) {
            out.p.code.resize(start);
            u.fixed.push_back(ClockAssign{(uint32_t)c[0], (uint32_t)c[1], c[2]});
        } else {
            // One assignment that cannot be moved spoils the attempt, because the order between a
            // fixed list and the code would be lost, and x := 1; y := x + n depends on it.
            stripFailed_ = true;
        }
    }
}

// Opens a scope for the list and closes it at the end. Restoring localTop_ lets sibling blocks
// share addresses, while u.localCount keeps the largest extent reached.
void Compiler::statements(Emitter& out, Update& u, const std::vector<Stmt>& list, bool definite, bool inLoop) {
    scopes_.emplace_back();
    const uint32_t top = localTop_;
    for (const Stmt& s : list) {
        switch (s.kind) {
            case StmtKind::Nop: break;
            case StmtKind::Assign: assignment(out, u, s, definite, inLoop); break;
            case StmtKind::If: {
                if (mentionsClock(*s.condition))
                    throw ModelError(s.condition->position, "the condition of 'if' cannot test clocks");
                integerTerm(out, *s.condition);
                const size_t toElse = out.jump(OP_JZ, -1);
                // A branch may be skipped, so nothing inside it counts as definite.
                statements(out, u, s.body, false, inLoop);
                if (s.elseBody.empty()) {
                    out.land(toElse);
                } else {
                    const size_t toEnd = out.jump(OP_JMP, 0);
                    out.land(toElse);
                    statements(out, u, s.elseBody, false, inLoop);
                    out.land(toEnd);
                }
                break;
            }
            case StmtKind::While: {
                if (mentionsClock(*s.condition))
                    throw ModelError(s.condition->position, "the condition of 'while' cannot test clocks");
                // The loop jumps back to here, before the condition, so that it is evaluated anew
                // in each round.
                const size_t test = out.here();
                integerTerm(out, *s.condition);
                const size_t toEnd = out.jump(OP_JZ, -1);
                // The body may run zero times, hence not definite.
                statements(out, u, s.body, false, true);
                out.op(OP_LOOP, 0);
                out.arg((int32_t)test);
                out.land(toEnd);
                break;
            }
            case StmtKind::Local: {
                if (symbols_.count(s.name))
                    throw ModelError(s.position, "local '" + s.name + "' hides a declared variable");
                // Only the current scope is searched, so an inner block may reuse the name of an
                // outer local, though not that of a model variable.
                if (scopes_.back().count(s.name))
                    throw ModelError(s.position, "local '" + s.name + "' is declared twice");
                int64_t size = 1;
                if (s.size && (!constantValue(*s.size, &size) || size < 1 || size > 4096))
                    throw ModelError(s.size->position, "the size of a local array is a constant from 1 to 4096");
                if (s.size && s.value)
                    throw ModelError(s.value->position, "a local array cannot have an initial value");
                const uint32_t address = localTop_;  // from the first local
                if (s.value) {
                    if (mentionsClock(*s.value))
                        throw ModelError(s.value->position, "a clock in the value of local '" + s.name + "'");
                    // The name is entered into the scope only further down, so an initial value
                    // that uses the same name means an outer local or is undeclared.
                    integerTerm(out, *s.value);
                    out.op(OP_STORE_LOCAL, -1);
                    out.arg((int32_t)address);
                } else {
                    // Cleared whenever the declaration runs, since the cells may hold values of an
                    // earlier block or of the previous loop round.
                    for (int64_t i = 0; i < size; ++i) {
                        out.op(OP_PUSH, 1);
                        out.arg(0);
                        out.op(OP_STORE_LOCAL, -1);
                        out.arg((int32_t)(address + i));
                    }
                }
                localTop_ += (uint32_t)size;
                // Whoever runs the program must provide this many cells behind the model
                // variables.
                u.localCount = std::max(u.localCount, localTop_);
                scopes_.back()[s.name] = Local{address, (uint32_t)size};
                break;
            }
        }
    }
    localTop_ = top;
    scopes_.pop_back();
}

// Tries first to move every clock assignment into u.fixed and, if one resists, compiles the list
// again with all of them in the code. statements() restores the scopes and localTop_, so both
// attempts start alike.
Update Compiler::compileUpdate(const std::vector<Stmt>& list) {
    for (bool strip : {true, false}) {
        Update u;
        Emitter out{u.program};
        stripAssigns_ = strip;
        stripFailed_ = false;
        const size_t names = context_.arrayNames.size();
        statements(out, u, list, true, false);
        if (stripFailed_) {
            // Drops the names that the abandoned attempt added; the second adds them again at the
            // same places.
            context_.arrayNames.resize(names);
            continue;
        }
        // Nothing is left when all statements were constant clock assignments or empty. maxStack
        // still counts the removed pushes, so it is reset.
        if (u.program.code.empty()) {
            u.program.maxStack = 0;
            return u;
        }
        // Ending with 1 distinguishes a completed update from one stopped by a store outside its
        // domain, which gives 0.
        out.op(OP_PUSH, 1);
        out.arg(1);
        out.op(OP_HALT, 0);
        return u;
    }
    return Update();  // not reached: the second attempt keeps every assignment
}

}  // namespace checker
