// The first stage: a model's text cut into declarations.
//
// A declaration is one line: a kind (`system`, `process`, `clock`, ...), the
// fields that follow it separated by `:`, and optionally one attribute list in
// braces, `{key: value : key: value}`. Comments (`#` to the end of the line)
// and blank lines are dropped. Every field and attribute keeps the position
// of its first character, so that later stages can point at it. Nothing here
// knows what the fields mean.
#ifndef KELVO_CHECKER_DECLARATIONS_H
#define KELVO_CHECKER_DECLARATIONS_H

#include <string>
#include <vector>

#include "model_error.h"

namespace checker {

// A piece of text with the position of its first character; surrounding
// blanks are trimmed (an empty text keeps the position where it would be).
struct Field {
    std::string text;
    Position position;
};

struct Attribute {
    Field key;
    Field value;  // empty text when the key has no value
};

struct Declaration {
    Position position;               // of the kind
    Field kind;
    std::vector<Field> fields;       // after the kind, in order
    std::vector<Attribute> attributes;
};

// Returns: the declarations of text in order.
// Throws ModelError on a line that is not a declaration (no `:` after the
// kind, unbalanced braces, text after the closing brace).
std::vector<Declaration> parseDeclarations(const std::string& text);

// Returns: whether text is a name: letters, digits, `_` and `.`, beginning
// with a letter or `_`.
bool isName(const std::string& text);

}  // namespace checker

#endif  // KELVO_CHECKER_DECLARATIONS_H
