// Exact rational numbers for concrete clock valuations and delays.
//
// A Rational is num / den in lowest terms with den >= 1, both in 64 bits.
// Every operation computes in 128 bits and throws std::overflow_error when
// the reduced result does not fit: a concrete run is printed exactly or not
// at all.
#ifndef KELVO_CHECKER_RATIONAL_H
#define KELVO_CHECKER_RATIONAL_H

#include <cstdint>
#include <string>

namespace checker {

class Rational {
public:
    Rational() = default;
    Rational(int64_t n) : num_(n) {}  // NOLINT: integers are rationals
    // Returns: n / d. Preconditions: d != 0 (checked: std::domain_error).
    static Rational of(int64_t n, int64_t d);

    int64_t num() const { return num_; }
    int64_t den() const { return den_; }
    bool isInteger() const { return den_ == 1; }

    // Returns: the largest integer not above this.
    int64_t floor() const;
    // Returns: "n" or "n/d".
    std::string text() const;

    friend Rational operator+(const Rational& a, const Rational& b);
    friend Rational operator-(const Rational& a, const Rational& b);
    friend Rational operator-(const Rational& a);
    friend Rational operator*(const Rational& a, const Rational& b);
    // Preconditions: b != 0 (checked: std::domain_error).
    friend Rational operator/(const Rational& a, const Rational& b);
    friend bool operator==(const Rational& a, const Rational& b) { return a.num_ == b.num_ && a.den_ == b.den_; }
    friend bool operator!=(const Rational& a, const Rational& b) { return !(a == b); }
    friend bool operator<(const Rational& a, const Rational& b);
    friend bool operator<=(const Rational& a, const Rational& b) { return !(b < a); }
    friend bool operator>(const Rational& a, const Rational& b) { return b < a; }
    friend bool operator>=(const Rational& a, const Rational& b) { return !(a < b); }

private:
    static Rational reduced(__int128 n, __int128 d);
    int64_t num_ = 0;
    int64_t den_ = 1;
};

}  // namespace checker

#endif  // KELVO_CHECKER_RATIONAL_H
