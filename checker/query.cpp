/*
 * Parses a one-line formula into a flat array of nodes and evaluates it on symbolic states, each a
 * discrete state with a set of clock valuations. Construction does all the name lookup and
 * compilation: And, Or and Not become nodes, and conditions on variables or clocks become compiled
 * guards. Evaluation then has two steps: decide() tries to settle the answer from the discrete
 * state alone, and restrict() computes the part of the zones where the formula holds. Evaluation
 * writes to memory, buffers and a work list kept in the object, so one Query cannot serve two
 * evaluations at once.
 */
#include "query.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "compiler.h"
#include "syntax.h"

namespace checker {

namespace {

// The dot counts as part of a name, so P.loc is read as one name.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool isClockName(const SymbolTable& symbols, const std::string& name) {
    auto it = symbols.find(name);
    return it != symbols.end() && it->second.kind == Symbol::Clock;
}

// For a Cell the name of the array itself is looked up; clocks in its index or in other operands
// are found through the children.
bool mentionsClock(const Expr& e, const SymbolTable& symbols) {
    if ((e.kind == ExprKind::Name || e.kind == ExprKind::Cell) && isClockName(symbols, e.name)) return true;
    for (const std::unique_ptr<Expr>* c : {&e.a, &e.b, &e.c})
        if (*c && mentionsClock(**c, symbols)) return true;
    return false;
}

// Levenshtein distance in a single row: before row[j] is overwritten it holds the value for i - 1,
// and diagonal keeps the old row[j - 1]. For "cs" and "cx" the row goes 0 1 2, then 1 0 1, then 2
// 1 1, which gives 1.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

}  // namespace

// Names at most three candidates, all at the smallest distance and in the order given. There is no
// upper limit on that distance, so a hint appears whenever there are candidates. Three names read
// 'a', 'b' or 'c'.
std::string didYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    if (candidates.empty()) return "";
    size_t best = SIZE_MAX;
    for (const std::string& c : candidates) best = std::min(best, editDistance(name, c));
    std::vector<std::string> near;
    for (const std::string& c : candidates)
        if (editDistance(name, c) == best && near.size() < 3) near.push_back("'" + c + "'");
    std::string text = " (did you mean ";
    for (size_t k = 0; k < near.size(); ++k) {
        if (k) text += k + 1 == near.size() ? " or " : ", ";
        text += near[k];
    }
    return text + "?)";
}

Query::Query(const std::string& text, const System& sys)
    : sys_(sys), context_(sys.machine), memory_(sys.memorySize + 1) {
    // '@' is no character of the model's expressions: each becomes a '_'
    // that starts a name, and the names starting at those columns are labels.
    std::string source = text;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '@') continue;
        // Columns count from 1, so an '@' at index 0 is column 1. One character replaces one, so
        // later columns still match the text as typed.
        const Position at{1, (uint32_t)i + 1};
        if (i + 1 == source.size() || !isNameChar(source[i + 1]) || (source[i + 1] >= '0' && source[i + 1] <= '9'))
            throw ModelError(at, "'@' must be followed by a label name (@cs)");
        // Without this check x@cs would turn into the single name x_cs, and the label would be
        // lost.
        if (i > 0 && isNameChar(source[i - 1]))
            throw ModelError(at, "'@' starts a label and cannot follow a name or number");
        source[i] = '_';
        labelColumns_.push_back(i + 1);
    }
    if (source.find('\n') != std::string::npos) throw ModelError(Position{1, 1}, "the query must be one line");
    std::unique_ptr<Expr> tree = parseExpression(source, Position{1, 1});
    root_ = build(tree);
}

// Operands are added before the node that uses them, so a child's index is always smaller than its
// parent's; OK() checks this.
uint32_t Query::add(Node n) {
    nodes_.push_back(n);
    return (uint32_t)nodes_.size() - 1;
}

