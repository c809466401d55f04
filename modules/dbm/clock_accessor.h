// Names of clocks for the textual forms of DBMs and federations.
#ifndef KELVO_DBM_CLOCK_ACCESSOR_H
#define KELVO_DBM_CLOCK_ACCESSOR_H

#include <cstdint>
#include <string>
#include <utility>

#include "base/export.h"

namespace dbm {

// Supplied by the caller of toString. The library calls only nameOfClock, for
// the clocks 1 .. dim - 1 of the DBM it prints (clock 0, the reference clock,
// is never named), and trusts it to return a name for each.
class KELVO_API ClockAccessor {
public:
    virtual ~ClockAccessor();
    // Returns: the name of clock i.
    virtual std::string nameOfClock(uint32_t i) const = 0;
};

// Names clock i as prefix followed by i ("x1", "x2", ... by default).
class KELVO_API IndexedClockAccessor : public ClockAccessor {
public:
    explicit IndexedClockAccessor(std::string prefix = "x") : prefix_(std::move(prefix)) {}
    std::string nameOfClock(uint32_t i) const override;

private:
    std::string prefix_;
};

}  // namespace dbm

#endif  // KELVO_DBM_CLOCK_ACCESSOR_H
