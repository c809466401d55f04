/*
 * Turns a node into the ids of its successors in two parts: start() puts up to CHUNK of them into
 * an arena shared by the stack, and take() hands those out before it draws the rest from a cursor.
 * The arena grows and shrinks like a stack, since finish() cuts it back to where the expansion
 * began. A stream returns to the free list once its cursor runs out or its expansion is finished.
 */
#include "expander.h"

namespace liveness {

std::vector<uint32_t> Expander::roots() {
    graph_.initial(chunk_);
    const uint32_t n = graph_.stateSize();
    std::vector<uint32_t> nodes;
    for (size_t k = 0; k < chunk_.size(); ++k) {
        bool added;
        const uint32_t id = store_.findOrAdd(&chunk_.states[k * n], chunk_.zones[k], &added);
        if (added) nodes.push_back(id);
    }
    return nodes;
}

uint64_t Expander::start(uint32_t node, Expansion& e) {
    e.node = node;
    e.begin = e.next = (uint32_t)succ_.size();
    e.edgesBegin = (uint32_t)edges_.size();
    e.streamed = false;
    uint32_t s;
    if (freeStreams_.empty()) {
        s = (uint32_t)streams_.size();
        streams_.emplace_back(new Stream);
    } else {
        s = freeStreams_.back();
        freeStreams_.pop_back();
    }
    Stream& st = *streams_[s];
    const uint32_t n = store_.stateSize();
    st.source.assign(store_.state(node), store_.state(node) + n);
    st.zone = store_.zone(node);
    graph_.first(st.source.data(), st.zone, st.cursor);
    st.cursor.inner.stop = stop_;
    chunk_.clear();
    bool more = true;
    // With exactly CHUNK successors the loop ends before next() has said there are no more, so the
    // stream is kept and the take() after the arena's last finds it empty.
    while (chunk_.size() < CHUNK) {
        if (!graph_.next(st.cursor)) {
            more = false;
            break;
        }
        const uint32_t* t = st.cursor.transition();
        chunk_.states.insert(chunk_.states.end(), st.cursor.state(), st.cursor.state() + n);
        chunk_.zones.push_back(std::move(st.cursor.zone()));
        chunk_.edgeAt.push_back((uint32_t)chunk_.edges.size());
        // t[0] is the edge count: a transition of 2 edges takes 3 entries, a tick takes 1.
        chunk_.edges.insert(chunk_.edges.end(), t, t + 1 + t[0]);
    }
    graph_.searchOrder(chunk_, order_);
    for (uint32_t k : order_) {
        bool added;
        succ_.push_back(store_.findOrAdd(&chunk_.states[(size_t)k * n], chunk_.zones[k], &added));
        succEdgeAt_.push_back((uint32_t)edges_.size());
        const uint32_t* t = &chunk_.edges[chunk_.edgeAt[k]];
        edges_.insert(edges_.end(), t, t + 1 + t[0]);
    }
    e.end = (uint32_t)succ_.size();
    if (more) {
        e.stream = s;
    } else {
        e.stream = Expansion::NO_STREAM;
        freeStreams_.push_back(s);
    }
    return chunk_.size();
}

bool Expander::take(Expansion& e, uint32_t* t, uint64_t* computed) {
    if (e.next < e.end) {
        *t = succ_[e.next++];
        e.streamed = false;
        return true;
    }
    if (e.stream == Expansion::NO_STREAM) return false;
    Stream& st = *streams_[e.stream];
    if (!graph_.next(st.cursor)) {
        freeStreams_.push_back(e.stream);
        // Marked as gone, or finish() would put the same stream on the free list twice.
        e.stream = Expansion::NO_STREAM;
        return false;
    }
    ++*computed;
    bool added;
    *t = store_.findOrAdd(st.cursor.state(), st.cursor.zone(), &added);
    e.streamed = true;
    return true;
}

const uint32_t* Expander::taken(const Expansion& e) const {
    if (e.streamed) return streams_[e.stream]->cursor.transition();
    // take() has already moved next past the successor, hence the - 1.
    return &edges_[succEdgeAt_[e.next - 1]];
}

void Expander::finish(const Expansion& e) {
    if (e.stream != Expansion::NO_STREAM) freeStreams_.push_back(e.stream);
    succ_.resize(e.begin);
    succEdgeAt_.resize(e.begin);
    edges_.resize(e.edgesBegin);
}

}  // namespace liveness
