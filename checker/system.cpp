/*
 * Turns the text of a model into a System. loadSystem splits the text into declarations, passes
 * them in order to Builder::add and then calls finish. add resolves process, event and location
 * names at once, so these must be declared before use, and appends to the vectors of sys, whose
 * sizes serve as the next ids. Guards, invariants and updates are only parsed then; finish
 * compiles them once the symbol table is full, checks the processes and sizes the machine memory.
 * A fault ends the load with a ModelError, while an unknown attribute only adds a warning.
 */
#include "system.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "declarations.h"
#include "syntax.h"

namespace checker {

namespace {

// A zone over n clocks takes (n + 1)^2 words: 1000 clocks are 4 MB a zone.
constexpr int64_t MAX_CLOCKS = 1000;

// The kinds of declaration that add() dispatches on. checkNewName refuses them as names of
// systems, processes, events, locations, variables and clocks; label names are checked with isName
// alone.
const char* const RESERVED[] = {"clock", "edge", "event", "int", "location", "process", "sync", "system"};
// The words of expressions and updates: names of processes, locations and
// events may use them, variables and clocks may not (they appear in terms).
const char* const KEYWORDS[] = {"do", "else", "end", "if", "local", "nop", "then", "while"};

// Holds the half-built system together with the name tables needed only while loading. Call add()
// once per declaration in text order, then finish() once; before finish() no guard, invariant or
// update is compiled.
class Builder {
public:
    // Filled in place and moved out by loadSystem after finish().
    System sys;

    void add(const Declaration& d) {
        const std::string& k = d.kind.text;
        // Tested before the dispatch, so even an unknown kind gets this message while no system is
        // declared.
        if (!haveSystem && k != "system")
            throw ModelError(d.position, "the first declaration must be system:NAME");
        if (k == "system") return systemDecl(d);
        if (k == "process") return processDecl(d);
        if (k == "event") return eventDecl(d);
        if (k == "clock") return clockDecl(d);
        if (k == "int") return intDecl(d);
        if (k == "location") return locationDecl(d);
        if (k == "edge") return edgeDecl(d);
        if (k == "sync") return syncDecl(d);
        throw ModelError(d.kind.position, "unknown declaration '" + k + "'");
    }

    // end is the position reported for faults that no single declaration causes, such as an empty
    // model or one without processes.
    void finish(Position end) {
        if (!haveSystem) throw ModelError(end, "empty model: the first declaration must be system:NAME");
        // Has to precede the count of locals below, which reads the localCount of compiled
        // updates.
        compilePending();
        if (sys.processes.empty()) throw ModelError(end, "the model declares no process");
        // One initial location is enough, and several are accepted.
        for (uint32_t p = 0; p < sys.processes.size(); ++p) {
            bool initial = false;
            for (uint32_t l : sys.processes[p].locations) initial = initial || sys.locations[l].initial;
            if (!initial)
                throw ModelError(processPositions[p], "process '" + sys.processes[p].name + "' has no initial location");
        }
        // Done only now because a sync vector may stand before or after the edges it concerns. A
        // weak constraint counts like any other.
        for (Edge& e : sys.edges)
            for (const Sync& s : sys.syncs)
                for (const SyncConstraint& c : s.constraints)
                    if (c.process == e.process && c.event == e.event) e.synchronised = true;
        sys.machine.variableCount = (uint32_t)sys.initialValues.size();
        // Takes the maximum, not the sum, so updates share one area for locals behind the integer
        // cells: with 5 cells and updates of 0, 3 and 2 locals, memorySize is 5 + 3 = 8.
        uint32_t locals = 0;
        for (const Edge& e : sys.edges) locals = std::max(locals, e.update.localCount);
        sys.memorySize = sys.machine.variableCount + locals;
        // Matters for a model without clocks: dim is 1 and clockNames still empty, so this adds
        // the unused entry 0. Otherwise clockDecl has already brought it to this size.
        sys.clockNames.resize(sys.dim);
    }

private:
    // The expressions of a location or an edge, parsed where they are
    // declared and compiled once the whole model is read: a guard or an
    // update may name a variable or clock declared further down, as the
    // generators of other tools write them (a process reading the next
    // one's variable before that process is declared).
    struct Pending {
        bool edge;     // an edge's guard and update, or a location's invariant
        // An index rather than a pointer, since sys.locations and sys.edges go on growing, and may
        // move their elements, before compilePending runs.
        uint32_t id;   // of the edge or location
        std::vector<std::unique_ptr<Expr>> conditions;
        std::vector<Stmt> statements;
    };
    std::vector<Pending> pending;

