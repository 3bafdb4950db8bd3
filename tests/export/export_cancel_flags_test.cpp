// The release exports' cancel flags: one per export, all raised by a
// cancel, each gone from the list once its export's work ends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "export/export_cancel_flags.hpp"
#include "support/time_scale.hpp"

namespace zembrook {
namespace {

TEST(ExportCancelFlags, CancelRaisesEveryRunningExportAndAFinishedOneLeaves) {
    ASSERT_EQ(registered_release_export_cancel_flags(), 0u);
    auto first = register_release_export_cancel_flag();
    std::optional<ReleaseExportCancelRegistration> second = register_release_export_cancel_flag();
    EXPECT_NE(first.flag(), second->flag());
    EXPECT_FALSE(first.cancelled());
    EXPECT_EQ(registered_release_export_cancel_flags(), 2u);

    EXPECT_EQ(raise_release_export_cancel_flags(), 2u);
    EXPECT_TRUE(first.cancelled());
    EXPECT_TRUE(second->cancelled());

    // The second export ends: its flag leaves the list (found by identity,
    // not by value: both are raised), the first stays.
    ExportCancelFlag kept = second->flag();
    second.reset();
    EXPECT_EQ(registered_release_export_cancel_flags(), 1u);
    EXPECT_TRUE(kept->load());  // whoever still holds the flag can read it

    // A later export starts with its own flag, down, and the next cancel
    // reaches it and the first, not the finished one.
    auto third = register_release_export_cancel_flag();
    EXPECT_FALSE(third.cancelled());
    kept->store(false);
    EXPECT_EQ(raise_release_export_cancel_flags(), 2u);
    EXPECT_TRUE(third.cancelled());
    EXPECT_FALSE(kept->load());
}

TEST(ExportCancelFlags, AMovedRegistrationLeavesTheListOnce) {
    {
        auto a = register_release_export_cancel_flag();
        auto b = register_release_export_cancel_flag();
        ReleaseExportCancelRegistration moved(std::move(a));
        EXPECT_EQ(registered_release_export_cancel_flags(), 2u);
        moved = std::move(b);  // the flag moved had held goes, b's stays
        EXPECT_EQ(registered_release_export_cancel_flags(), 1u);
    }
    EXPECT_EQ(registered_release_export_cancel_flags(), 0u);
}

TEST(ExportCancelFlags, ExportsOnManyThreadsAndACancelMeanwhile) {
    constexpr int kThreads = 8;
    const auto deadline = std::chrono::steady_clock::now() + test::scaled(std::chrono::seconds(20));
    std::vector<std::thread> threads;
    std::atomic<int> registered{0};
    std::atomic<int> saw_cancel{0};
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&] {
            auto registration = register_release_export_cancel_flag();
            ++registered;
            while (!registration.cancelled() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            if (registration.cancelled()) ++saw_cancel;
        });
    }
    while (registered.load() < kThreads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(raise_release_export_cancel_flags(), static_cast<std::size_t>(kThreads));
    for (auto& t : threads) t.join();
    EXPECT_EQ(saw_cancel.load(), kThreads);
    EXPECT_EQ(registered_release_export_cancel_flags(), 0u);
}

}  // namespace
}  // namespace zembrook
