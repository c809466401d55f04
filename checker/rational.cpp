/*
 * Does the arithmetic on exact fractions by forming the raw numerator and denominator in 128 bits
 * and passing both to reduced(), which fixes the sign, cancels common factors and checks the
 * range. Comparison and floor() read the stored fields directly and rely on that normal form.
 */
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

}  // namespace

Rational Rational::reduced(__int128 n, __int128 d) {
    if (d == 0) throw std::domain_error("a rational with denominator 0");
    if (d < 0) {
        n = -n;
        d = -d;
    }
    // For n = 0 the gcd is d, so zero becomes 0/1; 6/-4 arrives here as -6/4 and leaves as -3/2.
    // Field-wise equality needs this single form.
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
    // Division truncates towards zero: -7/2 gives q = -3 with remainder -1, so one more is
    // subtracted to reach -4.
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

Rational operator*(const Rational& a, const Rational& b) {
    return Rational::reduced((__int128)a.num_ * b.num_, (__int128)a.den_ * b.den_);
}

Rational operator/(const Rational& a, const Rational& b) {
    return Rational::reduced((__int128)a.num_ * b.den_, (__int128)a.den_ * b.num_);
}

// Cross-multiplying keeps the direction of the comparison because both denominators are positive.
bool operator<(const Rational& a, const Rational& b) { return (__int128)a.num_ * b.den_ < (__int128)b.num_ * a.den_; }

}  // namespace checker
