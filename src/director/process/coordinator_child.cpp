#include "director/process/coordinator_child.hpp"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.hpp"
#include "process/child_registry.hpp"

namespace zembrook::director {

void StdoutChannel::send(StdoutItem item) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
    ready_.notify_all();
}

void StdoutChannel::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
}

StdoutChannel::Take StdoutChannel::try_take(StdoutItem& out) {
    std::lock_guard lock(mutex_);
    if (!items_.empty()) {
        out = std::move(items_.front());
        items_.pop_front();
        return Take::item;
    }
    return closed_ ? Take::closed : Take::empty;
}

StdoutChannel::Take StdoutChannel::take_until(StdoutItem& out, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    ready_.wait_until(lock, deadline, [&] { return !items_.empty() || closed_; });
    if (!items_.empty()) {
        out = std::move(items_.front());
        items_.pop_front();
        return Take::item;
    }
    return closed_ ? Take::closed : Take::empty;
}

SharedCoordinatorChild make_coordinator_child(process::StartedChild child, const CoordinatorLimits& limits) {
    auto record = std::make_shared<CoordinatorChild>();
    record->limits = limits;
    record->pid = child.pid();
    if (auto identity = process::read_process_start_identity(child.pid())) record->state.start_identity = *identity;
    record->state.stdin_pipe = child.take_stdin();
    record->state.process = std::move(child);
    return record;
}

void read_coordinator_stdout_lines(UniqueFd pipe, std::shared_ptr<StdoutChannel> channel,
                                   std::shared_ptr<std::atomic<std::uint32_t>> stream_flag,
                                   const CoordinatorLimits& limits) {
    const auto started = std::chrono::steady_clock::now();
    auto cap_now = [&] {
        auto periods = static_cast<std::size_t>((std::chrono::steady_clock::now() - started) / limits.stdout_cap_period);
        return limits.stdout_bytes + limits.stdout_bytes * periods;
    };
    auto deliver = [&](StdoutItem item) {
        if (stream_flag->load() != 0) return;
        channel->send(std::move(item));
    };
    std::string line;
    bool dropping = false;  // after an over-long line, the rest is read and dropped
    std::size_t total = 0;
    char buffer[65536];
    while (!channel->receiver_gone()) {
        ssize_t n = ::read(pipe.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            deliver({StdoutItem::Kind::error, "local_director_stdout_read_failed:" + last_os_error()});
            break;
        }
        if (n == 0) {
            if (!dropping && !line.empty()) deliver({StdoutItem::Kind::unterminated, {}});
            break;
        }
        total += static_cast<std::size_t>(n);
        if (std::size_t cap = cap_now(); total > cap) {
            deliver({StdoutItem::Kind::error,
                     "local_director_stdout_output_oversize:" + std::to_string(total) + ">" + std::to_string(cap)});
            break;
        }
        if (dropping) continue;
        std::string_view chunk(buffer, static_cast<std::size_t>(n));
        while (!chunk.empty() && !dropping) {
            auto feed = chunk.find('\n');
            std::string_view piece = chunk.substr(0, feed);
            line.append(piece.substr(0, std::min(piece.size(), limits.stdout_line_bytes + 1 - line.size())));
            if (line.size() > limits.stdout_line_bytes) {
                deliver({StdoutItem::Kind::too_long, {}});
                line.clear();
                line.shrink_to_fit();
                dropping = true;
                break;
            }
            if (feed == std::string_view::npos) break;
            deliver({StdoutItem::Kind::line, std::move(line)});
            line.clear();
            chunk.remove_prefix(feed + 1);
        }
    }
    channel->close();
}

Status start_coordinator_readers(const SharedCoordinatorChild& child) {
    std::lock_guard lock(child->mutex);
    auto& state = child->state;
    UniqueFd out = state.process.take_stdout();
    if (!out) return fail("local_director_stdout_missing");
    OutputReaderState reader;
    reader.channel = std::make_shared<StdoutChannel>();
    reader.stream_flag = std::make_shared<std::atomic<std::uint32_t>>(0);
    reader.thread_finished = std::make_shared<std::atomic<bool>>(false);
    auto thread = spawn_named_thread(
        "zembrook-coordinator-out",
        [fd = std::move(out), channel = reader.channel, flag = reader.stream_flag, done = reader.thread_finished,
         limits = child->limits]() mutable {
            read_coordinator_stdout_lines(std::move(fd), channel, flag, limits);
            done->store(true);
        });
    if (!thread) return fail("local_director_stdout_reader_unstarted:" + thread.error());
    reader.thread = std::move(*thread);
    state.output = std::move(reader);

    UniqueFd err = state.process.take_stderr();
    if (!err) return fail("local_director_stderr_missing");
    auto drain = process::spawn_output_reader(std::move(err), "local_director", "stderr", child->limits.stderr_bytes);
    if (!drain) return fail(drain.error());
    state.error_readers.push_back(std::move(*drain));
    return {};
}

Result<std::optional<int>> poll_exit_locked(CoordinatorChildState& state) {
    auto polled = process::poll_child_exit(state.process);
    if (!polled) {
        // The runner's text carries its own code; the turn's carries ours.
        std::string text = polled.error();
        if (auto colon = text.find(':'); colon != std::string::npos) text.erase(0, colon + 1);
        return fail("local_director_wait_failed:" + text);
    }
    return *polled;
}

Result<bool> poll_coordinator_exit(const SharedCoordinatorChild& child) {
    auto status = TRY(read_coordinator_exit(child));
    return status.has_value();
}

Result<std::optional<int>> read_coordinator_exit(const SharedCoordinatorChild& child) {
    std::lock_guard lock(child->mutex);
    return poll_exit_locked(child->state);
}

std::string describe_exit_status(int status) {
    const int low = status & 0x7f;
    if (low == 0x7f) return "status_unknown";
    if (low != 0) return "signal_" + std::to_string(low);
    return "exit_" + std::to_string((status >> 8) & 0xff);
}

std::string platform_status_text(int status) {
    const int low = status & 0x7f;
    if (low == 0x7f) return "stopped (not reaped)";
    if (low != 0) {
        std::string text = "signal: " + std::to_string(low);
        if (const char* abbrev = ::sigabbrev_np(low)) text += std::string(" (SIG") + abbrev + ")";
        if (status & 0x80) text += " (core dumped)";
        return text;
    }
    return "exit status: " + std::to_string((status >> 8) & 0xff);
}

}  // namespace zembrook::director
