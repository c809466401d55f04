// Verdicts against the peer's tck-liveness on models of the generated
// families (skipped when the peer is not built): the same algorithm family
// (ndfs with ndfs, scc with couvscc) and the same abstraction (LU+ with
// local bounds) must give the same answer. The peer is found at
// $TCK_LIVENESS, else where the peer's build script puts it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "command.h"

namespace {

using checker_test::Output;

Output shell(const std::string& command) { return checker_test::runCommand(command + " 2>/dev/null"); }

std::string peer() {
    const char* env = std::getenv("TCK_LIVENESS");
    const std::string path = env ? env : "/tmp/kelvo-peers/tchecker/build/src/tck-liveness";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

TEST(Peer, SameVerdictsOnTheFamilies) {
    const std::string tck = peer();
    if (tck.empty()) GTEST_SKIP() << "tck-liveness not built (/work/shared/peers/tchecker/build.sh)";
    const struct {
        const char* generator;
        int n;
        const char* labels;
    } cases[] = {{"fischer.py", 3, "cs1"},          {"fischer.py", 3, "cs1,cs2"},   {"fischer.py", 4, "cs1,cs2,cs3"},
                 {"csmacd.py", 3, "transm1"},       {"csmacd.py", 3, "transm1,transm2"},
                 {"csmacd.py", 3, "collision"},     {"train_gate.py", 3, "cross1"},
                 {"train_gate.py", 3, "cross1,cross2"}, {"fddi.py", 3, "tx1,tx2"}};
    for (const auto& c : cases) {
        const std::string model = ::testing::TempDir() + "peer_" + std::to_string(getpid()) + "_" + c.generator + std::to_string(c.n) + ".tck";
        ASSERT_EQ(shell("python3 " + std::string(MODELS_DIR) + "/" + c.generator + " " + std::to_string(c.n) + " > " +
                        model).status,
                  0);
        for (const char* algorithm : {"ndfs", "scc"}) {
            const Output ours =
                    shell(std::string(KELVO_LIVE) + " --quiet -a " + algorithm + " -l " + c.labels + " " + model);
            const Output theirs = shell(tck + " -a " + (std::string(algorithm) == "scc" ? "couvscc" : "ndfs") +
                                        " -l " + c.labels + " " + model);
            ASSERT_TRUE(ours.status == 0 || ours.status == 1) << ours.text;
            const bool peerCycle = theirs.text.find("CYCLE true") != std::string::npos;
            ASSERT_TRUE(peerCycle || theirs.text.find("CYCLE false") != std::string::npos) << theirs.text;
            EXPECT_EQ(ours.status == 1, peerCycle) << c.generator << " " << c.n << " -a " << algorithm << " -l "
                                                   << c.labels;
        }
    }
}

}  // namespace
