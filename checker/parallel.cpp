#include "parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <new>
#include <thread>

#include "dbm/extrapolation.h"
#include "dbm/fed/fed.h"
#include "dbm/storage.h"
#include "packed_state.h"

namespace checker {

namespace {

using Clock = std::chrono::steady_clock;

// In the sum of the sync that closes a round, a worker that wants the search
// to stop adds STOP; the sizes of the next levels stay far below it.
constexpr uint64_t STOP = (uint64_t)1 << 48;

// A batch is handed over after the node whose successors brought it to
// FLUSH_RECORDS records, and every FLUSH_NODES nodes whatever it holds (and at
// the end of the expansion phase): soon enough that the owner stores the
// successor before it expands the nodes of the level it covers, in large
// enough pieces that the queues' locks cost little.
constexpr uint32_t FLUSH_RECORDS = 32;
constexpr uint32_t FLUSH_NODES = 32;

// Without rounds: a worker begins level L only once every node of the levels
// below L - LEVELS_AHEAD is expanded and every successor of level
// L - LEVELS_AHEAD has reached its owner's store (see parallel.h).
constexpr uint64_t LEVELS_AHEAD = 1;

// Without rounds: a worker that has at least twice this many nodes left in
// its level while others have nothing to do hands this many to them as
// expansion tasks (see parallel.h).
constexpr uint32_t TASK_NODES = 16;

// The nodes a worker is to expand without rounds: by level, each level in
// the order stored.
class LevelQueue {
public:
    void push(uint32_t node, uint64_t at) {
        if (levels_.empty()) base_ = at;
        for (; at < base_; --base_) levels_.emplace_front();
        while (at - base_ >= levels_.size()) levels_.emplace_back();
        levels_[(size_t)(at - base_)].nodes.push_back(node);
        ++size_;
    }
    // Returns: whether a node is waiting; if so, the first of the lowest
    // level, and that level.
    bool front(uint32_t& node, uint64_t& at) {
        while (!levels_.empty() && levels_.front().head == levels_.front().nodes.size()) {
            levels_.pop_front();
            ++base_;
        }
        if (levels_.empty()) return false;
        node = levels_.front().nodes[levels_.front().head];
        at = base_;
        return true;
    }
    // Returns: the nodes left in the level front() gave.
    size_t leftInFront() const { return levels_.empty() ? 0 : levels_.front().nodes.size() - levels_.front().head; }
    // Drops the node front() gave.
    void pop() {
        ++levels_.front().head;
        --size_;
    }
    size_t size() const { return size_; }

private:
    struct Level {
        std::vector<uint32_t> nodes;
        size_t head = 0;  // the nodes before it are taken
    };
    std::deque<Level> levels_;  // from level base_ on
    uint64_t base_ = 0;
    size_t size_ = 0;
};

}  // namespace

// Without rounds: by level, over all the workers, the successors not yet
// done (open: made and neither covered when offered nor expanded or dropped
// as a node) and those sent and not yet offered to their owner's store
// (unoffered). Levels share cells modulo RING; the levels with open
// successors never span more than LEVELS_AHEAD + 2 (see parallel.h), so no
// two of them share a cell.
struct ParallelSearch::LevelBook {
    static constexpr uint32_t RING = 8;
    struct alignas(64) Cell {
        std::atomic<int64_t> open{0}, unoffered{0};
    };
    static_assert(LEVELS_AHEAD + 2 <= RING, "open levels would share cells");
    Cell cells[RING];
    Cell& at(uint64_t level) { return cells[level % RING]; }
    // Whether level may be begun: every successor of level - LEVELS_AHEAD
    // offered and none of the level below it open. The levels further down
    // hold nothing open once a node of level exists (see parallel.h).
    bool mayBegin(uint64_t level) {
        if (level <= LEVELS_AHEAD) return true;
        const uint64_t present = level - LEVELS_AHEAD;
        return at(present).unoffered.load(std::memory_order_seq_cst) == 0 &&
               at(present - 1).open.load(std::memory_order_seq_cst) == 0;
    }
};

// Whether the locations of a discrete state carry all the searched labels
// (as Search::carriesLabels).
class LabelTest {
public:
    LabelTest(const System& sys, const std::vector<uint32_t>& labels)
        : mask_(sys.locations.size(), 0), processes_((uint32_t)sys.processes.size()) {
        for (size_t k = 0; k < labels.size() && k < 64; ++k) {
            want_ |= (uint64_t)1 << k;
            for (size_t l = 0; l < sys.locations.size(); ++l)
                for (uint32_t id : sys.locations[l].labels)
                    if (id == labels[k]) mask_[l] |= (uint64_t)1 << k;
        }
    }
    bool wanted() const { return want_ != 0; }
    bool operator()(const int32_t* state) const {
        uint64_t have = 0;
        for (uint32_t p = 0; p < processes_; ++p) have |= mask_[state[p]];
        return have == want_;
    }

private:
    std::vector<uint64_t> mask_;  // by location: bits of the searched labels it carries
    uint64_t want_ = 0;
    uint32_t processes_;
};

struct ParallelSearch::Worker {
    Worker(std::unique_ptr<SymbolicGraph> g, const SearchOptions& o, uint32_t id, uint32_t count)
        : id(id),
          graph(std::move(g)),
          store(graph->stateSize(), graph->dim(), o.cover, o.keepGraph, graph->refCount()),
          out(count),
          lower(graph->dim()),
          upper(graph->dim()) {
        for (const std::shared_ptr<StateTest>& t : o.tests) tests.push_back(t->clone());
        // The store as the one-thread search has it: states packed into the
        // bits of their domains, and under aLU and aM the stored zones
        // extrapolated with the bounds of their state.
        std::vector<int32_t> low, high;
        stateDomains(graph->system(), low, high);
        if (low.size() == graph->stateSize()) store.packStates(StatePacking(low, high));
        if (o.storedExtrapolation != Extrapolation::None && (o.cover == Cover::ALU || o.cover == Cover::AM)) {
            storedExtrapolation = o.storedExtrapolation;
            store.prepareStored(&Worker::extrapolateStored, this);
        }
    }

