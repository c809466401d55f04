// Debug-build checks of the class layer's invariants.
#ifndef KELVO_DBM_INTERNAL_CHECK_H
#define KELVO_DBM_INTERNAL_CHECK_H

#include <cassert>
#include <type_traits>

namespace dbm {
namespace internal {

// Asserts obj.OK() when the enclosing scope ends, whichever way it returns.
template <class T>
class CheckOnExit {
public:
    explicit CheckOnExit(const T& obj) noexcept : obj_(obj) {}
    ~CheckOnExit() { assert(obj_.OK()); }
    CheckOnExit(const CheckOnExit&) = delete;
    CheckOnExit& operator=(const CheckOnExit&) = delete;

private:
    const T& obj_;
};

}  // namespace internal
}  // namespace dbm

// Placed first in a mutating member: debug builds check the object's
// invariants after the mutation.
#ifdef NDEBUG
#define KELVO_CHECK_ON_EXIT(obj) ((void)0)
#else
#define KELVO_CHECK_ON_EXIT(obj) ::dbm::internal::CheckOnExit<std::decay_t<decltype(obj)>> kelvoCheck_((obj))
#endif

#endif  // KELVO_DBM_INTERNAL_CHECK_H
