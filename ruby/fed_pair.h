// Running the operation of a Fed pair (constant and changing form) once its
// arguments are read: templates shared by the files of the Fed operations.
#ifndef KELVO_RUBY_FED_PAIR_H
#define KELVO_RUBY_FED_PAIR_H

#include "binding.h"
#include "boundary.h"
#include "dbm/fed/fed.h"
#include "fed_args.h"
#include "fed_object.h"

namespace kelvo_ruby {

// Applies op to the target of the pair (pair_target) and returns the
// method's result. Every argument must have been read.
template <typename Op>
VALUE run_pair(VALUE self, bool changing, Op&& op) {
    target_t t = pair_target(self, changing);
    dbm::fed_t* fed = t.fed;
    guarded([&] { op(*fed); });
    return t.result;
}

// Runs op(target, operand) with the operand's federation, or with a
// temporary DBM holding the Matrix's cells, released before guarded()
// returns. An operand that is the target's own handle object is passed as a
// copy of the handle, so that no operation sees its argument change under it.
template <typename Op>
VALUE run_operand(VALUE self, bool changing, VALUE other, Op&& op) {
    start_pair(self, changing);
    operand_t operand;
    read_operand(self, other, &operand);
    target_t t = pair_target(self, changing);
    dbm::fed_t* fed = t.fed;
    const dbm::fed_t* otherFed = operand.isFed ? fed_of(operand.object) : nullptr;
    const matrix_cells_t& cells = operand.cells;
    guarded([&] {
        if (otherFed == fed) {
            const dbm::fed_t copy(*otherFed);
            op(*fed, copy);
        } else if (otherFed) {
            op(*fed, *otherFed);
        } else {
            const dbm::dbm_t d = cells2dbm(cells);
            op(*fed, d);
        }
    });
    release_operand(&operand);
    return t.result;
}

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_FED_PAIR_H