    // The store's Prepare: extrapolates zone with the bounds that offer()
    // computed for its state (in lower and upper).
    static void extrapolateStored(void* worker, int32_t* zone) {
        Worker& w = *static_cast<Worker*>(worker);
        const uint32_t dim = w.graph->dim();
        switch (w.storedExtrapolation) {
            case Extrapolation::M:
            case Extrapolation::MPlus:
                w.max.resize(dim);
                for (uint32_t i = 0; i < dim; ++i) w.max[i] = std::max(w.lower[i], w.upper[i]);
                if (w.storedExtrapolation == Extrapolation::M)
                    dbm_extrapolateMaxBounds(zone, dim, w.max.data());
                else
                    dbm_diagonalExtrapolateMaxBounds(zone, dim, w.max.data());
                break;
            case Extrapolation::LU: dbm_extrapolateLUBounds(zone, dim, w.lower.data(), w.upper.data()); break;
            case Extrapolation::LUPlus:
                dbm_diagonalExtrapolateLUBounds(zone, dim, w.lower.data(), w.upper.data());
                break;
            case Extrapolation::None: break;
        }
    }

    uint32_t id;
    std::unique_ptr<SymbolicGraph> graph;
    PassedStore store;
    std::vector<std::shared_ptr<StateTest>> tests;  // clones of the options' goal tests
    std::vector<uint32_t> level, next;  // rounds: the nodes to expand in this round, and those stored for the next
    LevelQueue queue;                   // without rounds: the nodes to expand
    std::vector<Batch> out;             // by owner: the batch being filled
    std::vector<int32_t> lower, upper;  // scratch: the bounds of aLU and aM covering
    std::vector<int32_t> max;           // scratch: max(lower, upper) for the stored extrapolation under aM
    Extrapolation storedExtrapolation = Extrapolation::None;
    // keepGraph, by node: the parent and the offset of the transition in edgeArena.
    std::vector<uint32_t> parentWorker, parentNode, edgeAt, edgeArena;
    NodeRef reached;  // the first goal this worker expanded (it may be another worker's node)
    bool truncated = false;
    StopReason stopReason = StopReason::None;
    WorkerStats stats;
    std::exception_ptr error;
    // The counts so far, read by worker 0 for the progress lines.
    std::atomic<uint64_t> visitedSoFar{0}, storedSoFar{0};
    std::atomic<size_t> waitingSoFar{0}, bytesSoFar{0};
    // Without rounds: the changes to the open counts of the level book not
    // yet applied, by cell.
    int64_t openChange[LevelBook::RING] = {};
};

ParallelSearch::ParallelSearch(const System& sys, const GraphMaker& makeGraph, const SearchOptions& options,
                               uint32_t workers)
    : sys_(sys),
      options_(options),
      ownTransport_(new ThreadTransport(workers)),
      transport_(*ownTransport_),
      threads_(ownTransport_.get()),
      levels_(new LevelBook) {
    for (uint32_t w = 0; w < workers; ++w) workers_.emplace_back(new Worker(makeGraph(), options, w, workers));
}

ParallelSearch::ParallelSearch(const System& sys, const GraphMaker& makeGraph, const SearchOptions& options,
                               Transport& transport, uint32_t first, uint32_t local)
    : sys_(sys), options_(options), transport_(transport), first_(first) {
    for (uint32_t w = first; w < first + local; ++w)
        workers_.emplace_back(new Worker(makeGraph(), options, w, transport.workers()));
}

ParallelSearch::~ParallelSearch() = default;

const WorkerStats& ParallelSearch::workerStats(uint32_t w) const { return local(w)->stats; }
const PassedStore& ParallelSearch::store(uint32_t w) const { return local(w)->store; }

NodeRef ParallelSearch::reached() const {
    for (const auto& w : workers_)
        if (w->reached.worker != NO_WORKER) return w->reached;
    return NodeRef{};
}

NodeRef ParallelSearch::parentOf(NodeRef n) const {
    const Worker& w = *local(n.worker);
    if (w.parentWorker[n.node] == NO_WORKER) return n;
    return NodeRef{w.parentWorker[n.node], w.parentNode[n.node]};
}

const uint32_t* ParallelSearch::edgesOf(NodeRef n) const {
    const Worker& w = *local(n.worker);
    return &w.edgeArena[w.edgeAt[n.node]];
}

std::vector<RunStep> ParallelSearch::runToReached() const {
    std::vector<RunStep> run;
    NodeRef n = reached();
    if (n.worker == NO_WORKER || !options_.keepGraph || workers_.size() != workers()) return run;
    const uint32_t dim = workers_[0]->graph->dim();
    const uint32_t cells = dim * dim;
    for (;;) {
        const PassedStore& store = local(n.worker)->store;
        RunStep step;
        const int32_t* s = store.state(store.stateOf(n.node));
        step.state.assign(s, s + store.stateSize());
        const int32_t* z = store.zoneOf(n.node);
        step.zone.assign(z, z + cells);
        const uint32_t* e = edgesOf(n);
        step.edges.assign(e, e + 1 + e[0]);
        run.push_back(std::move(step));
        const NodeRef p = parentOf(n);
        if (p.worker == n.worker && p.node == n.node) break;
        n = p;
    }
    std::reverse(run.begin(), run.end());
    return run;
}

bool ParallelSearch::OK() const {
    const uint32_t count = workers();
    for (const auto& wp : workers_) {
        const Worker& w = *wp;
        if (!w.store.OK()) return false;
        for (uint32_t s = 0; s < w.store.discreteCount(); ++s)
            if (ownerOf(w.store.state(s), w.store.stateSize(), count) != w.id) return false;
        if (!options_.keepGraph) continue;
        const uint32_t nodes = w.store.nodeCount();
        if (w.parentWorker.size() != nodes || w.parentNode.size() != nodes || w.edgeAt.size() != nodes) return false;
        for (uint32_t n = 0; n < nodes; ++n) {
            if (w.edgeAt[n] >= w.edgeArena.size()) return false;
            const uint32_t pw = w.parentWorker[n];
            if (pw == NO_WORKER) continue;
            if (pw >= count) return false;
            const Worker* p = local(pw);
            if (p != nullptr && w.parentNode[n] >= p->store.nodeCount()) return false;
        }
    }
    return true;
}

void ParallelSearch::work(Worker& w) {
    // The class layer's records of this worker (successor zones, the zone
    // being expanded) live in a storage of its own unless it runs on the
    // caller's thread; all of them go before the storage does.
    std::unique_ptr<dbm::Storage> storage;
    if (&w != workers_[0].get()) storage.reset(new dbm::Storage);
    std::unique_ptr<dbm::StorageScope> scope;
    if (storage) scope.reset(new dbm::StorageScope(*storage));

    const uint32_t count = workers();
    SymbolicGraph& graph = *w.graph;
    const uint32_t stateSize = graph.stateSize();
    const uint32_t dim = graph.dim();
    const uint32_t cells = dim * dim;
    const bool needBounds =
            options_.cover == Cover::ALU || options_.cover == Cover::AM || options_.cover == Cover::Sync;
    const bool keepGraph = options_.keepGraph;
    const bool rounds = threads_ == nullptr;
    const LabelTest carriesLabels(sys_, options_.labels);
    const bool goalWanted = carriesLabels.wanted() || !w.tests.empty();
    StopCondition* const condition = options_.stop;
    const Clock::time_point t0 = Clock::now();
    double nextProgress = 1.0;
    bool stop = false;  // this worker wants the search to stop
    uint64_t level = 0;  // the breadth-first level of the nodes being expanded

    // Offers (state, zone) to the store, reached from parent (NO_WORKER:
    // initial) by the transition edges (count first), at breadth-first
    // level at.
    auto offer = [&](const int32_t* state, const int32_t* zone, uint32_t pw, uint32_t pn, const uint32_t* edges,
                     uint64_t at) {
        if (needBounds) graph.bounds(state, w.lower.data(), w.upper.data());
        const PassedStore::Added added = w.store.add(state, zone, w.lower.data(), w.upper.data());
        if (added.covered) {
            ++w.stats.covered;
            if (!rounds) --w.openChange[at % LevelBook::RING];
            return;
        }
        if (rounds)
            w.next.push_back(added.node);
        else
            w.queue.push(added.node, at);
        if (!keepGraph) return;
        w.parentWorker.push_back(pw);
        w.parentNode.push_back(pn);
        w.edgeAt.push_back((uint32_t)w.edgeArena.size());
        w.edgeArena.insert(w.edgeArena.end(), edges, edges + 1 + edges[0]);
    };
    // Applies this worker's changes to the open counts: the successors it
    // made first, so that no count drops to zero before its successors
    // are counted (see parallel.h).
    // A count that drops to zero may open a level to workers asleep at it.
    auto publishOpen = [&] {
        for (uint32_t k = 0; k < LevelBook::RING; ++k)
            if (w.openChange[k] > 0) {
                levels_->cells[k].open.fetch_add(w.openChange[k], std::memory_order_seq_cst);
                w.openChange[k] = 0;
            }
        bool zero = false;
        for (uint32_t k = 0; k < LevelBook::RING; ++k)
            if (w.openChange[k] < 0) {
                zero |= levels_->cells[k].open.fetch_add(w.openChange[k], std::memory_order_seq_cst) ==
                        -w.openChange[k];
                w.openChange[k] = 0;
            }
        if (zero) threads_->wakeAsleep();
    };
    // Hands the batch for owner over; without rounds, counted unoffered
    // first, after the open counts of its records.
    auto send = [&](uint32_t owner) {
        Batch& b = w.out[owner];
        if (!rounds) {
            publishOpen();
            levels_->at(b.level).unoffered.fetch_add(b.records, std::memory_order_seq_cst);
        }
        transport_.send(w.id, owner, b);
    };
    // Offers locally or sends to the owner; at: the successor's level.
    // The parent is node pn of worker pw (NO_NODE: an initial state).
    auto route = [&](const int32_t* state, const int32_t* zone, uint32_t pw, uint32_t pn, const uint32_t* edges,
                     uint64_t at) {
        const uint32_t owner = ownerOf(state, stateSize, count);
        if (pn == NO_NODE) pw = NO_WORKER;
        if (!rounds) ++w.openChange[at % LevelBook::RING];
        const uint32_t n = keepGraph ? edges[0] : 0;
        if (owner == w.id) {
            const uint32_t none = 0;
            offer(state, zone, pw, pn, keepGraph ? edges : &none, at);
            return;
        }
        Batch& b = w.out[owner];
        // Without rounds a batch holds one level.
        if (!rounds && !b.empty() && b.level != (uint32_t)at) send(owner);
        b.level = (uint32_t)at;
        std::vector<int32_t>& words = b.words;
        const size_t head = words.size();
        words.resize(head + 3 + n + stateSize + cells);
        int32_t* p = &words[head];
        p[0] = (int32_t)pw;
        p[1] = (int32_t)pn;
        p[2] = (int32_t)n;
        std::memcpy(p + 3, edges + 1, sizeof(int32_t) * n);
        std::memcpy(p + 3 + n, state, sizeof(int32_t) * stateSize);
        std::memcpy(p + 3 + n + stateSize, zone, sizeof(int32_t) * cells);
        ++b.records;
        ++w.stats.sent;
    };
    auto flush = [&](uint32_t least) {
        for (uint32_t owner = 0; owner < count; ++owner)
            if (w.out[owner].records >= least && !w.out[owner].empty()) send(owner);
    };
    auto deliver = [&] {
        transport_.receive(w.id, [&](const Batch& b) {
            if (transport_.stopRequested()) return;
            const int32_t* p = b.words.data();
            for (uint32_t r = 0; r < b.records; ++r) {
                const uint32_t pw = (uint32_t)p[0], pn = (uint32_t)p[1], n = (uint32_t)p[2];
                const uint32_t* edges = reinterpret_cast<const uint32_t*>(p + 2);
                const int32_t* state = p + 3 + n;
                const int32_t* zone = state + stateSize;
                p = zone + cells;
                offer(state, zone, pw, pn, edges, b.level);
            }
            w.stats.received += b.records;
            if (!rounds) {
                publishOpen();
                if (levels_->at(b.level).unoffered.fetch_sub(b.records, std::memory_order_seq_cst) == b.records)
                    threads_->wakeAsleep();
            }
        });
    };
    auto fail = [&] {
        if (!w.error) w.error = std::current_exception();
        stop = true;
        transport_.requestStop();
    };
    // Stops the search before it is complete (as Search::stop).
    auto truncate = [&](StopReason why) {
        if (condition != nullptr) condition->request(why);
        w.truncated = true;
        w.stopReason = condition != nullptr ? condition->reason() : why;
        stop = true;
        transport_.requestStop();
    };
    // Whether node (in state, with the zone of m) is a goal (as
    // Search::isGoal, with this worker's clones of the tests).
    auto isGoal = [&](const int32_t* state, const int32_t* m) {
        if (carriesLabels.wanted() && !carriesLabels(state)) return false;
        bool zoneMatters = false;
        for (const std::shared_ptr<StateTest>& t : w.tests) {
            const int answer = t->decide(state);
            if (answer == 0) return false;
            zoneMatters = zoneMatters || answer < 0;
        }
        if (!zoneMatters) return true;
        dbm::fed_t part{dbm::dbm_t(m, dim)};
        for (const std::shared_ptr<StateTest>& t : w.tests) {
            if (part.isEmpty()) break;
            part = t->restrict(state, part);
        }
        return !part.isEmpty();
    };
    auto publish = [&] {
        w.visitedSoFar.store(w.stats.visited, std::memory_order_relaxed);
        w.storedSoFar.store(w.store.storedCount(), std::memory_order_relaxed);
        w.waitingSoFar.store(w.level.size() + w.next.size() + w.queue.size(), std::memory_order_relaxed);
        w.bytesSoFar.store(w.store.bytes(), std::memory_order_relaxed);
    };
    auto progress = [&] {
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        if (s < nextProgress) return;
        nextProgress = s + 1.0;
        Progress p{s, 0, 0, 0, 0};
        for (const auto& other : workers_) {
            p.visited += other->visitedSoFar.load(std::memory_order_relaxed);
            p.stored += other->storedSoFar.load(std::memory_order_relaxed);
            p.waiting += other->waitingSoFar.load(std::memory_order_relaxed);
            p.storeBytes += other->bytesSoFar.load(std::memory_order_relaxed);
        }
        options_.progress(p);
    };

    Successors initial;
    SuccessorCursor next;
    std::vector<int32_t> source(stateSize);
    dbm::dbm_t zone;
    // The initial states, by worker 0.
    auto start = [&] {
        if (w.id != 0) return;
        graph.initial(initial);
        for (size_t k = 0; k < initial.size(); ++k)
            route(&initial.states[k * stateSize], initial.zones[k].getDBM(), NO_WORKER, NO_NODE,
                  &initial.edges[initial.edgeAt[k]], 0);
        initial.clear();
    };
    // Expands node (stored, at level) and routes its successors. Returns:
    // false when the search is to stop.
    // Expands the node of worker owner (state, zone m, at level) and routes
    // its successors. Returns: false when the search is to stop.
    auto expandAt = [&](uint32_t owner, uint32_t node, const int32_t* state, const int32_t* m, uint64_t at) {
        if (options_.maxVisited != 0 &&
            visitedTotal_.fetch_add(1, std::memory_order_relaxed) >= options_.maxVisited) {
            truncate(StopReason::States);
            return false;
        }
        if (condition != nullptr && (w.stats.visited & (StopCondition::POLL_EVERY - 1)) == 0 && condition->poll()) {
            truncate(condition->reason());
            return false;
        }
        ++w.stats.visited;
        if ((w.stats.visited & 1023) == 0) {
            publish();
            if (&w == workers_[0].get() && options_.progress) progress();
        }
        if (goalWanted && isGoal(state, m)) {
            if (w.reached.worker == NO_WORKER) w.reached = NodeRef{owner, node};
            if (!options_.all) {
                stop = true;
                transport_.requestStop();
                return false;
            }
        }
        if (zone.isEmpty())
            zone = dbm::dbm_t(m, dim);
        else
            std::memcpy(zone.ptr_makeWritable(), m, sizeof(int32_t) * cells);
        // The store may move its states as it grows: expand a copy.
        source.assign(state, state + stateSize);
        graph.first(source.data(), zone, next);
        next.stop = condition;
        while (graph.next(next)) {
            ++w.stats.transitions;
            route(next.state(), next.zone.getDBM(), owner, node, next.transition(), at + 1);
        }
        if (condition != nullptr && condition->stopped()) {
            truncate(condition->reason());
            return false;
        }
        return true;
    };
    // Expands node of this worker's store, at the current level.
    auto expand = [&](uint32_t node) {
        return expandAt(w.id, node, w.store.state(w.store.stateOf(node)), w.store.zoneOf(node), level);
    };

    if (rounds) {
        for (uint64_t round = 0;; ++round) {
            // Expansion.
            try {
                if (round == 0) start();
                for (size_t at = 0; at < w.level.size() && !transport_.stopRequested(); ++at) {
                    const uint32_t node = w.level[at];
                    if (!w.store.isStored(node)) continue;
                    if (!expand(node)) break;
                    flush(at % FLUSH_NODES == FLUSH_NODES - 1 ? 1 : FLUSH_RECORDS);
                    if (transport_.mayHaveBatches(w.id)) deliver();
                }
                flush(1);
            } catch (const std::bad_alloc&) {
                truncate(StopReason::OutOfMemory);
            } catch (...) {
                fail();
            }
            w.level.clear();
            transport_.sync(w.id, 0);

            // Delivery.
            try {
                deliver();
            } catch (const std::bad_alloc&) {
                truncate(StopReason::OutOfMemory);
            } catch (...) {
                fail();
            }
            publish();
            const uint64_t sum = transport_.sync(w.id, w.next.size() + (stop ? STOP : 0));
            if (sum == 0 || sum >= STOP) break;
            w.level.swap(w.next);
            w.next.clear();
            ++level;
        }
    } else {
        // Without rounds: the lowest level first, each level begun only when
        // the level book allows it.
        ThreadTransport& t = *threads_;
        constexpr uint64_t NO_LEVEL = UINT64_MAX;
        level = NO_LEVEL;
        // Hands TASK_NODES nodes of the current level to the workers that
        // have nothing to do: records of the node, its state and its zone.
        auto shareTasks = [&] {
            Batch tasks;
            tasks.from = w.id;
            tasks.level = (uint32_t)level;
            uint32_t node = NO_NODE;
            uint64_t at = 0;
            while (tasks.records < TASK_NODES && w.queue.front(node, at) && at == level) {
                w.queue.pop();
                if (!w.store.isStored(node)) {
                    --w.openChange[level % LevelBook::RING];
                    continue;
                }
                std::vector<int32_t>& words = tasks.words;
                const size_t head = words.size();
                words.resize(head + 1 + stateSize + cells);
                words[head] = (int32_t)node;
                std::memcpy(&words[head + 1], w.store.state(w.store.stateOf(node)), sizeof(int32_t) * stateSize);
                w.store.copyZone(node, &words[head + 1 + stateSize]);
                ++tasks.records;
            }
            publishOpen();
            if (!tasks.empty()) t.offerTasks(tasks);
        };
        // Expands a batch of tasks, if one waits. Returns: 0 when none
        // waited, 1 when expanded, -1 when the search is to stop.
        auto runTasks = [&] {
            Batch tasks;
            if (!t.takeTasks(tasks)) return 0;
            const int32_t* p = tasks.words.data();
            bool go = true;
            for (uint32_t r = 0; r < tasks.records && go; ++r, p += 1 + stateSize + cells) {
                go = expandAt(tasks.from, (uint32_t)p[0], p + 1, p + 1 + stateSize, tasks.level);
                if (!go) break;
                --w.openChange[tasks.level % LevelBook::RING];
                publishOpen();
            }
            if (go) {
                flush(1);
                publishOpen();
            }
            t.tasksDone();
            return go ? 1 : -1;
        };
        try {
            start();
            publishOpen();
            uint32_t sinceFlush = 0;
            for (;;) {
                if (t.stopRequested()) break;
                if (t.mayHaveBatches(w.id)) deliver();
                uint32_t node = NO_NODE;
                uint64_t at = 0;
                const bool any = w.queue.front(node, at);
                if (!any || at != level) {
                    // The end of a level: hand over what it sent.
                    flush(1);
                    sinceFlush = 0;
                    publishOpen();
                }
                if (!any) {
                    const int tasks = runTasks();
                    if (tasks < 0) break;
                    if (tasks > 0) continue;
                    if (!t.idle(w.id)) break;
                    level = NO_LEVEL;
                    continue;
                }
                if (at != level) {
                    if (!levels_->mayBegin(at)) {
                        const int tasks = runTasks();
                        if (tasks < 0) break;
                        if (tasks == 0) t.wait(w.id, [&] { return levels_->mayBegin(at); });
                        continue;
                    }
                    level = at;
                }
                if (t.hungry() != 0 && w.queue.leftInFront() >= 2 * TASK_NODES && !t.tasksWaiting()) {
                    shareTasks();
                    continue;
                }
                w.queue.pop();
                if (!w.store.isStored(node)) {
                    --w.openChange[level % LevelBook::RING];
                    continue;
                }
                if (!expand(node)) break;
                // Dropped after its successors are counted.
                --w.openChange[level % LevelBook::RING];
                publishOpen();
                flush(++sinceFlush == FLUSH_NODES ? 1 : FLUSH_RECORDS);
                if (sinceFlush == FLUSH_NODES) sinceFlush = 0;
            }
        } catch (const std::bad_alloc&) {
            truncate(StopReason::OutOfMemory);
        } catch (...) {
            fail();
        }
    }
    w.stats.stored = w.store.storedCount();
    w.stats.discrete = w.store.discreteCount();
}

SearchStats ParallelSearch::run() {
    const Clock::time_point t0 = Clock::now();
    {
        MemoryReserve reserve;  // room for the report after a failed allocation
        std::vector<std::thread> threads;
        for (size_t w = 1; w < workers_.size(); ++w) threads.emplace_back([this, w] { work(*workers_[w]); });
        work(*workers_[0]);
        for (std::thread& t : threads) t.join();
    }
    for (const auto& w : workers_)
        if (w->error) std::rethrow_exception(w->error);
    SearchStats stats;
    for (const auto& w : workers_) {
        const DomainFaults& faults = w->graph->domainFaults();
        if (faults.count != 0 && stats.disabledSteps == 0) stats.disabledEdge = faults.firstEdge;
        stats.disabledSteps += faults.count;
        if (w->truncated && stats.stop == StopReason::None) stats.stop = w->stopReason;
        stats.visited += w->stats.visited;
        stats.stored += w->stats.stored;
        stats.covered += w->stats.covered;
        stats.transitions += w->stats.transitions;
        stats.discrete += w->stats.discrete;
        stats.discreteBytes += w->store.discreteBytes();
        stats.zoneBytes += w->store.zoneBytes();
        stats.truncated = stats.truncated || w->truncated;
        stats.reachable = stats.reachable || w->reached.worker != NO_WORKER;
        stats.workers.push_back(w->stats);
    }
    stats.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return stats;
}

}  // namespace checker
