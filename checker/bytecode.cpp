/*
 * Runs the checker's compiled expressions and updates on a small stack machine, and turns clock
 * comparisons into zone constraints. runProgram reads integer cells from a flat memory, writes
 * them back there, and collects clock constraints and clock assignments in the caller's buffers
 * instead of applying them to a zone. Values are 64 bits wide on the stack but kept within 32 by
 * the arithmetic. Faults leave as RunError, while a store outside a variable's domain quietly ends
 * the run with 0.
 */
#include "bytecode.h"

#include "model_error.h"

namespace checker {

namespace {

[[noreturn]] void overflow(int64_t v) {
    throw RunError("integer overflow: " + std::to_string(v) + " does not fit 32 bits");
}

// Operands within 32 bits cannot overflow the 64-bit operation itself, so checking afterwards is
// enough: negating -2147483648 gives 2147483648, which is caught here.
inline int64_t fit(int64_t v) {
    if (v < INT32_MIN || v > INT32_MAX) overflow(v);
    return v;
}

[[noreturn]] void badIndex(const MachineContext& c, int32_t name, int64_t i, int32_t size) {
    throw RunError("index " + std::to_string(i) + " outside " + c.arrayNames[name] + "[0.." +
                   std::to_string(size - 1) + "]");
}

// The index i into the array of a *_CELL code at code[pc] (its operands:
// base, size, name); an index outside the array is a fault.
inline int64_t cellIndex(int64_t i, const int32_t* code, uint32_t pc, const MachineContext& c) {
    if (i < 0 || i >= code[pc + 2]) badIndex(c, code[pc + 3], i, code[pc + 2]);
    return i;
}

}  // namespace

std::string clockConstantFault(int64_t t) {
    return "clock constant " + std::to_string(t) + " out of range (at most " + std::to_string(CLOCK_CONSTANT_LIMIT) +
           " in magnitude)";
}

// Expects an assignment already found invalid and only picks the wording. A negative t gets its
// own message for a plain reset; in a copy it is an offset, so only its range can be at fault.
std::string clockAssignFault(bool copy, int64_t t) {
    if (!copy && t < 0) return "clock reset to a negative value " + std::to_string(t);
    return "clock value " + std::to_string(t) + " out of range (at most " + std::to_string(CLOCK_CONSTANT_LIMIT) + ")";
}

// Bounds are upper bounds on a difference, so the lower ones swap the clocks and negate: x - y > 5
// becomes y - x < -5. The flag 1 marks a strict bound.
void appendClockConstraint(std::vector<constraint_t>& out, uint32_t x, uint32_t y, int32_t op, int32_t value) {
    switch (op) {
        case OP_LT: out.push_back(constraint_make(x, y, encb_make(value, 1))); break;
        case OP_LE: out.push_back(constraint_make(x, y, encb_make(value, 0))); break;
        case OP_GT: out.push_back(constraint_make(y, x, encb_make(-value, 1))); break;
        case OP_GE: out.push_back(constraint_make(y, x, encb_make(-value, 0))); break;
        // Any other operator is taken as equality and needs two constraints, one for each
        // direction.
        default:
            out.push_back(constraint_make(x, y, encb_make(value, 0)));
            out.push_back(constraint_make(y, x, encb_make(-value, 0)));
            break;
    }
}

// Neither pc nor the stack depth is checked, so the program must be well formed, end in OP_HALT
// and state a sufficient maxStack. The constraints and assigns in out are appended to, not
// cleared. After a throw or an early 0, stores already made remain in memory.
int64_t runProgram(const Program& p, int32_t* memory, const MachineContext& c, MachineBuffers& out) {
    if (out.stack.size() < p.maxStack + 1) out.stack.resize(p.maxStack + 1);
    int64_t* sp = out.stack.data();  // points at the next free slot
    const int32_t* code = p.code.data();
    uint32_t pc = 0, loops = 0;
    while (true) {
        switch (code[pc]) {
            case OP_PUSH: *sp++ = code[pc + 1]; pc += 2; break;
            case OP_LOAD: *sp++ = memory[code[pc + 1]]; pc += 2; break;
            case OP_LOAD_CELL: {
                const int64_t i = cellIndex(sp[-1], code, pc, c);
                sp[-1] = memory[code[pc + 1] + i];
                pc += 4;
                break;
            }
            case OP_NEG: sp[-1] = fit(-sp[-1]); ++pc; break;
            case OP_NOT: sp[-1] = sp[-1] == 0; ++pc; break;
            case OP_ADD: --sp; sp[-1] = fit(sp[-1] + sp[0]); ++pc; break;
            case OP_SUB: --sp; sp[-1] = fit(sp[-1] - sp[0]); ++pc; break;
            case OP_MUL: --sp; sp[-1] = fit(sp[-1] * sp[0]); ++pc; break;
            case OP_DIV:
            case OP_MOD: {
                --sp;
                if (sp[0] == 0)
                    throw RunError(std::string(code[pc] == OP_DIV ? "division" : "modulo") + " by zero (" +
                                   std::to_string(sp[-1]) + (code[pc] == OP_DIV ? " / 0)" : " % 0)"));
                // Division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1. The fit matters
                // for -2147483648 / -1.
                sp[-1] = fit(code[pc] == OP_DIV ? sp[-1] / sp[0] : sp[-1] % sp[0]);
                ++pc;
                break;
            }
            case OP_EQ: --sp; sp[-1] = sp[-1] == sp[0]; ++pc; break;
            case OP_NE: --sp; sp[-1] = sp[-1] != sp[0]; ++pc; break;
            case OP_LT: --sp; sp[-1] = sp[-1] < sp[0]; ++pc; break;
            case OP_LE: --sp; sp[-1] = sp[-1] <= sp[0]; ++pc; break;
            case OP_GT: --sp; sp[-1] = sp[-1] > sp[0]; ++pc; break;
            case OP_GE: --sp; sp[-1] = sp[-1] >= sp[0]; ++pc; break;
            case OP_JZ: pc = *--sp == 0 ? (uint32_t)code[pc + 1] : pc + 2; break;
            case OP_JNZ: pc = *--sp != 0 ? (uint32_t)code[pc + 1] : pc + 2; break;
            case OP_JMP: pc = (uint32_t)code[pc + 1]; break;
            case OP_LOOP:
                // The count covers the whole run, so iterations of nested and successive loops add
                // up against one limit.
                if (++loops > LOOP_LIMIT)
                    throw RunError("a while loop ran more than " + std::to_string(LOOP_LIMIT) + " iterations");
                pc = (uint32_t)code[pc + 1];
                break;
            case OP_POP: --sp; ++pc; break;
            case OP_STORE: {
                const uint32_t a = (uint32_t)code[pc + 1];
                const int64_t v = *--sp;
                // A caller cannot tell this 0 from a program that halts with 0 on top.
                if (v < c.minimum[a] || v > c.maximum[a]) return 0;
                memory[a] = (int32_t)v;
                pc += 2;
                break;
            }
            case OP_STORE_CELL: {
                const int64_t v = *--sp;
                // The index was pushed before the value, so it comes off second. With base 4 and
                // size 3, index 2 writes cell 6.
                const int64_t i = cellIndex(*--sp, code, pc, c);
                const uint32_t a = (uint32_t)(code[pc + 1] + i);
                if (v < c.minimum[a] || v > c.maximum[a]) return 0;
                memory[a] = (int32_t)v;
                pc += 4;
                break;
            }
            // Locals sit in the same memory, right after the variableCount variables, and have no
            // domain of their own.
            case OP_LOAD_LOCAL: *sp++ = memory[c.variableCount + code[pc + 1]]; pc += 2; break;
            case OP_LOAD_LOCAL_CELL: {
                const int64_t i = cellIndex(sp[-1], code, pc, c);
                sp[-1] = memory[c.variableCount + code[pc + 1] + i];
                pc += 4;
                break;
            }
            case OP_STORE_LOCAL: {
                const int64_t v = *--sp;
                if (v < INT32_MIN || v > INT32_MAX) overflow(v);
                memory[c.variableCount + code[pc + 1]] = (int32_t)v;
                pc += 2;
                break;
            }
            case OP_STORE_LOCAL_CELL: {
                const int64_t v = *--sp;
                const int64_t i = cellIndex(*--sp, code, pc, c);
                memory[c.variableCount + code[pc + 1] + i] = (int32_t)v;
                pc += 4;
                break;
            }
            case OP_CLOCK_CELL: {
                // Replaces the index by a clock number, which later clock codes take from the
                // stack.
                sp[-1] = code[pc + 1] + cellIndex(sp[-1], code, pc, c);
                pc += 4;
                break;
            }
            case OP_CONSTRAIN:
                sp -= 3;
                // The check must precede the narrowing to 32 bits, which could otherwise turn a
                // huge constant into a plausible one.
                if (!clockConstantInRange(sp[2])) throw RunError(clockConstantFault(sp[2]));
                appendClockConstraint(out.constraints, (uint32_t)sp[0], (uint32_t)sp[1], code[pc + 1], (int32_t)sp[2]);
                pc += 2;
                break;
            case OP_ASSIGN_CLOCK: {
                sp -= 3;
                const int64_t t = sp[2];
                // The middle operand is the clock copied from, with 0 meaning a plain reset to t.
                if (!clockAssignIsValid(sp[1] != 0, t)) throw RunError(clockAssignFault(sp[1] != 0, t));
                out.assigns.push_back(ClockAssign{(uint32_t)sp[0], (uint32_t)sp[1], (int32_t)t});
                ++pc;
                break;
            }
            default:  // OP_HALT
                return sp[-1];
        }
    }
}

}  // namespace checker
