/*
 * Cuts the text at newlines, drops each comment and hands every line that is not blank to
 * parseLine. There the braces are checked first; then the part before them is cut at `:` into the
 * kind and its fields, and the part between them into attributes. All these pieces pass through
 * trimmed, which turns offsets in the line into a Field with its column. No state is kept between
 * lines, and the first fault ends the parse by an exception.
 */
#include "declarations.h"

#include <cctype>

namespace checker {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The text of line[begin, end) without surrounding blanks, positioned.
Field trimmed(const std::string& line, size_t begin, size_t end, uint32_t lineNumber) {
    while (begin < end && isBlank(line[begin])) ++begin;
    size_t stop = end;
    while (stop > begin && isBlank(line[stop - 1])) --stop;
    // begin counts from 0 and columns from 1. In `a: :b` the middle piece is blank, begin runs up
    // to the second `:`, and the empty field gets column 4.
    return Field{line.substr(begin, stop - begin), Position{lineNumber, (uint32_t)begin + 1}};
}

// The attributes between the braces, line[begin, end): keys and values
// alternate, separated by `:`.
std::vector<Attribute> parseAttributes(const std::string& line, size_t begin, size_t end, uint32_t lineNumber) {
    std::vector<Field> parts;
    size_t start = begin;
    // i reaches end itself so that the last piece is pushed too; the test `i == end` comes first,
    // so the closing brace is not examined.
    for (size_t i = begin; i <= end; ++i) {
        if (i == end || line[i] == ':') {
            parts.push_back(trimmed(line, start, i, lineNumber));
            start = i + 1;
        }
    }
    std::vector<Attribute> attributes;
    // `{}` and `{ }` have no attributes.
    if (parts.size() == 1 && parts[0].text.empty()) return attributes;
    // Parts are taken in pairs: `{a: b : c}` gives a with value b, then c with an empty value.
    for (size_t i = 0; i < parts.size(); i += 2) {
        Attribute a;
        a.key = parts[i];
        if (i + 1 < parts.size()) {
            a.value = parts[i + 1];
        } else {
            // end is the offset of the closing brace, so a missing value is positioned at that
            // brace.
            a.value = Field{"", Position{lineNumber, (uint32_t)end + 1}};
        }
        // A trailing `:` after a complete pair ends up here: `{a:b:}` has a third, empty part.
        if (a.key.text.empty()) throw ModelError(a.key.position, "empty attribute key");
        attributes.push_back(a);
    }
    return attributes;
}

Declaration parseLine(const std::string& line, uint32_t lineNumber) {
    Declaration d;
    size_t brace = line.find('{');
    // Fields stop at the brace, so a `:` between the braces never separates fields.
    size_t fieldsEnd = brace == std::string::npos ? line.size() : brace;
    if (line.find('}') != std::string::npos && brace == std::string::npos)
        throw ModelError(Position{lineNumber, (uint32_t)line.find('}') + 1}, "'}' without '{'");
    if (brace != std::string::npos) {
        const size_t close = line.find('}', brace);
        if (close == std::string::npos)
            throw ModelError(Position{lineNumber, (uint32_t)brace + 1}, "'{' is never closed on its line");
        const size_t again = line.find('{', brace + 1);
        if (again != std::string::npos && again < close)
            throw ModelError(Position{lineNumber, (uint32_t)again + 1}, "nested '{'");
        for (size_t i = close + 1; i < line.size(); ++i)
            if (!isBlank(line[i]))
                throw ModelError(Position{lineNumber, (uint32_t)i + 1}, "text after the attributes");
        d.attributes = parseAttributes(line, brace + 1, close, lineNumber);
    }
    size_t start = 0;
    std::vector<Field> parts;
    for (size_t i = 0; i <= fieldsEnd; ++i) {
        if (i == fieldsEnd || line[i] == ':') {
            parts.push_back(trimmed(line, start, i, lineNumber));
            start = i + 1;
        }
    }
    d.kind = parts[0];
    d.position = d.kind.position;
    // One `:` is enough, even with nothing after it: `system:` has two parts and yields one empty
    // field.
    if (parts.size() < 2) throw ModelError(d.position, "expected ':' after '" + d.kind.text + "'");
    d.fields.assign(parts.begin() + 1, parts.end());
    return d;
}

}  // namespace

bool isName(const std::string& text) {
    if (text.empty()) return false;
    const unsigned char first = (unsigned char)text[0];
    if (!std::isalpha(first) && first != '_') return false;
    for (char c : text) {
        // The character functions are undefined for negative values, which a plain char may hold
        // for bytes above 127.
        const unsigned char u = (unsigned char)c;
        if (!std::isalnum(u) && u != '_' && u != '.') return false;
    }
    return true;
}

std::vector<Declaration> parseDeclarations(const std::string& text) {
    std::vector<Declaration> out;
    uint32_t lineNumber = 0;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        ++lineNumber;
        std::string line = text.substr(begin, end - begin);
        const size_t hash = line.find('#');
        // The comment goes before the check for control characters, so these are tolerated inside
        // comments. Columns stay right because only the tail is cut.
        if (hash != std::string::npos) line.resize(hash);
        for (size_t i = 0; i < line.size(); ++i)
            if (line[i] == '\0' || ((unsigned char)line[i] < 32 && !isBlank(line[i])))
                throw ModelError(Position{lineNumber, (uint32_t)i + 1}, "control character in the model");
        bool blank = true;
        for (char c : line) blank = blank && isBlank(c);
        if (!blank) out.push_back(parseLine(line, lineNumber));
        if (end == text.size()) break;
        begin = end + 1;
    }
    return out;
}

}  // namespace checker
