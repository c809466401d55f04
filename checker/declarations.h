// The first stage: a model's text cut into declarations.
//
// A declaration is one line: a kind (`system`, `process`, `clock`, ...), the
// fields that follow it separated by `:`, and optionally one attribute block
// in braces, `{key: value : key: value}`, which may continue over the
// following lines until its `}`. Comments (`#` to the end of the line, inside
// a block too) and blank lines are dropped. Every field and attribute keeps
// the position of its first character (field.h), so that later stages can
// point at it. Nothing here knows what the fields mean.
#ifndef KELVO_CHECKER_DECLARATIONS_H
#define KELVO_CHECKER_DECLARATIONS_H

#include <vector>

#include "field.h"

namespace checker {

struct Attribute {
    Field key;
    Field value;  // empty text when the key has no value; may span lines
};

struct Declaration {
    Position position;               // of the kind
    Field kind;
    std::vector<Field> fields;       // after the kind, in order
    std::vector<Attribute> attributes;
};

// Returns: the declarations of text in order.
// Throws ModelError on a line that is not a declaration (no `:` after the
// kind, a control character, unbalanced or nested braces, text after the
// closing brace, an empty attribute key, `:=` in a block).
std::vector<Declaration> parseDeclarations(const std::string& text);

}  // namespace checker

#endif  // KELVO_CHECKER_DECLARATIONS_H
