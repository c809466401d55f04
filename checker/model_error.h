// What the checker says about a model, and where.
//
// Every message about a model is a Diagnostic: an error, a warning or a note
// with the position of the text it concerns, formatted by formatDiagnostic
// alone. Faults are thrown: ModelError for a fault of the text, found while
// the model loads (every one has a position); RunError for a fault met while
// the search runs (an index outside its array, a division by zero, an
// overflow), which names the edge or location and the values and is placed
// at the guard, update or invariant that ran, once the stage that knows it
// (discrete_semantics.h) has added it.
#ifndef KELVO_CHECKER_MODEL_ERROR_H
#define KELVO_CHECKER_MODEL_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace checker {

// A place in the model text; line and column count from 1, line 0 is none.
struct Position {
    uint32_t line = 0;
    uint32_t column = 0;
};

enum class Severity { Error, Warning, Note };

struct Diagnostic {
    Severity severity = Severity::Error;
    Position position;  // line 0: the message concerns no place of the text
    std::string text;
};

// Returns: d as one line without its newline: "FILE:LINE:COLUMN: TEXT", or
// "FILE: TEXT" without a position, with "warning: " or "note: " before the
// text of a warning or a note.
std::string formatDiagnostic(const std::string& file, const Diagnostic& d);

class ModelError : public std::runtime_error {
public:
    ModelError(Position at, const std::string& message) : std::runtime_error(message), position(at) {}
    Diagnostic diagnostic() const { return Diagnostic{Severity::Error, position, what()}; }
    Position position;
};

class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& message, Position at = Position{})
        : std::runtime_error(message), position(at) {}
    Diagnostic diagnostic() const { return Diagnostic{Severity::Error, position, what()}; }
    Position position;  // line 0 until the caller that knows the place adds it
};

}  // namespace checker

#endif  // KELVO_CHECKER_MODEL_ERROR_H