// Turns the tree into nodes bottom-up and returns the index of the node for e. What is not And,
// Or, Not, a label or a location is compiled whole as one guard. May change e: a != on clocks is
// rewritten in place.
uint32_t Query::build(std::unique_ptr<Expr>& e) {
    // The column decides, not the spelling: a name typed as _cs is not a label, while @cs, which
    // now reads _cs, is one.
    const bool isLabel = e->kind == ExprKind::Name && e->position.line == 1 &&
                         std::find(labelColumns_.begin(), labelColumns_.end(), e->position.column) != labelColumns_.end();
    if (e->kind == ExprKind::Binary && (e->op == BinaryOp::And || e->op == BinaryOp::Or)) {
        Node n{e->op == BinaryOp::And ? Op::And : Op::Or};
        n.a = build(e->a);
        n.b = build(e->b);
        // Marks whether the truth of the subtree can depend on the zone; decide() and within()
        // choose their path by it.
        n.clocks = nodes_[n.a].clocks || nodes_[n.b].clocks;
        return add(n);
    }
    if (e->kind == ExprKind::Not) {
        Node n{Op::Not};
        n.a = build(e->a);
        n.clocks = nodes_[n.a].clocks;
        return add(n);
    }
    // Comes before the symbol lookup, so that @cs cannot be taken for a variable named _cs.
    if (isLabel) {
        const std::string label = e->name.substr(1);
        const int32_t id = sys_.labelId(label);
        if (id < 0)
            throw ModelError(e->position, "no location carries the label '" + label + "'" +
                                                  (sys_.labels.empty() ? std::string(" (the model has no labels)")
                                                                       : didYouMean(label, sys_.labels)));
        Node n{Op::Label};
        n.id = (uint32_t)id;
        return add(n);
    }
    if (e->kind == ExprKind::Name && sys_.symbols.count(e->name) == 0) {
        // P.loc: the longest process name that is a prefix, for names with '.'.
        const std::string& name = e->name;
        // For a.b.c this tries process a.b with location c, then process a with location b.c. The
        // first process that exists settles it: if it lacks the location, the error is thrown and
        // no shorter prefix is tried.
        for (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0; dot = name.rfind('.', dot - 1)) {
            const std::string process = name.substr(0, dot), location = name.substr(dot + 1);
            for (uint32_t p = 0; p < sys_.processes.size(); ++p) {
                if (sys_.processes[p].name != process) continue;
                std::vector<std::string> names;
                for (uint32_t l : sys_.processes[p].locations) {
                    if (sys_.locations[l].name == location) {
                        Node n{Op::Location};
                        n.id = l;
                        return add(n);
                    }
                    names.push_back(sys_.locations[l].name);
                }
                throw ModelError(e->position, "process " + process + " has no location '" + location + "'" +
                                                      didYouMean(location, names));
            }
            if (dot == 0) break;
        }
        throw ModelError(e->position, "unknown name '" + name +
                                              "' (a query names variables, clocks, P.loc for a location "
                                              "of process P, and @label)");
    }
    // A name that began with '@' inside a term.
    std::vector<const Expr*> pending{e.get()};
    // In n == @cs the label is an operand of a comparison. Left alone, it would reach the compiler
    // as the ordinary name _cs.
    while (!pending.empty()) {
        const Expr* x = pending.back();
        pending.pop_back();
        if (x->kind == ExprKind::Name && x->position.line == 1 &&
            std::find(labelColumns_.begin(), labelColumns_.end(), x->position.column) != labelColumns_.end())
            throw ModelError(x->position, "a label is a condition of its own, not a term");
        for (const std::unique_ptr<Expr>* c : {&x->a, &x->b, &x->c})
            if (*c) pending.push_back(c->get());
    }
    const bool clocks = mentionsClock(*e, sys_.symbols);
    // The valuations with x != 3 lie in two separate pieces, x < 3 and x > 3, which no single
    // conjunction of constraints describes. So the equality is compiled and a Not node put above
    // it.
    const bool negated = clocks && e->kind == ExprKind::Binary && e->op == BinaryOp::Ne;
    if (negated) e->op = BinaryOp::Eq;  // x != t is !(x == t)
    Compiler compiler(sys_.symbols, context_);
    guards_.push_back(compiler.compileGuard(*e));
    // Grows in step with guards_, so one index finds both a guard and its place in the formula.
    atomAt_.push_back(e->position);
    const Guard& g = guards_.back();
    // A negation turns a lower bound into an upper one: each constant of the
    // formula bounds its clocks from both sides.
    for (ClockAtom a : g.atoms) {
        a.op = BinaryOp::Eq;
        clockAtoms_.push_back(a);
    }
    // Only the first diagonal constraint met, in the left-to-right order of build(), has its
    // position kept.
    if (g.hasDiagonal && !hasDiagonal_) {
        hasDiagonal_ = true;
        diagonalAt_ = g.diagonalAt;
    }
    Node n{clocks ? Op::Clock : Op::Integer};
    n.id = (uint32_t)guards_.size() - 1;
    n.clocks = clocks;
    const uint32_t atom = add(n);
    if (!negated) return atom;
    Node neg{Op::Not};
    neg.a = atom;
    neg.clocks = true;
    return add(neg);
}

