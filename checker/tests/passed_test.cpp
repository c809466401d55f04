// The passed store against a plain oracle: per discrete state a list of
// zones, every new zone compared with every stored one by the library's
// class layer. Random zones, with many drawn inside or around stored ones so
// that covering and removal both happen often; the outcome of each add (covered
// or stored, the nodes removed) must agree and OK() must hold throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbm/allocator.h"
#include "dbm/closure.h"
#include "dbm/constraints.h"
#include "dbm/dbm_t.h"
#include "dbm/fed/fed.h"
#include "dbm/gen.h"
#include "dbm/localtime.h"
#include "passed.h"

namespace {

using checker::Cover;
using checker::PassedStore;

struct OracleNode {
    int32_t state;
    dbm::dbm_t zone;
    bool stored;
};

class Oracle {
public:
    Oracle(Cover cover, uint32_t refCount = 1) : cover_(cover), refCount_(refCount) {}

    // Returns: whether stored covers zone; lower and upper as in PassedStore.
    bool covers(const dbm::dbm_t& stored, const dbm::dbm_t& zone, const int32_t* lower, const int32_t* upper) const {
        switch (cover_) {
            case Cover::None: return zone.relation(stored) == REL_EQUAL;
            case Cover::ALU: return zone.isSubsetEqALU(stored, lower, upper);
            case Cover::Sync: return zone.isSyncSubsetEqALU(stored, refCount_, lower, upper);
            case Cover::AM: {
                std::vector<int32_t> max(zone.getDimension());
                for (size_t x = 0; x < max.size(); ++x) max[x] = std::max(lower[x], upper[x]);
                return zone.isSubsetEqAM(stored, max.data());
            }
            default: return zone <= stored;
        }
    }

    // Returns: covered; otherwise the node is appended and *removed set.
    bool add(int32_t state, const dbm::dbm_t& zone, const int32_t* lower, const int32_t* upper,
             std::vector<uint32_t>* removed) {
        removed->clear();
        std::vector<uint32_t> mine;
        for (uint32_t n = 0; n < nodes_.size(); ++n)
            if (nodes_[n].stored && nodes_[n].state == state) mine.push_back(n);
        for (uint32_t n : mine)
            if (covers(nodes_[n].zone, zone, lower, upper)) return true;
        if (cover_ != Cover::None)
            for (uint32_t n : mine)
                if (covers(zone, nodes_[n].zone, lower, upper)) removed->push_back(n);
        if (cover_ == Cover::Union && mine.size() - removed->size() >= 2) {
            dbm::fed_t f(zone.getDimension());
            for (uint32_t n : mine) f.append(dbm::fdbm_t::create(nodes_[n].zone, nullptr));
            if (zone.isSubtractionEmpty(f)) {
                removed->clear();
                return true;
            }
        }
        for (uint32_t n : *removed) nodes_[n].stored = false;
        nodes_.push_back(OracleNode{state, zone, true});
        return false;
    }

