// Clock valuations: one value per clock, index 0 the reference clock (always
// 0 in a valuation that a DBM contains).
#ifndef KELVO_DBM_VALUATION_H
#define KELVO_DBM_VALUATION_H

#include <cstdint>
#include <vector>

namespace dbm {

// A valuation of size clocks (the dimension of the DBMs it is used with).
// Valuation<int32_t> holds integer points, Valuation<double> real points.
template <class S>
class Valuation {
public:
    // size values, all equal to init.
    explicit Valuation(uint32_t size, S init = S()) : values_(size, init) {}

    uint32_t size() const noexcept { return (uint32_t)values_.size(); }
    S& operator[](uint32_t i) noexcept { return values_[i]; }
    const S& operator[](uint32_t i) const noexcept { return values_[i]; }
    S* data() noexcept { return values_.data(); }
    const S* data() const noexcept { return values_.data(); }
    S* begin() noexcept { return values_.data(); }
    S* end() noexcept { return values_.data() + values_.size(); }
    const S* begin() const noexcept { return values_.data(); }
    const S* end() const noexcept { return values_.data() + values_.size(); }

    bool operator==(const Valuation& o) const { return values_ == o.values_; }
    bool operator!=(const Valuation& o) const { return values_ != o.values_; }

private:
    std::vector<S> values_;
};

typedef Valuation<int32_t> IntValuation;
typedef Valuation<double> DoubleValuation;

}  // namespace dbm

#endif  // KELVO_DBM_VALUATION_H
