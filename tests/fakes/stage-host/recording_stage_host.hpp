#pragma once
// A stand-in external stage host for tests: it records each call it gets,
// with the paths it was given and the thread it ran on, and answers with the
// failure a test sets. Tests wait for its calls with a deadline.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "director/stage_host.hpp"
#include "support/time_scale.hpp"

namespace zembrook::test {

class RecordingStageHost final : public director::ExternalStageHost {
public:
    struct Call {
        std::string what;  // "world_kind", "served_text" or "stop"
        std::vector<std::filesystem::path> paths;
        std::thread::id thread;
    };

    Status refresh_world_kind(const std::filesystem::path& resources, const std::filesystem::path& support,
                              const std::filesystem::path& db) override {
        return record({"world_kind", {resources, support, db}, std::this_thread::get_id()});
    }
    Status refresh_served_text(const std::filesystem::path& resources, const std::filesystem::path& support) override {
        return record({"served_text", {resources, support}, std::this_thread::get_id()});
    }
    Status stop() override { return record({"stop", {}, std::this_thread::get_id()}); }

    void fail_with(std::string error) {
        std::lock_guard guard(lock_);
        failure_ = std::move(error);
    }
    // The calls once there are at least `count`, or what came by the deadline
    // (scaled).
    std::vector<Call> wait_for_calls(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, scaled(limit), [&] { return calls_.size() >= count; });
        return calls_;
    }
    std::vector<Call> calls() {
        std::lock_guard guard(lock_);
        return calls_;
    }

private:
    Status record(Call call) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
        if (!failure_.empty()) return fail(failure_);
        return {};
    }

    std::mutex lock_;  // guards calls_ and failure_
    std::condition_variable changed_;
    std::vector<Call> calls_;
    std::string failure_;
};

}  // namespace zembrook::test
