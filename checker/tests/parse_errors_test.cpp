// Every kind of fault in a model is reported at load, with its position.
#include <gtest/gtest.h>

#include <string>

#include "system.h"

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

// One row of the table below. The test appends line to HEADER, loads the result and compares the
// error with the row: at gives the expected column and message a piece of the expected text. The
// line of the error is the same for every row, so it is not stored here.
struct Case {
    const char* line;     // the faulty line, appended to HEADER
    // Must occur in line, or the test stops at this row. It may run on past the start of the fault
    // to pick the right occurrence: in 'x = y + 1 + y' the text 'y + 1 + y' finds the first y,
    // where 'y' alone would find the last.
    const char* at;       // the text where the error is reported (its last occurrence in line)
    const char* message;  // a part of the message
};

// Each row is loaded on its own, so a row cannot disturb the next. Loading stops at the first
// fault, so a row should hold just one. The names rely on HEADER: clocks x and y, v in 0..3, a
// with three cells in 0..1, and l0 as the initial location of P. The numeric rows sit at the
// limits: 2147483648 is refused without a direct minus, and -268435457 is refused as a clock
// constant although it fits 32 bits.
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
        {"location:P:l1{initial:", "{", "'{' is never closed"},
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
        {"edge:P:l0:l0:e{provided: (if v then 1) == 1}", ")", "a term needs both branches"},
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
        {"edge:P:l0:l0:e{do: local v = 1}", "local", "hides a declared variable"},
        {"edge:P:l0:l0:e{do: local i; local i}", "local i}", "declared twice"},
        {"edge:P:l0:l0:e{do: local b[v]}", "v]", "the size of a local array is a constant"},
        {"edge:P:l0:l0:e{do: w = 1}", "w", "undeclared name 'w'"},
        {"edge:P:l0:l0:e{do: a = 1}", "a", "needs an index"},
        {"edge:P:l0:l0:e{do: end}", "end", "unexpected 'end'"},
};

// Runs the whole table even when rows fail: a missing error or a wrong message or position is
// recorded and the loop goes on. Only a row whose at text is not in its line ends the test early.
TEST(ParseErrors, EachFaultIsReportedWithItsMessageAndPosition) {
    for (const Case& c : CASES) {
        const std::string line = c.line;
        // The last occurrence counts, because the short names also appear in keywords. For
        // 'event:e' the search for 'e' gives offset 6, the declared name, and not offset 0, the
        // start of the keyword.
        const size_t at = line.rfind(c.at);
        // Without this stop a mistyped row would go on with npos, and at + 1 would wrap round to
        // column 0.
        ASSERT_NE(at, std::string::npos) << c.line;
        try {
            loadSystem(std::string(HEADER) + line + "\n");
            // Reached only when the load succeeds. ADD_FAILURE does not return from the test, so
            // the remaining rows are still tried.
            ADD_FAILURE() << "no error for: " << c.line;
        } catch (const ModelError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                    << c.line << "\n  message: " << e.what();
            EXPECT_EQ(e.position.line, 9u) << c.line << ": " << e.what();
            // Columns count from 1 and at from 0: offset 6 in 'event:e' is column 7.
            EXPECT_EQ(e.position.column, at + 1) << c.line << ": " << e.what();
        }
    }
}

TEST(ParseErrors, FaultsOfTheWholeModel) {
    // The last two rows begin with a UTF-8 byte order mark, which takes up no column: the fault in
    // 'event:e' is still at column 1. The mark is a separate literal because a hex escape takes in
    // every hex digit that follows, and the e of 'event' is one.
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
    };
    for (const auto& c : cases) {
        try {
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
// and repeated attributes, unknown keys (a warning), comments after a line.
TEST(ParseErrors, LenientFormsLoad) {
    const std::string text = std::string(HEADER) +
                             "location : P : l1 { initial: : labels: a , b : colour: red }  # comment\n"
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
        loadSystem(text);
        FAIL();
    } catch (const ModelError& e) {
        EXPECT_EQ(e.position.line, 19u) << e.what();
        EXPECT_NE(std::string(e.what()).find("undeclared process 'P2'"), std::string::npos) << e.what();
    }
    // Cuts the text at the start of its last line, which leaves the 18 lines that must load.
    const std::string good = text.substr(0, text.rfind("sync"));
    const checker::System sys = loadSystem(good);
    // An assertion that stops the test, since the next check reads warnings[0]. The empty and
    // repeated attributes must add no warning of their own.
    ASSERT_EQ(sys.warnings.size(), 1u);
    EXPECT_NE(sys.warnings[0].find("9:48: warning: unknown location attribute 'colour'"), std::string::npos)
            << sys.warnings[0];
    // Only a and b: the empty labels attribute of l3 must not add a label with an empty name.
    EXPECT_EQ(sys.labels.size(), 2u);
    // Locations are in order of declaration, so index 1 is l1 and index 3 is l3. P has two initial
    // locations here, l0 and l1, and that is accepted.
    EXPECT_TRUE(sys.locations[1].initial);
    // Empty values: no invariant, no label, no guard, no update.
    EXPECT_TRUE(sys.locations[3].committed);
    EXPECT_TRUE(sys.locations[3].labels.empty());
    EXPECT_TRUE(sys.locations[3].invariant.program.empty() && sys.locations[3].invariant.fixed.empty());
    // Edge 0 is the one from l3 to l2, whose provided and do are both empty.
    EXPECT_TRUE(!sys.edges[0].hasGuard && !sys.edges[0].hasUpdate);
}

}  // namespace
