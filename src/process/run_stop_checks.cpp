#include "process/run_stop_checks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <sstream>

#include "path_policy/owned_fd.hpp"

namespace zembrook::process {
namespace {

using std::chrono::seconds;

// The game's file: read without following a link or blocking on a pipe,
// a regular file of at most 4 KiB.
std::optional<std::string> read_progress(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct ::stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 4096) return std::nullopt;
    char buffer[4096];
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

struct Reading {
    std::uint64_t counter;
    double value;
};

std::optional<Reading> parse_progress(const std::string& text) {
    std::istringstream items(text);
    std::string first, second;
    if (!(items >> first >> second)) return std::nullopt;
    std::string_view counter_text = first;
    if (counter_text.starts_with('+')) counter_text.remove_prefix(1);
    Reading reading{};
    auto [end, ec] = std::from_chars(counter_text.data(), counter_text.data() + counter_text.size(), reading.counter);
    if (ec != std::errc() || end != counter_text.data() + counter_text.size() || counter_text.empty()) return std::nullopt;
    auto [vend, vec] = std::from_chars(second.data(), second.data() + second.size(), reading.value);
    if (vec != std::errc() || vend != second.data() + second.size()) return std::nullopt;
    return reading;
}

}  // namespace

std::optional<std::string> watch_headless_run_progress(HeadlessRunWatch& watch, StopClock::time_point now) {
    if (watch.turn_stopped && watch.turn_stopped()) return "headless_run_cancelled";
    if (now - watch.start > watch.limit) return "headless_run_stopped_after_time_up";
    if (!watch.progress_file) return std::nullopt;
    auto& state = watch.state;
    if (state.last_read && now - *state.last_read < seconds(1)) return std::nullopt;
    state.last_read = now;
    std::optional<Reading> reading;
    if (auto text = read_progress(*watch.progress_file)) reading = parse_progress(*text);
    if (reading) {
        if (!state.seen || reading->counter != state.counter) {
            state.seen = true;
            state.counter = reading->counter;
            state.value = reading->value;
            state.last_change = now;
        }
    } else if (!state.seen) {
        return std::nullopt;
    }
    auto since = now - state.last_change;
    if (since < seconds(30)) return std::nullopt;
    state.stall = HeadlessProgressState::Stall{
        state.counter, state.value, std::chrono::duration_cast<std::chrono::milliseconds>(since).count()};
    return "headless_run_stopped_not_advancing";
}

std::optional<std::string> watch_model_read(const std::function<bool()>& turn_stopped, StopClock::time_point start,
                                            StopClock::time_point now) {
    if (turn_stopped && turn_stopped()) return "model_read_cancelled";
    if (now - start > seconds(120)) return "model_read_stopped_after_time_up";
    return std::nullopt;
}

}  // namespace zembrook::process
