// Reading a model's text from a file or standard input, with the bounds
// every program of the checker applies to its input.
#ifndef KELVO_CHECKER_MODEL_INPUT_H
#define KELVO_CHECKER_MODEL_INPUT_H

#include <cstddef>
#include <string>

namespace checker {

// The largest model read: far beyond any model a search could finish, and
// a bound on what a device or an endless pipe given as the model costs.
constexpr size_t MAX_MODEL_BYTES = size_t(256) << 20;

// Reads the model at path ("-": standard input) into *text. The path must
// name a regular file or a pipe, and the input must be text (no NUL byte) of
// at most MAX_MODEL_BYTES: a device, a directory or a larger file is refused
// before it is read. Returns: false with *why set (the reason, to follow
// the file's name in a message) and *text empty when it cannot be read or
// is refused.
bool readModelText(const std::string& path, std::string* text, std::string* why);

}  // namespace checker

#endif  // KELVO_CHECKER_MODEL_INPUT_H