// atom is an index into guards_, the id of an Integer or Clock node. The error is returned, and
// the caller throws it.
RunError Query::atomFault(uint32_t atom, const RunError& e) const {
    // The position is one in the formula, not in the model: it goes into the
    // text, and the error keeps no position of the model.
    return RunError(formatDiagnostic("query", Diagnostic{Severity::Error, atomAt_[atom], e.what()}));
}

// A state holds one location per process, then the variables. With 3 processes and 2 variables,
// state[3] and state[4] go to memory_[0] and memory_[1].
void Query::loadMemory(const int32_t* state) {
    std::memcpy(memory_.data(), state + sys_.processes.size(), sizeof(int32_t) * sys_.machine.variableCount);
}

// Precondition (not checked): the node has no clocks. And and Or stop at the first operand that
// settles them, so a program in the other operand does not run and cannot raise its error.
bool Query::discrete(uint32_t node, const int32_t* state) {
    const Node& n = nodes_[node];
    switch (n.op) {
        case Op::And: return discrete(n.a, state) && discrete(n.b, state);
        case Op::Or: return discrete(n.a, state) || discrete(n.b, state);
        case Op::Not: return !discrete(n.a, state);
        case Op::Label:
            for (size_t p = 0; p < sys_.processes.size(); ++p) {
                // The first entries of a state are location ids, numbered across all processes, so
                // they index sys_.locations directly.
                const std::vector<uint32_t>& labels = sys_.locations[state[p]].labels;
                if (std::find(labels.begin(), labels.end(), n.id) != labels.end()) return true;
            }
            return false;
        case Op::Location: return state[sys_.locations[n.id].process] == (int32_t)n.id;
        case Op::Integer: {
            const Guard& g = guards_[n.id];
            if (g.program.empty()) return true;
            loadMemory(state);
            try {
                return runProgram(g.program, memory_.data(), context_, buffers_) != 0;
            } catch (const RunError& e) {
                throw atomFault(n.id, e);
            }
        }
        case Op::Clock: break;
    }
    return true;  // not reached: a clock atom is never evaluated as discrete
}

// Returns 1 or 0 when the discrete state settles the formula, -1 when the zones are needed. For n
// == 2 && x < 3, a state with n = 1 gives 0 and one with n = 2 gives -1.
int Query::decide(const int32_t* state) {
    if (!nodes_[root_].clocks) return discrete(root_, state) ? 1 : 0;
    // With clocks the answer depends on the zone, unless a discrete conjunct
    // of the top level already fails.
    std::vector<uint32_t>& pending = pending_;
    pending.assign(1, root_);
    while (!pending.empty()) {
        const uint32_t node = pending.back();
        pending.pop_back();
        const Node& n = nodes_[node];
        // Only And nodes are opened, since one false conjunct makes the whole false. An Or or Not
        // with clocks is passed over, even if its discrete parts would settle it.
        if (n.op == Op::And) {
            pending.push_back(n.a);
            pending.push_back(n.b);
        } else if (!n.clocks && !discrete(node, state)) {
            return 0;
        }
    }
    return -1;
}

