/*
 * Checks guards and updates given as expression and statement trees and turns them into stack
 * code, throwing ModelError at the first construct it refuses. Whatever is constant is evaluated
 * here: clock constraints and assignments whose cells and values are known go into fixed lists,
 * and only the rest becomes code. Beside the code, each clock constraint and assignment leaves a
 * record of the clocks and value ranges it may involve, for the analysis of clock bounds.
 * compileUpdate must choose between fixed and coded clock assignments before statements runs, and
 * statements keeps the scopes and local addresses that every name lookup relies on.
 */
#include "compiler.h"

#include <algorithm>

#include "model_error.h"

namespace checker {

// Appends code and keeps the stack depth the code reaches.
struct Compiler::Emitter {
    Program& p;
    int32_t depth = 0;
    // delta is the net effect of the whole instruction: an addition pops two values and pushes
    // one, so it passes -1.
    void op(int32_t code, int32_t delta) {
        p.code.push_back(code);
        adjust(delta);
    }
    void arg(int32_t v) { p.code.push_back(v); }
    // Also called alone where two paths part. Code is emitted in a line, but only one of two
    // alternative branches runs, so the value left by the first must be taken off before the
    // second is counted. maxStack only ever grows.
    void adjust(int32_t delta) {
        depth += delta;
        if (depth > (int32_t)p.maxStack) p.maxStack = (uint32_t)depth;
    }
    size_t here() const { return p.code.size(); }
    // Emits a jump whose target is patched later; returns the operand's place.
    size_t jump(int32_t code, int32_t delta) {
        op(code, delta);
        // The 0 only holds the place. Every operand returned from here must reach land, or the
        // jump would go to the start of the program.
        arg(0);
        return here() - 1;
    }
    // The target is the index of the next instruction to be emitted, so some code must still
    // follow; the final OP_HALT sequence sees to that for jumps to the end.
    void land(size_t operand) { p.code[operand] = (int32_t)here(); }
};

namespace {

// Interval ends are cut to this size. It lies far outside the 32-bit range of run-time values, so
// an end that was cut still shows as out of range.
constexpr int64_t SATURATE = (int64_t)1 << 40;

int64_t clampValue(int64_t v) { return std::max(-SATURATE, std::min(SATURATE, v)); }

Interval clampInterval(int64_t low, int64_t high) { return Interval{clampValue(low), clampValue(high)}; }

bool isComparison(BinaryOp op) {
    return op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt || op == BinaryOp::Le ||
           op == BinaryOp::Gt || op == BinaryOp::Ge;
}

// Precondition: op is neither And nor Or, which would fall through to OP_GE. integerTerm turns
// those two into jumps before it gets here, and clock constraints only carry comparisons.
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

// Mirrors the comparison for swapped sides and does not negate it: 5 <= x becomes x >= 5. Equality
// stays as it is.
BinaryOp flipped(BinaryOp op) {
    switch (op) {
        case BinaryOp::Lt: return BinaryOp::Gt;
        case BinaryOp::Le: return BinaryOp::Ge;
        case BinaryOp::Gt: return BinaryOp::Lt;
        case BinaryOp::Ge: return BinaryOp::Le;
        default: return op;
    }
}

// Splits the conjunction into its atoms from left to right, however the && are grouped. An ||
// stays whole as a single atom.
void flatten(const Expr& e, std::vector<const Expr*>& out) {
    if (e.kind == ExprKind::Binary && e.op == BinaryOp::And) {
        flatten(*e.a, out);
        flatten(*e.b, out);
    } else {
        out.push_back(&e);
    }
}

}  // namespace

// Folds constants and + - * / % over them. False means "leave it to the code", not an error:
// variables, comparisons and a division by zero all end there. *value may have been overwritten
// even then, so callers must not use it after false.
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
                    if (b == 0) return false;
                    *value = a / b;
                    break;
                case BinaryOp::Mod:
                    if (b == 0) return false;
                    *value = a % b;
                    break;
                default: return false;
            }
            // A result outside 32 bits, such as 2147483647 + 1, is not folded; the code is emitted
            // instead and the fault appears only if the term is run.
            return *value >= INT32_MIN && *value <= INT32_MAX;
        default: return false;
    }
}

const Compiler::Local* Compiler::findLocal(const std::string& name) const {
    // Innermost scope first, so a local of an inner block hides one of the same name further out.
    for (size_t s = scopes_.size(); s-- > 0;) {
        auto it = scopes_[s].find(name);
        if (it != scopes_[s].end()) return &it->second;
    }
    return nullptr;
}