    bool haveSystem = false;
    // From a name to its index in the sys vector of the same name. The tables are separate, so a
    // process and an event may share a name.
    std::unordered_map<std::string, uint32_t> processes, events, labels;
    // Keyed by process index and name, so two processes can each have a location of the same name.
    std::map<std::pair<uint32_t, std::string>, uint32_t> locations;
    // Parallel to sys.processes; lets finish() point at a process without an initial location.
    std::vector<Position> processPositions;

    // The declaration methods call this before they index d.fields, which keeps those accesses in
    // range.
    static void arity(const Declaration& d, size_t n, const char* form) {
        if (d.fields.size() != n)
            throw ModelError(d.position, "'" + d.kind.text + "' takes " + form + " (" + std::to_string(n) +
                                                 (n == 1 ? " field" : " fields") + "), found " +
                                                 std::to_string(d.fields.size()));
    }

    // Checks only the form of the name and the reserved words. Duplicates are found by the
    // callers, when inserting into their own table fails.
    void checkNewName(const Field& f, const char* what) {
        if (!isName(f.text))
            throw ModelError(f.position, std::string("'") + f.text + "' is not a valid " + what + " name");
        for (const char* r : RESERVED)
            if (f.text == r) throw ModelError(f.position, "'" + f.text + "' is a reserved word");
    }

    // An attribute the declaration does not know is ignored, as the format
    // has it, with a warning: a misspelt `labels` or `provided` changes the
    // answer, and the warning names the keys that count.
    void unknownAttribute(const Attribute& a, const std::string& known) {
        sys.warnings.push_back(Diagnostic{Severity::Warning, a.key.position,
                                          "unknown attribute '" + a.key.text + "' is ignored (" + known + ")"});
    }

    // Called at the end of the declaration methods that use it, so a faulty declaration throws
    // before its attributes are looked at.
    void noAttributes(const Declaration& d) {
        for (const Attribute& a : d.attributes)
            unknownAttribute(a, "'" + d.kind.text + "' declarations take no attributes");
    }

    // Reads an optional sign and decimal digits and requires lo <= value <= hi. The limits passed
    // must lie well within 2^33 either way, because longer numbers are cut short below.
    static int64_t integer(const Field& f, int64_t lo, int64_t hi, const char* what) {
        const std::string& t = f.text;
        size_t i = 0;
        bool negative = false;
        // The index moves past either sign, but only '-' sets negative.
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
        // Catches both an empty field and a lone sign.
        if (i == t.size()) throw ModelError(f.position, std::string("expected an integer for ") + what);
        int64_t v = 0;
        for (; i < t.size(); ++i) {
            if (t[i] < '0' || t[i] > '9')
                throw ModelError(f.position, std::string("expected an integer for ") + what + ", found '" + t + "'");
            v = v * 10 + (t[i] - '0');
            // Stops before v can overflow: v is at most 2^33 when multiplied by 10. The cut value
            // still fails the range check: for 99999999999 the loop ends at 9999999999, far above
            // any 32-bit limit, and the message shows the full text.
            if (v > (int64_t)1 << 33) break;
        }
        if (negative) v = -v;
        if (v < lo || v > hi)
            throw ModelError(f.position, std::string(what) + " " + t + " out of range (" + std::to_string(lo) + " .. " +
                                                 std::to_string(hi) + ")");
        return v;
    }

