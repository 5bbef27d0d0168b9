// The thread an ad network delivers on: work runs in the frame whose time makes it due, never earlier, and
// what it posts from its own thread follows in order.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/ads/NetworkThread.h"

using namespace tb;

TEST(NetworkThread, DeliversInTheAdvanceThatMakesWorkDue) {
    ads::NetworkThread t;
    std::mutex m;
    std::vector<int> got;
    auto seen = [&] {
        std::lock_guard lock(m);
        return got;
    };
    auto add = [&](int v) {
        std::lock_guard lock(m);
        got.push_back(v);
    };
    t.Post(0.5, [&] { add(2); });
    t.Post(0.2, [&] { add(1); });
    t.Post(0.2, [&, &th = t] {
        add(3);
        th.Post(0, [&] { add(4); });  // from the network thread, due at once
    });
    // Many frames with nothing due: nothing runs.
    for (int i = 1; i < 20; ++i) t.Advance(0.01 * i);
    EXPECT_TRUE(seen().empty());
    t.Advance(0.2);
    EXPECT_EQ(seen(), (std::vector<int>{1, 3, 4})) << "due work, and what it posted, before Advance returns";
    t.Advance(0.49);
    EXPECT_EQ(seen().size(), 3u);
    t.Advance(0.5);
    EXPECT_EQ(seen(), (std::vector<int>{1, 3, 4, 2}));
    EXPECT_EQ(t.Pending(), 0u);
}

TEST(NetworkThread, WorkPostedAfterTheClockMovedIsTimedFromThen) {
    ads::NetworkThread t;
    std::atomic<int> runs{0};
    t.Advance(3.0);  // no thread yet: only the clock moves
    t.Post(0.25, [&] { runs++; });
    t.Advance(3.2);
    EXPECT_EQ(runs.load(), 0);
    t.Advance(3.25);
    EXPECT_EQ(runs.load(), 1);
    t.Stop();
    t.Post(0, [&] { runs++; });  // starts again, the clock back at zero
    t.Advance(0.0);
    EXPECT_EQ(runs.load(), 2);
}
