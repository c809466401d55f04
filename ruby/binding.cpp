/*
 * Defines the module, class and method-name globals shared by the binding, and turns a caught
 * fault into the Ruby exception matching its kind.
 */
#include "binding.h"

#include "boundary.h"

namespace kelvo_ruby {

VALUE mKELVO = Qnil;
VALUE cMatrix = Qnil;
VALUE cConstraint = Qnil;
VALUE cRelation = Qnil;
VALUE cFed = Qnil;

ID NEW_ID, SIZE_ID, TO_A_ID, BOUND_ID, STRICT_QID;

void intern_names() {
    NEW_ID = rb_intern("new");
    SIZE_ID = rb_intern("size");
    TO_A_ID = rb_intern("to_a");
    BOUND_ID = rb_intern("bound");
    STRICT_QID = rb_intern("strict?");
}

void raise_fault(const fault_t& fault) {
    switch (fault.kind) {
    case fault_t::NO_MEMORY:
        // Does not return, so control cannot reach the range case.
        rb_memerror();
    case fault_t::RANGE:
        rb_raise(rb_eRangeError, "%s", fault.message);
    default:
        rb_raise(rb_eRuntimeError, "%s", fault.message);
    }
}

}  // namespace kelvo_ruby