    // Finds only processes declared further up, unlike the variables and clocks in guards and
    // updates, which may be declared later.
    uint32_t process(const Field& f) {
        auto it = processes.find(f.text);
        if (it == processes.end()) throw ModelError(f.position, "undeclared process '" + f.text + "'");
        return it->second;
    }
    uint32_t event(const Field& f) {
        auto it = events.find(f.text);
        if (it == events.end()) throw ModelError(f.position, "undeclared event '" + f.text + "'");
        return it->second;
    }
    // p must be an index returned by process(); the name is looked up among the locations of that
    // process alone.
    uint32_t location(uint32_t p, const Field& f) {
        auto it = locations.find({p, f.text});
        if (it == locations.end())
            throw ModelError(f.position, "undeclared location '" + f.text + "' of process '" + sys.processes[p].name + "'");
        return it->second;
    }

    void systemDecl(const Declaration& d) {
        if (haveSystem) throw ModelError(d.position, "a second 'system' declaration");
        arity(d, 1, "system:NAME");
        checkNewName(d.fields[0], "system");
        sys.name = d.fields[0].text;
        haveSystem = true;
        noAttributes(d);
    }

    void processDecl(const Declaration& d) {
        arity(d, 1, "process:NAME");
        checkNewName(d.fields[0], "process");
        // The insertion doubles as the duplicate test. The index stored is the size before the
        // push_back below, so nothing may be appended to sys.processes in between.
        if (!processes.emplace(d.fields[0].text, (uint32_t)sys.processes.size()).second)
            throw ModelError(d.fields[0].position, "process '" + d.fields[0].text + "' is declared twice");
        sys.processes.push_back(Process{d.fields[0].text, {}});
        processPositions.push_back(d.fields[0].position);
        noAttributes(d);
    }

    void eventDecl(const Declaration& d) {
        arity(d, 1, "event:NAME");
        checkNewName(d.fields[0], "event");
        if (!events.emplace(d.fields[0].text, (uint32_t)sys.events.size()).second)
            throw ModelError(d.fields[0].position, "event '" + d.fields[0].text + "' is declared twice");
        sys.events.push_back(d.fields[0].text);
        noAttributes(d);
    }

    // Shared by clocks and integers, which go into one symbol table, so a clock and an integer
    // cannot have the same name. The caller fills in s except for nameId.
    void declareVariable(const Field& name, Symbol s) {
        checkNewName(name, "variable");
        for (const char* k : KEYWORDS)
            if (name.text == k)
                throw ModelError(name.position, "'" + name.text +
                                                        "' is a keyword of expressions and updates and cannot name a "
                                                        "variable or clock");
        // The index this name gets from the push_back below. An array takes one entry here,
        // however many cells it has.
        s.nameId = (uint32_t)sys.machine.arrayNames.size();
        if (!sys.symbols.emplace(name.text, s).second)
            throw ModelError(name.position, "variable '" + name.text + "' is declared twice");
        sys.machine.arrayNames.push_back(name.text);
    }

    void clockDecl(const Declaration& d) {
        arity(d, 2, "clock:SIZE:NAME");
        const uint32_t size = (uint32_t)integer(d.fields[0], 1, MAX_CLOCKS, "the size");
        // dim counts the reference clock, so dim - 1 clocks exist already: with 990 declared, a
        // further 20 make 1010 and are refused.
        if (sys.dim - 1 + size > MAX_CLOCKS)
            throw ModelError(d.fields[0].position, "too many clocks (at most " + std::to_string(MAX_CLOCKS) + ")");
        // The symbol records the first index of the array, so it must be made before dim is
        // raised. From dim = 1, clock:3:x takes indices 1 to 3, named x[0] to x[2], and leaves dim
        // = 4.
        declareVariable(d.fields[1], Symbol{Symbol::Clock, sys.dim, size, 0, 0, 0});
        sys.clockNames.resize(sys.dim + size);
        for (uint32_t i = 0; i < size; ++i)
            sys.clockNames[sys.dim + i] = size == 1 ? d.fields[1].text : d.fields[1].text + "[" + std::to_string(i) + "]";
        sys.dim += size;
        noAttributes(d);
    }

