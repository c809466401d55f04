// kelvo-live as a program: its answers and exit statuses, a clear error
// with status 2 for every bad option, model, label and output, and a search
// stopped by a limit or SIGINT with its statistics and status 3.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "command.h"

namespace {

using checker_test::Output;

// Returns: the path of a file of this test holding model.
std::string modelFile(const std::string& model) { return checker_test::testFile("live_cli_", model); }

// Runs kelvo-live --quiet args on model as standard input; redirect: where
// stdout goes (empty: with stderr into the output); shell: commands of the
// shell run before it, in the same subshell.
Output run(const std::string& args, const std::string& model, const std::string& redirect = "",
           const std::string& shell = "") {
    const std::string path = modelFile(model);
    const std::string command = shell + std::string(KELVO_LIVE) + " --quiet " + args + " < " + path +
                                (redirect.empty() ? " 2>&1" : " 2>&1 >" + redirect);
    const Output out = checker_test::runCommand(command);
    std::remove(path.c_str());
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
            {"-l acc --json", CYCLE, 1, "{\"CYCLE\": true, \"COMPLETE\": true, \"VISITED_STATES\": "},
            {"-l acc --non-zeno -e M --global-bounds", CYCLE, 1, "EXTRAPOLATION M\nCLOCK_BOUNDS global\n"},
            {"-l acc --no-subsumption", CYCLE, 1, "SUBSUMPTION none\n"},
            {"", CYCLE, 2, "give the accepting labels with -l"},
            {"--trace", CYCLE, 2, "give the accepting labels with -l"},
            {"-l acc --max-states 1", CYCLE, 3, "CYCLE unknown\nCOMPLETE false\nVISITED_STATES 1\n"},
            {"-l acc --max-states 2 --json", CYCLE, 1, "{\"CYCLE\": true, \"COMPLETE\": true, "},
            {"-l acc --max-states 0", CYCLE, 2, "--max-states takes a positive whole number, not '0'"},
            {"-l acc --max-memory 1k", CYCLE, 2, "--max-memory takes a positive whole number of MiB"},
            {"-l acc --time-limit -1", CYCLE, 2, "--time-limit takes a positive number of seconds"},
            {"--help", CYCLE, 0, "usage: kelvo-live"},
            {"--version", CYCLE, 0, "kelvo-live "},
            {"-l nope", CYCLE, 2, "no location carries the label 'nope'"},
            {"-l ,", CYCLE, 2, "-l names no label"},
            {"-a dfs", CYCLE, 2, "unknown algorithm 'dfs'"},
            {"-e LU++", CYCLE, 2, "unknown extrapolation 'LU++'"},
            {"-l", CYCLE, 2, "needs a value"},
            {"--bogus", CYCLE, 2, "unknown option '--bogus'"},
            {"- extra", CYCLE, 2, "more than one model file"},
            {"-l acc /dev/zero", CYCLE, 2, "cannot read '/dev/zero': not a regular file"},
            {"-l acc /nonexistent/model.tck", CYCLE, 2, "cannot read '/nonexistent/model.tck'"},
            {"-l acc", "system:x\nprocess:P\nlocation:P:a{initial:}\nedge:P:a:b:tau\n", 2, "<stdin>:4:10: "},
            {"-l acc -e LU", DIAGONAL, 2, "<stdin>:7:25: the model has diagonal constraints"},
            {"-l acc", DIAGONAL, 1, "note: the model has diagonal constraints"},
            {"-l acc",
             "system:d\nevent:tau\nint:1:0:3:0:n\nprocess:P\nlocation:P:a{initial: : labels:acc}\n"
             "edge:P:a:a:tau{provided:6/n>1}\n",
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
        model += "process:" + name + "\nlocation:" + name + (p ? ":l{initial:}\n" : ":l{initial: : labels:loop}\n");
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
    // With P0's location accepting the first self-loop closes a cycle.
    const Output any = run("--trace -l loop", model);
    EXPECT_EQ(any.status, 1) << any.text;
}

// A clock that is never reset drifts away from one that is: without
// extrapolation every round is a new zone, and the search never ends.
const char* const ENDLESS = R"(system:drift
event:tau
clock:1:x
clock:1:y
process:P
location:P:a{initial:}
location:P:b{labels:never}
edge:P:a:a:tau{provided:y>=1 : do:y=0}
)";

TEST(Cli, LimitsStopAnEndlessSearch) {
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
            {"--max-states 5000", "the limit on visited states after 5000 visited states"},
            {"--time-limit 0.2", "the time limit"},
            {"--max-memory 40", "the memory limit"},
    };
    for (const char* algorithm : {"ndfs", "scc"})
        for (const auto& c : cases) {
            const Output out = run(std::string("-e none -l never -a ") + algorithm + " " + c.args, ENDLESS);
            EXPECT_EQ(out.status, 3) << c.args << "\n" << out.text;
            EXPECT_NE(out.text.find("CYCLE unknown\nCOMPLETE false\nVISITED_STATES "), std::string::npos) << out.text;
            EXPECT_NE(out.text.find(std::string("stopped at ") + c.reason), std::string::npos) << out.text;
        }
}

