#include "rational.h"

#include <stdexcept>

namespace checker {

namespace {

__int128 gcd128(__int128 a, __int128 b) {
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        const __int128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The simplest rational of an interval from low to high (+infinity when
// unbounded), each end in it or not: the smallest integer in it if there is
// one, otherwise, between n and n + 1, n plus the reciprocal of the simplest
// rational of the reciprocal interval.
Rational simplest(const Rational& low, bool lowIn, const Rational* high, bool highIn) {
    const int64_t n = low.floor();
    const Rational k = (lowIn && low.isInteger()) ? low : Rational(n) + 1;
    if (high == nullptr || k < *high || (highIn && k == *high)) return k;
    const Rational a = low - n, b = *high - n;  // 0 <= a < b <= 1
    const Rational reciprocalHigh = a == 0 ? Rational() : Rational(1) / a;
    const Rational y = simplest(Rational(1) / b, highIn, a == 0 ? nullptr : &reciprocalHigh, lowIn);
    return Rational(n) + Rational(1) / y;
}

}  // namespace

Rational Rational::reduced(__int128 n, __int128 d) {
    if (d == 0) throw std::domain_error("a rational with denominator 0");
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const __int128 g = gcd128(n, d);
    if (g > 1) {
        n /= g;
        d /= g;
    }
    if (n > INT64_MAX || n < -INT64_MAX || d > INT64_MAX)
        throw std::overflow_error("a clock value or delay does not fit 64-bit rationals");
    Rational r;
    r.num_ = (int64_t)n;
    r.den_ = (int64_t)d;
    return r;
}

Rational Rational::of(int64_t n, int64_t d) { return reduced(n, d); }

int64_t Rational::floor() const {
    const int64_t q = num_ / den_;
    return (num_ % den_ != 0 && num_ < 0) ? q - 1 : q;
}

std::string Rational::text() const {
    return den_ == 1 ? std::to_string(num_) : std::to_string(num_) + "/" + std::to_string(den_);
}

Rational operator+(const Rational& a, const Rational& b) {
    return Rational::reduced((__int128)a.num_ * b.den_ + (__int128)b.num_ * a.den_, (__int128)a.den_ * b.den_);
}

Rational operator-(const Rational& a, const Rational& b) {
    return Rational::reduced((__int128)a.num_ * b.den_ - (__int128)b.num_ * a.den_, (__int128)a.den_ * b.den_);
}

Rational operator-(const Rational& a) { return Rational::reduced(-(__int128)a.num_, a.den_); }

Rational operator/(const Rational& a, const Rational& b) {
    return Rational::reduced((__int128)a.num_ * b.den_, (__int128)a.den_ * b.num_);
}

bool operator<(const Rational& a, const Rational& b) { return (__int128)a.num_ * b.den_ < (__int128)b.num_ * a.den_; }

Rational Rational::simplestIn(const Rational& low, bool lowIncluded, const Rational* high, bool highIncluded) {
    if (high != nullptr && (*high < low || (*high == low && !(lowIncluded && highIncluded))))
        throw std::domain_error("an empty interval of rationals");
    return simplest(low, lowIncluded, high, highIncluded);
}

}  // namespace checker
