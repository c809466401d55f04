// The waiting list of the reachability search: the stored nodes still to
// expand, and the order in which they are taken.
//
//   BFS  oldest first.
//   DFS  newest first.
//   RW   waiting and ranking: the node whose discrete state lies earliest
//        in the topological order of the locations first; among those, the
//        node of highest rank; then oldest first.
//
// Why RW. Under covering, a breadth-first search often reaches a discrete
// state first by a short path with a small zone, expands it, and only later
// reaches it by a longer path with a larger zone that covers the first: the
// whole subtree below the small zone was explored for nothing (and its
// frontier still waits to be explored, each of its nodes to be covered later
// one by one). Two remedies, taken together:
//
//   Waiting. Each process's locations are numbered in a topological order
//   of its automaton (reverse postorder of a depth-first search from its
//   initial locations; the edges that close a cycle are left out), and a
//   discrete state gets the sum of its processes' numbers. Taking the
//   smallest sum first postpones a node while nodes of states that may
//   still lead to its state wait: the paths of different lengths into a
//   location then arrive, and are merged by covering, before the zone there
//   is expanded. On a cycle the order restarts, which is what the left-out
//   edges allow.
//
//   Ranking (among nodes of the same place). A node gets the rank of the
//   node it came from or, when storing it removed (covered) stored nodes,
//   one more than the highest rank among them if that is more; nodes of
//   higher rank are taken first. So once a larger zone has covered a smaller one, its subtree is
//   explored ahead of what is left of the smaller one's: the successors it
//   produces then cover the nodes that the smaller zone's subtree left
//   waiting before they are expanded. Ranks only grow along a path, and a
//   rank counts the coverings met on the way to a node.
//
// Waiting comes first: measured on the benchmark families, ranking ahead of
// it explores several times more nodes than breadth-first search on some
// (ranks inherited along paths turn the search depth-first around each
// covering), whereas waiting first visits within 1 % of the stored count on
// Fischer's protocol, FDDI's and the CSMA/CD families. Where processes run
// around long cycles out of phase with each other (the token ring of
// examples/models/fddi.py, critical_region.py) the sum of places misleads
// and RW visits more than breadth-first search: it is not the default.
//
// Every order explores every node that stays stored: the verdict never
// depends on it, only the visited counts and the point where the search
// stops when the labels are reached.
#ifndef KELVO_CHECKER_WAITING_H
#define KELVO_CHECKER_WAITING_H

#include <cstddef>
#include <cstdint>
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

class WaitingList {
public:
    explicit WaitingList(Order order) : order_(order) {}

    // Adds node. rank and place serve RW alone (see above): the node's rank
    // and the topological place of its discrete state.
    void push(uint32_t node, uint32_t rank = 0, uint32_t place = 0);
    bool empty() const { return order_ == Order::RW ? heap_.empty() : head_ == nodes_.size(); }
    size_t size() const { return order_ == Order::RW ? heap_.size() : nodes_.size() - head_; }
    // Returns and removes the next node. Precondition (not checked): !empty().
    uint32_t pop();

    // Returns: whether the heap of RW is a heap (the other orders have no
    // invariant to check).
    bool OK() const;

private:
    struct Entry {
        uint32_t rank, place;
        uint64_t seq;  // push order
        uint32_t node;
    };
    // Returns: whether a is taken after b.
    static bool after(const Entry& a, const Entry& b) {
        if (a.place != b.place) return a.place > b.place;
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.seq > b.seq;
    }

    Order order_;
    std::vector<uint32_t> nodes_;  // BFS, DFS
    size_t head_ = 0;              // BFS: the next node to take
    std::vector<Entry> heap_;      // RW: a binary heap, the next node first
    uint64_t seq_ = 0;
};

}  // namespace checker

#endif  // KELVO_CHECKER_WAITING_H
