/*
 * Looks for an accepting cycle with two nested depth-first searches. blue() keeps the nodes of its
 * stack cyan; when an accepting node has no successors left and not all were red, red() searches
 * from it for a cyan node, which closes a cycle. Finished nodes turn blue or red, and red ones are
 * not entered again. Both searches return true to stop, for a cycle or for a limit, and stats_
 * tells which. They share the expander's arena, so the red stack must be empty before the blue one
 * goes on.
 */
#include "ndfs.h"

#include <algorithm>
#include <new>

namespace liveness {

using namespace checker;

Ndfs::Ndfs(LiveGraph& graph, const CycleOptions& options) : CycleSearch(graph, options) {}

// Must follow whatever can add nodes to the store, since color_ and accepting_ are indexed by node
// id.
void Ndfs::adopt() {
    for (uint32_t n = (uint32_t)color_.size(); n < store_.size(); ++n) {
        color_.push_back(WHITE);
        accepting_.push_back(graph_.accepting(store_.state(n)));
    }
}

void Ndfs::push(std::vector<Frame>& stack, uint32_t node) {
    ++stats_.visited;
    progress_.tick(stats_.visited, store_.size(), blue_.size() + red_.size());
    stack.emplace_back();
    stack.back().allRed = true;
    stats_.transitions += expander_.start(node, stack.back().e);
    adopt();
}

bool Ndfs::take(Frame& f, uint32_t* t) {
    if (!expander_.take(f.e, t, &stats_.transitions)) return false;
    adopt();
    return true;
}

void Ndfs::pop(std::vector<Frame>& stack) {
    expander_.finish(stack.back().e);
    stack.pop_back();
}

// Keeps the cyan count and the red list of the discrete state in step with the colour. A node that
// is red already must not be made red again: as head of its list it would be linked to itself, and
// cover() could loop for ever.
void Ndfs::setColor(uint32_t node, Color c) {
    const uint32_t d = store_.discrete(node);
    if (d >= redFirst_.size()) {
        redFirst_.resize(store_.discreteCount(), NO_NODE);
        cyanCount_.resize(store_.discreteCount(), 0);
    }
    if (redNext_.size() < color_.size()) redNext_.resize(color_.size(), NO_NODE);
    if (color_[node] == CYAN) --cyanCount_[d];
    color_[node] = c;
    if (c == CYAN) ++cyanCount_[d];
    if (c == RED) {
        redNext_[node] = redFirst_[d];
        redFirst_[d] = node;
    }
}

// If a red node of the same discrete state has a zone that includes t's, t turns red unsearched: a
// red x <= 5 covers x <= 3. That returns false, so callers must look at t's colour again. True
// means that t's zone includes a cyan node's, which proves a cycle without closing it.
bool Ndfs::cover(uint32_t t, bool cyanCheck) {
    const dbm::dbm_t& z = store_.zone(t);
    const uint32_t d = store_.discrete(t);
    if (d < redFirst_.size())
        for (uint32_t n = redFirst_[d]; n != NO_NODE; n = redNext_[n])
            if (z <= store_.zone(n)) {
                setColor(t, RED);
                ++stats_.subsumed;
                return false;
            }
    if (!cyanCheck || d >= cyanCount_.size() || cyanCount_[d] == 0) return false;
    for (uint32_t n = store_.first(t); n != NO_NODE; n = store_.next(n))
        if (n != t && color_[n] == CYAN && store_.zone(n) <= z) return true;
    return false;
}

// Needs both stacks as they stood when target was taken, since each frame's last successor is the
// next frame's node. With blue nodes 4, 7, 9, red nodes 9, 5 and target 7 it gives 4 7 9 5 7 with
// cycleStart 1.
void Ndfs::buildLasso(uint32_t target) {
    lasso_ = Lasso();
    for (size_t k = 0; k < blue_.size(); ++k) {
        if (blue_[k].e.node == target) lasso_.cycleStart = k;
        lasso_.add(blue_[k].e.node, k ? expander_.taken(blue_[k - 1].e) : nullptr);
    }
    // The red stack starts at the blue top (the seed) and is entered by the
    // seed's red frame, not its blue one.
    for (size_t k = 1; k < red_.size(); ++k) lasso_.add(red_[k].e.node, expander_.taken(red_[k - 1].e));
    const std::vector<Frame>& last = red_.empty() ? blue_ : red_;
    lasso_.add(target, expander_.taken(last.back().e));
}

bool Ndfs::red(uint32_t seed) {
    push(red_, seed);
    while (!red_.empty()) {
        uint32_t t;
        if (!take(red_.back(), &t)) {
            if (halt_.stopped(stats_)) return true;
            pop(red_);
            continue;
        }
        // The seed itself is still cyan here, so a way back to it counts as well.
        if (color_[t] == CYAN) {
            stats_.cycle = true;
            buildLasso(t);
            return true;
        }
        if (color_[t] != BLUE) continue;
        if (options_.subsumption && cover(t, !options_.lasso)) {
            stats_.cycle = true;
            return true;
        }
        if (color_[t] != BLUE) continue;  // covered by a red state
        if (halt_.beforeVisit(stats_)) return true;
        setColor(t, RED);
        ++stats_.visitedRed;
        push(red_, t);
    }
    return false;
}

bool Ndfs::blue(uint32_t root) {
    setColor(root, CYAN);
    push(blue_, root);
    while (!blue_.empty()) {
        uint32_t t;
        if (!take(blue_.back(), &t)) {
            // Comes before the colouring: a node whose successors were cut short must not pass for
            // finished.
            if (halt_.stopped(stats_)) return true;
            const uint32_t s = blue_.back().e.node;
            if (blue_.back().allRed) {
                setColor(s, RED);
            } else if (accepting_[s]) {
                if (red(s)) return true;
                setColor(s, RED);
            } else {
                setColor(s, BLUE);
            }
            pop(blue_);
            // The parent learns t's final colour only here, as t was still cyan when it was
            // pushed.
            if (color_[s] != RED && !blue_.empty()) blue_.back().allRed = false;
            continue;
        }
        // Valid until the next push onto blue_, which may move the frames.
        Frame& f = blue_.back();
        const uint32_t s = f.e.node;
        if (color_[t] == CYAN) {
            if (accepting_[s] || accepting_[t]) {
                stats_.cycle = true;
                buildLasso(t);
                return true;
            }
            f.allRed = false;
            continue;
        }
        if (color_[t] == WHITE && options_.subsumption &&
            cover(t, !options_.lasso && (accepting_[s] || accepting_[t]))) {
            stats_.cycle = true;
            return true;
        }
        if (color_[t] == WHITE) {
            if (halt_.beforeVisit(stats_)) return true;
            setColor(t, CYAN);
            push(blue_, t);
        } else if (color_[t] != RED) {
            f.allRed = false;
        }
    }
    return false;
}

CycleStats Ndfs::run() {
    // Outside the try below, so a failed allocation here goes to the caller.
    const std::vector<uint32_t> roots = expander_.roots();
    adopt();
    {
        MemoryReserve reserve;  // room for the report after a failed allocation
        try {
            for (uint32_t r : roots) {
                if (color_[r] != WHITE) continue;
                // Without the cyan check the result is false; what counts is whether r has turned
                // red.
                if (options_.subsumption) cover(r, false);
                if (color_[r] == WHITE && (halt_.beforeVisit(stats_) || blue(r))) break;
            }
        } catch (const std::bad_alloc&) {
            halt_.outOfMemory(stats_);
            lasso_ = Lasso();  // it may have been left half built
        }
    }
    return finish();
}

bool Ndfs::OK() const {
    if (!store_.OK() || color_.size() != store_.size() || accepting_.size() != store_.size()) return false;
    // The cyan nodes are the blue stack's, each once; the cyan counts and
    // red lists of the discrete states agree with the colours.
    std::vector<uint8_t> onStack(color_.size(), 0);
    for (const Frame& f : blue_)
        if (onStack[f.e.node]++ != 0 || color_[f.e.node] != CYAN) return false;
    std::vector<uint32_t> cyan(store_.discreteCount(), 0);
    std::vector<uint32_t> red(store_.discreteCount(), 0);
    for (uint32_t n = 0; n < color_.size(); ++n) {
        if ((color_[n] == CYAN) != (onStack[n] != 0)) return false;
        cyan[store_.discrete(n)] += color_[n] == CYAN;
        red[store_.discrete(n)] += color_[n] == RED;
    }
    for (uint32_t d = 0; d < store_.discreteCount(); ++d) {
        if ((d < cyanCount_.size() ? cyanCount_[d] : 0) != cyan[d]) return false;
        uint32_t listed = 0;
        for (uint32_t n = d < redFirst_.size() ? redFirst_[d] : NO_NODE; n != NO_NODE; n = redNext_[n]) {
            if (color_[n] != RED || store_.discrete(n) != d) return false;
            ++listed;
        }
        if (listed != red[d]) return false;
    }
    // Only a cycle or a stop may leave frames behind.
    if (!stats_.cycle && !stats_.truncated && (!blue_.empty() || !red_.empty())) return false;
    return lasso_.empty() || lasso_.OK();
}

}  // namespace liveness
