// The bounded queue in front of the product-row worker: order, batches, the
// worker's name, drops when full, and the drain that exit relies on.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "base/named_thread.hpp"
#include "support/time_scale.hpp"
#include "telemetry/product_row_queue.hpp"

namespace zembrook {
namespace {

using namespace std::chrono_literals;

ProductRowRecord event(std::string name) { return {ProductRowRecord::Kind::event, "/nowhere", std::move(name), {}}; }

// A handler that holds the worker inside its first batch until released.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    std::vector<std::vector<std::string>> batches;
    std::string thread_name;

    void handle(std::span<ProductRowRecord> batch) {
        std::unique_lock guard(lock);
        std::vector<std::string> names;
        for (const auto& r : batch) names.push_back(r.name);
        batches.push_back(names);
        thread_name = current_thread_name();
        entered = true;
        changed.notify_all();
        changed.wait(guard, [&] { return open; });
    }
    bool wait_entered() {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, test::scaled(10s), [&] { return entered; });
    }
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

TEST(ProductRowQueue, TheWorkerTakesWhatWaitsAsOneBatchInOrder) {
    Gate gate;
    ProductRowQueue queue("test-rows", 10, [&](std::span<ProductRowRecord> b) { gate.handle(b); });
    ASSERT_TRUE(queue.push(event("a")));
    ASSERT_TRUE(gate.wait_entered());
    // While the worker is busy the next ones wait and then come together.
    for (const char* name : {"b", "c", "d"}) ASSERT_TRUE(queue.push(event(name)));
    EXPECT_EQ(queue.waiting(), 3u);
    EXPECT_FALSE(queue.drain(50ms));
    gate.release();
    ASSERT_TRUE(queue.drain(10s));
    std::lock_guard guard(gate.lock);
    EXPECT_EQ(gate.batches, (std::vector<std::vector<std::string>>{{"a"}, {"b", "c", "d"}}));
    EXPECT_EQ(gate.thread_name, "test-rows");
}

TEST(ProductRowQueue, AFullQueueDropsCountsAndSaysSo) {
    Gate gate;
    ProductRowQueue queue("test-rows", 2, [&](std::span<ProductRowRecord> b) { gate.handle(b); });
    ASSERT_TRUE(queue.push(event("first")));
    ASSERT_TRUE(gate.wait_entered());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(queue.push(event("e1")));
    EXPECT_TRUE(queue.push(event("e2")));
    EXPECT_FALSE(queue.push(event("desktop.play_failed")));
    EXPECT_FALSE(queue.push(event("desktop.other")));
    EXPECT_EQ(queue.dropped(), 2u);
    gate.release();
    ASSERT_TRUE(queue.drain(10s));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "desktop.play_failed_dropped:queue_full\nproduct_events_dropped:2\n");
    // Room again: the next record is taken.
    EXPECT_TRUE(queue.push(event("later")));
    ASSERT_TRUE(queue.drain(10s));
    std::lock_guard guard(gate.lock);
    EXPECT_EQ(gate.batches.back(), std::vector<std::string>{"later"});
}

TEST(ProductRowQueue, DrainWithNothingQueuedIsAtOnceAndDestroyingStopsTheWorker) {
    std::atomic<int> handled{0};
    {
        ProductRowQueue queue("test-rows", 4, [&](std::span<ProductRowRecord> b) { handled += static_cast<int>(b.size()); });
        EXPECT_TRUE(queue.drain(0ms));
        ASSERT_TRUE(queue.push(event("one")));
        ASSERT_TRUE(queue.drain(10s));
    }
    EXPECT_EQ(handled, 1);
}

}  // namespace
}  // namespace zembrook
