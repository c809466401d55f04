// Federations: the textual form, a disjunction of the DBMs' conjunctions.
#include <ostream>

#include "dbm/fed/fed.h"

namespace dbm {

std::string fed_t::toString(const ClockAccessor& access) const {
    if (isEmpty()) return "false";
    std::string text;
    const char* separator = "";
    for (const dbm_t& m : *this) {
        text += separator;
        text += m.toString(access);
        separator = " || ";
    }
    return text;
}

std::ostream& operator<<(std::ostream& os, const fed_t& f) { return os << f.toString(IndexedClockAccessor()); }

}  // namespace dbm