const Symbol* Compiler::findSymbol(const Expr& e) const {
    // Null stands for a local and for an undeclared name alike. Tests such as isClockRef therefore
    // just answer false, and resolve is what reports the undeclared name.
    if (findLocal(e.name) != nullptr) return nullptr;
    auto it = symbols_.find(e.name);
    return it == symbols_.end() ? nullptr : &it->second;
}

Compiler::Variable Compiler::resolve(const Expr& e) const {
    // A local has a null symbol and an address counted from the first local, whereas a declared
    // variable's first is its own place in memory or, for a clock, its DBM index.
    if (const Local* local = findLocal(e.name)) return Variable{nullptr, local->address, local->size};
    auto it = symbols_.find(e.name);
    if (it == symbols_.end()) throw ModelError(e.position, "undeclared name '" + e.name + "'");
    return Variable{&it->second, it->second.first, it->second.size};
}

bool Compiler::isClockRef(const Expr& e) const {
    if (e.kind != ExprKind::Name && e.kind != ExprKind::Cell) return false;
    const Symbol* s = findSymbol(e);
    return s != nullptr && s->kind == Symbol::Clock;
}

// The index of a cell is searched too, so a[x] with a clock x counts as mentioning a clock
// although a itself holds integers.
bool Compiler::mentionsClock(const Expr& e) const {
    return isClockRef(e) || (e.a && mentionsClock(*e.a)) || (e.b && mentionsClock(*e.b)) ||
           (e.c && mentionsClock(*e.c));
}

// Catches constant indices only; for the others the size operand of the cell codes lets the
// machine check at run time.
void Compiler::checkIndex(const Expr& cell, uint32_t size) const {
    int64_t index;
    if (constantValue(*cell.a, &index) && (index < 0 || index >= size))
        throw ModelError(cell.a->position, "index " + std::to_string(index) + " outside " + cell.name + "[0.." +
                                                   std::to_string(size - 1) + "]");
}

