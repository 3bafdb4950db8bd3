#pragma once
// The stop checks of two engine jobs whose callers live elsewhere: the
// headless run of a game scene (stopped when the turn stops, at its time
// limit, or when the game's progress counter has not moved for 30 s) and
// the model read (the turn stops, or 120 s). Each takes the instant to
// judge at, so the runner's poll and the tests share one clock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zembrook::process {

using StopClock = std::chrono::steady_clock;

struct HeadlessProgressState {
    bool seen = false;
    std::uint64_t counter = 0;
    double value = 0;
    StopClock::time_point last_change{};
    std::optional<StopClock::time_point> last_read;
    // Set when the run was stopped as not advancing, for the caller's message.
    struct Stall {
        std::uint64_t counter = 0;
        double value = 0;
        std::int64_t milliseconds_since_change = 0;
    };
    std::optional<Stall> stall;
};

struct HeadlessRunWatch {
    std::function<bool()> turn_stopped;
    StopClock::time_point start;
    StopClock::duration limit;
    std::optional<std::filesystem::path> progress_file;  // "<counter> <value>", rewritten by the game
    HeadlessProgressState state;
};

// nullopt to go on, or "headless_run_cancelled",
// "headless_run_stopped_after_time_up", "headless_run_stopped_not_advancing".
std::optional<std::string> watch_headless_run_progress(HeadlessRunWatch& watch, StopClock::time_point now);

// nullopt, "model_read_cancelled" or "model_read_stopped_after_time_up".
std::optional<std::string> watch_model_read(const std::function<bool()>& turn_stopped, StopClock::time_point start,
                                            StopClock::time_point now);

}  // namespace zembrook::process