    void intDecl(const Declaration& d) {
        arity(d, 5, "int:SIZE:MIN:MAX:INIT:NAME");
        const uint32_t size = (uint32_t)integer(d.fields[0], 1, 1 << 20, "the size");
        const int64_t lo = integer(d.fields[1], INT32_MIN, INT32_MAX, "the minimum");
        const int64_t hi = integer(d.fields[2], INT32_MIN, INT32_MAX, "the maximum");
        const int64_t init = integer(d.fields[3], INT32_MIN, INT32_MAX, "the initial value");
        if (lo > hi) throw ModelError(d.fields[1].position, "empty domain: the minimum is above the maximum");
        if (init < lo || init > hi)
            throw ModelError(d.fields[3].position, "initial value " + std::to_string(init) + " outside the domain [" +
                                                           std::to_string(lo) + ", " + std::to_string(hi) + "]");
        // Bounds the cells of all declarations together at 2^22, whereas the size check above
        // bounds a single one at 2^20.
        if (sys.initialValues.size() + size > (1u << 22)) throw ModelError(d.fields[0].position, "too many integers");
        // The address of the first cell is the number of cells so far, so the symbol has to be
        // made before the loop appends any: after an array of 3, the next variable starts at
        // address 3.
        declareVariable(d.fields[4], Symbol{Symbol::Integer, (uint32_t)sys.initialValues.size(), size, (int32_t)lo,
                                            (int32_t)hi, 0});
        // These four vectors are indexed by cell address and must grow in step. Each cell of an
        // array gets the same bounds and initial value.
        for (uint32_t i = 0; i < size; ++i) {
            sys.initialValues.push_back((int32_t)init);
            sys.machine.minimum.push_back((int32_t)lo);
            sys.machine.maximum.push_back((int32_t)hi);
            sys.cellNames.push_back(size == 1 ? d.fields[4].text : d.fields[4].text + "[" + std::to_string(i) + "]");
        }
        noAttributes(d);
    }

    // The conjunction of trees, compiled; none is true.
    Guard guardOf(std::vector<std::unique_ptr<Expr>> trees, bool* present) {
        *present = false;
        Guard g;
        // A default Guard with *present false; the callers pass hasGuard or hasInvariant as
        // present.
        if (trees.empty()) return g;
        // Folds from the back, so g1, g2, g3 become g1 && (g2 && g3) and keep their written order.
        // The position is read from trees[0] before any move, since with two trees left trees[0]
        // is the one moved into a.
        while (trees.size() > 1) {
            auto conj = std::make_unique<Expr>();
            conj->kind = ExprKind::Binary;
            conj->op = BinaryOp::And;
            conj->position = trees[0]->position;
            conj->b = std::move(trees.back());
            trees.pop_back();
            conj->a = std::move(trees.back());
            trees.back() = std::move(conj);
        }
        Compiler compiler(sys.symbols, sys.machine);
        g = compiler.compileGuard(*trees[0]);
        // Only the first diagonal met is kept, which makes firstDiagonal follow the order of
        // compilation.
        if (g.hasDiagonal && !sys.hasDiagonals) {
            sys.hasDiagonals = true;
            sys.firstDiagonal = g.diagonalAt;
        }
        *present = true;
        return g;
    }

    // Compiles the guards, invariants and updates in the order of their
    // declarations, so that the first fault of the text is the one reported.
    void compilePending() {
        // add() appended the entries in declaration order. No location or edge is added during
        // this loop, so the references taken below stay valid.
        for (Pending& p : pending) {
            if (!p.edge) {
                Location& l = sys.locations[p.id];
                l.invariant = guardOf(std::move(p.conditions), &l.hasInvariant);
                continue;
            }
            Edge& e = sys.edges[p.id];
            e.guard = guardOf(std::move(p.conditions), &e.hasGuard);
            // An edge with a guard alone reaches this point too and keeps hasUpdate false.
            if (!p.statements.empty()) {
                Compiler compiler(sys.symbols, sys.machine);
                e.update = compiler.compileUpdate(p.statements);
                e.hasUpdate = true;
            }
        }
        pending.clear();
    }

