// The one place where C++ exceptions of the library meet the interpreter.
//
// guarded(body) runs body, which may take handles and call the library but
// must not call Ruby (no rb_raise, rb_funcall or conversion inside). If body
// throws, the exception is caught, the C++ scopes of body are closed, and only
// then is the Ruby error raised from guarded's own frame, which holds nothing
// with a destructor:
//   std::bad_alloc            -> NoMemoryError
//   std::length_error         -> RangeError with the exception's text (a
//                                dimension the storage cannot hold)
//   other std::exception      -> RuntimeError with the exception's text
//   anything else             -> RuntimeError
// Callers hold no C++ object with a destructor across the call.
#ifndef KELVO_RUBY_BOUNDARY_H
#define KELVO_RUBY_BOUNDARY_H

#include "binding.h"

namespace kelvo_ruby {

// What guarded() caught; trivially destructible, so it may outlive the catch.
struct fault_t {
    enum kind_t { NONE, NO_MEMORY, RANGE, OTHER } kind;
    char message[160];
};

// Raises the Ruby error for a caught fault. Never returns.
[[noreturn]] void raise_fault(const fault_t& fault);

template <typename Body>
inline void guarded(Body&& body) {
    fault_t fault;
    fault.kind = fault_t::NONE;
    fault.message[0] = '\0';
    try {
        body();
    } catch (const std::bad_alloc&) {
        fault.kind = fault_t::NO_MEMORY;
    } catch (const std::length_error& e) {
        fault.kind = fault_t::RANGE;
        snprintf(fault.message, sizeof fault.message, "%s", e.what());
    } catch (const std::exception& e) {
        fault.kind = fault_t::OTHER;
        snprintf(fault.message, sizeof fault.message, "%s", e.what());
    } catch (...) {
        fault.kind = fault_t::OTHER;
        snprintf(fault.message, sizeof fault.message, "unexpected native exception");
    }
    if (fault.kind != fault_t::NONE) raise_fault(fault);
}

}  // namespace kelvo_ruby

#endif  // KELVO_RUBY_BOUNDARY_H