    const std::vector<OracleNode>& nodes() const { return nodes_; }

private:
    Cover cover_;
    uint32_t refCount_;
    std::vector<OracleNode> nodes_;
};

// A random zone: new, or drawn inside, around or next to an earlier one.
dbm::dbm_t drawZone(uint32_t dim, const std::vector<dbm::dbm_t>& earlier) {
    std::vector<int32_t> m(dim * dim);
    const int kind = earlier.empty() ? 0 : std::rand() % 5;
    if (kind == 0) {
        // Mostly small bounds, some that need 16 or 32 bits: the store keeps
        // zones in the narrowest cells that hold them, and zones of every
        // width meet in one discrete state.
        const int r = std::rand() % 8;
        dbm_generate(m.data(), dim, r < 5 ? 12 : r < 7 ? 300 : 60000);
    } else {
        const dbm::dbm_t& base = earlier[std::rand() % earlier.size()];
        if (kind == 1) dbm_generateSubset(m.data(), base.getDBM(), dim);
        if (kind == 2) dbm_generateSuperset(m.data(), base.getDBM(), dim);
        if (kind == 3) std::copy(base.getDBM(), base.getDBM() + dim * dim, m.begin());
        if (kind == 4) {
            dbm_generateSuperset(m.data(), base.getDBM(), dim);
            dbm_generateSubset(m.data(), m.data(), dim);
        }
    }
    return dbm::dbm_t(m.data(), dim);
}

// Adds steps random zones over states discrete states to a store and to the
// oracle; every outcome must agree.
void compareWithOracle(Cover cover, uint32_t dim, bool keepRemoved, int steps, int states, int checkEvery) {
    std::srand(1000 * dim + (int)cover + (keepRemoved ? 7 : 0) + steps);
    // Under Sync the zones are local-time zones with two reference clocks,
    // 0 and 1, and clock 1's place taken by the second (a valid zone is a
    // valid local-time zone where every offset belongs to clock 0).
    const uint32_t refCount = cover == Cover::Sync ? 2 : 1;
    PassedStore store(2, dim, cover, keepRemoved, refCount);
    // The runs that keep removed zones keep the states packed too.
    if (keepRemoved) store.packStates(checker::StatePacking({0, 7 - states + 1}, {states - 1, 7}));
    Oracle oracle(cover, refCount);
    std::vector<dbm::dbm_t> earlier;
    // Bounds per discrete state, fixed as a zone graph's are.
    std::vector<std::vector<int32_t>> lower(states, std::vector<int32_t>(dim)), upper(states, std::vector<int32_t>(dim));
    for (int s = 0; s < states; ++s)
        for (uint32_t x = 1; x < dim; ++x) {
            const int r = std::rand() % 8;
            lower[s][x] = r == 0 ? BOUND_NONE : r == 1 ? -3 : std::rand() % 15;
            upper[s][x] = r == 2 ? BOUND_NONE : std::rand() % 15;
        }
    const std::string what = "cover " + std::to_string((int)cover) + " dim " + std::to_string(dim);
    std::vector<uint32_t> removed;
    size_t coveredCount = 0, removedCount = 0;
    for (int step = 0; step < steps; ++step) {
        const int32_t s = std::rand() % states;
        const int32_t state[2] = {s, 7 - s};
        dbm::dbm_t zone = drawZone(dim, earlier);
        if (earlier.size() < 2000) earlier.push_back(zone);
        else earlier[std::rand() % earlier.size()] = zone;
        // (earlier keeps the zone as drawn: the generators take valid zones.)
        if (cover == Cover::Sync && std::rand() % 2) {
            // Clock 1's time passed on its own (the local future of clock
            // 1), then offset 2 later on its scale than on clock 0's.
            std::vector<int32_t> m(zone.getDBM(), zone.getDBM() + dim * dim);
            const uint32_t one = 1;
            dbm_localUp(m.data(), dim, &one, 1);
            if (dbm_constrain1(m.data(), dim, 1, 2, encb_make(-(std::rand() % 12), 0))) zone = dbm::dbm_t(m.data(), dim);
        }
        const PassedStore::Added got = store.add(state, zone.getDBM(), lower[s].data(), upper[s].data());
        const bool covered = oracle.add(s, zone, lower[s].data(), upper[s].data(), &removed);
        ASSERT_EQ(got.covered, covered) << what << " step " << step;
        if (covered) {
            // The covering node is a stored node of the same state.
            ASSERT_LT(got.node, store.nodeCount());
            EXPECT_TRUE(store.isStored(got.node));
            EXPECT_EQ(store.state(store.stateOf(got.node))[0], s);
            if (cover != Cover::Union) {
                EXPECT_TRUE(oracle.covers(dbm::dbm_t(store.zoneOf(got.node), dim), zone, lower[s].data(),
                                          upper[s].data()));
            }
            ++coveredCount;
        } else {
            removedCount += removed.size();
            ASSERT_EQ(got.node, oracle.nodes().size() - 1);
            EXPECT_EQ(store.lastRemoved(), removed) << what << " step " << step;
            EXPECT_EQ(dbm::dbm_t(store.zoneOf(got.node), dim).relation(zone), REL_EQUAL);
        }
        if (step % checkEvery == 0) {
            ASSERT_TRUE(store.OK()) << what << " step " << step;
        }
    }
    ASSERT_TRUE(store.OK()) << what;
    uint64_t stored = 0;
    for (uint32_t n = 0; n < oracle.nodes().size(); ++n) {
        stored += oracle.nodes()[n].stored;
        EXPECT_EQ(store.isStored(n), oracle.nodes()[n].stored);
        EXPECT_EQ(store.zoneOf(n) != nullptr, oracle.nodes()[n].stored || keepRemoved);
    }
    EXPECT_EQ(store.storedCount(), stored);
    EXPECT_LE(store.discreteCount(), (uint32_t)states);
    // Both paths ran (dimension 1 has one zone only).
    EXPECT_GT(coveredCount, 20u) << what;
    if (dim > 1 && cover != Cover::None) {
        EXPECT_GT(removedCount, 0u) << what;
    }
}

TEST(PassedStore, AgreesWithAPlainListUnderEveryCovering) {
    for (Cover cover : {Cover::None, Cover::Inclusion, Cover::Union, Cover::ALU, Cover::AM})
        // Dimensions 1 to 5 take 16-bit signatures, 12 takes 32-bit ones
        // under Inclusion and Union; aLU and aM need 60 for those.
        for (uint32_t dim : {1u, 2u, 3u, 5u, 12u, 60u}) {
            if (dim == 60 && cover != Cover::ALU && cover != Cover::AM) continue;
            for (bool keepRemoved : {false, true})
                compareWithOracle(cover, dim, keepRemoved, dim == 60 ? 150 : 400, 4, dim == 60 ? 10 : 1);
        }
    for (uint32_t dim : {3u, 5u, 9u})
        for (bool keepRemoved : {false, true}) compareWithOracle(Cover::Sync, dim, keepRemoved, 400, 4, 1);
    dbm::cleanUp();
}

TEST(PassedStore, AgreesWithAPlainListOnLongRunsThatGrowAndAreCompacted) {
    // Thousands of zones per discrete state: runs are signed, grow, move and
    // are compacted.
    for (Cover cover : {Cover::None, Cover::Inclusion, Cover::ALU})
        compareWithOracle(cover, 6, false, 12000, 2, 997);
    dbm::cleanUp();
}

TEST(PassedStore, EqualZonesOfDifferentStatesShareOneMatrixAndAreReleasedWithTheirLastNode) {
    // Inclusion: the zone of state 0 is removed by a larger one while state 1
    // still holds the same matrix, which must stay intact.
    const uint32_t dim = 2;
    const int32_t small[4] = {1, -1, 5, 1};            // 1 <= x <= 2
    const int32_t large[4] = {1, 1, ENCB_INF, 1};      // x >= 0
    PassedStore store(1, dim, Cover::Inclusion, false);
    const int32_t s0[1] = {0}, s1[1] = {1};
    const uint32_t a = store.add(s0, small, nullptr, nullptr).node;
    const uint32_t b = store.add(s1, small, nullptr, nullptr).node;
    EXPECT_EQ(store.zoneOf(a), store.zoneOf(b));
    const PassedStore::Added c = store.add(s0, large, nullptr, nullptr);
    EXPECT_FALSE(c.covered);
    EXPECT_EQ(store.lastRemoved(), std::vector<uint32_t>{a});
    EXPECT_EQ(store.zoneOf(a), nullptr);
    EXPECT_TRUE(std::equal(small, small + 4, store.zoneOf(b)));
    EXPECT_TRUE(store.add(s1, small, nullptr, nullptr).covered);
    EXPECT_TRUE(store.OK());
}

TEST(PassedStore, WithoutCoveringOnlyAnEqualZoneOfTheSameStateCovers) {
    const uint32_t dim = 2;
    const int32_t small[4] = {1, -1, 5, 1};
    const int32_t large[4] = {1, 1, ENCB_INF, 1};
    PassedStore store(1, dim, Cover::None, false);
    const int32_t s0[1] = {0}, s1[1] = {1};
    EXPECT_FALSE(store.add(s0, large, nullptr, nullptr).covered);
    EXPECT_FALSE(store.add(s0, small, nullptr, nullptr).covered);  // included, not equal
    EXPECT_FALSE(store.add(s1, small, nullptr, nullptr).covered);  // equal, other state
    const PassedStore::Added again = store.add(s0, small, nullptr, nullptr);
    EXPECT_TRUE(again.covered);
    EXPECT_EQ(again.node, 1u);
    EXPECT_EQ(store.storedCount(), 3u);
    EXPECT_EQ(store.discreteCount(), 2u);
    EXPECT_TRUE(store.OK());
}

}  // namespace
