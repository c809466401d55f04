// The waiting list of the reachability search: the stored nodes still to
// expand, and the order in which they are taken.
//
//   BFS  oldest first.
//   DFS  newest first.
//   RW   ranking and waiting: the node of the earliest round first; in a
//        round, the node whose discrete state lies earliest in the
//        topological order of the locations; among those, the node of
//        highest rank; then oldest first.
//
// Why RW. Under covering, a breadth-first search often reaches a discrete
// state first by a short path with a small zone, expands it, and only later
// reaches it by a longer path with a larger zone that covers the first: the
// whole subtree below the small zone was explored for nothing (and its
// frontier still waits to be explored, each of its nodes to be covered later
// one by one). Two remedies, after Herbreteau and Tran (FORMATS 2015), and a
// third that keeps the first from running ahead around cycles:
//
//   Waiting. Each process's locations are numbered in a topological order
//   of its automaton (reverse postorder of a depth-first search from its
//   initial locations; the edges that close a cycle are left out), and a
//   discrete state gets the sum of its processes' numbers (its place).
//   Taking the smallest place first postpones a node while nodes of states
//   that may still lead to its state wait: the paths of different lengths
//   into a location then arrive, and are merged by covering, before the
//   zone there is expanded.
//
//   Ranking (among nodes of the same place). A node gets the rank of the
//   node it came from or, when storing it removed (covered) stored nodes,
//   one more than the highest rank among them if that is more; nodes of
//   higher rank are taken first. So once a larger zone has covered a
//   smaller one, its subtree is explored ahead of what is left of the
//   smaller one's: the successors it produces then cover the nodes that the
//   smaller zone's subtree left waiting before they are expanded.
//
//   Rounds. An edge that closes a cycle leads to a smaller place, so the
//   successors past it are taken before the nodes that still wait at the
//   larger places behind them: waiting alone lets the search run round a
//   cycle again and again ahead of its own stragglers, whose larger zones
//   then cover, one lap later, everything it expanded meanwhile (the token
//   ring of examples/models/fddi.py: 183 nodes visited per node stored at
//   14 stations, against 62 breadth first). A node's round counts the steps
//   on its path that start a new lap: a step in which two or more processes
//   move and one of them closes a cycle (the token handed on past the end
//   of the ring), or an edge closing a cycle that a constant lower bound on
//   a clock guards (a timeout or a tick: only time passing enables it).
//   Earlier rounds go first. A step that closes a cycle of one process and
//   needs no time (a retry in Fischer's protocol) starts no round, so the
//   paths through such loops still meet the others before the zones are
//   expanded, as waiting intends.
//
// The order compares the round, then the place, then the rank, then the
// age. The variants (RankingWaiting) keep some of the keys only, to compare
// them: the paper's two remedies alone and together, and all three (the
// order of -s rw).
//
// Every order explores every node that stays stored: the verdict never
// depends on it, only the visited counts and the point where the search
// stops when the labels are reached.
#ifndef KELVO_CHECKER_WAITING_H
#define KELVO_CHECKER_WAITING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"
#include "system.h"

namespace checker {

// Returns: for every location of sys (by location id), its number in a
// topological order of its process's automaton: a depth-first search from
// the process's initial locations (then from any location not reached, in
// id order) numbers the locations in reverse postorder, so that every edge
// not closing a cycle of the search leads from a smaller number to a larger.
// Numbers start at 0 in each process.
std::vector<uint32_t> topologicalLocations(const System& sys);

// Which steps start a new round (see above), from the numbers of
// topologicalLocations().
class Rounds {
public:
    Rounds(const System& sys, const std::vector<uint32_t>& number);
    // Returns: whether the step by the edges (edge count, then the edges)
    // starts a new round.
    bool starts(const uint32_t* edges) const;

private:
    enum : uint8_t { CLOSES = 1, TIMED = 2, MOVES = 4 };
    std::vector<uint8_t> kind_;  // by edge: CLOSES (a cycle, not a self-loop), TIMED (a cycle, behind a lower bound), MOVES
};

// The keys that RW compares (see above): all three (the default), or
// the paper's: ranking and waiting together, ranking alone, waiting alone.
enum class RankingWaiting { Rounds, Both, Ranking, Waiting };

// Returns: whether text names a variant (rounds, both, ranking, waiting);
// *out is set only then.
bool parseRankingWaiting(const std::string& text, RankingWaiting* out);

class WaitingList {
public:
    explicit WaitingList(Order order) : order_(order) {}

    // Adds node. rank, place and round serve RW alone (see above): the
    // node's rank, the topological place of its discrete state and the
    // node's round.
    void push(uint32_t node, uint32_t rank = 0, uint32_t place = 0, uint32_t round = 0);
    bool empty() const { return order_ == Order::RW ? heap_.empty() : head_ == nodes_.size(); }
    size_t size() const { return order_ == Order::RW ? heap_.size() : nodes_.size() - head_; }
    // Returns and removes the next node. Precondition (not checked): !empty().
    uint32_t pop();

    // Returns: whether the heap of RW is a heap (the other orders have no
    // invariant to check).
    bool OK() const;

private:
    // The keys packed so that one comparison of (major, minor) orders two
    // entries: major the round, then the place; minor the rank (inverted:
    // higher first), then the push order (a node is pushed once, so it fits
    // 32 bits as the node ids do).
    struct Entry {
        uint64_t major, minor;
        uint32_t node;
    };
    // Whether a is taken after b (a functor, so that the heap's code has it
    // inline).
    struct After {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.major != b.major ? a.major > b.major : a.minor > b.minor;
        }
    };

    Order order_;
    std::vector<uint32_t> nodes_;  // BFS, DFS
    size_t head_ = 0;              // BFS: the next node to take
    std::vector<Entry> heap_;      // RW: a binary heap, the next node first
    uint32_t seq_ = 0;
};

}  // namespace checker

#endif  // KELVO_CHECKER_WAITING_H