    void locationDecl(const Declaration& d) {
        arity(d, 2, "location:PROCESS:NAME{ATTRIBUTES}");
        const uint32_t p = process(d.fields[0]);
        checkNewName(d.fields[1], "location");
        Location l;
        l.name = d.fields[1].text;
        l.process = p;
        l.position = d.fields[1].position;
        // Must equal the index the location gets at the push_back near the end; the name table and
        // the pending entry store it before the location itself is in sys.locations.
        const uint32_t id = (uint32_t)sys.locations.size();
        if (!locations.emplace(std::make_pair(p, l.name), id).second)
            throw ModelError(d.fields[1].position, "location '" + l.name + "' of process '" + sys.processes[p].name +
                                                           "' is declared twice");
        std::vector<std::unique_ptr<Expr>> invariants;
        // Keys may repeat: a repeated flag changes nothing, further invariants are conjoined and
        // further labels appended.
        for (const Attribute& a : d.attributes) {
            const std::string& key = a.key.text;
            if (key == "initial" || key == "committed" || key == "urgent") {
                if (!a.value.text.empty())
                    throw ModelError(a.value.position, "'" + key + "' takes no value");
                (key == "initial" ? l.initial : key == "committed" ? l.committed : l.urgent) = true;
            } else if (key == "invariant") {
                // An empty invariant is skipped and so leaves the location unconstrained by it.
                if (a.value.text.empty()) continue;
                if (invariants.empty()) l.invariantAt = a.value.position;
                // Syntax errors are thrown here, whereas names are resolved only in
                // compilePending.
                invariants.push_back(parseExpression(a.value.text, a.value.position));
            } else if (key == "labels") {
                for (const Field& label : split(a.value, ",")) {
                    if (label.text.empty()) continue;  // `labels:` and `a,,b` name no label
                    if (!isName(label.text))
                        throw ModelError(label.position, "'" + label.text + "' is not a valid label name");
                    // Labels need no declaration: the first use creates the id, and the proposed
                    // id is dropped if the label is known. With a,b on one location and b,c on the
                    // next, the ids are 0,1 and 1,2.
                    auto it = labels.emplace(label.text, (uint32_t)sys.labels.size());
                    if (it.second) sys.labels.push_back(label.text);
                    l.labels.push_back(it.first->second);
                }
            } else {
                unknownAttribute(a, "the keys of a location are initial, committed, urgent, invariant and labels");
            }
        }
        if (!invariants.empty()) pending.push_back(Pending{false, id, std::move(invariants), {}});
        sys.locations.push_back(std::move(l));
        sys.processes[p].locations.push_back(id);
    }

    void edgeDecl(const Declaration& d) {
        arity(d, 4, "edge:PROCESS:SOURCE:TARGET:EVENT{ATTRIBUTES}");
        Edge e;
        e.process = process(d.fields[0]);
        // Source and target are both looked up in the edge's own process, so an edge cannot lead
        // into another one.
        e.source = location(e.process, d.fields[1]);
        e.target = location(e.process, d.fields[2]);
        e.event = event(d.fields[3]);
        e.position = d.position;
        std::vector<std::unique_ptr<Expr>> guards;
        std::vector<Stmt> statements;
        for (const Attribute& a : d.attributes) {
            if (a.key.text == "provided") {
                if (a.value.text.empty()) continue;
                if (guards.empty()) e.guardAt = a.value.position;
                guards.push_back(parseExpression(a.value.text, a.value.position));
            } else if (a.key.text == "do") {
                // Remembers the first non-empty text only, and has to run before the statements of
                // this attribute are appended.
                if (statements.empty() && !a.value.text.empty()) e.updateAt = a.value.position;
                std::vector<Stmt> s = parseStatements(a.value.text, a.value.position);
                // Several `do` attributes form one statement list in the order written, compiled
                // as a single update.
                for (Stmt& one : s) statements.push_back(std::move(one));
            } else {
                unknownAttribute(a, "the keys of an edge are provided and do");
            }
        }
        const uint32_t id = (uint32_t)sys.edges.size();
        if (!guards.empty() || !statements.empty())
            pending.push_back(Pending{true, id, std::move(guards), std::move(statements)});
        // Gives each location its outgoing edges in declaration order.
        sys.locations[e.source].edges.push_back(id);
        sys.edges.push_back(std::move(e));
    }

