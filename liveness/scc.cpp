/*
 * Looks for a cycle carrying every mark with a single depth-first search. run() drives it: visit()
 * numbers a node and opens a component of its own, a step back to an active node merges
 * components, and pop() closes a component when its root is done. stack_ holds the search path,
 * activeStack_ the nodes of all open components in order of number, and roots_ one entry for each
 * open component. Once a merged component has all marks, buildLasso() can turn it into a path and
 * a cycle.
 */
#include "scc.h"

#include <algorithm>
#include <new>
#include <unordered_map>

namespace liveness {

using namespace checker;

Scc::Scc(LiveGraph& graph, const CycleOptions& options) : CycleSearch(graph, options) {}

void Scc::adopt() {
    // Existing entries keep their values; new nodes start as unmet and inactive.
    number_.resize(store_.size(), 0);
    active_.resize(store_.size(), 0);
}

void Scc::visit(uint32_t node) {
    // Counting starts at 1, because 0 stands for unmet.
    number_[node] = ++count_;
    active_[node] = 1;
    roots_.push_back(Root{count_, graph_.marks(store_.state(node))});
    activeStack_.push_back(node);
    ++stats_.visited;
    progress_.tick(stats_.visited, store_.size(), stack_.size());
    stack_.emplace_back();
    stats_.transitions += expander_.start(node, stack_.back());
    // Starting the expansion may have stored new nodes, which need entries before their numbers
    // are read.
    adopt();
}

void Scc::pop() {
    const uint32_t s = stack_.back().node;
    // If s is no longer the number of the last root, it was merged into a component whose root
    // lies further down the search path, and it stays active until that root is popped.
    if (roots_.back().number == number_[s]) {
        // s's component is complete: its states leave the active stack.
        roots_.pop_back();
        uint32_t u;
        do {
            u = activeStack_.back();
            activeStack_.pop_back();
            active_[u] = 0;
        } while (u != s);
    }
    expander_.finish(stack_.back());
    stack_.pop_back();
}

template <class Done>
bool Scc::pathInComponent(uint32_t rootNumber, Done done) {
    // Breadth first over the component's states, from the last node.
    std::unordered_map<uint32_t, uint32_t> parent;  // node -> index in order
    std::vector<uint32_t> order, from, stepAt, steps;
    // The start node is not put into parent, so the search can reach it again; this is how a path
    // back to the root, even a single self-loop, is found.
    order.push_back(lasso_.nodes.back());
    from.push_back(UINT32_MAX);
    stepAt.push_back(0);
    LiveCursor next;  // the store gets no node here: its states and zones stay put
    for (size_t head = 0; head < order.size(); ++head) {
        const uint32_t u = order[head];
        graph_.first(store_.state(u), store_.zone(u), next);
        while (graph_.next(next)) {
            const uint32_t t = store_.find(next.state(), next.zone());
            // The root is that of the topmost open component, so its members are exactly the
            // active nodes numbered rootNumber or higher.
            if (t == NO_NODE || !active_[t] || number_[t] < rootNumber || parent.count(t)) continue;
            const uint32_t* e = next.transition();
            parent[t] = (uint32_t)order.size();
            order.push_back(t);
            from.push_back((uint32_t)head);
            stepAt.push_back((uint32_t)steps.size());
            steps.insert(steps.end(), e, e + 1 + e[0]);
            if (!done(t)) continue;
            std::vector<uint32_t> path;
            // Follows the predecessors back to index 0, the start, which is left out because the
            // lasso already ends with it. The indices come out last step first, so the next loop
            // adds them in reverse.
            for (uint32_t i = (uint32_t)order.size() - 1; i != 0; i = from[i]) path.push_back(i);
            for (size_t j = path.size(); j-- > 0;) lasso_.add(order[path[j]], &steps[stepAt[path[j]]]);
            return true;
        }
    }
    return false;
}

void Scc::buildLasso(uint32_t root) {
    lasso_ = Lasso();
    size_t k = 0;
    // Relies on root being on the search path, as the root of an open component is. The edges
    // leading to a node are those last taken from the frame below it.
    for (; stack_[k].node != root; ++k) lasso_.add(stack_[k].node, k ? expander_.taken(stack_[k - 1]) : nullptr);
    lasso_.add(root, k ? expander_.taken(stack_[k - 1]) : nullptr);
    lasso_.cycleStart = k;
    const uint32_t rootNumber = number_[root];
    uint64_t have = graph_.marks(store_.state(root));
    const uint64_t all = graph_.allMarks();
    for (uint32_t bit = 0; bit < 64; ++bit) {
        const uint64_t m = (uint64_t)1 << bit;
        // A mark met by chance on an earlier path needs no path of its own, which is why the marks
        // along the cycle are gathered after each one.
        if (!(all & m) || (have & m)) continue;
        if (!pathInComponent(rootNumber, [&](uint32_t t) { return (graph_.marks(store_.state(t)) & m) != 0; }))
            break;
        for (size_t j = lasso_.cycleStart + 1; j < lasso_.nodes.size(); ++j) have |= graph_.marks(store_.state(lasso_.nodes[j]));
    }
    pathInComponent(rootNumber, [&](uint32_t t) { return t == root; });
}

CycleStats Scc::run() {
    const std::vector<uint32_t> roots = expander_.roots();
    adopt();
    const uint64_t all = graph_.allMarks();
    {
        MemoryReserve reserve;  // room for the report after a failed allocation
        try {
            for (uint32_t r : roots) {
                // An earlier root may already have reached this one.
                if (number_[r] != 0) continue;
                if (halt_.beforeVisit(stats_)) break;
                visit(r);
                while (!stack_.empty() && !stats_.cycle) {
                    uint32_t t;
                    if (!expander_.take(stack_.back(), &t, &stats_.transitions)) {
                        // take() also fails when the search has to stop; the node is then not
                        // finished and must not be popped.
                        if (halt_.stopped(stats_)) break;
                        pop();
                        continue;
                    }
                    // Taking a successor may have stored t just now, so number_ has to cover it
                    // before the test.
                    adopt();
                    if (number_[t] == 0) {
                        if (halt_.beforeVisit(stats_)) break;
                        visit(t);
                    } else if (active_[t]) {
                        // A cycle through t: merge the roots above it.
                        uint64_t marks = 0;
                        // With open roots 1, 3 and 5, a step to the node numbered 4 removes root 5
                        // and stops at 3, the component that holds node 4; the marks of 5 go to 3.
                        while (roots_.back().number > number_[t]) {
                            marks |= roots_.back().marks;
                            roots_.pop_back();
                        }
                        roots_.back().marks |= marks;
                        // Tested even when nothing was merged: a self-loop on a node with all
                        // marks is already an accepting cycle.
                        if (roots_.back().marks == all) {
                            stats_.cycle = true;
                            if (options_.lasso) {
                                // The active stack is in the order of the numbers: the root is found by bisection.
                                const uint32_t number = roots_.back().number;
                                const auto at = std::lower_bound(activeStack_.begin(), activeStack_.end(), number,
                                                                 [&](uint32_t node, uint32_t k) { return number_[node] < k; });
                                buildLasso(*at);
                            }
                        }
                    }
                }
                if (stats_.cycle || stats_.truncated) break;
            }
        } catch (const std::bad_alloc&) {
            halt_.outOfMemory(stats_);
            lasso_ = Lasso();  // it may have been left half built
        }
    }
    return finish();
}

bool Scc::OK() const {
    if (!store_.OK() || number_.size() != store_.size() || active_.size() != store_.size()) return false;
    for (size_t k = 1; k < roots_.size(); ++k)
        if (roots_[k - 1].number >= roots_[k].number) return false;
    for (uint32_t u : activeStack_)
        if (number_[u] == 0 || !active_[u]) return false;
    return lasso_.empty() || lasso_.OK();
}

}  // namespace liveness
