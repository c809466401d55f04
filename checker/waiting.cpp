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
                const uint32_t target = sys.edges[edges[stack.back().second++]].target;
                if (!seen[target]) {
                    seen[target] = 1;
                    stack.emplace_back(target, 0);
                }
            }
        }
        for (size_t k = 0; k < post.size(); ++k) number[post[k]] = (uint32_t)(post.size() - 1 - k);
    }
    return number;
}

void WaitingList::push(uint32_t node, uint32_t rank, uint32_t place) {
    if (order_ != Order::RW) {
        nodes_.push_back(node);
        return;
    }
    heap_.push_back(Entry{rank, place, seq_++, node});
    std::push_heap(heap_.begin(), heap_.end(), after);
}

uint32_t WaitingList::pop() {
    switch (order_) {
        case Order::BFS: return nodes_[head_++];
        case Order::DFS: {
            const uint32_t node = nodes_.back();
            nodes_.pop_back();
            return node;
        }
        case Order::RW: break;
    }
    std::pop_heap(heap_.begin(), heap_.end(), after);
    const uint32_t node = heap_.back().node;
    heap_.pop_back();
    return node;
}

bool WaitingList::OK() const {
    if (order_ != Order::RW) return head_ <= nodes_.size() && heap_.empty();
    return nodes_.empty() && std::is_heap(heap_.begin(), heap_.end(), after);
}

}  // namespace checker
