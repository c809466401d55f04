/*
 * Cuts positioned text into trimmed pieces and keeps line and column right by replaying advance
 * over the characters passed.
 */
#include "field.h"

#include <cstring>

namespace checker {

bool isName(const std::string& text) {
    if (text.empty() || !isNameStart(text[0])) return false;
    for (char c : text)
        if (!isNameChar(c)) return false;
    return true;
}

Position positionAt(const Field& f, size_t offset) {
    Position p = f.position;
    for (size_t i = 0; i < offset; ++i) p = advance(p, f.text[i]);
    return p;
}

Field trimmed(const Field& f, size_t begin, size_t end) {
    while (begin < end && isBlank(f.text[begin])) ++begin;
    size_t stop = end;
    while (stop > begin && isBlank(f.text[stop - 1])) --stop;
    return Field{f.text.substr(begin, stop - begin), positionAt(f, begin)};
}

std::vector<Field> split(const Field& f, const char* separators) {
    std::vector<Field> pieces;
    Position at = f.position;  // of f.text[start]
    size_t start = 0;
    for (size_t i = 0; i <= f.text.size(); ++i) {
        // The loop runs one past the end so that the last piece is added too. NUL is tested first
        // because strchr would find it as the terminator of separators.
        if (i < f.text.size() && (f.text[i] == '\0' || std::strchr(separators, f.text[i]) == nullptr)) continue;
        const Field piece{f.text.substr(start, i - start), at};
        pieces.push_back(trimmed(piece, 0, piece.text.size()));
        // For "a,b" at column 1, the end of "a" is column 2 and the comma moves at to 3, where b
        // stands.
        if (i < f.text.size()) at = advance(positionAt(piece, piece.text.size()), f.text[i]);
        start = i + 1;
    }
    return pieces;
}

}  // namespace checker
