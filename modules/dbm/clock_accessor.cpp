// Names of clocks for the textual forms.
#include "dbm/clock_accessor.h"

namespace dbm {

// Defined out of line so that the vtable and the type information of the
// accessors are emitted once, in the library.
ClockAccessor::~ClockAccessor() {}

std::string IndexedClockAccessor::nameOfClock(uint32_t i) const { return prefix_ + std::to_string(i); }

}  // namespace dbm
