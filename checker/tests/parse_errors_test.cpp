// Every kind of fault in a model is reported at load, with its position.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "run.h"
#include "system.h"
#include "zone_graph.h"

namespace {

using checker::loadSystem;
using checker::ModelError;

// Eight lines that every case below builds on; the faulty line is line 9.
const char* const HEADER =
        "system:s\n"
        "event:e\n"
        "process:P\n"
        "clock:1:x\n"
        "clock:1:y\n"
        "int:1:0:3:0:v\n"
        "int:3:0:1:0:a\n"
        "location:P:l0{initial:}\n";

// One fault and where it must show up. The same struct serves the table of load errors below and,
// further down, the table of warnings for unknown attributes, where message is part of a warning's
// text and two more lines come between HEADER and line.
struct Case {
    const char* line;     // the faulty line, appended to HEADER
    // The column is taken from the last occurrence, so the text has to be long enough to single
    // out the right place. For the value "y + 1 + y" the entry gives the whole sum: "y" alone
    // would match the second operand, while the error belongs at the first. The entry " }" starts
    // at the blank after "<=", because an expression that breaks off is reported right behind its
    // last character and not at the brace.
    const char* at;       // the text where the error is reported (its last occurrence in line)
    // Compared by substring search, so an entry may quote just the telling part and leave the rest
    // of the wording free to change.
    const char* message;  // a part of the message
};

// The entries lean on what HEADER declares: clocks x and y, v with the domain [0, 3], a with 3
// elements, and l0 as the one location of P. So "clock:999:z" is too many because 2 + 999 = 1001
// exceeds 1000, and a[3] is the first index past a[0..2]. Changing HEADER can turn an entry into a
// different fault or into none. Constant terms are evaluated before their range is checked: "2 *
// 150000000" is reported as 300000000, at the start of the product.
const Case CASES[] = {
        // declarations
        {"foo:bar", "foo", "unknown declaration 'foo'"},
        {"clock:x", "clock", "'clock' takes clock:SIZE:NAME"},
        {"int:1:0:3:v", "int", "'int' takes int:SIZE:MIN:MAX:INIT:NAME"},
        {"location:P", "location", "'location' takes"},
        {"edge:P:l0:l0", "edge", "'edge' takes"},
        {"process", "process", "expected ':' after 'process'"},
        {"clock:1:x", "x", "variable 'x' is declared twice"},
        {"int:1:0:1:0:x", "x", "variable 'x' is declared twice"},
        {"process:P", "P", "process 'P' is declared twice"},
        {"event:e", "e", "event 'e' is declared twice"},
        {"location:P:l0", "l0", "location 'l0' of process 'P' is declared twice"},
        {"process:edge", "edge", "'edge' is a reserved word"},
        {"int:1:0:1:0:end", "end", "'end' is a keyword of expressions and updates and cannot name a variable"},
        {"clock:2:then", "then", "'then' is a keyword"},
        {"int:1:0:1:0:1v", "1v", "'1v' is not a valid variable name"},
        {"clock:0:z", "0", "the size 0 out of range"},
        {"clock:999:z", "999", "too many clocks (at most 1000)"},
        {"clock:two:z", "two", "expected an integer for the size"},
        {"int:1:0:99999999999:0:w", "99999999999", "the maximum 99999999999 out of range"},
        {"int:1:5:1:3:w", "5", "empty domain"},
        {"int:1:0:3:4:w", "4", "initial value 4 outside the domain [0, 3]"},
        {"location:Q:l1", "Q", "undeclared process 'Q'"},
        {"edge:P:l0:l9:e", "l9", "undeclared location 'l9' of process 'P'"},
        {"edge:P:l0:l0:f", "f", "undeclared event 'f'"},
        {"sync:P@e", "sync", "at least two constraints"},
        {"sync:P@e:P@e?", "P@e?", "process 'P' occurs twice"},
        {"sync:P@e:Pe", "Pe", "expected PROCESS@EVENT"},
        {"sync:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:"
         "P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:"
         "P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e:P@e",
         "P@e", "a sync vector has at most 64 constraints"},
        {"location:P:l1{initial:", "{", "'{' is never closed (its block runs to the end of the model)"},
        {"location:P:l1{initial: : {labels: a}", "{labels", "nested '{'"},
        {"location:P:l1{initial:} x", "x", "text after the attributes"},
        {"location:P:l1 initial:}", "}", "'}' without '{'"},
        {"location:P:l1{committed:yes}", "yes", "'committed' takes no value"},
        {"location:P:l1{labels: a b}", "a b", "'a b' is not a valid label name"},
        // expressions: syntax
        {"edge:P:l0:l0:e{provided: x <= }", " }", "expected a term, found end of the text"},
        {"edge:P:l0:l0:e{provided: (v == 1}", "}", "expected ')' to close '('"},
        {"edge:P:l0:l0:e{provided: v $ 1}", "$", "unexpected character '$'"},
        {"edge:P:l0:l0:e{provided: v = 1}", "= 1", "'=' in an expression"},
        {"edge:P:l0:l0:e{provided: v < 1 < 2}", "< 2", "comparisons do not chain"},
        {"edge:P:l0:l0:e{provided: v & 1}", "&", "the conjunction is '&&'"},
        {"edge:P:l0:l0:e{provided: v < 99999999999}", "99999999999", "integer constant out of range"},
        {"edge:P:l0:l0:e{provided: v < 2147483648}", "2147483648", "integer constant out of range"},
        {"edge:P:l0:l0:e{provided: v < -(2147483648)}", "2147483648", "integer constant out of range"},
        {"edge:P:l0:l0:e{provided: v < -2147483649}", "2147483649", "integer constant out of range"},
        {"edge:P:l0:l0:e{provided: v < 12ab}", "12ab", "malformed number"},
        {"edge:P:l0:l0:e{provided: x <= 300000000}", "300000000", "clock constant 300000000 out of range"},
        {"location:P:l1{invariant: x - y < -268435457}", "-2", "clock constant -268435457 out of range"},
        {"edge:P:l0:l0:e{provided: x <= 2 * 150000000}", "2 *", "clock constant 300000000 out of range"},
        {"edge:P:l0:l0:e{provided: (if v then 1) == 1}", ")", "a term needs both branches"},
        // expressions: the spellings of other formats
        {"edge:P:l0:l0:e{provided: v == 0 // free}", "//", "found '//': a comment starts with '#'"},
        {"edge:P:l0:l0:e{provided: v => 1}", "=>", "found '=>': a comparison is written '>='"},
        {"edge:P:l0:l0:e{do: v = v == 0 ? 1 : 2}", "?", "found '?': a conditional term is written '(if C then A else B)'"},
        {"edge:P:l0:l0:e{provided: x < 1, v == 0}", ",", "found ',' after a condition: conditions are joined with '&&'"},
        // expressions: names and types
        {"edge:P:l0:l0:e{provided: z < 1}", "z", "undeclared name 'z'"},
        {"edge:P:l0:l0:e{provided: a == 0}", "a ==", "'a' is an array of 3 and needs an index"},
        {"edge:P:l0:l0:e{provided: a[3] == 0}", "3]", "index 3 outside a[0..2]"},
        {"edge:P:l0:l0:e{provided: x != 1}", "!=", "'!=' cannot compare clocks"},
        {"edge:P:l0:l0:e{provided: x + 1 < 2}", "x + 1", "a clock constraint is x # t or x - y # t"},
        {"edge:P:l0:l0:e{provided: x < 1 || v == 0}", "||", "cannot be part of '||'"},
        {"edge:P:l0:l0:e{provided: !(x < 1)}", "!", "cannot be negated"},
        {"edge:P:l0:l0:e{provided: x < y + 1}", "x <", "a clock constraint is"},
        {"edge:P:l0:l0:e{provided: x[x] < 1}", "x]", "a clock in an index"},
        {"edge:P:l0:l0:e{provided: x[v] < a}", "a}", "needs an index"},
        {"location:P:l1{invariant: v + x <= 3}", "v + x", "a clock constraint is"},
        // statements
        {"edge:P:l0:l0:e{do: v = x + 1}", "x + 1", "a clock in the value assigned to integer 'v'"},
        {"edge:P:l0:l0:e{do: v == 1}", "==", "'==' in an assignment"},
        {"edge:P:l0:l0:e{do: v = 1 v = 2}", "v = 2", "expected ';' between statements"},
        {"edge:P:l0:l0:e{do: x = y * 2}", "y * 2", "a clock is assigned t or y + t"},
        {"edge:P:l0:l0:e{do: x = 3 - y + 1}", "3 - y", "a clock is assigned t or y + t"},
        {"edge:P:l0:l0:e{do: x = y + 1 + y}", "y + 1 + y", "a clock is assigned t or y + t"},
        {"edge:P:l0:l0:e{do: if x < 1 then v = 1 end}", "x < 1", "the condition of 'if' cannot test clocks"},
        {"edge:P:l0:l0:e{do: if v then v = 1}", "}", "expected 'end' to close 'if'"},
        {"edge:P:l0:l0:e{do: while v < 3 do x = 0 end}", "x = 0", "clock assignments inside 'while'"},
        // a clock assignment whose value is known is checked at load
        {"edge:P:l0:l0:e{do: x = -1}", "-1", "clock reset to a negative value -1"},
        {"edge:P:l0:l0:e{do: if v == 0 then x = 2 - 3 end}", "2 - 3", "clock reset to a negative value -1"},
        {"edge:P:l0:l0:e{do: v = 1; x = y + 300000000}", "y + 3", "clock value 300000000 out of range"},
        {"edge:P:l0:l0:e{do: local v = 1}", "local", "hides a declared variable"},
        {"edge:P:l0:l0:e{do: local i; local i}", "local i}", "declared twice"},
        {"edge:P:l0:l0:e{do: local b[v]}", "v]", "the size of a local array is a constant"},
        {"edge:P:l0:l0:e{do: w = 1}", "w", "undeclared name 'w'"},
        {"edge:P:l0:l0:e{do: a = 1}", "a", "needs an index"},
        {"edge:P:l0:l0:e{do: end}", "end", "unexpected 'end'"},
        // statements: the spellings of other formats
        {"edge:P:l0:l0:e{do: v := 1}", ":=", "found ':=': an assignment is written 'x = t'"},
        {"edge:P:l0:l0:e{do: v++}", "++", "found '++': write 'v = v + 1'"},
        {"edge:P:l0:l0:e{do: v--; x = 0}", "--", "found '--': write 'v = v - 1'"},
        {"edge:P:l0:l0:e{do: v += 2}", "+=", "found '+=': write 'v = v + t'"},
        {"edge:P:l0:l0:e{do: a[v] *= 2}", "*=", "found '*=': write 'a[i] = a[i] * t'"},
        {"edge:P:l0:l0:e{do: v = 1, x = 0}", ",", "found ',' between statements: statements are separated by ';'"},
        {"edge:P:l0:l0:e{do: if v == 0 then v = 1, v = 2 end}", ",", "found ',' between statements"},
};

// Each entry is loaded as a model of its own, so one fault cannot hide another. Failed
// expectations and missing errors are recorded and the loop goes on, which lets a single run show
// every entry that is off. An exception of another type than ModelError is not caught here and
// ends the test as failed.
TEST(ParseErrors, EachFaultIsReportedWithItsMessageAndPosition) {
    for (const Case& c : CASES) {
        const std::string line = c.line;
        // rfind counts from 0 and the reported columns from 1, hence the at + 1 below. For
        // "process:P" with the text "P", rfind gives 8 and the error is expected in column 9.
        const size_t at = line.rfind(c.at);
        // Guards against a slip in the table itself: with npos, at + 1 would wrap round to 0 and
        // the column check would fail with a misleading number.
        ASSERT_NE(at, std::string::npos) << c.line;
        try {
            loadSystem(std::string(HEADER) + line + "\n");
            ADD_FAILURE() << "no error for: " << c.line;
        } catch (const ModelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                    << c.line << "\n  message: " << e.what();
            EXPECT_EQ(e.position.line, 9u) << c.line << ": " << e.what();
            EXPECT_EQ(e.position.column, at + 1) << c.line << ": " << e.what();
        }
    }
}

TEST(ParseErrors, FaultsOfTheWholeModel) {
    // Positions are written out by hand here, as the text spans lines. A byte order mark takes up
    // no column, so the declaration after it is still at 1:1; its literal is split off because the
    // "e" of "event" would otherwise be read as a further hex digit of the escape. A tab counts as
    // one column: in "\tv <" the "<" is in column 4, and the missing term is reported in column 5
    // of that line, not at the brace on the next.
    const struct {
        const char* text;
        uint32_t line, column;
        const char* message;
    } cases[] = {
            {"", 1, 1, "empty model"},
            {"# only a comment\n\n", 3, 1, "empty model"},
            {"process:P\n", 1, 1, "the first declaration must be system:NAME"},
            {"system:s\nsystem:t\n", 2, 1, "a second 'system' declaration"},
            {"system:s\nevent:e\n", 3, 1, "declares no process"},
            {"system:s\nprocess:P\nlocation:P:a\n", 2, 9, "process 'P' has no initial location"},
            {"system:s\nprocess:P\nlocation:P:a{initial:}\x01\n", 3, 23, "control character"},
            {"\xEF\xBB\xBF" "system:s\nevent:e\n", 3, 1, "declares no process"},
            {"\xEF\xBB\xBF" "event:e\n", 1, 1, "the first declaration must be system:NAME"},
            // attribute blocks over several lines: positions stay those of the text
            {"system:s\nprocess:P\nlocation:P:a{initial:\n  : invariant: x < 1}\n", 4, 16, "undeclared name 'x'"},
            {"system:s\nprocess:P\nlocation:P:a{initial: # first\n\n  : labels: a,\n  b c}\n", 6, 3,
             "'b c' is not a valid label name"},
            {"system:s\nprocess:P\nint:1:0:1:0:v\nlocation:P:a{initial: : invariant: v == 0 &&\n\tv <\n}\n", 5, 5,
             "expected a term, found end of the text"},
            {"system:s\nprocess:P\nlocation:P:a{initial:\n", 3, 13, "its block runs to the end of the model"},
            {"system:s\nprocess:P\nlocation:P:a{initial:\nlocation:P:b{}\n", 3, 13,
             "'{' is never closed (its block runs on to line 4, which opens another)"},
            {"system:s\nprocess:P\nlocation:P:a{initial:\n } x\n", 4, 4, "text after the attributes"},
            {"system:s\nprocess:P\nlocation:P:a{initial:\n : :\n invariant}\n", 4, 4, "empty attribute key"},
    };
    for (const auto& c : cases) {
        try {
            // The texts are passed exactly as written, with no newline added, since several of the
            // expected positions are the end of the text.
            loadSystem(c.text);
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const ModelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << ": " << e.what();
            EXPECT_EQ(e.position.line, c.line) << c.text << ": " << e.what();
            EXPECT_EQ(e.position.column, c.column) << c.text << ": " << e.what();
        }
    }
}

// What the format allows must load: spaces around fields and values, empty
// and repeated attributes, comments after a line.
TEST(ParseErrors, LenientFormsLoad) {
    // Besides blanks and empty values, this covers a process with two initial locations (l0 from
    // HEADER and l1), a semicolon after the last statement, provided and do given twice on one
    // edge, and a clock compared with a conditional term, with the clock on either side.
    const std::string text = std::string(HEADER) +
                             "location : P : l1 { initial: : labels: a , b }  # comment\n"
                             "location:P:l2{}\n"
                             "location:P:l3{invariant: : labels: : committed:}\n"
                             "edge:P:l3:l2:e{provided: : do: }\n"
                             "edge:P:l0:l1:e{provided: x>=1 : provided: v==0 : do: x = 0; : do: v = 1;}\n"
                             "edge:P:l1:l2:e{provided: 1 < x && (if v == 1 then 2 else 3) > x}\n"
                             // the words of updates name processes, events and locations
                             "process:end\nevent:if\nlocation:end:do{initial:}\nedge:end:do:do:if\n"
                             "sync : P@e : P2@e ?\n";
    // P2 is undeclared: the sync line is the only fault.
    try {
        // First the text is loaded with one deliberate fault at its very end. The expected line is
        // 8 of HEADER plus the 10 lenient lines plus the sync line itself, which makes 19; an
        // error in any earlier line would show up as a smaller number.
        loadSystem(text);
        FAIL();
    } catch (const ModelError& e) {
        EXPECT_EQ(e.position.line, 19u) << e.what();
        EXPECT_NE(std::string(e.what()).find("undeclared process 'P2'"), std::string::npos) << e.what();
    }
    // Cuts the text at the start of the sync line, its only "sync", and so leaves the ten lenient
    // lines and the newline that ends them. The load that follows has no try block: a ModelError
    // there fails the test.
    const std::string good = text.substr(0, text.rfind("sync"));
    const checker::System sys = loadSystem(good);
    // Empty values must pass silently too; a warning is meant for unknown keys.
    EXPECT_TRUE(sys.warnings.empty());
    // Only a and b count, from "labels: a , b" on l1: the blanks around the comma are not part of
    // the names, and the empty labels: of l3 adds no label with an empty name.
    EXPECT_EQ(sys.labels.size(), 2u);
    // Locations are indexed in the order of declaration over the whole model, so l0 to l3 of P
    // have the indices 0 to 3. A location inserted into HEADER would shift them all.
    EXPECT_TRUE(sys.locations[1].initial);
    // Empty values: no invariant, no label, no guard, no update.
    EXPECT_TRUE(sys.locations[3].committed);
    EXPECT_TRUE(sys.locations[3].labels.empty());
    // An invariant is kept in two parts, program and fixed, and an empty value must leave nothing
    // in either of them.
    EXPECT_TRUE(sys.locations[3].invariant.program.empty() && sys.locations[3].invariant.fixed.empty());
    // HEADER declares no edge, so edge 0 is the one from l3 to l2, whose provided: and do: hold
    // only blanks. They must count as absent, not as an empty expression, which would be a syntax
    // error.
    EXPECT_TRUE(!sys.edges[0].hasGuard && !sys.edges[0].hasUpdate);
}

// A file that cannot be opened gives an empty string and no error here. The callers notice it:
// overSeveralLines then returns its input unchanged, which the ASSERT_NE below refuses, and
// loadSystem rejects an empty model.
std::string readTestFile(const std::string& name) {
    std::ifstream in(std::string(CHECKER_TEST_DIR) + "/" + name);
    std::ostringstream b;
    b << in.rdbuf();
    return b.str();
}

// The statistics of a search for cs1 and cs2 together.
std::string mutexCounts(const std::string& text) {
    // Throws what its two steps throw: ModelError from loading, and OptionError from runCheck when
    // no location carries one of the two labels. The last step of the misspelt key test relies on
    // the second.
    const checker::System sys = loadSystem(text);
    checker::RunOptions o;
    o.labels = "cs1,cs2";
    o.haveLabels = true;
    const checker::SearchStats s = checker::runCheck(sys, o).stats;
    // reachable comes first, so the first character of the result is "1" when a state with both
    // labels was found; a test below reads just that character. The other counts make the
    // comparison of two models stricter than the bare answer would be.
    return std::to_string(s.reachable) + " " + std::to_string(s.visited) + " " + std::to_string(s.stored) + " " +
           std::to_string(s.transitions);
}

// Every attribute block of text spread over lines: the brace, each key and
// each value on a line of its own, with comments and blank lines between.
std::string overSeveralLines(const std::string& text) {
    // Copies the text character by character and rewrites only braces and the colons between them.
    // "l0{initial:}" becomes "l0{  # the attributes", a blank line, "  initial", "  :" with a tab,
    // and "}". Comments are not recognised: a colon in a comment inside a block would be moved to
    // a new line and carry the rest of the comment out of it, so the input must have none.
    std::string out;
    bool inBlock = false;
    for (char c : text) {
        if (c == '{') {
            inBlock = true;
            out += "{  # the attributes\n\n  ";
        } else if (c == '}') {
            inBlock = false;
            out += "\n}";
        } else if (c == ':' && inBlock) {
            out += "\n  :\t";
        } else {
            out += c;
        }
    }
    return out;
}

// The spread text must give the same four search counts as the original, for a model and for its
// broken variant, so a guard, invariant or update lost in a multi-line block is likely to change a
// number.
TEST(ParseErrors, AttributeBlocksOverSeveralLinesMeanWhatTheyMeanOnOne) {
    for (const char* file : {"fischer_3.tck", "fischer_3_broken.tck"}) {
        const std::string text = readTestFile(file);
        const std::string spread = overSeveralLines(text);
        // Without this the comparison could pass for nothing, on a file without attribute blocks
        // or an empty one.
        ASSERT_NE(spread, text);
        EXPECT_EQ(mutexCounts(spread), mutexCounts(text)) << file;
    }
}

// Unknown attribute keys are ignored with a warning at the key that names
// the keys which count, on every kind of declaration.
TEST(ParseErrors, UnknownAttributesAreIgnoredWithAWarning) {
    const Case cases[] = {
            {"location:P:l1{initial: : label: a}", "label",
             "unknown attribute 'label' is ignored (the keys of a location are initial, committed, urgent, invariant "
             "and labels)"},
            {"edge:P:l0:l0:e{guard: x < 1}", "guard",
             "unknown attribute 'guard' is ignored (the keys of an edge are provided and do)"},
            {"event:f{urgent:}", "urgent", "unknown attribute 'urgent' is ignored ('event' declarations take no attributes)"},
            {"clock:1:z{initial:}", "initial", "('clock' declarations take no attributes)"},
            {"sync:P@e:P2@e{weak: : x: 1}", "x", "('sync' declarations take no attributes)"},
    };
    for (const Case& c : cases) {
        const std::string line = c.line;
        const checker::System sys = loadSystem(std::string(HEADER) + "process:P2\nlocation:P2:m{initial:}\n" + line + "\n");
        ASSERT_FALSE(sys.warnings.empty()) << c.line;
        // The last warning is the one checked, because the sync entry has two unknown keys, weak
        // and x, and expects the later one. back() needs a non-empty list, hence the ASSERT before
        // it.
        const checker::Diagnostic& w = sys.warnings.back();
        EXPECT_EQ(w.severity, checker::Severity::Warning);
        EXPECT_NE(w.text.find(c.message), std::string::npos) << c.line << "\n  message: " << w.text;
        EXPECT_EQ(w.position.line, 11u) << c.line;
        EXPECT_EQ(w.position.column, line.rfind(c.at) + 1) << c.line;
    }
}

// A misspelt key once made a model with a violation answer "not reachable":
// it is ignored now with a warning, and a search for the label it should
// have set is refused, since no location carries that label.
TEST(ParseErrors, AMisspeltLabelsKeyIsWarnedAboutAndItsLabelRefused) {
    std::string text = readTestFile("fischer_3_broken.tck");
    // Establishes the starting point: with its labels spelt correctly the model does reach a state
    // with cs1 and cs2. Without that, the refusal at the end would say little.
    ASSERT_EQ(mutexCounts(text).substr(0, 1), "1");
    const size_t at = text.find("{labels:cs1}");
    ASSERT_NE(at, std::string::npos);
    // The 8 characters replaced are "{labels:", so the value and the closing brace stay as they
    // are. Only this first match is changed; the refusal expected below therefore needs cs1 to be
    // carried by no other location.
    text.replace(at, 8, "{label:");
    uint32_t line = 1, column = 1;
    for (size_t i = 0; i < at + 1; ++i) {
        column = text[i] == '\n' ? 1 : column + 1;
        line += text[i] == '\n';
    }
    // Loading succeeds: the misspelt key alone is a warning, and exactly one is expected, so the
    // rest of the file must cause none.
    const checker::System sys = loadSystem(text);
    ASSERT_EQ(sys.warnings.size(), 1u);
    EXPECT_NE(sys.warnings[0].text.find("unknown attribute 'label' is ignored"), std::string::npos);
    EXPECT_EQ(sys.warnings[0].position.line, line);
    EXPECT_EQ(sys.warnings[0].position.column, column);
    try {
        // The refusal comes from the search and not from the load, as it is the options that name
        // cs1.
        mutexCounts(text);
        FAIL() << "a search for a label that no location carries ran";
    } catch (const checker::OptionError& e) {
        EXPECT_NE(std::string(e.what()).find("no location carries the label 'cs1'"), std::string::npos) << e.what();
    }
}

// Guards, invariants and updates may name variables and clocks declared
// further down (a generator of another tool writes a process that reads the
// next process's variable); the model means what it means with the
// declarations first. A name declared nowhere is still refused at its use.
TEST(ParseErrors, ExpressionsMayNameVariablesDeclaredLater) {
    // The model is built to reach cs2 through each late name. w[1] starts at 0, so the first guard
    // holds once x is at least 2; the update then sets v to 0 + 1 = 1 and y to x, which is just
    // what the second guard asks for. If a name were bound to the wrong variable, that path could
    // be lost or the counts could differ.
    const std::string late =
            "system:s\nevent:e\nprocess:P\n"
            "location:P:l0{initial: : invariant: x <= 3 && v <= 1}\n"
            "location:P:l1{labels: cs1}\n"
            "location:P:l2{labels: cs2}\n"
            "edge:P:l0:l1:e{provided: x >= 2 && w[1] == 0 : do: v = w[1] + 1; y = x}\n"
            "edge:P:l1:l2:e{provided: y >= 2 && v == 1}\n"
            "clock:1:x\nclock:1:y\nint:1:0:1:0:v\nint:2:0:1:0:w\n";
    const size_t decl = late.find("clock:1:x");
    // Moves the four variable declarations up behind "system:s\n", which is 9 characters long and
    // has to stay first. The three pieces are the first 9 characters, everything from decl on, and
    // the part between them, so no line is lost or doubled.
    const std::string early = late.substr(0, 9) + late.substr(decl) + late.substr(9, decl - 9);
    checker::RunOptions o;
    o.labels = "cs2";
    o.haveLabels = true;
    o.all = true;
    const checker::SearchStats a = checker::runCheck(loadSystem(late), o).stats;
    const checker::SearchStats b = checker::runCheck(loadSystem(early), o).stats;
    // Checked on one of the two models only; the counts compared next tie the other one to it.
    EXPECT_TRUE(a.reachable);
    EXPECT_EQ(a.visited, b.visited);
    EXPECT_EQ(a.stored, b.stored);
    EXPECT_EQ(a.transitions, b.transitions);
    try {
        loadSystem(late + "edge:P:l2:l0:e{do: u = 1}\n");
        FAIL() << "an undeclared name loads";
    } catch (const ModelError& e) {
        EXPECT_NE(std::string(e.what()).find("undeclared name 'u'"), std::string::npos) << e.what();
        EXPECT_EQ(e.position.line, 13u);
        EXPECT_EQ(e.position.column, 20u);
    }
}

}  // namespace
