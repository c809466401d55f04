/*
 * Works out the order in which waiting nodes are taken. The location numbers from
 * topologicalLocations() let the Rounds constructor flag every edge once, so that starts() judges
 * a step from its edges' flags alone. Rank, place and round reach push() as plain numbers, which
 * only RW packs into heap keys; BFS and DFS share a plain vector instead.
 */
#include "waiting.h"

#include <algorithm>
#include <utility>

namespace checker {

std::vector<uint32_t> topologicalLocations(const System& sys) {
    std::vector<uint32_t> number(sys.locations.size(), 0);
    std::vector<uint8_t> seen(sys.locations.size(), 0);
    std::vector<std::pair<uint32_t, size_t>> stack;  // location, next edge to follow
    std::vector<uint32_t> post;                       // locations in postorder
    for (const Process& process : sys.processes) {
        post.clear();
        std::vector<uint32_t> roots;
        for (uint32_t l : process.locations)
            if (sys.locations[l].initial) roots.push_back(l);
        // The initial locations appear twice in roots; seen skips the repeats.
        roots.insert(roots.end(), process.locations.begin(), process.locations.end());
        for (uint32_t root : roots) {
            if (seen[root]) continue;
            seen[root] = 1;
            stack.emplace_back(root, 0);
            while (!stack.empty()) {
                const uint32_t l = stack.back().first;
                const std::vector<uint32_t>& edges = sys.locations[l].edges;
                if (stack.back().second == edges.size()) {
                    post.push_back(l);
                    stack.pop_back();
                    continue;
                }
                // The edge index advances before emplace_back, which may reallocate the stack and
                // move its entries.
                const uint32_t target = sys.edges[edges[stack.back().second++]].target;
                if (!seen[target]) {
                    seen[target] = 1;
                    stack.emplace_back(target, 0);
                }
            }
        }
        // A location is posted after all it leads to, so the reversal puts sources first: for A to
        // B to C, post is C, B, A and the numbers are A 0, B 1, C 2.
        for (size_t k = 0; k < post.size(); ++k) number[post[k]] = (uint32_t)(post.size() - 1 - k);
    }
    return number;
}

Rounds::Rounds(const System& sys, const std::vector<uint32_t>& number) : kind_(sys.edges.size(), 0) {
    for (size_t k = 0; k < sys.edges.size(); ++k) {
        const Edge& e = sys.edges[k];
        const bool closes = number[e.target] <= number[e.source];
        const bool self = e.target == e.source;
        bool timed = false;
        // A lower bound x >= 5 is stored as 0 - x <= -5, below ENCB_LEQ_ZERO; x >= 0 is not below
        // it and does not count.
        if (closes && e.hasGuard)
            for (const constraint_t& c : e.guard.fixed)
                timed = timed || (c.i == 0 && c.j != 0 && c.bound < ENCB_LEQ_ZERO);
        // A self-loop gets neither CLOSES nor MOVES, but may be TIMED and then starts a round
        // alone.
        kind_[k] = (uint8_t)((closes && !self ? CLOSES : 0) | (timed ? TIMED : 0) | (self ? 0 : MOVES));
    }
}

bool Rounds::starts(const uint32_t* edges) const {
    uint32_t moving = 0;
    bool closes = false;
    for (uint32_t k = 1; k <= edges[0]; ++k) {
        const uint8_t kind = kind_[edges[k]];
        if (kind & TIMED) return true;
        moving += (kind & MOVES) != 0;
        closes = closes || (kind & CLOSES) != 0;
    }
    return closes && moving >= 2;
}

bool parseRankingWaiting(const std::string& text, RankingWaiting* out) {
    static const struct {
        const char* name;
        RankingWaiting variant;
    } names[] = {{"rounds", RankingWaiting::Rounds},
                 {"both", RankingWaiting::Both},
                 {"ranking", RankingWaiting::Ranking},
                 {"waiting", RankingWaiting::Waiting}};
    for (const auto& n : names)
        if (text == n.name) {
            *out = n.variant;
            return true;
        }
    return false;
}

void WaitingList::push(uint32_t node, uint32_t rank, uint32_t place, uint32_t round) {
    if (order_ != Order::RW) {
        nodes_.push_back(node);
        return;
    }
    // The cast comes before the shift so that the round keeps its bits. Round 1, place 0 gives
    // 2^32 and so comes after round 0, place 7, which gives 7.
    heap_.push_back(Entry{(uint64_t)round << 32 | place, (uint64_t)(UINT32_MAX - rank) << 32 | seq_++, node});
    std::push_heap(heap_.begin(), heap_.end(), After());
}

uint32_t WaitingList::pop() {
    switch (order_) {
        // Taken nodes stay in nodes_; only head_ moves, which empty() and size() account for.
        case Order::BFS: return nodes_[head_++];
        case Order::DFS: {
            const uint32_t node = nodes_.back();
            nodes_.pop_back();
            return node;
        }
        case Order::RW: break;
    }
    // pop_heap moves the next node to the back, where it can be read and removed.
    std::pop_heap(heap_.begin(), heap_.end(), After());
    const uint32_t node = heap_.back().node;
    heap_.pop_back();
    return node;
}

bool WaitingList::OK() const {
    if (order_ != Order::RW) return head_ <= nodes_.size() && heap_.empty();
    return nodes_.empty() && std::is_heap(heap_.begin(), heap_.end(), After());
}

}  // namespace checker