TEST(Cli, FullStandardOutputIsAnError) {
    for (const char* args : {"-l acc", "-l acc --json --trace", "--help"}) {
        const Output out = run(args, CYCLE, "/dev/full");
        EXPECT_EQ(out.status, 2) << args << "\n" << out.text;
        EXPECT_NE(out.text.find("kelvo-live: cannot write the standard output"), std::string::npos) << out.text;
    }
}

// Under AddressSanitizer the process reserves far more address space than
// any cap below.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Out of memory: the counts so far, COMPLETE false, status 2.
TEST(Cli, OutOfMemoryIsACleanError) {
    if (SANITIZED) GTEST_SKIP() << "the address space cap does not apply under AddressSanitizer";
    for (const char* algorithm : {"ndfs", "scc"}) {
        const Output out = run(std::string("-e none -l never -a ") + algorithm, ENDLESS, "", "ulimit -v 131072; ");
        EXPECT_EQ(out.status, 2) << out.text;
        EXPECT_NE(out.text.find("(out of memory) after"), std::string::npos) << out.text;
        EXPECT_NE(out.text.find("CYCLE unknown\nCOMPLETE false\nVISITED_STATES "), std::string::npos) << out.text;
    }
}

// SIGINT once the search is under way (its first progress line, a second
// in): the statistics so far, COMPLETE false, status 3.
TEST(Cli, InterruptedSearchPrintsItsStatistics) {
    for (const char* algorithm : {"ndfs", "scc"}) {
        const std::string model = modelFile(ENDLESS);
        const std::string outPath = model + ".out";
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        // The time limit only ends a run whose interruption went unheard.
        const char* argv[] = {KELVO_LIVE, "--progress", "-e", "none", "-l", "never", "-a", algorithm,
                              "--time-limit", "300", model.c_str(), nullptr};
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, KELVO_LIVE, &actions, nullptr, const_cast<char**>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        FILE* errors = fdopen(err[0], "r");
        std::string stderrText;
        char line[512];
        bool sent = false;
        while (std::fgets(line, sizeof line, errors) != nullptr) {
            stderrText += line;
            if (!sent && std::string(line).find("visited") != std::string::npos) {
                kill(pid, SIGINT);
                sent = true;
            }
        }
        std::fclose(errors);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(sent) << stderrText;
        ASSERT_TRUE(WIFEXITED(status)) << stderrText;
        EXPECT_EQ(WEXITSTATUS(status), 3) << stderrText;
        EXPECT_NE(stderrText.find("stopped at an interruption"), std::string::npos) << stderrText;
        std::ifstream in(outPath);
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(out.rfind("CYCLE unknown\nCOMPLETE false\nVISITED_STATES ", 0), 0u) << out;
        EXPECT_NE(out.find("RUNNING_TIME_SECONDS "), std::string::npos) << out;
        std::remove(model.c_str());
        std::remove(outPath.c_str());
    }
}

}  // namespace
