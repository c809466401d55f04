// The stop condition a search polls: each limit is seen, the first reason
// recorded stays, and no limit means no stop.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "stop.h"

namespace {

using namespace checker;

TEST(StopCondition, EachLimitStopsWithItsReasonAndTheFirstReasonStays) {
    StopCondition none;
    EXPECT_FALSE(none.poll());
    EXPECT_EQ(none.reason(), StopReason::None);

    StopCondition timed(0, 1e-9);
    EXPECT_TRUE(timed.poll());
    EXPECT_EQ(timed.reason(), StopReason::Time);

    StopCondition memory(1, 0);  // one byte: the process is always beyond it
    EXPECT_TRUE(memory.poll());
    EXPECT_EQ(memory.reason(), StopReason::Memory);

    StopCondition requested(1, 1e-9);
    requested.request(StopReason::States);
    EXPECT_TRUE(requested.stopped());
    requested.poll();
    EXPECT_EQ(requested.reason(), StopReason::States);
    EXPECT_NE(std::string(stopReasonText(StopReason::States)).find("visited states"), std::string::npos);

    StopCondition generous(uint64_t(1) << 40, 3600);
    EXPECT_FALSE(generous.poll());
    EXPECT_GT(residentBytes(), 0u);
}

// Shared by threads: every one sees the stop once one of them requests it,
// and the reason stays the first one recorded.
TEST(StopCondition, SharedByThreads) {
    StopCondition stop;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&stop, t] {
            if (t == 0) stop.request(StopReason::Time);
            while (!stop.poll()) std::this_thread::yield();
            stop.request(StopReason::Memory);
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(stop.reason(), StopReason::Time);
}

}  // namespace
