// The checked, typed model: processes, variables, locations, edges and
// synchronisation vectors with every name resolved and every guard, invariant
// and update compiled.
//
// Indices: locations and edges are numbered over the whole system
// (Location::process says whose they are); clocks are numbered as the DBMs
// number them, 1 .. dim - 1, with 0 the reference clock; integer cells are
// addresses 0 .. variableCount - 1 of the machine memory (bytecode.h).
#ifndef KELVO_CHECKER_SYSTEM_H
#define KELVO_CHECKER_SYSTEM_H

#include <cstdint>
#include <string>
#include <vector>

#include "compiler.h"
#include "model_error.h"

namespace checker {

struct Location {
    std::string name;
    uint32_t process;
    bool initial = false;
    bool committed = false;
    bool urgent = false;
    bool hasInvariant = false;
    Guard invariant;
    std::vector<uint32_t> labels;      // label ids
    std::vector<uint32_t> edges;       // outgoing edges
    Position position;                 // of the name
    Position invariantAt;              // of the first invariant's text
};

struct Edge {
    uint32_t process;
    uint32_t source, target;  // locations
    uint32_t event;
    bool hasGuard = false;
    bool hasUpdate = false;
    bool synchronised = false;  // its process and event occur in some sync vector
    Guard guard;
    Update update;
    Position position;                 // of the declaration
    Position guardAt, updateAt;        // of the first guard's and update's text
};

struct SyncConstraint {
    uint32_t process;
    uint32_t event;
    bool weak;
};

struct Sync {
    std::vector<SyncConstraint> constraints;  // in process order
    Position position;
};

struct Process {
    std::string name;
    std::vector<uint32_t> locations;
};

struct System {
    std::string name;
    std::vector<Process> processes;
    std::vector<std::string> events;
    std::vector<std::string> labels;
    std::vector<Location> locations;
    std::vector<Edge> edges;
    std::vector<Sync> syncs;

    SymbolTable symbols;
    std::vector<std::string> clockNames;   // by DBM index; entry 0 unused
    std::vector<std::string> cellNames;    // of the integer cells, by address
    uint32_t dim = 1;                      // clocks + 1
    MachineContext machine;
    std::vector<int32_t> initialValues;    // by address
    uint32_t memorySize = 0;               // integer cells + the most locals of any update

    bool hasDiagonals = false;
    Position firstDiagonal;
    std::vector<Diagnostic> warnings;      // about the model, for the user

    // Returns: edge e as the trace and messages show it: "P:src->dst@event (line N)".
    std::string edgeText(uint32_t e) const;
    // Returns: "edge " and edgeText(e), for messages.
    std::string describeEdge(uint32_t e) const;
    // Returns: "location P:name (line N)".
    std::string describeLocation(uint32_t l) const;
    // Returns: the id of the label, or -1 when no location carries it.
    int32_t labelId(const std::string& label) const;
};

// Returns: the system that text declares. Throws ModelError with the position
// of the first fault.
System loadSystem(const std::string& text);

}  // namespace checker

#endif  // KELVO_CHECKER_SYSTEM_H
