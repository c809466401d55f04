// Couvreur's SCC-based search for an accepting cycle in the generalised
// form (product.h): a cycle whose states have every mark between them, each
// label somewhere on it (and, with ticks, a tick somewhere on it).
//
// One depth-first search numbers the states as it meets them and keeps a
// stack of roots of the strongly connected components not yet complete, each
// with the union of the marks of its states. A step to a state of such a
// component merges every root above that state's number into the one below,
// with their marks: a cycle through these states exists, and once the marks
// of the merged component are complete, an accepting one. States are told
// apart by equality only (covering is no help here: a covered state's
// component need not be the covering one's).
//
// The lasso: the search path down to the component's root, then, inside the
// component, shortest paths from the root to a state with each missing mark
// in turn and back to the root (its states were all expanded, so their
// successors are recomputed and looked up in the store).
#ifndef KELVO_LIVENESS_SCC_H
#define KELVO_LIVENESS_SCC_H

#include <cstdint>
#include <vector>

#include "cycle_search.h"

namespace liveness {

class Scc : public CycleSearch {
public:
    Scc(LiveGraph& graph, const CycleOptions& options);

    // Runs the search. Throws RunError on a fault of the model.
    CycleStats run();

    // Returns: whether the store is consistent, the roots are in increasing
    // order of number and every active state has a number.
    bool OK() const;

private:
    struct Root {
        uint32_t number;
        uint64_t marks;
    };

    void visit(uint32_t node);
    void pop();
    // Gives the nodes stored since the last call their entries.
    void adopt();
    void buildLasso(uint32_t root);
    // Appends to lasso_ a shortest path of at least one step inside the
    // component from the lasso's last node to a node for which done(node)
    // holds. Returns: false when there is none (not expected).
    template <class Done>
    bool pathInComponent(uint32_t rootNumber, Done done);

    std::vector<uint32_t> number_;  // by node: 0 unmet, else the order it was met in
    std::vector<uint8_t> active_;   // by node: in a component not yet complete
    std::vector<Expansion> stack_;
    std::vector<Root> roots_;
    std::vector<uint32_t> activeStack_;
    uint32_t count_ = 0;
};

}  // namespace liveness

#endif  // KELVO_LIVENESS_SCC_H
