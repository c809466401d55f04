// Positioned pieces of model text, and the two rules every stage shares
// about characters: what is a blank and what is a name.
//
// A Field is a text with the position of its first character. The text may
// run over several lines (an attribute block continued on the next line):
// a newline moves to column 1 of the next line, every other character one
// column on, so the position of any character of the text follows from the
// field's position alone (positionAt).
#ifndef KELVO_CHECKER_FIELD_H
#define KELVO_CHECKER_FIELD_H

#include <cstddef>
#include <string>
#include <vector>

#include "model_error.h"

namespace checker {

struct Field {
    std::string text;
    Position position;  // of text[0]; of where it would be when text is empty
};

// Returns: whether c is a blank: space, tab, newline, carriage return, form
// feed or vertical tab (the C locale's white space).
constexpr bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns: whether c may begin a name (a letter or `_`), or continue one
// (also a digit or `.`). Letters and digits are ASCII.
constexpr bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.'; }

// Returns: whether text is a name: isNameStart, then isNameChar characters.
bool isName(const std::string& text);

// Returns: the position that follows p past c.
inline Position advance(Position p, char c) {
    return c == '\n' ? Position{p.line + 1, 1} : Position{p.line, p.column + 1};
}

// Returns: the position of f.text[offset] (offset <= f.text.size(); the
// size gives the position just after the text).
Position positionAt(const Field& f, size_t offset);

// Returns: f.text[begin, end) without the blanks around it, positioned at its
// first character left; an all-blank piece is empty and positioned at end.
Field trimmed(const Field& f, size_t begin, size_t end);

// Returns: the pieces of f between any of the characters of separators, each
// trimmed: n separators give n + 1 pieces (some maybe empty).
std::vector<Field> split(const Field& f, const char* separators);

}  // namespace checker

#endif  // KELVO_CHECKER_FIELD_H
