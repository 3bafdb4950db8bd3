// The process-wide application handle: empty until installed, then the first
// handle for good, the same on every thread.

#include "ipc/global_app_handle.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zembrook::ipc {
namespace {

class StandInApp final : public AppHandle {
public:
    AppState* managed_state() override { return nullptr; }
};

TEST(GlobalAppHandle, TheFirstInstallStaysForEveryThread) {
    static StandInApp first, second;
    EXPECT_EQ(global_app_handle(), nullptr);
    // Installs racing from several threads: exactly one wins.
    std::atomic<int> won{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < 4; ++i)
        racers.emplace_back([&] {
            if (install_global_app_handle(first)) ++won;
        });
    for (auto& racer : racers) racer.join();
    EXPECT_EQ(won.load(), 1);
    EXPECT_FALSE(install_global_app_handle(second));
    AppHandle* seen = nullptr;
    std::thread([&] { seen = global_app_handle(); }).join();
    EXPECT_EQ(seen, &first);
    EXPECT_EQ(global_app_handle(), &first);
}

}  // namespace
}  // namespace zembrook::ipc
