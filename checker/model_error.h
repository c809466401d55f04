// Errors of a model: where they are and what they say.
//
// Every stage that reads or checks a model reports a fault by throwing
// ModelError with the position of the offending text; the loader adds the file
// name. Faults found while the search runs (an index outside its array, a
// division by zero) are RunError: they name the edge or location and the
// values, and have no position.
#ifndef KELVO_CHECKER_MODEL_ERROR_H
#define KELVO_CHECKER_MODEL_ERROR_H

#include <cstdint>
#include <stdexcept>
#include <string>

namespace checker {

// A place in the model text; line and column count from 1.
struct Position {
    uint32_t line = 0;
    uint32_t column = 0;
};

class ModelError : public std::runtime_error {
public:
    ModelError(Position at, const std::string& message) : std::runtime_error(message), position(at) {}
    Position position;
};

class RunError : public std::runtime_error {
public:
    explicit RunError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace checker

#endif  // KELVO_CHECKER_MODEL_ERROR_H
