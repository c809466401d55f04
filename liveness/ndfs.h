// Nested depth-first search for an accepting cycle (product.h: a state that
// has every mark), in the form with four colours (Gaiser and Schwoon, 2009):
// white (not met), cyan (on the blue stack), blue (done by the blue search),
// red (done by a red search, or known to reach no accepting cycle). The blue
// search visits states in depth-first order; when an accepting state s is
// done and not all its successors are red, a red search from s looks for a
// cyan state: s's own stack, hence a cycle through s. A blue step from s to
// a cyan t closes a cycle as well when s or t is accepting.
//
// Subsumption (Laarman, Olesen, Dalsgaard, Larsen and van de Pol, CAV 2013),
// on when CycleOptions::subsumption is set. A state (q, Z) is covered by
// (q, Z') when Z is included in Z'; then (q, Z') simulates (q, Z) (the zone
// graph is a simulation graph of the automaton and a larger zone lets every
// run go on that a smaller one lets go on), so an accepting cycle from
// (q, Z) yields an infinite accepting path, hence an accepting cycle, from
// (q, Z'). Two rules follow:
//  - A successor covered by a red state is red: red states reach no accepting
//    cycle (every accepting state they reach had its red search, which found
//    none), so neither does what they cover. This prunes both searches.
//  - A successor t in the red search from s that covers a cyan state c
//    proves a cycle: c reaches s, s reaches t, and t simulates c, so the
//    path c ... s repeats from t for ever, through states with s's
//    locations, accepting. The same holds in the blue search for a step
//    s -> t with s or t accepting. The cycle so proven is not one of the
//    stored graph; when a lasso is wanted (CycleOptions::lasso) the rule is
//    left out and only the exact cycles above are reported.
// Covering by blue or cyan states does not prune: a blue state may still lie
// on an accepting cycle that its own red search has not been started for.
#ifndef KELVO_LIVENESS_NDFS_H
#define KELVO_LIVENESS_NDFS_H

#include <cstdint>
#include <vector>

#include "cycle_search.h"

namespace liveness {

class Ndfs : public CycleSearch {
public:
    Ndfs(LiveGraph& graph, const CycleOptions& options);

    // Runs the search; it stops early (stats truncated, no cycle) at the
    // limits of the options. Throws RunError on a fault of the model.
    CycleStats run();

    // Returns: whether the store is consistent, the cyan nodes are exactly
    // those of the blue stack (none once run() found no cycle), the red
    // lists and cyan counts of the discrete states match the colours, and
    // a lasso, when there is one, is well formed.
    bool OK() const;

private:
    enum Color : uint8_t { WHITE, CYAN, BLUE, RED };
    struct Frame {
        Expansion e;
        bool allRed;
    };

    // Pushes a frame for node with its successors.
    void push(std::vector<Frame>& stack, uint32_t node);
    void pop(std::vector<Frame>& stack);
    // Takes f's next successor into *t. Returns: false when none is left.
    bool take(Frame& f, uint32_t* t);
    // Gives the nodes stored since the last call their colour and acceptance.
    void adopt();
    // Returns: true when the search is to stop (a cycle or the limit).
    bool blue(uint32_t root);
    bool red(uint32_t seed);
    // Subsumption: colours t red when a red node covers it; returns whether
    // t covers a cyan node (checked only when cyanCheck is set).
    bool cover(uint32_t t, bool cyanCheck);
    void buildLasso(uint32_t target);
    // Colours node, keeping the red lists and cyan counts of the discrete states.
    void setColor(uint32_t node, Color c);

    std::vector<uint8_t> color_;
    std::vector<uint8_t> accepting_;
    // For the covering tests, by discrete state: its red nodes (linked
    // through redNext_, by node) and how many of its nodes are cyan.
    std::vector<uint32_t> redFirst_, redNext_, cyanCount_;
    std::vector<Frame> blue_, red_;
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_NDFS_H