// Returns a range that covers the values e can take, without regard to how its parts depend on
// each other: n - n with n in 0..5 gives -5..5.
Interval Compiler::interval(const Expr& e) const {
    switch (e.kind) {
        case ExprKind::Constant: return Interval{e.value, e.value};
        case ExprKind::Name:
        case ExprKind::Cell: {
            const Symbol* s = findSymbol(e);
            // A local has no declared domain, so it may hold anything that fits 32 bits.
            if (s == nullptr) return Interval{INT32_MIN, INT32_MAX};
            return Interval{s->minimum, s->maximum};
        }
        case ExprKind::Negate: {
            const Interval a = interval(*e.a);
            // Negation swaps the ends: 2..5 becomes -5..-2.
            return clampInterval(-a.high, -a.low);
        }
        case ExprKind::Not: return Interval{0, 1};
        case ExprKind::IfThenElse: {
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
            // With mixed signs either end may come from any corner: -2..3 times -5..4 gives the
            // products 10, -8, -15 and 12, hence -15..12.
            const int64_t p[4] = {a.low * b.low, a.low * b.high, a.high * b.low, a.high * b.high};
            return clampInterval(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
        }
        default: {
            // |a / b| <= |a| and |a % b| < |b|, with the sign of a.
            int64_t m = std::max(-a.low, a.high);
            // For -7..10 % 1..3, m starts at 10 and drops to 2, since a remainder is smaller than
            // its divisor; a may have either sign, so the result is -2..2.
            if (e.op == BinaryOp::Mod) m = std::min(m, std::max(-b.low, b.high) - 1);
            // A divisor that can only be 0 makes m -1 just above, which would turn the interval
            // inside out.
            m = std::max<int64_t>(m, 0);
            return Interval{a.low >= 0 ? 0 : -m, a.high <= 0 ? 0 : m};
        }
    }
}

Compiler::ClockCell Compiler::clockCell(const Expr& e) const {
    const Variable v = resolve(e);
    if (!v.isClock()) throw ModelError(e.position, "'" + e.name + "' is not a clock");
    // Starts as the first cell, already known; this is the final answer for a single clock. An
    // index that is not constant clears known below, and dbmIndex must then not be taken for the
    // cell meant.
    ClockCell c{v.symbol, nullptr, true, v.first};
    if (e.kind == ExprKind::Name) {
        if (v.size != 1)
            throw ModelError(e.position, "'" + e.name + "' is an array of " + std::to_string(v.size) +
                                                 " clocks and needs an index");
        return c;
    }
    c.index = e.a.get();
    checkIndex(e, v.size);
    int64_t index;
    if (constantValue(*e.a, &index)) {
        // With an array whose first clock has DBM index 3, cell 2 is clock 5.
        c.dbmIndex = v.first + (uint32_t)index;
        return c;
    }
    if (mentionsClock(*e.a)) throw ModelError(e.a->position, "a clock in an index");
    c.known = false;
    return c;
}

// Brings the accepted forms to x op t or x - y op t. 3 < x - y has its clocks on the right, so the
// operator is mirrored to x - y > 3; x <= y becomes x - y <= 0, with a null term standing for the
// 0.
Compiler::ClockConstraint Compiler::clockConstraint(const Expr& e) const {
    enum class Side { Integer, Clock, Difference, Other };
    auto side = [&](const Expr& x) {
        if (!mentionsClock(x)) return Side::Integer;
        if (isClockRef(x)) return Side::Clock;
        if (x.kind == ExprKind::Binary && x.op == BinaryOp::Sub && isClockRef(*x.a) && isClockRef(*x.b))
            return Side::Difference;
        return Side::Other;
    };
    const char* shape = "a clock constraint is x # t or x - y # t, with clocks x, y and an integer term t";
    if (e.kind == ExprKind::Not) throw ModelError(e.position, "a clock constraint cannot be negated");
    if (e.kind != ExprKind::Binary || !isComparison(e.op)) {
        if (e.kind == ExprKind::Binary && e.op == BinaryOp::Or)
            throw ModelError(e.operatorAt, "a clock constraint cannot be part of '||'");
        throw ModelError(e.position, shape);
    }
    // The values with x != t lie on both sides of t, which no conjunction of difference bounds can
    // describe.
    if (e.op == BinaryOp::Ne) throw ModelError(e.operatorAt, "'!=' cannot compare clocks");
    const Side left = side(*e.a), right = side(*e.b);
    const Expr* clocks;
    ClockConstraint c{};
    c.op = e.op;
    if ((left == Side::Clock || left == Side::Difference) && right == Side::Integer) {
        clocks = e.a.get();
        c.term = e.b.get();
    } else if (left == Side::Integer && (right == Side::Clock || right == Side::Difference)) {
        clocks = e.b.get();
        c.term = e.a.get();
        c.op = flipped(c.op);
    } else if (left == Side::Clock && right == Side::Clock) {
        clocks = &e;  // x op y is x - y op 0
    } else {
        throw ModelError(e.position, shape);
    }
    // Binary here means the difference x - y. When clocks is the comparison itself, its two
    // operands are x and y, so the same a and b serve both cases.
    c.hasY = clocks == &e || clocks->kind == ExprKind::Binary;
    c.x = clockCell(c.hasY ? *clocks->a : *clocks);
    if (c.hasY) c.y = clockCell(*clocks->b);
    return c;
}

Compiler::ClockValue Compiler::clockValue(const Expr& v) const {
    const char* shape = "a clock is assigned t or y + t, with a clock y and an integer term t";
    ClockValue r{};
    if (!mentionsClock(v)) {
        // Without a clock the whole value is one term with a plus sign. A plain copy x := y has no
        // terms at all, and its offset is 0.
        r.terms.emplace_back(&v, false);
        return r;
    }
    r.hasY = true;
    if (isClockRef(v)) {
        r.y = clockCell(v);
        return r;
    }
    if (v.kind != ExprKind::Binary || (v.op != BinaryOp::Add && v.op != BinaryOp::Sub))
        throw ModelError(v.position, shape);
    // y + t: the sums and differences around one clock y, taken with a plus
    // sign, make the offset, whatever the grouping (y + 1 + 1 is (y + 1) + 1,
    // 2 + y and y - -2 alike).
    const Expr* y = nullptr;
    std::vector<std::pair<const Expr*, bool>> open{{&v, false}};
    while (!open.empty()) {
        // Copied out before pop_back, which destroys the entry. minus is the sign of the whole
        // part after all enclosing subtractions: in y - (2 - 3) the 2 comes out negative and the 3
        // positive, an offset of +1.
        const auto [e, minus] = open.back();
        open.pop_back();
        if (!mentionsClock(*e)) {
            r.terms.emplace_back(e, minus);
        } else if (isClockRef(*e)) {
            // Refuses a second clock, as in y + z, and a subtracted one, as in 5 - y: neither is a
            // clock plus an offset.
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
    // y is set by now: v mentions a clock, and each part that does was split further, taken as y
    // or refused.
    r.y = clockCell(*y);
    return r;
}

// On false *sum holds a partial sum and is meaningless. On true it may exceed 32 bits, so callers
// check the range before narrowing it.
bool Compiler::knownSum(const ClockValue& v, int64_t* sum) {
    *sum = 0;
    for (const auto& [t, minus] : v.terms) {
        int64_t c;
        if (!constantValue(*t, &c)) return false;
        *sum += minus ? -c : c;
    }
    return true;
}

// A clock assignment is fixed when it runs on every run of the update
// (definite) and both its cells and its value are known now.
bool Compiler::fixedClockAssign(const ClockCell& x, const ClockValue& v, bool definite, ClockAssign* out) {
    int64_t t;
    // clockAssignIsValid also bounds t by 2^28 in magnitude, which makes the narrowing below
    // lossless. *out is written only on success.
    if (!definite || !x.known || (v.hasY && !v.y.known) || !knownSum(v, &t) || !clockAssignIsValid(v.hasY, t))
        return false;
    *out = ClockAssign{x.dbmIndex, v.hasY ? v.y.dbmIndex : 0, (int32_t)t};
    return true;
}

// The choice holds for the whole update: one clock assignment that needs code puts them all into
// code. Fixed and coded ones land in different lists, and a mixture would lose their order, on
// which x := y; y := 0 depends.
bool Compiler::clockAssignsAreFixed(const std::vector<Stmt>& list, bool definite) const {
    for (const Stmt& s : list) {
        switch (s.kind) {
            case StmtKind::Assign: {
                if (!isClockRef(*s.target)) break;
                ClockAssign a;
                try {
                    if (!fixedClockAssign(clockCell(*s.target), clockValue(*s.value), definite, &a)) return false;
                } catch (const ModelError&) {
                    return false;  // the code generation reports it, in the order of the text
                }
                break;
            }
            case StmtKind::If:
                // Passing false for definite means that a single clock assignment in either branch
                // is enough to refuse, while branches with integer work only do no harm.
                if (!clockAssignsAreFixed(s.body, false) || !clockAssignsAreFixed(s.elseBody, false)) return false;
                break;
            case StmtKind::While:
                if (!clockAssignsAreFixed(s.body, false)) return false;
                break;
            default: break;
        }
    }
    return true;
}

namespace {

// An unknown index may mean any cell, so the range then covers the whole array.
void cellRange(const Symbol* symbol, bool known, uint32_t dbmIndex, uint32_t* first, uint32_t* count) {
    *first = known ? dbmIndex : symbol->first;
    *count = known ? 1 : symbol->size;
}

}  // namespace

ClockAtom Compiler::atomFacts(const ClockConstraint& c) const {
    ClockAtom atom{};
    atom.op = c.op;
    cellRange(c.x.symbol, c.x.known, c.x.dbmIndex, &atom.xFirst, &atom.xCount);
    // Without y the count stays 0 from the initialisation, which is how readers of the atom tell a
    // plain bound from a diagonal one.
    if (c.hasY) cellRange(c.y.symbol, c.y.known, c.y.dbmIndex, &atom.yFirst, &atom.yCount);
    atom.term = c.term != nullptr ? interval(*c.term) : Interval{0, 0};
    return atom;
}

ClockEffect Compiler::effectFacts(const ClockCell& x, const ClockValue& v, bool definite) const {
    ClockEffect effect{};
    cellRange(x.symbol, x.known, x.dbmIndex, &effect.xFirst, &effect.xCount);
    if (v.hasY) cellRange(v.y.symbol, v.y.known, v.y.dbmIndex, &effect.yFirst, &effect.yCount);
    // Adds up the ranges of the terms, a subtracted term giving its ends swapped and negated. For
    // y + n - 1 with n in 0..5 the offset runs from -1 to 4.
    int64_t low = 0, high = 0;
    for (const auto& [t, minus] : v.terms) {
        const Interval i = interval(*t);
        low += minus ? -i.high : i.low;
        high += minus ? -i.low : i.high;
    }
    effect.offsetLow = std::max<int64_t>(low, -CLOCK_CONSTANT_LIMIT);
    effect.offsetHigh = std::min<int64_t>(high, CLOCK_CONSTANT_LIMIT);
    // Even an assignment that always runs is not definite when its cell is unknown: the bounds
    // analysis forgets the old value of a definitely assigned clock, which would be wrong for the
    // cells left alone.
    effect.definite = definite && x.known;
    return effect;
}

void Compiler::cellOperands(Emitter& out, const Variable& v, const std::string& name) {
    out.arg((int32_t)v.first);
    out.arg((int32_t)v.size);
    if (v.isLocal()) {
        // The name operand is the index the push below creates. Each access to a local array adds
        // an entry of its own, while declared arrays reuse their nameId.
        out.arg((int32_t)context_.arrayNames.size());
        context_.arrayNames.push_back(name);
    } else {
        out.arg((int32_t)v.symbol->nameId);
    }
}

// Whatever path is taken, the emitted code leaves exactly one more value on the stack, which the
// depth counts of all callers rely on.
void Compiler::integerTerm(Emitter& out, const Expr& e) {
    int64_t value;
    if (constantValue(e, &value)) {
        out.op(OP_PUSH, 1);
        out.arg((int32_t)value);
        return;
    }
    switch (e.kind) {
        case ExprKind::Constant: return;  // always folded above
        case ExprKind::Name:
        case ExprKind::Cell: {
            const Variable v = resolve(e);
            if (v.isClock()) throw ModelError(e.position, "clock '" + e.name + "' in an integer term");
            if (e.kind == ExprKind::Name) {
                if (v.size != 1)
                    throw ModelError(e.position, "'" + e.name + "' is an array of " + std::to_string(v.size) +
                                                         " and needs an index");
                out.op(v.isLocal() ? OP_LOAD_LOCAL : OP_LOAD, 1);
                out.arg((int32_t)v.first);
                return;
            }
            checkIndex(e, v.size);
            integerTerm(out, *e.a);
            out.op(v.isLocal() ? OP_LOAD_LOCAL_CELL : OP_LOAD_CELL, 0);
            cellOperands(out, v, e.name);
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
            // The else branch starts without the value of the first branch, though that was
            // emitted just before it.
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
        // Both tests jump to the same place, with the deciding value already popped. For i < N &&
        // a[i] == 0 with i equal to N, the first test is 0 and the code goes straight to pushing
        // 0. The result is always 0 or 1, so 7 && 3 gives 1.
        integerTerm(out, *e.a);
        const size_t first = out.jump(test, -1);
        integerTerm(out, *e.b);
        const size_t second = out.jump(test, -1);
        out.op(OP_PUSH, 1);
        out.arg(e.op == BinaryOp::And ? 1 : 0);
        const size_t toEnd = out.jump(OP_JMP, 0);
        out.adjust(-1);
        out.land(first);
        out.land(second);
        out.op(OP_PUSH, 1);
        out.arg(e.op == BinaryOp::And ? 0 : 1);
        out.land(toEnd);
        return;
    }
    integerTerm(out, *e.a);
    integerTerm(out, *e.b);
    // The left operand lies below the right one, an order that matters for subtraction, division
    // and the comparisons.
    out.op(machineOp(e.op), -1);
}

void Compiler::emitClockCell(Emitter& out, const ClockCell& c) {
    if (c.known) {
        out.op(OP_PUSH, 1);
        out.arg((int32_t)c.dbmIndex);
        return;
    }
    integerTerm(out, *c.index);
    out.op(OP_CLOCK_CELL, 0);
    out.arg((int32_t)c.symbol->first);
    out.arg((int32_t)c.symbol->size);
    out.arg((int32_t)c.symbol->nameId);
}

void Compiler::clockAtom(Emitter& out, Guard& g, const Expr& e) {
    const ClockConstraint c = clockConstraint(e);
    // Recorded for fixed and coded constraints alike, since the bounds analysis must know the
    // constants of both.
    g.atoms.push_back(atomFacts(c));
    g.hasClocks = true;
    if (c.hasY && !g.hasDiagonal) {
        g.hasDiagonal = true;
        g.diagonalAt = e.position;
    }
    int64_t t = 0;
    if (c.x.known && (!c.hasY || c.y.known) && (c.term == nullptr || constantValue(*c.term, &t))) {
        // Known now: evaluated once.
        if (!clockConstantInRange(t)) throw ModelError(c.term->position, clockConstantFault(t));
        // A constraint on one clock is written as a difference to DBM index 0, the reference clock
        // whose value is always 0.
        appendClockConstraint(g.fixed, c.x.dbmIndex, c.hasY ? c.y.dbmIndex : 0, machineOp(c.op), (int32_t)t);
        return;
    }
    // Pushes x, y and t in this order because OP_CONSTRAIN pops them in reverse.
    emitClockCell(out, c.x);
    if (c.hasY) {
        emitClockCell(out, c.y);
    } else {
        out.op(OP_PUSH, 1);
        out.arg(0);
    }
    if (c.term != nullptr) {
        integerTerm(out, *c.term);
    } else {
        out.op(OP_PUSH, 1);
        out.arg(0);
    }
    out.op(OP_CONSTRAIN, -3);
    out.arg(machineOp(c.op));
}

Guard Compiler::compileGuard(const Expr& guard) {
    Guard g;
    Emitter out{g.program};
    std::vector<const Expr*> atoms;
    flatten(guard, atoms);
    std::vector<size_t> toFalse;
    // The integer atoms first: when one fails, no clock term is evaluated.
    for (const Expr* a : atoms)
        if (!mentionsClock(*a)) {
            // Integer atoms keep their order in the text, so an earlier atom still protects a
            // later one from a bad index. Each one that is 0 jumps to the common false ending.
            integerTerm(out, *a);
            toFalse.push_back(out.jump(OP_JZ, -1));
        }
    for (const Expr* a : atoms)
        if (mentionsClock(*a)) clockAtom(out, g, *a);
    // Readers must take an empty program as "nothing to run": what the guard demands is then all
    // in g.fixed.
    if (g.program.code.empty()) {
        g.program.maxStack = 0;
        return g;  // constant clock constraints only
    }
    out.op(OP_PUSH, 1);
    out.arg(1);
    out.op(OP_HALT, 0);
    if (!toFalse.empty()) {
        // The false ending is reached by jumps with an empty stack, not by falling out of the
        // OP_HALT above, so the 1 pushed there is not counted.
        out.adjust(-1);
        for (size_t j : toFalse) out.land(j);
        out.op(OP_PUSH, 1);
        out.arg(0);
        out.op(OP_HALT, 0);
    }
    return g;
}

void Compiler::integerAssignment(Emitter& out, const Stmt& s, const Variable& v) {
    const Expr& target = *s.target;
    if (mentionsClock(*s.value))
        throw ModelError(s.value->position, "a clock in the value assigned to integer '" + target.name + "'");
    if (target.kind == ExprKind::Name) {
        if (v.size != 1)
            throw ModelError(target.position, "'" + target.name + "' is an array of " + std::to_string(v.size) +
                                                      " and needs an index");
        integerTerm(out, *s.value);
        out.op(v.isLocal() ? OP_STORE_LOCAL : OP_STORE, -1);
        out.arg((int32_t)v.first);
        return;
    }
    checkIndex(target, v.size);
    if (mentionsClock(*target.a)) throw ModelError(target.a->position, "a clock in an index");
    // The index goes first because OP_STORE_CELL pops the value before the index.
    integerTerm(out, *target.a);
    integerTerm(out, *s.value);
    out.op(v.isLocal() ? OP_STORE_LOCAL_CELL : OP_STORE_CELL, -2);
    cellOperands(out, v, target.name);
}

void Compiler::clockAssignment(Emitter& out, Update& u, const Stmt& s, bool definite, bool inLoop) {
    if (inLoop) throw ModelError(s.position, "clock assignments inside 'while' are not supported");
    const ClockCell x = clockCell(*s.target);
    const ClockValue v = clockValue(*s.value);
    int64_t t;
    // A known value that no run can assign is an error of the model text.
    if (knownSum(v, &t) && !clockAssignIsValid(v.hasY, t)) throw ModelError(s.value->position, clockAssignFault(v.hasY, t));
    // Kept in the order of the text, as the bounds analysis walks the effects backwards from the
    // end of the update.
    u.effects.push_back(effectFacts(x, v, definite));
    if (fixedAssigns_) {
        ClockAssign a{};
        fixedClockAssign(x, v, definite, &a);  // holds: clockAssignsAreFixed chose so
        u.fixed.push_back(a);
        return;
    }
    emitClockCell(out, x);
    if (v.hasY) {
        emitClockCell(out, v.y);
    } else {
        out.op(OP_PUSH, 1);
        out.arg(0);
    }
    if (knownSum(v, &t) && t >= INT32_MIN && t <= INT32_MAX) {
        out.op(OP_PUSH, 1);
        out.arg((int32_t)t);
    } else {
        // Not reached with an empty list, whose sum is known to be 0. For y - n + 2 the code loads
        // n, negates it, loads 2 and adds.
        for (size_t k = 0; k < v.terms.size(); ++k) {
            integerTerm(out, *v.terms[k].first);
            if (k == 0) {
                if (v.terms[k].second) out.op(OP_NEG, 0);
            } else {
                out.op(v.terms[k].second ? OP_SUB : OP_ADD, -1);
            }
        }
    }
    out.op(OP_ASSIGN_CLOCK, -3);
}

void Compiler::statements(Emitter& out, Update& u, const std::vector<Stmt>& list, bool definite, bool inLoop) {
    scopes_.emplace_back();
    // Leaving the block gives its addresses back, so blocks that follow one another share the same
    // cells.
    const uint32_t top = localTop_;
    for (const Stmt& s : list) {
        switch (s.kind) {
            case StmtKind::Nop: break;
            case StmtKind::Assign: {
                const Variable target = resolve(*s.target);
                if (target.isClock())
                    clockAssignment(out, u, s, definite, inLoop);
                else
                    integerAssignment(out, s, target);
                break;
            }
            case StmtKind::If: {
                if (mentionsClock(*s.condition))
                    throw ModelError(s.condition->position, "the condition of 'if' cannot test clocks");
                integerTerm(out, *s.condition);
                const size_t toElse = out.jump(OP_JZ, -1);
                // A nested block leaves the stack as it found it, so the two branches need no
                // correction of the depth, unlike those of a conditional term.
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
                // The condition is emitted once, at the top. OP_LOOP jumps back to it after the
                // body and counts the round against LOOP_LIMIT, which all loops of one run share.
                const size_t test = out.here();
                integerTerm(out, *s.condition);
                const size_t toEnd = out.jump(OP_JZ, -1);
                statements(out, u, s.body, false, true);
                out.op(OP_LOOP, 0);
                out.arg((int32_t)test);
                out.land(toEnd);
                break;
            }
            case StmtKind::Local: {
                // Lookups try locals first, so without this a local could silently take the place
                // of a declared variable or clock.
                if (symbols_.count(s.name))
                    throw ModelError(s.position, "local '" + s.name + "' hides a declared variable");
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
                    // Compiled before the name is registered below, so a name in the value that
                    // equals the new local's means an outer local, or is undeclared.
                    integerTerm(out, *s.value);
                    out.op(OP_STORE_LOCAL, -1);
                    out.arg((int32_t)address);
                } else {
                    // The cells may still hold values of an earlier block or of the previous round
                    // of a loop, so each entry into the block clears them. The clearing is written
                    // out cell by cell, four code words each.
                    for (int64_t i = 0; i < size; ++i) {
                        out.op(OP_PUSH, 1);
                        out.arg(0);
                        out.op(OP_STORE_LOCAL, -1);
                        out.arg((int32_t)(address + i));
                    }
                }
                localTop_ += (uint32_t)size;
                // A high-water mark and not a sum: two blocks in a row with 3 locals each need 3
                // cells, one nested in the other needs 6.
                u.localCount = std::max(u.localCount, localTop_);
                scopes_.back()[s.name] = Local{address, (uint32_t)size};
                break;
            }
        }
    }
    localTop_ = top;
    scopes_.pop_back();
}

Update Compiler::compileUpdate(const std::vector<Stmt>& list) {
    Update u;
    Emitter out{u.program};
    // Must come before statements, since clockAssignment consults the choice at the first clock
    // assignment it meets. At the top level each statement runs on every run, hence true.
    fixedAssigns_ = clockAssignsAreFixed(list, true);
    statements(out, u, list, true, false);
    if (u.program.code.empty()) {
        u.program.maxStack = 0;
        return u;
    }
    // An update that runs to its end answers 1, which sets it apart from the 0 of a store outside
    // its domain.
    out.op(OP_PUSH, 1);
    out.arg(1);
    out.op(OP_HALT, 0);
    return u;
}

}  // namespace checker
