/*
 * Cuts a model's text into declarations in two steps: first into lines with their comments
 * removed, then into declarations, each covering one line or, while its brace block stays open,
 * several. Positions count lines and columns from 1 but the indexes start at 0, hence the
 * additions of 1. The outer loop lends its line index to the declaration parser, which moves it to
 * the last line it used. The first error throws, so a caller gets the whole list or nothing.
 */
#include "declarations.h"

namespace checker {

namespace {

bool allBlank(const std::string& s, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i)
        if (!isBlank(s[i])) return false;
    return true;
}

// The lines of text without their comments; refuses control characters.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (true) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        // Cutting the comment before the character check means that a control character after `#`
        // is accepted and that braces there do not count.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        // Without the cast, bytes from 128 up could be negative and would be refused as control
        // characters.
        for (size_t i = 0; i < line.size(); ++i)
            if ((unsigned char)line[i] < 32 && !isBlank(line[i]))
                throw ModelError(Position{(uint32_t)lines.size() + 1, (uint32_t)i + 1},
                                 "control character in the model");
        lines.push_back(std::move(line));
        // Without a newline end is text.size(), so "a\n" gives two lines, the second empty, and an
        // empty text gives one.
        if (end == text.size()) return lines;
        begin = end + 1;
    }
}

// The attributes of block, the text between the braces: keys and values
// alternate, separated by `:`.
std::vector<Attribute> parseAttributes(const Field& block) {
    // This comes before the split, which would cut `:=` at its colon and leave a value starting
    // with `=`.
    const size_t walrus = block.text.find(":=");
    if (walrus != std::string::npos)
        throw ModelError(positionAt(block, walrus),
                         "found ':=': an assignment is written 'x = t' (':' separates attributes)");
    const std::vector<Field> parts = split(block, ":");
    std::vector<Attribute> attributes;
    // `{}` and `{ }` have no attributes.
    if (parts.size() == 1 && parts[0].text.empty()) return attributes;
    // Parts pair up from the left: `a: 1 : b` has three, giving a the value 1 and b an empty value
    // placed at the block's end.
    for (size_t i = 0; i < parts.size(); i += 2) {
        Attribute a;
        a.key = parts[i];
        a.value = i + 1 < parts.size() ? parts[i + 1] : Field{"", positionAt(block, block.text.size())};
        if (a.key.text.empty()) throw ModelError(a.key.position, "empty attribute key");
        attributes.push_back(a);
    }
    return attributes;
}

// The declaration that begins on lines[*n]; *n becomes its last line.
Declaration parseDeclaration(const std::vector<std::string>& lines, size_t* n) {
    const std::string& line = lines[*n];
    const uint32_t lineNumber = (uint32_t)*n + 1;
    const size_t brace = line.find('{');
    const size_t stray = line.find('}');
    // npos is the largest size_t, so this also catches a `}` on a line with no `{` at all.
    if (stray != std::string::npos && stray < brace)
        throw ModelError(Position{lineNumber, (uint32_t)stray + 1}, "'}' without '{'");
    Declaration d;
    if (brace != std::string::npos) {
        const Position open{lineNumber, (uint32_t)brace + 1};
        Field block{"", Position{lineNumber, (uint32_t)brace + 2}};
        size_t from = brace + 1;  // where the block goes on in lines[last]
        size_t last = *n;
        while (true) {
            const std::string& text = lines[last];
            const size_t close = text.find('}', from);
            const size_t again = text.find('{', from);
            // With close at npos, a second `{` is caught even when this line has no `}`. On a
            // later line the blame goes to the block left open, not to the new brace.
            if (again < close) {
                if (last == *n) throw ModelError(Position{lineNumber, (uint32_t)again + 1}, "nested '{'");
                throw ModelError(open, "'{' is never closed (its block runs on to line " + std::to_string(last + 1) +
                                               ", which opens another)");
            }
            if (close != std::string::npos) {
                block.text += text.substr(from, close - from);
                for (size_t i = close + 1; i < text.size(); ++i)
                    if (!isBlank(text[i]))
                        throw ModelError(Position{(uint32_t)last + 1, (uint32_t)i + 1}, "text after the attributes");
                break;
            }
            block.text += text.substr(from);
            block.text += '\n';
            // The test precedes the next read of lines[last], which would otherwise run past the
            // end.
            if (++last == lines.size())
                throw ModelError(open, "'{' is never closed (its block runs to the end of the model)");
            from = 0;
        }
        d.attributes = parseAttributes(block);
        *n = last;
    }
    // line still refers to the opening line although *n may have moved. Without a brace, substr(0,
    // npos) takes all of it.
    const std::vector<Field> parts = split(Field{line.substr(0, brace), Position{lineNumber, 1}}, ":");
    d.kind = parts[0];
    d.position = d.kind.position;
    if (parts.size() < 2) throw ModelError(d.position, "expected ':' after '" + d.kind.text + "'");
    d.fields.assign(parts.begin() + 1, parts.end());
    return d;
}

}  // namespace

std::vector<Declaration> parseDeclarations(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    std::vector<Declaration> out;
    // A block opened on lines[2] and closed on lines[4] leaves n at 4, so the loop goes on at 5.
    for (size_t n = 0; n < lines.size(); ++n)
        if (!allBlank(lines[n])) out.push_back(parseDeclaration(lines, &n));
    return out;
}

}  // namespace checker