    void syncDecl(const Declaration& d) {
        if (d.fields.size() < 2)
            throw ModelError(d.position, "a sync vector needs at least two constraints PROCESS@EVENT");
        // With more than 64 fields, fields[64] exists and is the first one too many, so the
        // message points at it.
        if (d.fields.size() > 64)
            throw ModelError(d.fields[64].position, "a sync vector has at most 64 constraints");
        Sync s;
        s.position = d.position;
        for (const Field& f : d.fields) {
            const std::vector<Field> parts = split(f, "@");
            if (parts.size() != 2)
                throw ModelError(f.position, "expected PROCESS@EVENT in a sync vector, found '" + f.text + "'");
            const Field& pf = parts[0];
            // A copy, because a weak constraint replaces it with the text before the `?`.
            Field ef = parts[1];
            SyncConstraint c;
            // For P@e? the second part is `e?`: the constraint is weak and the event looked up is
            // e.
            c.weak = !ef.text.empty() && ef.text.back() == '?';
            if (c.weak) ef = trimmed(ef, 0, ef.text.size() - 1);
            c.process = process(pf);
            c.event = event(ef);
            // Allows a process one constraint per vector, even if the events differ. Comparing
            // with all earlier ones stays cheap at 64 at most.
            for (const SyncConstraint& o : s.constraints)
                if (o.process == c.process)
                    throw ModelError(pf.position, "process '" + pf.text + "' occurs twice in the sync vector");
            s.constraints.push_back(c);
        }
        // Sorted after the checks, so faults are reported in text order. The processes are
        // distinct, so the result does not depend on how the vector was written.
        std::sort(s.constraints.begin(), s.constraints.end(),
                  [](const SyncConstraint& a, const SyncConstraint& b) { return a.process < b.process; });
        sys.syncs.push_back(std::move(s));
        noAttributes(d);
    }
};

}  // namespace

std::string System::edgeText(uint32_t e) const {
    const Edge& edge = edges[e];
    return processes[edge.process].name + ":" + locations[edge.source].name + "->" + locations[edge.target].name +
           "@" + events[edge.event] + " (line " + std::to_string(edge.position.line) + ")";
}

std::string System::describeEdge(uint32_t e) const { return "edge " + edgeText(e); }

std::string System::describeLocation(uint32_t l) const {
    return "location " + processes[locations[l].process].name + ":" + locations[l].name + " (line " +
           std::to_string(locations[l].position.line) + ")";
}

// The position in labels is the id, as locationDecl appends each new label once. The search is
// linear.
int32_t System::labelId(const std::string& label) const {
    for (size_t i = 0; i < labels.size(); ++i)
        if (labels[i] == label) return (int32_t)i;
    return -1;
}

System loadSystem(const std::string& text) {
    Builder b;
    // One more than the number of newlines, so a text ending in a newline gives the empty line
    // after it as the end position.
    uint32_t lines = 1;
    for (char c : text) lines += c == '\n';
    // A byte order mark before the first line is no part of the model.
    const bool bom = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    // With the mark removed, columns of the first line count from the first real character. The
    // first ModelError leaves this loop and the partly built system is discarded.
    for (const Declaration& d : parseDeclarations(bom ? text.substr(3) : text)) b.add(d);
    b.finish(Position{lines, 1});
    // The move is needed because sys is a member of b: returning it plainly would copy the whole
    // model.
    return std::move(b.sys);
}

}  // namespace checker