// Returns the part of set where the node holds, leaving set itself unchanged. A node without
// clocks gives all of set or the empty federation of the same dimension.
dbm::fed_t Query::within(uint32_t node, const int32_t* state, const dbm::fed_t& set) {
    const Node& n = nodes_[node];
    if (!n.clocks) return discrete(node, state) ? set : dbm::fed_t(set.getDimension());
    switch (n.op) {
        case Op::And: {
            // The discrete operand first: it may settle the answer.
            const bool aFirst = !nodes_[n.a].clocks || nodes_[n.b].clocks;
            const dbm::fed_t first = within(aFirst ? n.a : n.b, state, set);
            if (first.isEmpty()) return first;
            // Passing on the first result instead of set makes this the intersection of both
            // operands.
            return within(aFirst ? n.b : n.a, state, first);
        }
        case Op::Or: {
            dbm::fed_t r = within(n.a, state, set);
            r |= within(n.b, state, set);
            return r;
        }
        // The complement is taken relative to set, so the result never leaves the zones given and
        // needs no unbounded negation.
        case Op::Not: {
            dbm::fed_t r = set;
            r -= within(n.a, state, set);
            return r;
        }
        case Op::Clock: {
            const Guard& g = guards_[n.id];
            // The buffer is shared between evaluations: constraints left by an earlier atom would
            // otherwise cut this one's result too.
            buffers_.constraints.clear();
            if (!g.program.empty()) {
                loadMemory(state);
                try {
                    // A zero result means the guard fails in this discrete state whatever the
                    // clocks are, so nothing of set remains.
                    if (runProgram(g.program, memory_.data(), context_, buffers_) == 0)
                        return dbm::fed_t(set.getDimension());
                } catch (const RunError& e) {
                    throw atomFault(n.id, e);
                }
            }
            buffers_.constraints.insert(buffers_.constraints.end(), g.fixed.begin(), g.fixed.end());
            dbm::fed_t r = set;
            // constrain() returns false when the intersection is empty. With no constraints at
            // all, set passes through whole.
            if (!buffers_.constraints.empty() &&
                !r.constrain(buffers_.constraints.data(), (uint32_t)buffers_.constraints.size()))
                return dbm::fed_t(set.getDimension());
            return r;
        }
        default: break;
    }
    return set;  // not reached: the discrete atoms have no clocks
}

// Also valid when the formula has no clocks or decide() was not called before; the result is then
// still the exact part of zones.
dbm::fed_t Query::restrict(const int32_t* state, const dbm::fed_t& zones) { return within(root_, state, zones); }

// Besides valid ids, checks that operands come before their parents, which rules out cycles and so
// guarantees that the recursions end, and that the clock marks agree with the operands.
bool Query::OK() const {
    if (root_ >= nodes_.size()) return false;
    for (size_t k = 0; k < nodes_.size(); ++k) {
        const Node& n = nodes_[k];
        switch (n.op) {
            case Op::And:
            case Op::Or:
                if (n.a >= k || n.b >= k || n.clocks != (nodes_[n.a].clocks || nodes_[n.b].clocks)) return false;
                break;
            case Op::Not:
                if (n.a >= k || n.clocks != nodes_[n.a].clocks) return false;
                break;
            case Op::Label:
                if (n.id >= sys_.labels.size() || n.clocks) return false;
                break;
            case Op::Location:
                if (n.id >= sys_.locations.size() || n.clocks) return false;
                break;
            case Op::Integer:
            case Op::Clock:
                if (n.id >= guards_.size() || n.clocks != (n.op == Op::Clock)) return false;
                break;
        }
    }
    return true;
}

}  // namespace checker
