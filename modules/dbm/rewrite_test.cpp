// The contract of the rewrite kernels (dbm/internal/rewrite.h), on random
// closed DBMs, for every kernel: firstChange is NO_CHANGE exactly when the
// operation leaves the matrix as it is; otherwise the positions before it
// already hold the result, so that writing from any earlier position, or from
// it, gives the whole operation's result, and writing from the next one does
// not. Whether the results themselves are right is the business of the tests
// of the public functions (update_test, delay_test, relax_test).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "dbm/internal/rewrite.h"
#include "dbm/test_oracle.h"

namespace {

using namespace dbm::internal;
using kelvo_test::Matrix;

// Checks the contract of kernel on m (positions are below positions), then
// on the result, which most operations leave as it is.
template <class K>
void checkKernel(const K& kernel, const Matrix& m, uint32_t positions, bool again = true) {
    Matrix whole = m;
    kernel.writeFrom(whole.data(), 0);
    const uint32_t first = kernel.firstChange(m.data());
    if (first == NO_CHANGE) {
        ASSERT_EQ(whole, m) << "a change not announced";
        return;
    }
    ASSERT_LT(first, positions);
    ASSERT_NE(whole, m) << "a change announced at " << first << " but none made";
    for (uint32_t from : {0u, first / 2, first}) {
        Matrix part = m;
        kernel.writeFrom(part.data(), from);
        ASSERT_EQ(part, whole) << "writing from " << from << ", the first change at " << first;
    }
    Matrix late = m;
    kernel.writeFrom(late.data(), first + 1);
    ASSERT_NE(late, whole) << "the change at " << first << " is not the first";
    if (again) checkKernel(kernel, whole, positions, false);
}

uint32_t pick(std::mt19937& rng, uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
}

// One kernel drawn for a matrix m, with arguments that keep clocks
// non-negative, checked on m.
using Case = std::function<void(std::mt19937&, const Matrix&, uint32_t)>;

std::vector<std::pair<const char*, Case>> cases() {
    auto clock = [](std::mt19937& rng, uint32_t dim) { return pick(rng, 1, dim - 1); };
    auto other = [](std::mt19937& rng, uint32_t dim, uint32_t k) {
        uint32_t j;
        do j = pick(rng, 0, dim - 1);
        while (j == k);
        return j;
    };
    // An offset that keeps x_src + v non-negative.
    auto offset = [](std::mt19937& rng, const Matrix& m, uint32_t src) {
        return std::max((int32_t)pick(rng, 0, 5) - 2, encb_value(m[src]));
    };
    return {
        {"FreeClock", [=](auto& rng, auto& m, uint32_t d) { checkKernel(FreeClock{d, clock(rng, d), 0, 0}, m, d); }},
        {"FreeUp", [=](auto& rng, auto& m, uint32_t d) { checkKernel(FreeUp{d, clock(rng, d), 0, 0}, m, d); }},
        {"FreeDown", [=](auto& rng, auto& m, uint32_t d) { checkKernel(FreeDown{d, clock(rng, d), 0, 0}, m, d); }},
        {"xk := v",
         [=](auto& rng, auto& m, uint32_t d) {
             const uint32_t k = clock(rng, d);
             // Often the value the clock has, when it has one.
             const bool fixed = m[k * d] != ENCB_INF && encb_value(m[k * d]) == -encb_value(m[k]);
             const int32_t v = fixed && pick(rng, 0, 1) ? encb_value(m[k * d]) : (int32_t)pick(rng, 0, 4);
             checkKernel(ShiftClock{d, k, 0, v}, m, d);
         }},
        {"xk := xj",
         [=](auto& rng, auto& m, uint32_t d) {
             const uint32_t k = clock(rng, d);
             checkKernel(CopyClock{d, k, other(rng, d, k), 0}, m, d);
         }},
        {"xk := xj + v",
         [=](auto& rng, auto& m, uint32_t d) {
             const uint32_t k = clock(rng, d), j = other(rng, d, k);
             checkKernel(ShiftClock{d, k, j, offset(rng, m, j)}, m, d);
         }},
        {"xk := xk + v",
         [=](auto& rng, auto& m, uint32_t d) {
             const uint32_t k = clock(rng, d);
             checkKernel(ShiftClock{d, k, k, offset(rng, m, k)}, m, d);
         }},
        {"FreeAllUp", [](auto&, auto& m, uint32_t d) { checkKernel(FreeAllUp{d}, m, d); }},
        {"FreeAllDown", [](auto&, auto& m, uint32_t d) { checkKernel(FreeAllDown{d}, m, d); }},
        {"Up", [](auto&, auto& m, uint32_t d) { checkKernel(Up{d}, m, d); }},
        {"Down", [](auto&, auto& m, uint32_t d) { checkKernel(Down{d}, m, d); }},
        {"RelaxUp", [=](auto& rng, auto& m, uint32_t d) { checkKernel(RelaxUp{d, pick(rng, 0, d - 1)}, m, d); }},
        {"RelaxDown", [=](auto& rng, auto& m, uint32_t d) { checkKernel(RelaxDown{d, pick(rng, 0, d - 1)}, m, d); }},
        {"RelaxAll", [](auto&, auto& m, uint32_t d) { checkKernel(RelaxAll{d}, m, d * d); }},
    };
}

}  // namespace

TEST(RewriteKernels, FirstChangeIsWhereTheOperationFirstWrites) {
    std::mt19937 rng(20270104);
    const auto table = cases();
    for (uint32_t dim = 2; dim <= 7; ++dim) {
        for (int round = 0; round < 40; ++round) {
            Matrix m = kelvo_test::randomDBM(rng, dim, 6, round % 2 == 0, round % 3 == 0);
            for (const auto& [name, check] : table) {
                SCOPED_TRACE(std::string(name) + " dim " + std::to_string(dim) + " round " + std::to_string(round));
                check(rng, m, dim);
                if (HasFatalFailure()) return;
            }
        }
    }
}
