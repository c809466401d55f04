// kelvo-live as a program: its answers and exit statuses, and a clear error
// with status 2 for every bad option, model and label.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Output {
    int status = -1;
    std::string text;  // stdout and stderr
};

Output run(const std::string& args, const std::string& model) {
    // One file per test: ctest runs the tests of this file side by side.
    const std::string path = ::testing::TempDir() + "live_cli_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".tck";
    std::ofstream(path) << model;
    const std::string command = std::string(KELVO_LIVE) + " --quiet " + args + " < " + path + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    Output out;
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
    const int status = pclose(p);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

const char* const CYCLE = R"(system:cycle
event:tau
clock:1:x
process:P
location:P:a{initial: : labels:start}
location:P:b{labels:acc}
edge:P:a:b:tau{provided:x>=1 : do:x=0}
edge:P:b:a:tau
)";

const char* const DIAGONAL = R"(system:diagonal
event:tau
clock:1:x
clock:1:y
process:P
location:P:a{initial: : labels:acc}
edge:P:a:a:tau{provided:x-y<=0&&x>=1 : do:x=0;y=0}
)";

TEST(Cli, AnswersAndErrors) {
    const struct {
        const char* args;
        const char* model;
        int status;
        const char* shows;
    } cases[] = {
            {"-l acc", CYCLE, 1, "CYCLE true\n"},
            {"-l acc,start", CYCLE, 0, "CYCLE false\n"},
            {"-a scc -l acc,start", CYCLE, 1, "ACCEPTING each-label-on-the-cycle\n"},
            {"-l acc:start -a scc", CYCLE, 1, "LABELS acc,start\n"},
            {"-l acc --json", CYCLE, 1, "{\"CYCLE\": true, \"VISITED_STATES\": "},
            {"-l acc --non-zeno -e M --global-bounds", CYCLE, 1, "EXTRAPOLATION M\nCLOCK_BOUNDS global\n"},
            {"-l acc --no-subsumption", CYCLE, 1, "SUBSUMPTION none\n"},
            {"", CYCLE, 1, "LABELS -\n"},
            {"--help", CYCLE, 0, "usage: kelvo-live"},
            {"--version", CYCLE, 0, "kelvo-live "},
            {"-l nope", CYCLE, 2, "no location carries the label 'nope'"},
            {"-l ,", CYCLE, 2, "-l names no label"},
            {"-a dfs", CYCLE, 2, "unknown algorithm 'dfs'"},
            {"-e LU++", CYCLE, 2, "unknown extrapolation 'LU++'"},
            {"-l", CYCLE, 2, "needs a value"},
            {"--bogus", CYCLE, 2, "unknown option '--bogus'"},
            {"- extra", CYCLE, 2, "more than one model file"},
            {"/nonexistent/model.tck", CYCLE, 2, "cannot read '/nonexistent/model.tck'"},
            {"-l acc", "system:x\nprocess:P\nlocation:P:a{initial:}\nedge:P:a:b:tau\n", 2, "<stdin>:4:10: "},
            {"-l acc -e LU", DIAGONAL, 2, "<stdin>:7:25: the model has diagonal constraints"},
            {"-l acc", DIAGONAL, 1, "note: the model has diagonal constraints"},
            {"", "system:d\nevent:tau\nint:1:0:3:0:n\nprocess:P\nlocation:P:a{initial:}\nedge:P:a:a:tau{provided:6/n>1}\n",
             2, "<stdin>: error: "},
    };
    for (const auto& c : cases) {
        const Output out = run(c.args, c.model);
        EXPECT_EQ(out.status, c.status) << c.args << "\n" << out.text;
        EXPECT_NE(out.text.find(c.shows), std::string::npos) << c.args << "\n" << out.text;
    }
}

// One state with 10^6 transitions (a sync vector over six processes with ten
// self-loops each): the searches take them one at a time past the first
// thousand, and all of them count.
TEST(Cli, ManyTransitionsOutOfOneState) {
    std::string model = "system:self_loops\nevent:a\n";
    std::string sync = "sync:";
    for (int p = 0; p < 6; ++p) {
        const std::string name = "P" + std::to_string(p);
        model += "process:" + name + "\nlocation:" + name + ":l{initial:}\n";
        if (p == 0) model += "location:P0:m{labels:never}\n";
        for (int k = 0; k < 10; ++k) model += "edge:" + name + ":l:l:a\n";
        sync += (p ? ":" : "") + name + "@a";
    }
    model += sync + "\n";
    for (const char* algorithm : {"ndfs", "scc"}) {
        const Output out = run(std::string("-a ") + algorithm + " -l never", model);
        EXPECT_EQ(out.status, 0) << out.text;
        EXPECT_NE(out.text.find("VISITED_TRANSITIONS 1000000\n"), std::string::npos) << out.text;
        EXPECT_NE(out.text.find("STORED_STATES 1\n"), std::string::npos) << out.text;
    }
    // Without labels every state is accepting: the first self-loop closes a cycle.
    const Output any = run("--trace", model);
    EXPECT_EQ(any.status, 1) << any.text;
}

}  // namespace
