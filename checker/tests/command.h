// For the tests that run the command-line programs (kelvo-reach,
// kelvo-live): a shell command's output and exit status, and a model file
// of the test's own.
#ifndef KELVO_CHECKER_TESTS_COMMAND_H
#define KELVO_CHECKER_TESTS_COMMAND_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace checker_test {

struct Output {
    int status = -1;   // the exit status; -1 when the command did not exit (or never started)
    std::string text;  // what it wrote on its standard output
};

// Runs command through the shell. Returns: its output and exit status.
inline Output runCommand(const std::string& command) {
    Output out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
    const int status = pclose(p);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Returns: the path of a new temporary file holding text, named by prefix,
// this process and the test that runs (suffix when it needs more than one):
// ctest runs the tests of one file side by side, and other builds (release,
// sanitize, other worktrees) run the same tests in the same folder at the
// same time, so a shared name would let one run read the file while another
// rewrites it.
inline std::string testFile(const std::string& prefix, const std::string& text, const std::string& suffix = "") {
    const std::string path = ::testing::TempDir() + prefix + std::to_string(getpid()) + "_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix + ".tck";
    std::ofstream(path) << text;
    return path;
}

}  // namespace checker_test

#endif  // KELVO_CHECKER_TESTS_COMMAND_H
