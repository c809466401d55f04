// The third stage's machine: guards, invariants and updates compiled once to
// a small stack code, run over a flat array of integer variable values.
//
// Memory is one int32 array: the model's integer variables (cells of arrays
// in order) followed by the local variables of the update being run (the
// *_LOCAL codes address them from there, whatever the number of variables). Values
// are computed in 64 bits and must fit 32 bits again; every store into a
// model variable checks the variable's domain, and a value outside it ends the
// run with the answer "disabled" (the format's rule for out-of-domain
// assignments). Clock constraints and clock assignments do not touch the
// integer memory: the code appends them, with their terms evaluated, to the
// caller's buffers, in program order, for the zone stage to apply.
//
// Faults of the model found while running (an index outside its array, a
// division by zero, an overflow, a runaway loop) throw RunError with the
// values involved; the caller adds which edge or location it was.
#ifndef KELVO_CHECKER_BYTECODE_H
#define KELVO_CHECKER_BYTECODE_H

#include <cstdint>
#include <string>
#include <vector>

#include "dbm/constraints.h"

namespace checker {

enum Opcode : int32_t {
    OP_PUSH,        // v: push v
    OP_LOAD,        // a: push memory[a]
    OP_LOAD_CELL,   // base size name: pop i, push memory[base + i]
    OP_NEG, OP_NOT,
    OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD,
    OP_EQ, OP_NE, OP_LT, OP_LE, OP_GT, OP_GE,
    OP_JZ,          // target: pop v, jump when v == 0
    OP_JNZ,         // target: pop v, jump when v != 0
    OP_JMP,         // target
    OP_LOOP,        // target: jump back to a loop's test, counting iterations
    OP_POP,
    OP_STORE,       // a: pop v into memory[a] (domain-checked)
    OP_STORE_CELL,  // base size name: pop v, pop i, memory[base + i] = v
    OP_CLOCK_CELL,  // base size name: pop i, push the DBM index base + i
    OP_CONSTRAIN,   // op: pop t, pop y, pop x; append the constraint x - y op t
    OP_ASSIGN_CLOCK,// pop t, pop y, pop x; append x := y + t (y = 0: x := t)
    OP_LOAD_LOCAL,        // a: push local a
    OP_LOAD_LOCAL_CELL,   // base size name: pop i, push local base + i
    OP_STORE_LOCAL,       // a: pop v into local a
    OP_STORE_LOCAL_CELL,  // base size name: pop v, pop i, local base + i = v
    OP_HALT         // the result is the top of the stack
};

// A clock assignment x := y + value (DBM clock indices, y = 0 for a constant).
struct ClockAssign {
    uint32_t x;
    uint32_t y;
    int32_t value;
};

// Largest magnitude of a clock constant; terms beyond it are a fault of the
// model (at load when the term is a constant, else when it is evaluated).
constexpr int32_t CLOCK_CONSTANT_LIMIT = 1 << 28;

// Returns: whether t may be the constant of a clock constraint.
constexpr bool clockConstantInRange(int64_t t) { return t >= -CLOCK_CONSTANT_LIMIT && t <= CLOCK_CONSTANT_LIMIT; }

// Returns: the message for a constant t that clockConstantInRange refuses.
std::string clockConstantFault(int64_t t);

// Appends to out the constraints of x - y op value, op one of OP_EQ (two
// constraints), OP_LT, OP_LE, OP_GT, OP_GE. Precondition:
// clockConstantInRange(value) (not checked).
void appendClockConstraint(std::vector<constraint_t>& out, uint32_t x, uint32_t y, int32_t op, int32_t value);

// Returns: whether a clock may be assigned t (copy: y + t, else t): a reset
// is not negative, and t is in range.
constexpr bool clockAssignIsValid(bool copy, int64_t t) { return (copy || t >= 0) && clockConstantInRange(t); }

// Returns: the message for an assignment that clockAssignIsValid refuses.
std::string clockAssignFault(bool copy, int64_t t);
// Iterations of all loops of one run of an update before it is a run fault.
constexpr uint32_t LOOP_LIMIT = 100000;

struct Program {
    std::vector<int32_t> code;
    uint32_t maxStack = 0;
    bool empty() const { return code.empty(); }
};

// What the machine needs besides the program: the domains of the model
// variables (addresses below variableCount) and the names of arrays, for
// messages.
struct MachineContext {
    uint32_t variableCount = 0;
    std::vector<int32_t> minimum, maximum;  // by address
    std::vector<std::string> arrayNames;    // by the name operand of the *_CELL codes
};

// Scratch and output buffers of runs; reused so that runs do not allocate.
struct MachineBuffers {
    std::vector<int64_t> stack;
    std::vector<constraint_t> constraints;
    std::vector<ClockAssign> assigns;
};

// Runs p over memory. Returns: the top of the stack at OP_HALT (for a guard:
// non-zero when it holds), or 0 when a store left its domain.
// Throws RunError on a fault of the model. Constraints and clock assignments
// are appended to out (not cleared first).
int64_t runProgram(const Program& p, int32_t* memory, const MachineContext& context, MachineBuffers& out);

}  // namespace checker

#endif  // KELVO_CHECKER_BYTECODE_H
